#include "analysis/stereohistogram.h"

#include <algorithm>
#include <cmath>

#include "dsp/complexfft.h"

namespace {

// Bins whose powers lie outside this range go the careful way, so that the power ratio of the
// quick sweep stays a normal double (as in the vocal core).
constexpr double TinyPower = 1e-150;
constexpr double HugePower = 1e150;
// Index codes of the sweep besides a cell number.
constexpr int LeftBeyondCode = -1;
constexpr int RightBeyondCode = -2;
constexpr int CarefulCode = -3;

}  // namespace

// The sweep turns every bin into a cell index with vectorisable arithmetic only; like the vocal
// core's scoring it needs floating point without traps to stay branch-free, and is cloned for
// wide vectors.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-trapping-math")
#endif
#include "engine/spectralmath.h"

namespace {

#ifdef HUSHWAVE_SANITIZED
#define HUSHWAVE_ANALYSIS_CLONES
#else
#define HUSHWAVE_ANALYSIS_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Leaves each bin's energy (times 4 · scale for spectra given twice over) in energy and its cell,
// or a code, in index.
HUSHWAVE_ANALYSIS_CLONES
void LocateBins(int count, double scale, const double* __restrict leftRe, const double* __restrict leftIm,
                const double* __restrict rightRe, const double* __restrict rightIm, double* __restrict energy,
                int* __restrict index) {
  using namespace SpectralMath;
  constexpr double decibelsPerNeper = 4.3429448190325175;  // 10 / ln 10
  constexpr double degreesPerRadian = 57.29577951308232;
  constexpr double columnsPerDb = 1.0 / TStereoHistogram::LevelStepDb;
  constexpr double rowsPerDegree = 1.0 / TStereoHistogram::PhaseStepDegrees;
  constexpr int columns = TStereoHistogram::Columns;
  constexpr int rows = TStereoHistogram::Rows;
  for (int j = 0; j < count; ++j) {
    const double lRe = leftRe[j], lIm = leftIm[j], rRe = rightRe[j], rIm = rightIm[j];
    const double powerL = lRe * lRe + lIm * lIm;
    const double powerR = rRe * rRe + rIm * rIm;
    // The cross spectrum L · conj R carries arg L − arg R.
    const double re = lRe * rRe + lIm * rIm;
    const double im = lIm * rRe - lRe * rIm;
    const bool normal = (powerL > TinyPower) & (powerL < HugePower) & (powerR > TinyPower) & (powerR < HugePower);

    const double level = decibelsPerNeper * LogOf(normal ? powerL / powerR : 1.0);
    // One column further up, clamped to 0 … Columns + 1 before truncation, so that truncation is
    // the floor: 0 then means right beyond the range, Columns + 1 left beyond it.
    double column = (level + TStereoHistogram::LevelRangeDb) * columnsPerDb + 1.0;
    column = column < 0.0 ? 0.0 : column;
    column = column > columns + 1.0 ? columns + 1.0 : column;
    const int c = static_cast<int>(column) - 1;

    // Both parts of a normal bin's cross spectrum cannot vanish (its modulus is √(powerL · powerR)).
    const double angle = AbsAngleOf(normal ? re : 1.0, normal ? im : 0.0) * degreesPerRadian;
    double row = ((im < 0.0 ? -angle : angle) + 180.0) * rowsPerDegree;
    row = row > rows - 1.0 ? rows - 1.0 : row;
    row = row < 0.0 ? 0.0 : row;
    const int r = static_cast<int>(row);

    const int code = c < 0 ? RightBeyondCode : c >= columns ? LeftBeyondCode : r * columns + c;
    index[j] = normal ? code : CarefulCode;
    energy[j] = (powerL + powerR) * scale;
  }
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

TStereoHistogram::TStereoHistogram(int maxFrameLength)
    : Cells(static_cast<std::size_t>(Columns) * Rows, 0.0),
      MaxBins(std::max(maxFrameLength / 2, 1)),
      Scratch(5 * static_cast<std::size_t>(MaxBins)),
      Index(static_cast<std::size_t>(MaxBins)) {}

void TStereoHistogram::Clear() {
  std::fill(Cells.begin(), Cells.end(), 0.0);
  InCells = LeftBeyond = RightBeyond = 0.0;
  Spectra = 0;
}

int TStereoHistogram::LevelColumn(double levelDb) {
  const double column = std::floor((levelDb + LevelRangeDb) / LevelStepDb);
  if (!(column >= 0.0)) return -1;
  if (column >= Columns) return Columns;
  return static_cast<int>(column);
}

int TStereoHistogram::PhaseRow(double phaseDegrees) {
  const double phase = std::remainder(phaseDegrees, 360.0);  // −180 … 180
  const int row = static_cast<int>(std::floor((phase + 180.0) / PhaseStepDegrees));
  return std::clamp(row, 0, Rows - 1);
}

void TStereoHistogram::AddScaled(int count, double scale) {
  const double *leftRe = Part(0), *leftIm = Part(1), *rightRe = Part(2), *rightIm = Part(3);
  double* energy = Part(4);
  int* index = Index.data();
  LocateBins(count, scale, leftRe, leftIm, rightRe, rightIm, energy, index);
  for (int j = 0; j < count; ++j) {
    const int at = index[j];
    const double e = energy[j];
    if (at >= 0) {
      Cells[static_cast<std::size_t>(at)] += e;
      InCells += e;
    } else if (at == LeftBeyondCode) {
      LeftBeyond += e;
    } else if (at == RightBeyondCode) {
      RightBeyond += e;
    } else {
      AddCarefully(TComplex(leftRe[j], leftIm[j]), TComplex(rightRe[j], rightIm[j]), e);
    }
  }
  ++Spectra;
}

// A bin with a silent channel, or with powers too far out for the quick ratio, judged on the
// logarithms of each power.
void TStereoHistogram::AddCarefully(const TComplex& left, const TComplex& right, double energy) {
  const double powerL = left.Power();
  const double powerR = right.Power();
  if (!(energy > 0.0)) return;  // both channels silent (or not finite)
  if (powerL == 0.0 || powerR == 0.0) {
    (powerR == 0.0 ? LeftBeyond : RightBeyond) += energy;
    return;
  }
  const int column = LevelColumn(10.0 * (std::log10(powerL) - std::log10(powerR)));
  if (column < 0) {
    RightBeyond += energy;
  } else if (column >= Columns) {
    LeftBeyond += energy;
  } else {
    // arg L − arg R from the two angles: the cross spectrum's parts may underflow here.
    const double phase = (std::atan2(left.im, left.re) - std::atan2(right.im, right.re)) * 57.29577951308232;
    Cells[static_cast<std::size_t>(PhaseRow(phase)) * Columns + column] += energy;
    InCells += energy;
  }
}

// Each channel is real, so its spectrum is the conjugate-symmetric part of the joint one; twice
// each channel's bin is taken (no halving), and the energies are scaled back by 1/4.
void TStereoHistogram::AddJointSpectrum(const TComplex* joint, int n, int lo, int hi) {
  if (lo > hi) return;
  const int count = hi - lo + 1;
  double *leftRe = Part(0), *leftIm = Part(1), *rightRe = Part(2), *rightIm = Part(3);
  for (int j = 0; j < count; ++j) {
    const TComplex& z = joint[lo + j];
    const TComplex& mirror = joint[n - lo - j];  // z itself at k = N/2
    leftRe[j] = z.re + mirror.re;
    leftIm[j] = z.im - mirror.im;
    rightRe[j] = z.im + mirror.im;
    rightIm[j] = mirror.re - z.re;
  }
  AddScaled(count, 0.25);
}

void TStereoHistogram::AddSpectra(const TComplex* left, const TComplex* right, int lo, int hi) {
  if (lo > hi) return;
  const int count = hi - lo + 1;
  double *leftRe = Part(0), *leftIm = Part(1), *rightRe = Part(2), *rightIm = Part(3);
  for (int j = 0; j < count; ++j) {
    leftRe[j] = left[lo + j].re;
    leftIm[j] = left[lo + j].im;
    rightRe[j] = right[lo + j].re;
    rightIm[j] = right[lo + j].im;
  }
  AddScaled(count, 1.0);
}

void TStereoHistogram::Add(const TStereoHistogram& other) {
  for (std::size_t i = 0; i < Cells.size(); ++i) Cells[i] += other.Cells[i];
  InCells += other.InCells;
  LeftBeyond += other.LeftBeyond;
  RightBeyond += other.RightBeyond;
  Spectra += other.Spectra;
}

TBinRange BandBins(double lowHz, double highHz, int frameLength, int sampleRate) {
  TSettings band;
  band.Mode = TMode::ExtractBand;  // the band as given, whatever the band-limit switch says
  band.FrameLength = frameLength;
  band.Band = {lowHz, highHz};
  return BandBins(band, sampleRate);
}

void AddFrame(TStereoHistogram& histogram, TComplexFFT& frame, const double* left, const double* right,
              TBinRange band) {
  const int n = frame.Points;
  TComplex* bins = frame.Data.data();
  const double* window = frame.Window.data();
  for (int i = 0; i < n; ++i) bins[i] = TComplex(left[i] * window[i], right[i] * window[i]);
  frame.FFT();
  histogram.AddJointSpectrum(bins, n, band.Low, band.High);
}
