/*
 * A QLabel whose width comes from its layout, not from its text: the horizontal size policy is
 * Ignored and the least width is zero. paintEvent draws ShownText, the text elided in the middle
 * to the contents width, and setText also copies the full text into the tooltip.
 */
#include "ui/statuslabel.h"

#include <QPainter>
#include <QStyle>

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

QSize TStatusLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString TStatusLabel::ShownText() const {
  // Worked out again on each call from the present width and font.
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QString TStatusLabel::SongLine(const std::string& song, const QString& stage) {
  //: A status line: %1 is the song's name, %2 what is being done to it.
  return tr("%1：%2").arg(QString::fromStdString(song), stage);
}

void TStatusLabel::setText(const QString& text) {
  QLabel::setText(text);
  setToolTip(text);
}

void TStatusLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const auto flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt());
  style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), ShownText(), foregroundRole());
}
