/*
 * Shows a stereo waveform overview and a playhead, and turns clicks, drags and keys into seek and
 * loop requests. The painted waveform is cached in Image, built lazily at device-pixel resolution
 * by MakeImage from the overview level that best fits the width. SetOverview and resizeEvent only
 * drop that image, so the next paint rebuilds it. Playhead moves repaint just the 3-pixel strips
 * around the old and new line. A press seeks at once, and a drag past the platform's distance
 * turns into a loop.
 */
#include "ui/waveformview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {

// The level whose columns are the fewest that still give every pixel column one of its own.
const TWaveformOverview::TColumns& LevelFor(const TWaveformOverview& overview, int pixels) {
  // The first level wide enough is taken; if none is, the last level is used, so the columns are
  // then stretched across the pixels.
  for (int level = 0; level < TWaveformOverview::Levels; ++level) {
    if (overview.Level(level).Width >= pixels) return overview.Level(level);
  }
  return overview.Level(TWaveformOverview::Levels - 1);
}

// Draws one channel's columns into the band top … top + height of the image, one vertical line per
// pixel column spanning the smallest to the largest sample of the columns it covers.
void DrawChannel(QPainter& painter, const std::vector<float>& mins, const std::vector<float>& maxs, int width, int top,
                 int height) {
  const auto count = static_cast<int>(mins.size());
  const double middle = top + height / 2.0;
  const double scale = (height - 1) / 2.0;
  for (int x = 0; x < width; ++x) {
    // A wider image than the level repeats its columns; a narrower one folds several into one.
    const int first = std::min(count - 1, static_cast<int>(static_cast<long long>(x) * count / width));
    const int last = std::max(first, static_cast<int>(static_cast<long long>(x + 1) * count / width) - 1);
    float low = mins[static_cast<std::size_t>(first)], high = maxs[static_cast<std::size_t>(first)];
    for (int c = first + 1; c <= last; ++c) {
      low = std::min(low, mins[static_cast<std::size_t>(c)]);
      high = std::max(high, maxs[static_cast<std::size_t>(c)]);
    }
    // scale is (height − 1)/2 about the band's middle, so with height 101 a sample of +1 lands at
    // top + 0.5 and −1 at top + 100.5; samples beyond ±1 are clamped into the band.
    const double y1 = middle - std::clamp(static_cast<double>(high), -1.0, 1.0) * scale;
    const double y2 = middle - std::clamp(static_cast<double>(low), -1.0, 1.0) * scale;
    // The x + 0.5 offset centres the line on its pixel column; the max keeps a flat stretch (low
    // == high) at least one pixel tall.
    painter.drawLine(QPointF(x + 0.5, y1), QPointF(x + 0.5, std::max(y1 + 1.0, y2)));
  }
}

}  // namespace

TWaveformView::TWaveformView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Each paint covers the whole exposed rectangle with the cached image, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TWaveformView::SetOverview(std::shared_ptr<const TWaveformOverview> overview) {
  Shown = std::move(overview);
  Image = QImage();
  update();
}

int TWaveformView::LineX(double position) const {
  // Maps 0…1 onto the pixel columns 0 … width − 1; out-of-range positions are clamped to the ends.
  return static_cast<int>(std::lround(std::clamp(position, 0.0, 1.0) * std::max(0, width() - 1)));
}

// This is the inverse of LineX; a widget one pixel wide or less maps everything to 0, which avoids
// a division by zero.
double TWaveformView::PositionAt(double x) const { return width() > 1 ? std::clamp(x / (width() - 1), 0.0, 1.0) : 0.0; }

void TWaveformView::SetPosition(double position) { MoveLine(std::clamp(position, 0.0, 1.0)); }

void TWaveformView::MoveLine(double position) {
  const int before = LineX(Current), after = LineX(position);
  Current = position;
  // Current is stored even when the line stays on the same pixel, so small steps still add up.
  if (before == after) return;
  // The strip from x − 1 to x + 1 matches the tolerance that paintEvent uses when deciding whether
  // to draw the playhead.
  update(before - 1, 0, 3, height());
  update(after - 1, 0, 3, height());
}

void TWaveformView::SetLoop(std::optional<double> a, std::optional<double> b) {
  // Mouse moves call this on every step, so an unchanged loop must not trigger a repaint.
  if (a == MarkA && b == MarkB) return;
  MarkA = a;
  MarkB = b;
  update();
}

