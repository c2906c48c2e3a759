/*
 * Fills a slider style option from the bar, with the given value and, when valid, the given
 * rectangle, then asks the bar's style for the handle's rectangle.
 */
#include "ui/sliderthumb.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

QRect SliderThumb(const QSlider* bar, int value, const QRect& area) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  if (area.isValid()) option.rect = area;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = value;
  option.sliderValue = value;
  return bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
}
