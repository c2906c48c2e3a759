#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/stereohistogram.h"
#include "dsp/complexfft.h"
#include "synthmix.h"

// Counts every allocation of the test program, so that a test can see that a stretch of code
// allocated nothing.
namespace {
std::atomic<long> Allocations{0};
}
void* operator new(std::size_t size) {
  ++Allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int Rate = 44100;
const TBinRange DefaultBand16384 = BandBins(151.71551500583672, 10023.74467254545, 16384, Rate);

std::vector<double> Noise(unsigned seed, std::size_t frames) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, 0.1);
  std::vector<double> x(frames);
  for (auto& v : x) v = d(rng);
  return x;
}

// The histogram of a stereo signal, frame after frame of n samples (stride n).
TStereoHistogram HistogramOf(const TStereoSignal& s, int n, TBinRange band) {
  TStereoHistogram h(n);
  TComplexFFT frame(n);
  frame.MakeHanningWindow();
  for (std::size_t at = 0; at + static_cast<std::size_t>(n) <= s.Frames(); at += static_cast<std::size_t>(n)) {
    AddFrame(h, frame, s.Left.data() + at, s.Right.data() + at, band);
  }
  return h;
}

// The cell with the most energy.
std::pair<int, int> Peak(const TStereoHistogram& h) {
  std::pair<int, int> best{0, 0};
  for (int r = 0; r < TStereoHistogram::Rows; ++r) {
    for (int c = 0; c < TStereoHistogram::Columns; ++c) {
      if (h.Cell(c, r) > h.Cell(best.first, best.second)) best = {c, r};
    }
  }
  return best;
}

// Energy of the cells within ±columns, ±rows of (column, row), the phase axis taken as a circle.
double EnergyAround(const TStereoHistogram& h, int column, int row, int columns, int rows) {
  double sum = 0.0;
  for (int c = std::max(0, column - columns); c <= std::min(TStereoHistogram::Columns - 1, column + columns); ++c) {
    for (int dr = -rows; dr <= rows; ++dr) {
      sum += h.Cell(c, (row + dr + TStereoHistogram::Rows) % TStereoHistogram::Rows);
    }
  }
  return sum;
}

TEST(StereoHistogram, ASourceAloneLandsWhereItWasPlaced) {
  // Level difference x dB and the right channel turned ahead by θ: the source sits at
  // ΔL = x, δ = −θ. Noise is broadband, so every bin of the band votes.
  const struct {
    double pan, turn;
  } cases[] = {{0, 0}, {3, 30}, {-3, 30}, {3, -30}, {-6.5, -45}, {12, 90}, {-1.2, 135}, {20, -170}, {0.4, 7}};
  const auto voice = Noise(1, 8 * 16384);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " dB, turn " << c.turn << "°");
    const TStereoHistogram h = HistogramOf(PlaceVoice(voice, c.pan, c.turn), 16384, DefaultBand16384);
    const auto [column, row] = Peak(h);
    EXPECT_NEAR(TStereoHistogram::ColumnLevel(column), c.pan, 0.1);
    EXPECT_NEAR(std::remainder(TStereoHistogram::RowPhase(row) + c.turn, 360.0), 0.0, 1.0);
    // Nearly all of it is there, not spread over the plane.
    EXPECT_GT(EnergyAround(h, TStereoHistogram::LevelColumn(c.pan), TStereoHistogram::PhaseRow(-c.turn), 2, 2),
              0.97 * h.TotalEnergy());
  }
}

// A tone of `count` equal harmonics of f0 (amplitude a each).
std::vector<double> Harmonics(double f0, int count, double a, std::size_t frames) {
  std::vector<double> x(frames, 0.0);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int h = 1; h <= count; ++h) x[i] += a * std::sin(2 * std::numbers::pi * f0 * h * i / Rate);
  }
  return x;
}

TEST(StereoHistogram, TwoSourcesMakeTwoPeaksInProportionToTheirEnergy) {
  // Two harmonic sources whose partials mostly fall in different bins, b with a quarter of a's
  // energy, at places 9 dB and 80° apart.
  TStereoSignal a = PlaceVoice(Harmonics(220.0, 20, 0.1, 8 * 4096), 4, -20);
  const TStereoSignal b = PlaceVoice(Harmonics(311.13, 20, 0.05, 8 * 4096), -5, 60);
  for (std::size_t i = 0; i < a.Frames(); ++i) {
    a.Left[i] += b.Left[i];
    a.Right[i] += b.Right[i];
  }
  const TStereoHistogram h = HistogramOf(a, 4096, BandBins(151.7, 10023.7, 4096, Rate));
  const double atA = EnergyAround(h, TStereoHistogram::LevelColumn(4), TStereoHistogram::PhaseRow(20), 10, 5);
  const double atB = EnergyAround(h, TStereoHistogram::LevelColumn(-5), TStereoHistogram::PhaseRow(-60), 10, 5);
  EXPECT_NEAR(atA / atB, 4.0, 0.8);
  EXPECT_GT(atA + atB, 0.8 * h.TotalEnergy());
}