void TWaveformView::Seek(double position) {
  position = std::clamp(position, 0.0, 1.0);
  MoveLine(position);
  emit SeekRequested(position);
}

void TWaveformView::MakeImage() {
  const qreal ratio = devicePixelRatioF();
  // The image is sized in device pixels, with at least 1×1, so the waveform stays sharp on scaled
  // screens; the ratio stored on it lets paintEvent map logical rectangles back into it.
  const QSize pixels(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(height() * ratio))));
  Image = QImage(pixels, QImage::Format_RGB32);
  const QPalette& colours = palette();
  Image.fill(colours.color(QPalette::Base));
  QPainter painter(&Image);
  const int half = pixels.height() / 2;
  painter.setPen(colours.color(QPalette::Mid));
  painter.drawLine(0, half, pixels.width(), half);
  if (Shown && Shown->TotalFrames() > 0) {
    const auto& columns = LevelFor(*Shown, pixels.width());
    painter.setPen(colours.color(QPalette::Highlight));
    // The left channel fills the upper half and the right channel the lower half; an odd height
    // gives the extra row to the right channel.
    DrawChannel(painter, columns.MinLeft, columns.MaxLeft, pixels.width(), 0, half);
    DrawChannel(painter, columns.MinRight, columns.MaxRight, pixels.width(), half, pixels.height() - half);
  }
  painter.end();
  Image.setDevicePixelRatio(ratio);
}

void TWaveformView::paintEvent(QPaintEvent* event) {
  if (Image.isNull()) MakeImage();
  QPainter painter(this);
  const QRect exposed = event->rect();
  const qreal ratio = Image.devicePixelRatio();
  // The exposed rectangle is in logical pixels and the image is in device pixels, so the source is
  // scaled by the image's ratio.
  const QRectF source(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio);
  painter.drawImage(QRectF(exposed), Image, source);
  if (MarkA || MarkB) {
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(70);
    if (MarkA && MarkB) {
      const int left = LineX(std::min(*MarkA, *MarkB)), right = LineX(std::max(*MarkA, *MarkB));
      // The shade covers from the leftmost to the rightmost mark whichever order A and B were set
      // in, with both mark columns included.
      painter.fillRect(QRect(left, 0, right - left + 1, height()), shade);
    }
    painter.setPen(palette().color(QPalette::Highlight));
    for (const auto& mark : {MarkA, MarkB}) {
      if (mark) painter.drawLine(LineX(*mark), 0, LineX(*mark), height() - 1);
    }
  }
  const int x = LineX(Current);
  if (x >= exposed.left() - 1 && x <= exposed.right() + 1) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawLine(x, 0, x, height() - 1);
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TWaveformView::resizeEvent(QResizeEvent* event) {
  Image = QImage();
  QWidget::resizeEvent(event);
}

void TWaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  PressedAt = event->position().x();
  Dragging = false;
  // A press seeks straight away; it only becomes a loop if it moves far enough before release.
  Seek(PositionAt(*PressedAt));
}

// Once the press has moved by the platform's drag distance, it marks out a loop, shown as it goes.
void TWaveformView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !PressedAt) return QWidget::mouseMoveEvent(event);
  const double x = event->position().x();
  if (!Dragging && std::abs(x - *PressedAt) < QApplication::startDragDistance()) return;
  Dragging = true;
  SetLoop(PositionAt(*PressedAt), PositionAt(x));
}

void TWaveformView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !PressedAt) return QWidget::mouseReleaseEvent(event);
  const double from = PositionAt(*PressedAt), to = PositionAt(event->position().x());
  const bool dragged = Dragging;
  PressedAt.reset();
  Dragging = false;
  // A plain click emits nothing here beyond the seek made on press.
  if (dragged) emit LoopRequested(from, to);
}

void TWaveformView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // These keys step by 1 % and 10 % of the whole; Seek clamps, so steps past either end stop
    // there.
    case Qt::Key_Left: Seek(Current - 0.01); break;
    case Qt::Key_Right: Seek(Current + 0.01); break;
    case Qt::Key_PageUp: Seek(Current - 0.1); break;
    case Qt::Key_PageDown: Seek(Current + 0.1); break;
    case Qt::Key_Home: Seek(0.0); break;
    case Qt::Key_End: Seek(1.0); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}
