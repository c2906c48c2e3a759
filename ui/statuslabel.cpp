#include "ui/statuslabel.h"

#include <QPainter>
#include <QStyle>

#include "ui/systemtext.h"

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

QSize TStatusLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString TStatusLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TStatusLabel::setText(const QString& text) {
  const QString shown = SystemText(text);
  QLabel::setText(shown);
  setToolTip(shown);
}

void TStatusLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const auto flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt());
  style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), ShownText(), foregroundRole());
}
