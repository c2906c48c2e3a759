#include "ui/stereofieldview.h"

#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

#include "uitesting.h"

namespace {

using H = TStereoHistogram;

// A widget whose plot is exactly one pixel per cell across (0.1 dB) and up (1°) makes the
// expected places easy to reason about: the plot starts 2 pixels in.
constexpr int Width = 484;
constexpr int Height = 364;

// A histogram with a compact blob of energy around (levelDb, phaseDeg): 5 × 5 cells, strongest in
// the middle, made of channel pairs with exactly those differences.
void AddBlob(TStereoHistogram& h, double levelDb, double phaseDeg, double weight = 1.0) {
  for (int dl = -2; dl <= 2; ++dl)
    for (int dp = -2; dp <= 2; ++dp) {
      const double level = levelDb + dl * H::LevelStepDb;
      const double phase = (phaseDeg + dp * H::PhaseStepDegrees) * std::numbers::pi / 180.0;
      const double energy = weight * std::exp(-(dl * dl + dp * dp) / 2.0);
      // |L|² + |R|² = energy with |L| / |R| = 10^(level / 20).
      const double ratio = std::pow(10.0, level / 20.0);
      const double r = std::sqrt(energy / (1.0 + ratio * ratio));
      TComplex left;
      left.SetPolar(r * ratio, phase);
      TComplex right(r, 0.0);
      h.AddSpectra(&left, &right, 0, 0);
    }
}

double Brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

class StereoFieldView : public ::testing::Test {
protected:
  void SetUp() override {
    View.resize(Width, Height);
    View.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  }
  // Presses at `from`, moves there by `steps` even steps to `to` with the button held, releases.
  void Drag(QPointF from, QPointF to, int steps = 5) {
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, at, View.mapToGlobal(at), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(&View, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
      send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  TStereoFieldView View;
};

TEST_F(StereoFieldView, TheGeometryPutsLeftLouderLeftAndLeftLeadingUp) {
  const TFieldGeometry g = View.Geometry();
  ASSERT_EQ(g.Plot, QRectF(2, 2, 480, 360));
  const struct {
    double level, phase, x, y;
  } cases[] = {
      {24.0, 180.0, 2, 2},   {-24.0, -180.0, 482, 362}, {0.0, 0.0, 242, 182},
      {6.0, 30.0, 182, 152}, {-10.0, -120.0, 342, 302},
  };
  for (const auto& c : cases) {
    const QPointF p = g.ToWidget(c.level, c.phase);
    EXPECT_NEAR(p.x(), c.x, 1e-9) << c.level << " dB";
    EXPECT_NEAR(p.y(), c.y, 1e-9) << c.phase << "°";
    EXPECT_NEAR(g.LevelAt(p.x()), c.level, 1e-9);
    EXPECT_NEAR(g.PhaseAt(p.y()), c.phase, 1e-9);
  }
}

TEST_F(StereoFieldView, ASongsPeakIsDrawnWhereItSits) {
  const struct { double level, phase; } peaks[] = {{6.0, 30.0}, {-10.0, -120.0}, {15.5, 100.0}};
  // The removal window stays at the centre, away from every peak, so its outline is not mistaken
  // for one.
  for (const auto& peak : peaks) {
    TStereoHistogram h(4096);
    AddBlob(h, peak.level, peak.phase);
    AddBlob(h, -peak.level * 0.5, 0.0, 0.01);  // a quieter source elsewhere
    View.SetSongHistogram(&h);
    const QImage image = View.grab().toImage();
    const QRectF window = View.Geometry().WindowRect(View.Window()).adjusted(-4, -4, 4, 4);
    QPoint brightest;
    double best = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (window.contains(QPointF(x, y))) continue;
        const double b = Brightness(image.pixel(x, y));
        if (b > best) best = b, brightest = {x, y};
      }
    const QPointF expected = View.Geometry().ToWidget(peak.level, peak.phase);
    EXPECT_NEAR(brightest.x(), expected.x(), 2.0) << peak.level << " dB, " << peak.phase << "°";
    EXPECT_NEAR(brightest.y(), expected.y(), 2.0) << peak.level << " dB, " << peak.phase << "°";
  }
  View.SetSongHistogram(nullptr);
  const QImage empty = View.grab().toImage();
  const QPointF last = View.Geometry().ToWidget(peaks[2].level, peaks[2].phase);
  EXPECT_LT(Brightness(empty.pixel(last.toPoint())), 100);
}

TEST_F(StereoFieldView, TheWindowFollowsTheSettings) {
  const struct {
    const char* what;
    TControlPositions positions;
    double centreLevel, centrePhase, halfLevel, halfPhase;
  } cases[] = {
      {"defaults", {}, 0.0, 0.0, 3.0, 24.0},
      // Balance 3: |L| / |R| = 1/3, right louder by 9.54 dB; a correction of 20° aims at δ = −40°.
      {"right and late",
       {.AmpBar = 15, .PhaseBar = 10, .BalanceBar = 25, .PhaseCorrectionBar = 20},
       -9.5424,
       -40.0,
       1.5,
       10.0},
      // Balance 1/3 (bar 75): left louder by 9.54 dB.
      {"left and early",
       {.AmpBar = 60, .PhaseBar = 60, .BalanceBar = 75, .PhaseCorrectionBar = -45},
       9.5424,
       90.0,
       6.0,
       60.0},
  };
  for (const auto& c : cases) {
    View.SetPositions(c.positions);
    const TRemovalWindow w = View.Window();
    EXPECT_NEAR(w.CentreLevelDb, c.centreLevel, 1e-4) << c.what;
    EXPECT_NEAR(w.CentrePhaseDeg, c.centrePhase, 1e-9) << c.what;
    EXPECT_NEAR(w.HalfLevelDb, c.halfLevel, 1e-9) << c.what;
    EXPECT_NEAR(w.HalfPhaseDeg, c.halfPhase, 1e-9) << c.what;
    // One pixel is 0.1 dB across and 1° up, left louder on the left, left leading up.
    const QRectF box = View.Geometry().WindowRect(w);
    EXPECT_NEAR(box.left(), 242 - (c.centreLevel + c.halfLevel) * 10, 1e-3) << c.what;
    EXPECT_NEAR(box.width(), 20 * c.halfLevel, 1e-6) << c.what;
    EXPECT_NEAR(box.top(), 182 - (c.centrePhase + c.halfPhase), 1e-6) << c.what;
    EXPECT_NEAR(box.height(), 2 * c.halfPhase, 1e-6) << c.what;
    // The outline is drawn there: bright on the dark field at the middle of its left edge, dark
    // a few pixels outside.
    const QImage image = View.grab().toImage();
    // (A quarter of the way down, clear of the guide lines through the middle of the axes.)
    const QPoint edge(static_cast<int>(std::floor(box.left())), static_cast<int>(box.center().y() + box.height() / 4));
    EXPECT_GT(Brightness(image.pixel(edge)), 400) << c.what;
    EXPECT_LT(Brightness(image.pixel(edge - QPoint(4, 0))), 200) << c.what;
    EXPECT_FALSE(View.accessibleDescription().isEmpty());
  }
  EXPECT_FALSE(View.accessibleName().isEmpty());
}

TEST_F(StereoFieldView, DraggingTheWindowEmitsPositionsOnTheSlidersScales) {
  std::vector<TControlPositions> edits;
  int finished = 0;
  QObject::connect(&View, &TStereoFieldView::PositionsEdited, [&](const TControlPositions& p) { edits.push_back(p); });
  QObject::connect(&View, &TStereoFieldView::EditFinished, [&] { ++finished; });

  const struct {
    const char* what;
    QPointF from;  // relative to the default window's centre (242, 182)
    QPointF by;
    TControlPositions expected;
  } cases[] = {
      // 95 px to the right: aimed 9.5 dB towards the right channel, balance 10^(9.5/20) = 2.985,
      // whose nearest bar is 25 (3.0).
      {"centre right", {5, 5}, {95, 0}, {.BalanceBar = 25}},
      // 40 px up: aimed at the left channel leading by 40°, a correction of −20°.
      {"centre up", {-5, 0}, {0, -40}, {.PhaseCorrectionBar = -20}},
      // 60 px right and 30 px down: 6 dB towards the right (balance 1.995, bar 33), δ = −30°.
      {"centre right and down", {0, 0}, {60, 30}, {.BalanceBar = 33, .PhaseCorrectionBar = 15}},
      // The left edge (3 dB from the centre) taken 30 px further out: 6 dB.
      {"level edge out", {-30, 0}, {-30, 0}, {.AmpBar = 60}},
      {"level edge in", {30, 10}, {-15, 0}, {.AmpBar = 15}},
      // The bottom edge (24° from the centre) taken 20 px down: 44°.
      {"phase edge out", {0, 24}, {3, 20}, {.PhaseBar = 44}},
      {"phase edge in", {10, -24}, {0, 23}, {.PhaseBar = 1}},
  };
  for (const auto& c : cases) {
    View.SetPositions({});
    edits.clear();
    finished = 0;
    const QPointF from = QPointF(242, 182) + c.from;
    Drag(from, from + c.by);
    const TControlPositions& expected = c.expected;
    ASSERT_FALSE(edits.empty()) << c.what;
    EXPECT_LE(edits.size(), 5u) << c.what << ": at most one signal per step";
    EXPECT_EQ(edits.back(), expected) << c.what;
    EXPECT_EQ(View.Positions(), expected) << c.what;
    for (std::size_t i = 1; i < edits.size(); ++i) EXPECT_NE(edits[i], edits[i - 1]) << c.what;
    EXPECT_EQ(finished, 1) << c.what;
  }

  // The direction holds at every step: dragging the centre left keeps raising the balance bar
  // (aiming further to the left channel).
  View.SetPositions({});
  edits.clear();
  Drag({242, 182}, {142, 182}, 10);
  ASSERT_GE(edits.size(), 2u);
  for (std::size_t i = 1; i < edits.size(); ++i) EXPECT_GT(edits[i].BalanceBar, edits[i - 1].BalanceBar);

  // Outside the window nothing is taken.
  View.SetPositions({});
  edits.clear();
  finished = 0;
  Drag({60, 60}, {120, 90});
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(View.Positions(), TControlPositions{});
}

TEST_F(StereoFieldView, ABlockIsDrawnOverTheSongAndCanBeTakenAway) {
  TStereoHistogram song(4096);
  AddBlob(song, 0.0, 0.0);
  View.SetSongHistogram(&song);
  const QPointF blockAt = View.Geometry().ToWidget(-14.0, -100.0);
  const QImage before = View.grab().toImage();

  // Many blocks, as the preview sends them, each somewhere else; the last one at blockAt.
  TStereoHistogram block(4096);
  for (int i = 0; i <= 40; ++i) {
    block.Clear();
    AddBlob(block, i == 40 ? -14.0 : -20.0 + i, i == 40 ? -100.0 : 4.0 * i - 80.0);
    View.SetBlockHistogram(block);
    if (i % 8 == 0) View.repaint();
  }
  EXPECT_TRUE(View.HasBlockHistogram());
  const QImage with = View.grab().toImage();
  const QRgb under = before.pixel(blockAt.toPoint());
  const QRgb over = with.pixel(blockAt.toPoint());
  EXPECT_GT(qBlue(over), qBlue(under) + 60);
  EXPECT_GT(qGreen(over), qGreen(under) + 60);
  // Away from every block the song layer is as it was.
  const QPoint far = View.Geometry().ToWidget(20.0, 150.0).toPoint();
  EXPECT_EQ(with.pixel(far), before.pixel(far));

  View.ClearBlockHistogram();
  EXPECT_FALSE(View.HasBlockHistogram());
  EXPECT_EQ(View.grab().toImage().pixel(blockAt.toPoint()), under);

  // An empty block draws nothing and breaks nothing.
  block.Clear();
  View.SetBlockHistogram(block);
  EXPECT_EQ(View.grab().toImage().pixel(blockAt.toPoint()), under);
}

}  // namespace
