/*
 * Paints the logo afresh at every repaint, scaled to the widget's height: a fading wave in a
 * square at the left and the name to its right. A left-button release inside the widget emits
 * clicked.
 */
#include "ui/logoimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

TLogoImage::TLogoImage(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Tallowmere"));
}

void TLogoImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  const double h = area.height();

  // A sound wave fading into silence, then the maker's name.
  QPainterPath wave;
  const double mid = h / 2.0;
  wave.moveTo(4, mid);
  for (int i = 0; i <= 40; ++i) {
    // The 41 points run from x 4 to h − 4; at h 48 that is 4 to 44, within the square.
    const double x = 4 + i * (h - 8) / 40.0;
    // The amplitude falls linearly from full to 0 at the last point.
    const double fade = 1.0 - i / 40.0;
    wave.lineTo(x, mid - fade * (h * 0.36) * std::sin(i * 0.9));
  }
  p.setPen(QPen(QColor(0x2a, 0x6f, 0xb0), 2.0));
  p.drawPath(wave);

  QFont name = font();
  name.setPixelSize(static_cast<int>(h * 0.42));
  name.setBold(true);
  p.setFont(name);
  p.setPen(QColor(0x33, 0x33, 0x33));
  p.drawText(QRectF(h, 0, area.width() - h, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tallowmere"));
}

void TLogoImage::mouseReleaseEvent(QMouseEvent* event) {
  // A release dragged outside the widget emits nothing. The base handler runs either way.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QWidget::mouseReleaseEvent(event);
}
