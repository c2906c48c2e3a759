#pragma once

#include <optional>

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <vector>

#include "analysis/stereohistogram.h"
#include "analysis/voicesettings.h"
#include "engine/settings.h"
#include "ui/controls/controlscale.h"

// The part of the stereo field the vocal modes take as centre material, in the field's own
// quantities: a bin is taken when D = |20 log10(Balance · |L| / |R|)| < AmpToleranceDb and
// Φ = |arg L − arg R + 2 · PhaseCorrection| < PhaseToleranceDeg, i.e. when its level difference
// ΔL = 20 log10(|L| / |R|) lies within HalfLevelDb of −20 log10(Balance) and its phase difference
// δ = arg L − arg R within HalfPhaseDeg of −2 · PhaseCorrection (the limits keep that centre and
// half-width within ±150°, so the phase window never wraps round ±180°).
struct TRemovalWindow {
  double CentreLevelDb;
  double CentrePhaseDeg;
  double HalfLevelDb;
  double HalfPhaseDeg;
};
TRemovalWindow RemovalWindowOf(const TSettings& settings);

// Where the field's quantities lie in the widget. Across: the level difference, left channel louder
// towards the left, as a listener hears it (ΔL = +24 dB at Plot.left(), −24 dB at Plot.right());
// up: the phase difference, left channel leading towards the top (δ = +180° at Plot.top(), −180° at
// Plot.bottom()). Values beyond the histogram's range map beyond the plot.
struct TFieldGeometry {
  QRectF Plot;

  QPointF ToWidget(double levelDb, double phaseDeg) const;
  double LevelAt(double x) const;
  double PhaseAt(double y) const;
  // The removal window as a rectangle in the widget (it may reach beyond the plot).
  QRectF WindowRect(const TRemovalWindow& window) const;
};

// Shows where a song's energy sits between its channels (a TStereoHistogram as a heat map, log
// energy to colour), optionally the current block's histogram over it, and the removal window of
// the current parameter positions, which the user can drag: the inside moves the centre (balance
// and phase correction), the left and right edges set the level tolerance, the top and bottom edges
// the phase tolerance. Every value emitted lies on its slider's scale.
//
// Contract:
// - GUI thread only. The song layer is turned into an image once per SetSongHistogram (and scaled
//   once per size); SetBlockHistogram fills a fixed coarse image made by the constructor and
//   allocates nothing, so the live preview may call it for every block. Paints happen only when
//   something shown has changed.
// - SetPositions never emits. While the user drags, PositionsEdited comes once per step that changes
//   a position (the positions given last with the dragged values changed), then EditFinished once
//   when the button is released, so a caller can group a drag into one undo step.
class TStereoFieldView : public QWidget {
  Q_OBJECT

public:
  explicit TStereoFieldView(QWidget* parent = nullptr);

  // Copies what it needs of the histogram (nothing is kept pointing at it); nullptr shows none.
  void SetSongHistogram(const TStereoHistogram* histogram);
  void SetBlockHistogram(const TStereoHistogram& histogram);
  void ClearBlockHistogram();
  bool HasBlockHistogram() const { return HasBlock; }
  bool HasSongHistogram() const { return !SongImage.isNull(); }

  void SetPositions(const TControlPositions& positions);
  void SetSettings(const TSettings& settings) { SetPositions(PositionsFromSettings(settings)); }
  const TControlPositions& Positions() const { return Current; }

  TFieldGeometry Geometry() const;
  // A ring at the point a suggestion aimed at, until it is cleared (std::nullopt).
  void SetAimMark(std::optional<TFieldPoint> aim);
  std::optional<TFieldPoint> AimMark() const { return Aim; }
  TRemovalWindow Window() const { return RemovalWindowOf(SettingsFromPositions(Current)); }

  // The captions of the axes drawn in the field: across the level difference in dB, up the phase
  // difference in degrees.
  static QString LevelAxisText();
  static QString PhaseAxisText();

  QSize sizeHint() const override { return {360, 270}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

signals:
  void PositionsEdited(const TControlPositions& positions);
  void EditFinished();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  enum class TGrip { None, Centre, LevelEdge, PhaseEdge };
  TGrip GripAt(QPointF point) const;
  TControlPositions DraggedTo(QPointF point) const;
  void UpdateDescription();

  TControlPositions Current;
  std::optional<TFieldPoint> Aim;
  QImage SongImage;   // one pixel per cell, δ = +180° in the first line
  QImage ScaledSong;  // SongImage at the plot's size, made when either changes
  QImage BlockImage;  // coarse cells of the block, translucent; allocated once
  std::vector<double> BlockSums;
  bool HasBlock = false;

  TGrip Grip = TGrip::None;
  QPointF PressPoint;
  TRemovalWindow PressWindow{};
  TControlPositions PressPositions;
};
