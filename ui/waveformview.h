#pragma once

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "analysis/waveformoverview.h"

// The song being previewed at a glance: its waveform overview, the left channel above the right,
// with the play position as a line and the practice loop as a shaded stretch between its marks. A
// click asks to play from there; a drag across the waveform asks to repeat the stretch dragged
// over (shown as it is dragged); with the focus, Left/Right step by a hundredth of the song, Page
// Up/Page Down by a tenth, Home/End go to either end.
//
// Contract:
// - GUI thread only. Positions are shares of the song, 0.0 … 1.0.
// - The overview is drawn into an image once per overview and size; a paint only copies the part
//   of it that is exposed and draws the line. SetPosition repaints nothing when the line stays on
//   its pixel column, and otherwise only the two columns it leaves and enters.
// - SetPosition never emits; SeekRequested comes only from the user, and the line moves there at
//   once.
class TWaveformView : public QWidget {
  Q_OBJECT

public:
  explicit TWaveformView(QWidget* parent = nullptr);

  // nullptr shows an empty track.
  void SetOverview(std::shared_ptr<const TWaveformOverview> overview);
  const TWaveformOverview* Overview() const { return Shown.get(); }
  void SetPosition(double position);
  double Position() const { return Current; }
  // The loop's marks as the preview has them (either may be missing); the stretch between two is
  // shaded.
  void SetLoop(std::optional<double> a, std::optional<double> b);
  std::pair<std::optional<double>, std::optional<double>> Loop() const { return {MarkA, MarkB}; }

  // The position a point at x (widget coordinates) stands for, and the column the line is drawn in.
  double PositionAt(double x) const;
  int LineX(double position) const;

  // Small: the view takes whatever width its layout can spare rather than widening the window.
  QSize sizeHint() const override { return minimumSizeHint(); }
  QSize minimumSizeHint() const override { return {120, std::max(minimumHeight(), 16)}; }

signals:
  void SeekRequested(double position);
  void LoopRequested(double a, double b);  // a drag from a to b (in the order dragged)

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void MakeImage();
  void MoveLine(double position);
  void Seek(double position);

  std::shared_ptr<const TWaveformOverview> Shown;
  QImage Image;  // the overview at the widget's size in device pixels; null until the next paint
  double Current = 0.0;
  std::optional<double> MarkA, MarkB;
  std::optional<double> PressedAt;  // where the left button went down, while it is down
  bool Dragging = false;            // the press has moved far enough to be a drag
};
