#pragma once

#include <QLabel>

// The window's status line. It takes the texts of the running stage as the engine and the
// decoder word them, in the system's Japanese, alone or after a file name and "：", and shows them
// in the window's language (SystemText).
//
// A long text (a path, a system's reason) never widens the window: the line takes the width its
// layout gives it and shows what does not fit elided in the middle, the whole text in its tooltip
// and in text(), which a screen reader reads.
//
// setText hides QLabel's: both a call through this type and a queued call by name ("setText")
// reach it.
class TStatusLabel : public QLabel {
  Q_OBJECT

public:
  explicit TStatusLabel(QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  // What the line shows in its present width.
  QString ShownText() const;

public slots:
  void setText(const QString& text);

protected:
  void paintEvent(QPaintEvent* event) override;
};