TEST(StereoHistogram, JointSpectrumAndSeparateSpectraAgree) {
  const int n = 4096;
  const TStereoSignal s = PlaceVoice(Noise(4, n), 2.5, 40);
  TComplexFFT joint(n), left(n), right(n);
  for (int i = 0; i < n; ++i) {
    joint.Data[i] = TComplex(s.Left[i], s.Right[i]);
    left.Data[i] = TComplex(s.Left[i], 0.0);
    right.Data[i] = TComplex(s.Right[i], 0.0);
  }
  joint.FFT();
  left.FFT();
  right.FFT();
  TStereoHistogram fromJoint(n), fromSeparate(n);
  fromJoint.AddJointSpectrum(joint.Data.data(), n, 10, n / 2);
  fromSeparate.AddSpectra(left.Data.data(), right.Data.data(), 10, n / 2);
  EXPECT_NEAR(fromJoint.TotalEnergy(), fromSeparate.TotalEnergy(), 1e-12 * fromSeparate.TotalEnergy());
  // Cells may differ only for bins within rounding of a cell edge.
  double moved = 0.0;
  for (std::size_t k = 0; k < fromJoint.AllCells().size(); ++k) {
    moved += std::fabs(fromJoint.AllCells()[k] - fromSeparate.AllCells()[k]);
  }
  EXPECT_LT(moved, 1e-6 * fromSeparate.TotalEnergy());
}

TEST(StereoHistogram, EnergiesAreThoseOfTheBins) {
  // One bin with known values: L = 3 + 4i, R = 1: energy 26, ΔL = 20 log10 5, δ = atan2(4, 3).
  const TComplex left[] = {TComplex(3, 4)}, right[] = {TComplex(1, 0)};
  TStereoHistogram h(2048);
  h.AddSpectra(left, right, 0, 0);
  const int column = TStereoHistogram::LevelColumn(20 * std::log10(5.0));
  const int row = TStereoHistogram::PhaseRow(std::atan2(4.0, 3.0) * 180 / std::numbers::pi);
  EXPECT_DOUBLE_EQ(h.Cell(column, row), 26.0);
  EXPECT_DOUBLE_EQ(h.CellEnergy(), 26.0);
  EXPECT_EQ(h.Spectra, 1);
}

TEST(StereoHistogram, SilentChannelsAndWideLevelsAreKeptApart) {
  const struct {
    TComplex left, right;
    double leftBeyond, rightBeyond, inCells;
  } cases[] = {
      {TComplex(1, 0), TComplex(0, 0), 1, 0, 0},                 // right silent
      {TComplex(0, 0), TComplex(0, 2), 0, 4, 0},                 // left silent
      {TComplex(0, 0), TComplex(0, 0), 0, 0, 0},                 // both silent: no energy
      {TComplex(100, 0), TComplex(1, 0), 10001, 0, 0},           // 40 dB left
      {TComplex(1, 0), TComplex(0, 20), 0, 401, 0},              // 26 dB right
      {TComplex(10, 0), TComplex(1, 0), 0, 0, 101},              // 20 dB left: inside
      {TComplex(1e-152, 0), TComplex(1e-152, 0), 0, 0, 2e-304},  // far below the quick ratio's range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left.re << "," << c.left.im << " / " << c.right.re << "," << c.right.im);
    TStereoHistogram h(2048);
    h.AddSpectra(&c.left, &c.right, 0, 0);
    EXPECT_DOUBLE_EQ(h.LeftBeyond, c.leftBeyond);
    EXPECT_DOUBLE_EQ(h.RightBeyond, c.rightBeyond);
    EXPECT_DOUBLE_EQ(h.CellEnergy(), c.inCells);
  }
}

TEST(StereoHistogram, TinyBinsTakeTheCarefulWayToTheSameCell) {
  // Powers too small for the quick ratio still land in their cells: L = (2 + i)·10^−152 and
  // R = 10^−152 give ΔL = 10 log10 5 = 6.99 dB and δ = atan(1/2) = 26.57°.
  const TComplex left[] = {TComplex(2e-152, 1e-152)}, right[] = {TComplex(1e-152, 0)};
  TStereoHistogram h(2048);
  h.AddSpectra(left, right, 0, 0);
  const int column = TStereoHistogram::LevelColumn(10 * std::log10(5.0));
  const int row = TStereoHistogram::PhaseRow(std::atan(0.5) * 180 / std::numbers::pi);
  EXPECT_GT(h.Cell(column, row), 0.0);
  EXPECT_DOUBLE_EQ(h.Cell(column, row), h.CellEnergy());
}

