#include "ui/freqscale.h"

#include <QLabel>
#include <QSlider>
#include <algorithm>

#include "ui/sliderthumb.h"

namespace {
constexpr std::array<int, 4> TickValues{100, 200, 300, 400};
constexpr int LabelGap = 6;  // the least room between two labels
}  // namespace

TFreqScale::TFreqScale(const QSlider* bar, QWidget* parent) : QWidget(parent), Bar(bar) {
  const char* texts[] = {"20", "200", "2000", "20000"};
  for (std::size_t i = 0; i < Labels.size(); ++i) {
    Labels[i] = new QLabel(QString::fromLatin1(texts[i]), this);
    Labels[i]->adjustSize();
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int TFreqScale::TickX(int value, int width) const {
  return SliderThumb(Bar, value, QRect(0, 0, width, Bar->height())).center().x();
}

QSize TFreqScale::sizeHint() const { return minimumSizeHint(); }

QSize TFreqScale::minimumSizeHint() const {
  // Ticks are evenly spaced; the widest neighbouring pair decides how far apart they must be.
  int widest = 0;
  for (std::size_t i = 0; i + 1 < Labels.size(); ++i) {
    widest = std::max(widest, (Labels[i]->width() + Labels[i + 1]->width()) / 2 + LabelGap);
  }
  // The spacing grows linearly with the width once the handle's length is taken off: find the
  // width at which it reaches `widest`.
  const auto span = [this](int width) { return double(TickX(TickValues[1], width) - TickX(TickValues[0], width)); };
  const double perPixel = (span(2000) - span(1000)) / 1000.0;
  if (perPixel <= 0) return {0, Labels[0]->height()};
  const double offset = 1000.0 - span(1000) / perPixel;
  return {static_cast<int>(offset + widest / perPixel) + 1, Labels[0]->height()};
}

void TFreqScale::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceLabels();
}

void TFreqScale::PlaceLabels() {
  for (std::size_t i = 0; i < Labels.size(); ++i) {
    QLabel* label = Labels[i];
    const int x = TickX(TickValues[i], width()) - label->width() / 2;
    label->move(std::clamp(x, 0, std::max(0, width() - label->width())), 0);
  }
}
