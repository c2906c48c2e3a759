#pragma once

#include <QRect>

class QSlider;

// Where `bar`'s style draws its thumb for `value` when the bar fills `area` (its own rectangle
// by default): what the Hz scale and the position tooltip are placed by.
QRect SliderThumb(const QSlider* bar, int value, const QRect& area = QRect());