TEST(StereoHistogram, AxesAndTheirEdges) {
  EXPECT_EQ(TStereoHistogram::LevelColumn(-24.0), 0);
  EXPECT_EQ(TStereoHistogram::LevelColumn(-24.01), -1);
  EXPECT_EQ(TStereoHistogram::LevelColumn(23.99), TStereoHistogram::Columns - 1);
  EXPECT_EQ(TStereoHistogram::LevelColumn(24.0), TStereoHistogram::Columns);
  EXPECT_EQ(TStereoHistogram::LevelColumn(0.05), 240);
  EXPECT_NEAR(TStereoHistogram::ColumnLevel(240), 0.05, 1e-12);
  EXPECT_EQ(TStereoHistogram::PhaseRow(-180.0), 0);
  EXPECT_EQ(TStereoHistogram::PhaseRow(179.9), TStereoHistogram::Rows - 1);
  EXPECT_EQ(TStereoHistogram::PhaseRow(0.5), 180);
  EXPECT_EQ(TStereoHistogram::PhaseRow(360.5), 180);
  EXPECT_EQ(TStereoHistogram::PhaseRow(-359.5), 180);
  EXPECT_DOUBLE_EQ(TStereoHistogram::RowPhase(180), 0.5);
}

TEST(StereoHistogram, BandEdgesBecomeBinsAsTheVocalModesRoundThem) {
  const struct {
    double low, high;
    int n, rate;
    int first, last;
  } cases[] = {
      {151.71551500583672, 10023.74467254545, 16384, 44100, 56, 3724},  // the removal band
      {151.71551500583672, 10023.74467254545, 4096, 44100, 14, 931},
      {151.71551500583672, 10023.74467254545, 4096, 0, 14, 931},  // no rate: 44100
      {20.0, 21929.6, 2048, 22050, 2, 1024},                      // clamped to N/2
      {0.0, -5.0, 2048, 44100, 1, 1},                             // clamped to 1
      {NAN, 1e300, 2048, 44100, 1, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " … " << c.high << " Hz, N " << c.n << ", " << c.rate << " Hz");
    const TBinRange band = BandBins(c.low, c.high, c.n, c.rate);
    EXPECT_EQ(band.Low, c.first);
    EXPECT_EQ(band.High, c.last);
  }
}

TEST(StereoHistogram, FramesAndClearingAllocateNothing) {
  const int n = 8192;
  const TStereoSignal s = PlaceVoice(Noise(5, n), 1, 10);
  TStereoHistogram h(n);
  TComplexFFT frame(n);
  frame.MakeHanningWindow();
  const TBinRange band = BandBins(151.7, 10023.7, n, Rate);
  AddFrame(h, frame, s.Left.data(), s.Right.data(), band);  // the FFT's tables on first use
  const long before = Allocations.load();
  for (int block = 0; block < 3; ++block) {
    h.Clear();
    AddFrame(h, frame, s.Left.data(), s.Right.data(), band);
    AddFrame(h, frame, s.Left.data(), s.Right.data(), band);
  }
  EXPECT_EQ(Allocations.load(), before);
  EXPECT_EQ(h.Spectra, 2);
  EXPECT_GT(h.CellEnergy(), 0.0);
}

TEST(StereoHistogram, AddingHistogramsAddsEverything) {
  TStereoHistogram a(2048), b(2048);
  const TComplex l1[] = {TComplex(1, 0)}, r1[] = {TComplex(1, 0)};
  const TComplex l2[] = {TComplex(2, 0)}, r2[] = {TComplex(0, 0)};
  a.AddSpectra(l1, r1, 0, 0);
  b.AddSpectra(l1, r1, 0, 0);
  b.AddSpectra(l2, r2, 0, 0);
  a.Add(b);
  EXPECT_DOUBLE_EQ(a.Cell(TStereoHistogram::LevelColumn(0), TStereoHistogram::PhaseRow(0)), 4.0);
  EXPECT_DOUBLE_EQ(a.LeftBeyond, 4.0);
  EXPECT_DOUBLE_EQ(a.TotalEnergy(), 8.0);
  EXPECT_EQ(a.Spectra, 3);
}

}  // namespace
