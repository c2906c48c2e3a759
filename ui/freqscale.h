#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QSlider;

// The Hz scale under a band bar: "20", "200", "2000" and "20000", each centred under the bar's
// tick at 100, 200, 300 and 400. It lies in the bar's layout column, so it has the bar's width and
// places its labels where the bar's style draws those ticks. Its minimum width keeps two labels
// from touching.
class TFreqScale : public QWidget {
  Q_OBJECT

public:
  TFreqScale(const QSlider* bar, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  std::array<QLabel*, 4> Labels{};

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The x of the tick for `value` in a bar `width` pixels wide.
  int TickX(int value, int width) const;
  void PlaceLabels();

  const QSlider* Bar;
};
