/*
 * Draws the stereo field: a heat map of a song's TStereoHistogram cells, with level difference
 * across and phase difference up, an optional translucent cyan layer for one block, guides, an aim
 * ring and the removal window taken from the control positions. TFieldGeometry converts between dB
 * and degrees and widget pixels, both for painting and for dragging. A left-button press on the
 * window's centre or an edge records the point, the window and the positions; each move then works
 * out new positions from that record and emits PositionsEdited, and the release emits
 * EditFinished. Both SetPositions and dragging refresh the accessible description.
 */
#include "ui/stereofieldview.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

using H = TStereoHistogram;

// The song layer spans 40 dB of cell energy below its loudest cell; the block layer 30 dB, so a
// block's few frames still show their shape.
constexpr double SongDecades = 4.0;
constexpr double BlockDecades = 3.0;
// One block-layer pixel gathers 4 × 4 cells (0.4 dB × 4°): a block of three frames fills few
// cells, and 120 × 90 is quick to fill for every block.
constexpr int BlockCoarse = 4;
constexpr int BlockColumns = H::Columns / BlockCoarse;
constexpr int BlockRows = H::Rows / BlockCoarse;
// How near (pixels) an edge of the removal window the pointer must be to take the edge.
constexpr double EdgeGrip = 6.0;
// Pixels left on each side between the widget's edge and the plot.
constexpr double PlotMargin = 2.0;

// Dark blue through magenta and orange to pale yellow: quiet cells stay near the background, the
// loudest stand out, and the order of the colours reads without a legend.
const std::array<QRgb, 256>& HeatPalette() {
  // Built once, on the first call, by the lambda that initialises the static.
  static const std::array<QRgb, 256> palette = [] {
    struct TStop {
      double at;
      int r, g, b;
    };
    constexpr TStop stops[] = {
        {0.0, 16, 16, 40}, {0.3, 42, 59, 143}, {0.55, 184, 60, 140}, {0.8, 245, 166, 35}, {1.0, 255, 251, 224}};
    std::array<QRgb, 256> p{};
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      int s = 0;
      while (s + 2 < static_cast<int>(std::size(stops)) && x > stops[s + 1].at) ++s;
      const TStop& a = stops[s];
      const TStop& b = stops[s + 1];
      const double t = std::clamp((x - a.at) / (b.at - a.at), 0.0, 1.0);
      p[static_cast<std::size_t>(i)] = qRgb(static_cast<int>(std::lround(a.r + t * (b.r - a.r))),
                                            static_cast<int>(std::lround(a.g + t * (b.g - a.g))),
                                            static_cast<int>(std::lround(a.b + t * (b.b - a.b))));
    }
    return p;
  }();
  return palette;
}
// Fills the whole plot when there is no song, and every song cell LogShade gives −1.
const QColor Background(10, 10, 24);

// 0 … 1 for an energy `decades` decades below `peak` … at `peak`; below that, and for nothing at
// all, −1.
double LogShade(double energy, double peak, double decades) {
  // The negated comparisons also send NaN energies or peaks to −1.
  if (!(energy > 0.0) || !(peak > 0.0)) return -1.0;
  // Example with 4 decades: 1/100 of the peak gives 1 − 2/4 = 0.5; 1/100000 gives 1 − 5/4 < 0, so
  // −1.
  const double shade = 1.0 + std::log10(energy / peak) / decades;
  return shade < 0.0 ? -1.0 : std::min(shade, 1.0);
}

}  // namespace

// Balance is an amplitude ratio turned into dB (0.5 gives about +6.02 dB); the phase centre is −2
// × PhaseCorrectionDeg; the tolerances are used as the half-widths.
TRemovalWindow RemovalWindowOf(const TSettings& settings) {
  return {-20.0 * std::log10(settings.Balance), -2.0 * settings.PhaseCorrectionDeg, settings.AmpToleranceDb,
          settings.PhaseToleranceDeg};
}

