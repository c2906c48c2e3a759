#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a queued call on the GUI thread, so that a desktop session's
// log-out or a Ctrl-C in the terminal closes the window the way its close box does.
class TUnixSignals : public QObject {
  Q_OBJECT

public:
  explicit TUnixSignals(QObject* parent = nullptr);
  ~TUnixSignals() override;

signals:
  void terminationRequested();

private:
  QSocketNotifier* Notifier = nullptr;
};
