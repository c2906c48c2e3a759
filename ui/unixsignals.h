#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a queued call on the GUI thread, so that a desktop session's
// log-out or a Ctrl-C in the terminal closes the window the way its close box does.
//
// Contract: the first of the two signals is taken; from then on both have their default action
// again, so a second one ends the process at once even when the first could not (a log-out that
// insists is not kept waiting). TerminationReceived() tells the shut-down that it runs because
// of a signal: nobody may be there to answer a box. One object per process, on the GUI thread.
class TUnixSignals : public QObject {
  Q_OBJECT

public:
  explicit TUnixSignals(QObject* parent = nullptr);
  ~TUnixSignals() override;

  // True once the GUI thread has taken a signal, before terminationRequested is emitted.
  static bool TerminationReceived();

signals:
  void terminationRequested();

private:
  QSocketNotifier* Notifier = nullptr;
};