QPointF TFieldGeometry::ToWidget(double levelDb, double phaseDeg) const {
  // x runs from +LevelRangeDb at the plot's left edge to −LevelRangeDb at its right; y from +180°
  // at the top to −180° at the bottom, so 0 dB and 0° is the plot's centre.
  return {Plot.left() + (H::LevelRangeDb - levelDb) / (2.0 * H::LevelRangeDb) * Plot.width(),
          Plot.top() + (180.0 - phaseDeg) / 360.0 * Plot.height()};
}

// The inverse of ToWidget's x; PhaseAt below is the inverse of its y.
double TFieldGeometry::LevelAt(double x) const {
  return H::LevelRangeDb - (x - Plot.left()) / Plot.width() * 2.0 * H::LevelRangeDb;
}

double TFieldGeometry::PhaseAt(double y) const { return 180.0 - (y - Plot.top()) / Plot.height() * 360.0; }

QRectF TFieldGeometry::WindowRect(const TRemovalWindow& w) const {
  const QPointF a = ToWidget(w.CentreLevelDb + w.HalfLevelDb, w.CentrePhaseDeg + w.HalfPhaseDeg);
  const QPointF b = ToWidget(w.CentreLevelDb - w.HalfLevelDb, w.CentrePhaseDeg - w.HalfPhaseDeg);
  // normalized keeps the width and height positive whatever the signs of the half-widths.
  return QRectF(a, b).normalized();
}

TStereoFieldView::TStereoFieldView(QWidget* parent)
    : QWidget(parent),
      BlockImage(BlockColumns, BlockRows, QImage::Format_ARGB32_Premultiplied),
      BlockSums(static_cast<std::size_t>(BlockColumns) * BlockRows) {
  setMouseTracking(true);  // the pointer's shape tells which part of the window it would take
  // paintEvent fills the whole rect first, so Qt need not erase the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(tr("ステレオの分布"));
  // Describes the default positions until SetPositions or a drag changes them.
  UpdateDescription();
}

QString TStereoFieldView::LevelAxisText() { return tr("左右の音量差 dB"); }

QString TStereoFieldView::PhaseAxisText() { return tr("位相差 °"); }

TFieldGeometry TStereoFieldView::Geometry() const {
  return {QRectF(rect()).adjusted(PlotMargin, PlotMargin, -PlotMargin, -PlotMargin)};
}

void TStereoFieldView::SetSongHistogram(const TStereoHistogram* histogram) {
  // The scaled copy belongs to the old song; paintEvent rebuilds it.
  ScaledSong = QImage();
  if (!histogram) {
    SongImage = QImage();
    update();
    return;
  }
  // Allocated once and drawn over in place for each new song.
  if (SongImage.isNull()) SongImage = QImage(H::Columns, H::Rows, QImage::Format_RGB32);
  const std::vector<double>& cells = histogram->AllCells();
  const double peak = *std::max_element(cells.begin(), cells.end());
  const auto& palette = HeatPalette();
  for (int row = 0; row < H::Rows; ++row) {
    // Cell row 0 goes to the bottom scanline, so the phase rises upward, matching ToWidget.
    auto* line = reinterpret_cast<QRgb*>(SongImage.scanLine(H::Rows - 1 - row));
    for (int column = 0; column < H::Columns; ++column) {
      const double shade = LogShade(histogram->Cell(column, row), peak, SongDecades);
      // Left louder is drawn on the left, so the first column of the image is the last of the cells.
      line[H::Columns - 1 - column] = shade < 0.0 ? Background.rgb()
                                                  : palette[static_cast<std::size_t>(std::lround(shade * 255.0))];
    }
  }
  update();
}

