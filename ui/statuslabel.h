#pragma once

#include <QLabel>
#include <string>

// The window's status line. It shows the texts it is given, already in the window's language.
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
  // A song's line: its display name and what is being done to it, "song.wav：ボーカル除去処理中..."
  // or "song.wav: Removing the vocal...".
  static QString SongLine(const std::string& song, const QString& stage);

public slots:
  void setText(const QString& text);

protected:
  void paintEvent(QPaintEvent* event) override;
};
