#pragma once

#include <QLabel>

// The window's status line. It takes the texts of the running stage as the engine and the
// decoder word them, in the system's Japanese, alone or after a file name and "：", and shows them
// in the window's language (SystemText).
//
// setText hides QLabel's: both a call through this type and a queued call by name ("setText")
// reach it.
class TStatusLabel : public QLabel {
  Q_OBJECT

public:
  using QLabel::QLabel;

public slots:
  void setText(const QString& text);
};