void TStereoFieldView::SetBlockHistogram(const TStereoHistogram& histogram) {
  // Cleared first because the loop below adds into the sums.
  std::fill(BlockSums.begin(), BlockSums.end(), 0.0);
  for (int row = 0; row < H::Rows; ++row) {
    // Each 4 × 4 group of cells adds into one pixel, flipped like the song layer: cell column 0
    // lands in the last block column, and cell row 5 in the next-to-bottom block row.
    double* sums = BlockSums.data() + static_cast<std::size_t>(BlockRows - 1 - row / BlockCoarse) * BlockColumns;
    for (int column = 0; column < H::Columns; ++column)
      sums[BlockColumns - 1 - column / BlockCoarse] += histogram.Cell(column, row);
  }
  // The peak is taken over the summed pixels, not over single cells.
  const double peak = *std::max_element(BlockSums.begin(), BlockSums.end());
  for (int y = 0; y < BlockRows; ++y) {
    auto* line = reinterpret_cast<QRgb*>(BlockImage.scanLine(y));
    const double* sums = BlockSums.data() + static_cast<std::size_t>(y) * BlockColumns;
    for (int x = 0; x < BlockColumns; ++x) {
      const double shade = LogShade(sums[x], peak, BlockDecades);
      // Empty pixels are fully transparent; the others are cyan with alpha 60 … 230, so the song
      // layer shows through. Premultiplied to match the image's format.
      line[x] = shade < 0.0 ? 0u : qPremultiply(qRgba(90, 235, 255, static_cast<int>(std::lround(60 + shade * 170))));
    }
  }
  // ClearBlockHistogram only clears this flag; the image stays until the next block overwrites it.
  HasBlock = true;
  update();
}

void TStereoFieldView::ClearBlockHistogram() {
  // Skips the repaint when there is nothing to hide.
  if (!HasBlock) return;
  HasBlock = false;
  update();
}

void TStereoFieldView::SetPositions(const TControlPositions& positions) {
  // Equal positions cause neither a repaint nor a new description.
  if (positions == Current) return;
  Current = positions;
  UpdateDescription();
  update();
}

void TStereoFieldView::UpdateDescription() {
  const TRemovalWindow w = Window();
  // Levels are given with one decimal and phases in whole degrees.
  setAccessibleDescription(tr("除く範囲: 左右の音量差 %1 dB ± %2 dB、位相差 %3° ± %4°")
                               .arg(w.CentreLevelDb, 0, 'f', 1)
                               .arg(w.HalfLevelDb, 0, 'f', 1)
                               .arg(w.CentrePhaseDeg, 0, 'f', 0)
                               .arg(w.HalfPhaseDeg, 0, 'f', 0));
}

void TStereoFieldView::resizeEvent(QResizeEvent* event) {
  // Any size change makes the scaled song image the wrong size.
  ScaledSong = QImage();
  QWidget::resizeEvent(event);
}

void TStereoFieldView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const TFieldGeometry g = Geometry();
  // The song image is scaled to whole pixels; the block image below is drawn into the fractional
  // rect and stretched by the painter.
  const QRect plot = g.Plot.toAlignedRect();
  if (SongImage.isNull()) {
    painter.fillRect(g.Plot, Background);
  } else {
    // Rescales only after a resize or a new song, not on every repaint.
    if (ScaledSong.size() != plot.size())
      ScaledSong = SongImage.scaled(plot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(plot.topLeft(), ScaledSong);
  }
  // QPainter stretches the small block image over the whole plot.
  if (HasBlock) painter.drawImage(g.Plot, BlockImage);

  // Guides: no difference between the channels, and the half-way marks of both axes.
  painter.setClipRect(g.Plot);
  // Faint guides at ±12 dB and ±90°; the brighter zero lines follow.
  painter.setPen(QPen(QColor(255, 255, 255, 50), 1));
  for (double level : {-12.0, 12.0}) painter.drawLine(g.ToWidget(level, -180), g.ToWidget(level, 180));
  for (double phase : {-90.0, 90.0})
    painter.drawLine(g.ToWidget(-H::LevelRangeDb, phase), g.ToWidget(H::LevelRangeDb, phase));
  painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
  painter.drawLine(g.ToWidget(0, -180), g.ToWidget(0, 180));
  painter.drawLine(g.ToWidget(-H::LevelRangeDb, 0), g.ToWidget(H::LevelRangeDb, 0));
  painter.setPen(QColor(255, 255, 255, 160));
  // L sits at the left because ToWidget puts a positive level difference (left louder) on the
  // left.
  painter.drawText(g.Plot.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("L"));
  painter.drawText(g.Plot.adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("R"));
  // What the axes count, in a smaller type: across between L and R, up in the top corner.
  {
    QFont small = painter.font();
    // 80 % of the font, but never below 6 points.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    const QRectF inside = g.Plot.adjusted(4, 2, -4, -2);
    painter.drawText(inside, Qt::AlignHCenter | Qt::AlignBottom, LevelAxisText());
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop, PhaseAxisText());
  }

  // Drawn before the window, so the window's outline lies over the ring.
  if (Aim) {
    // The suggestion's aim: a ring in a colour of its own, under the window's outline.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 200, 60, 230), 2));
    painter.drawEllipse(g.ToWidget(Aim->LevelDb, Aim->PhaseDegrees), 6.0, 6.0);
  }

  const TRemovalWindow w = Window();
  const QRectF box = g.WindowRect(w);
  // In a vocal mode the window is brighter and solid; in the other modes it is fainter and dashed.
  const bool vocal = IsVocalMode(static_cast<TMode>(Current.Mode));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(255, 255, 255, vocal ? 28 : 10));
  // The outline is thicker while a grip is held.
  painter.setPen(QPen(QColor(255, 255, 255, vocal ? 230 : 110), Grip == TGrip::None ? 1.5 : 2.5,
                      vocal ? Qt::SolidLine : Qt::DashLine));
  painter.drawRect(box);
  // The middle of each edge carries a grip: the sides set the level tolerance, the ends the phase
  // tolerance.
  painter.setBrush(QColor(255, 255, 255, vocal ? 230 : 110));
  painter.setPen(Qt::NoPen);
  // The side grips are upright 3 × 8 bars; the end grips below are flat 8 × 3 bars.
  for (const QPointF at : {QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y())})
    painter.drawRect(QRectF(at - QPointF(1.5, 4), QSizeF(3, 8)));
  for (const QPointF at : {QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom())})
    painter.drawRect(QRectF(at - QPointF(4, 1.5), QSizeF(8, 3)));
  painter.setPen(QPen(QColor(255, 255, 255, vocal ? 230 : 110), 1.5));
  // A small cross marks the window's centre.
  const QPointF centre = g.ToWidget(w.CentreLevelDb, w.CentrePhaseDeg);
  painter.drawLine(centre - QPointF(5, 0), centre + QPointF(5, 0));
  painter.drawLine(centre - QPointF(0, 5), centre + QPointF(0, 5));
}

void TStereoFieldView::SetAimMark(std::optional<TFieldPoint> aim) {
  // Compares the two points field by field, so setting the same aim again does not repaint.
  const bool same = aim.has_value() == Aim.has_value() &&
                    (!aim || (aim->LevelDb == Aim->LevelDb && aim->PhaseDegrees == Aim->PhaseDegrees));
  Aim = aim;
  if (!same) update();
}

TStereoFieldView::TGrip TStereoFieldView::GripAt(QPointF p) const {
  const QRectF box = Geometry().WindowRect(Window());
  // The bands reach EdgeGrip beyond the box, so a corner is within reach of both a side and an
  // end.
  const bool withinHeight = p.y() >= box.top() - EdgeGrip && p.y() <= box.bottom() + EdgeGrip;
  const bool withinWidth = p.x() >= box.left() - EdgeGrip && p.x() <= box.right() + EdgeGrip;
  const double toSide = std::min(std::abs(p.x() - box.left()), std::abs(p.x() - box.right()));
  const double toEnd = std::min(std::abs(p.y() - box.top()), std::abs(p.y() - box.bottom()));
  const bool side = withinHeight && toSide <= EdgeGrip;
  const bool end = withinWidth && toEnd <= EdgeGrip;
  // Near a corner the nearer edge wins, and a tie goes to the level edge. Example: 2 px from a
  // side and 4 px from an end takes the side.
  if (side && (!end || toSide <= toEnd)) return TGrip::LevelEdge;
  if (end) return TGrip::PhaseEdge;
  // Inside the box but away from every edge moves the whole window.
  return box.contains(p) ? TGrip::Centre : TGrip::None;
}

TControlPositions TStereoFieldView::DraggedTo(QPointF p) const {
  const TFieldGeometry g = Geometry();
  // Starts from the positions at the press, so only the controls of the held grip change.
  TControlPositions next = PressPositions;
  switch (Grip) {
    case TGrip::Centre: {
      // The centre follows the pointer's movement, not the pointer, so taking the window off
      // centre does not make it jump.
      const double level = PressWindow.CentreLevelDb + g.LevelAt(p.x()) - g.LevelAt(PressPoint.x());
      const double phase = PressWindow.CentrePhaseDeg + g.PhaseAt(p.y()) - g.PhaseAt(PressPoint.y());
      // The inverse of RemovalWindowOf: a level of L dB becomes the Balance ratio 10^(−L/20), and
      // the phase becomes a correction of −phase/2, rounded and clamped to the phase bar.
      next.BalanceBar = BalanceToBar(std::pow(10.0, -level / 20.0));
      next.PhaseCorrectionBar = std::clamp(static_cast<int>(std::lround(-phase / 2.0)), PhaseBarMin, PhaseBarMax);
      break;
    }
    // The half-width is the distance from the centre at the press, so dragging either side outward
    // widens the window the same way.
    case TGrip::LevelEdge: next.AmpBar = DbToAmpBar(std::abs(g.LevelAt(p.x()) - PressWindow.CentreLevelDb)); break;
    case TGrip::PhaseEdge:
      // The phase half-width is rounded to whole degrees and clamped to the tolerance bar's range.
      next.PhaseBar = std::clamp(static_cast<int>(std::lround(std::abs(g.PhaseAt(p.y()) - PressWindow.CentrePhaseDeg))),
                                 ToleranceBarMin, ToleranceBarMax);
      break;
    case TGrip::None: break;
  }
  return next;
}

void TStereoFieldView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Grip = GripAt(event->position());
  // A press outside the window and its grips is passed on as usual.
  if (Grip == TGrip::None) return QWidget::mousePressEvent(event);
  PressPoint = event->position();
  PressWindow = Window();
  // Snapshot that DraggedTo works from for the whole drag.
  PressPositions = Current;
  update();
}

void TStereoFieldView::mouseMoveEvent(QMouseEvent* event) {
  // With no grip held, mouse tracking still delivers moves, and only the cursor's shape follows
  // the pointer.
  if (Grip == TGrip::None) {
    switch (GripAt(event->position())) {
      case TGrip::Centre: setCursor(Qt::SizeAllCursor); break;
      case TGrip::LevelEdge: setCursor(Qt::SizeHorCursor); break;
      case TGrip::PhaseEdge: setCursor(Qt::SizeVerCursor); break;
      case TGrip::None: unsetCursor(); break;
    }
    return QWidget::mouseMoveEvent(event);
  }
  const TControlPositions next = DraggedTo(event->position());
  // Rounding makes many small moves give the same positions; those are dropped, so PositionsEdited
  // fires only on a real change.
  if (next == Current) return;
  Current = next;
  UpdateDescription();
  update();
  emit PositionsEdited(Current);
}

void TStereoFieldView::mouseReleaseEvent(QMouseEvent* event) {
  // Other buttons, and a release with no grip held, go to QWidget.
  if (event->button() != Qt::LeftButton || Grip == TGrip::None) return QWidget::mouseReleaseEvent(event);
  Grip = TGrip::None;
  update();
  // Sent once per drag, even when the drag changed nothing.
  emit EditFinished();
}
