#include "engine/vocalcore.h"

#include <algorithm>
#include <cmath>

#include "dsp/complexfft.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;
// Stands for an infinite level difference: exactly one channel of the bin is silent.
constexpr double OneSidedDifference = 3.4e38;
// Relative safety margin of the quick level and phase tests. Rounding moves D by about 1e-14 dB
// and Φ by about 1e-15 rad; the margin keeps the quick verdicts 4e-9 dB and 8e-12 rad (at P = 1°)
// away from the tolerances, and anything closer is settled by the exact formulas.
constexpr double Margin = 1e-9;
// Bins whose powers lie outside this range go the exact way, so that neither the products of the
// quick tests nor the power ratio (within 1e±304 even with a balance of 99) can leave the normal
// range of doubles.
constexpr double TinyPower = 1e-150;
constexpr double HugePower = 1e150;
// The score of a bin that lies within a hair of a tolerance (scores are otherwise 0 … 1 or NaN).
constexpr double NearTolerance = -1.0;

TBinRule::TLimits MakeLimits(const TSettings& settings) {
  TBinRule::TLimits l;
  l.Mode = settings.Mode;
  l.A = settings.AmpToleranceDb;
  l.P = settings.PhaseToleranceDeg * 0.017453292519943295;
  l.Balance = settings.Balance;
  l.Correction2 = 2.0 * (settings.PhaseCorrectionDeg * Pi / 180.0);
  l.Cos2 = std::cos(l.Correction2);
  l.Sin2 = std::sin(l.Correction2);
  l.BalanceSquared = settings.Balance * settings.Balance;
  // D < A  ⇔  10^(−A/10) < Balance² · powerL / powerR < 10^(A/10).
  const double high = std::pow(10.0, l.A / 10.0);
  const double low = std::pow(10.0, -l.A / 10.0);
  l.LevelInLow = low * (1.0 + Margin);
  l.LevelInHigh = high * (1.0 - Margin);
  l.LevelOutLow = low * (1.0 - Margin);
  l.LevelOutHigh = high * (1.0 + Margin);
  // Φ < P  ⇔  re > 0 and |im| < re · tan P for the turned cross spectrum, as long as 0 < P < π/2
  // (the bars allow 1° … 60°).
  l.QuickPhase = l.P > 0.0 && l.P < Pi / 2;
  const double tanP = l.QuickPhase ? std::tan(l.P) : 0.0;
  l.TanIn = tanP * (1.0 - Margin);
  l.TanOut = tanP * (1.0 + Margin);
  return l;
}

// A target clone is picked by a resolver that runs while the program is still being loaded,
// before a sanitizer's runtime is up; sanitizer builds therefore keep only the plain version.
#ifdef HUSHWAVE_SANITIZED
#define HUSHWAVE_VECTOR_CLONES
#else
#define HUSHWAVE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// The framing sweeps, cloned like the scoring so that wide vectors move the data.
// Window both channels into one complex frame: left as the real, right as the imaginary part.
HUSHWAVE_VECTOR_CLONES
void LoadHalf(TComplex* __restrict bins, const double* l, const double* r, const double* window, int count) {
  for (int i = 0; i < count; ++i) {
    bins[i].re = l[i] * window[i];
    bins[i].im = r[i] * window[i];
  }
}

// Overlap-add: the real part back to the left channel, the imaginary part to the right.
HUSHWAVE_VECTOR_CLONES
void AddFrame(double* __restrict ol, double* __restrict orr, const TComplex* __restrict bins, int n) {
  for (int i = 0; i < n; ++i) {
    ol[i] += bins[i].re;
    orr[i] += bins[i].im;
  }
}

// Overlap-add of the windowed input, for frames that come back unchanged.
HUSHWAVE_VECTOR_CLONES
void AddWindowed(double* __restrict ol, double* __restrict orr, const double* l, const double* r, const double* window,
                 int count) {
  for (int i = 0; i < count; ++i) {
    ol[i] += l[i] * window[i];
    orr[i] += r[i] * window[i];
  }
}

// Silences bins lo … hi and their mirrors N − k (N/2 has none); DC is never passed in.
void ClearBins(TComplex* bins, int n, int lo, int hi) {
  if (lo > hi) return;
  std::fill(bins + lo, bins + hi + 1, TComplex());
  std::fill(bins + (n - hi), bins + (n - lo) + 1, TComplex());
}

}  // namespace

// The scoring sweep chooses between values with conditions; GCC turns some of those choices back
// into branches and, as long as floating-point operations may trap, will not make them branch-free
// again, so the sweep would not vectorise. Nothing here enables traps, so say so, for the sweep
// alone: a function built with other options than its caller is not inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-trapping-math")
#endif
#include "engine/spectralmath.h"

namespace {

// The quick tests of one bin from twice its channel spectra. Twice the spectra make the powers and
// the cross spectrum four times as large, which leaves every ratio as it is. Both sweeps below
// take their verdicts from here, so a bin is judged alike whichever sweep looks at it.
struct TQuickTests {
  double PowerR, CrossRe, CrossIm, Level;
  bool Normal, LevelAgrees, LevelDiffers, PhaseAgrees, PhaseDiffers;
};

[[gnu::always_inline]] inline TQuickTests QuickTestsOf(const TBinRule::TLimits& l, double lRe, double lIm, double rRe,
                                                       double rIm) {
  const double tiny = 4 * TinyPower, huge = 4 * HugePower;
  TQuickTests q;
  const double powerL = lRe * lRe + lIm * lIm;
  q.PowerR = rRe * rRe + rIm * rIm;
  const double re = lRe * rRe + lIm * rIm;
  const double im = lIm * rRe - lRe * rIm;
  q.CrossRe = re * l.Cos2 - im * l.Sin2;
  q.CrossIm = re * l.Sin2 + im * l.Cos2;
  const double slope = std::fabs(q.CrossIm);
  q.Level = l.BalanceSquared * powerL;
  q.Normal = (powerL > tiny) & (powerL < huge) & (q.PowerR > tiny) & (q.PowerR < huge);
  q.LevelAgrees = (q.Level > l.LevelInLow * q.PowerR) & (q.Level < l.LevelInHigh * q.PowerR);
  q.LevelDiffers = (q.Level < l.LevelOutLow * q.PowerR) | (q.Level > l.LevelOutHigh * q.PowerR);
  q.PhaseAgrees = (q.CrossRe > 0.0) & (slope < q.CrossRe * l.TanIn);
  q.PhaseDiffers = l.QuickPhase & (!(q.CrossRe > 0.0) | (slope > q.CrossRe * l.TanOut));
  return q;
}

// Removal keeps a bin as it is as soon as either quick test finds it off centre.
[[gnu::always_inline]] inline bool RemovalKeeps(const TQuickTests& q) {
  return q.Normal & (q.LevelDiffers | q.PhaseDiffers);
}

// Scores `count` bins from twice their channel spectra, given as four arrays: in place of
// leftRe it leaves 1.0 for a bin that stays, the bin's gain where the quick tests settle both
// verdicts, and where only the exact formulas can tell, NearTolerance for a bin of normal powers
// (it lies within a hair of a tolerance) and NaN for one with a silent or out-of-range channel.
// Branch-free and without library calls, so that it vectorises; the clones below let the
// processor's widest vectors run it.
//
// The values use cheaper forms, equal to the exact ones to rounding: D is 10 log10 of the power
// ratio, Φ the angle of the cross spectrum L · conj R turned by 2 · correction.
template <bool Removal>
[[gnu::always_inline]] inline void ScoreBinsOf(const TBinRule::TLimits& limits, int count, double* leftRe,
                                               const double* __restrict leftIm, const double* __restrict rightRe,
                                               const double* __restrict rightIm) {
  using namespace SpectralMath;
  const TBinRule::TLimits l = limits;                  // a local copy cannot alias the arrays
  const double decibelsPerNeper = 4.3429448190325175;  // 10 / ln 10
  for (int j = 0; j < count; ++j) {
    const TQuickTests q = QuickTestsOf(l, leftRe[j], leftIm[j], rightRe[j], rightIm[j]);
    const bool settled = q.Normal & (q.LevelAgrees | q.LevelDiffers) & (q.PhaseAgrees | q.PhaseDiffers);

    // Outside the normal range these are meaningless but harmless: such a bin is marked open.
    const double d = decibelsPerNeper * std::fabs(LogOf(q.Level / q.PowerR));
    const double phi = AbsAngleOf(q.CrossRe, q.CrossIm);
    double gain;
    if constexpr (Removal) {
      const double g = ExpOf(-(RemovalGainSlope * (l.A - d) / l.A + RemovalGainSlope * (l.P - phi) / l.P));
      gain = RemovalKeeps(q) ? 1.0 : settled ? g : q.Normal ? NearTolerance : NAN;
    } else {
      const double ea = (d - l.A) * 0.3333333333333333 * (q.LevelDiffers ? 1.0 : 0.0);
      const double ep = 6.0 * (phi - l.P) / (SpectralMath::Pi - l.P) * (q.PhaseDiffers ? 1.0 : 0.0);
      const double g = ExpOf(-(ea + ep));
      const bool stays = q.LevelAgrees & q.PhaseAgrees;
      gain = !settled ? (q.Normal ? NearTolerance : NAN) : stays ? 1.0 : g;
    }
    leftRe[j] = gain;
  }
}

// Removal: most bins of a song lie off centre, where a quick test alone keeps them, and the
// logarithm, angle and exponential are wasted on them. So each run of bins is sifted first; the
// bins left over are gathered and scored as above, lane for lane the same arithmetic, so every
// gain is the one the full sweep gives.
HUSHWAVE_VECTOR_CLONES
void ScoreRemoval(const TBinRule::TLimits& limits, int count, double* lRe, const double* lIm, const double* rRe,
                  const double* rIm) {
  const TBinRule::TLimits l = limits;
  constexpr int Run = 256;
  unsigned char kept[Run];
  int index[Run];
  double aRe[Run], aIm[Run], bRe[Run], bIm[Run];
  for (int start = 0; start < count; start += Run) {
    const int length = std::min(Run, count - start);
    double* re = lRe + start;
    for (int j = 0; j < length; ++j) {
      kept[j] = RemovalKeeps(QuickTestsOf(l, re[j], lIm[start + j], rRe[start + j], rIm[start + j])) ? 1 : 0;
    }
    int open = 0;
    for (int j = 0; j < length; ++j) {
      index[open] = j;
      open += 1 - kept[j];
    }
    for (int k = 0; k < open; ++k) {
      const int j = start + index[k];
      aRe[k] = lRe[j];
      aIm[k] = lIm[j];
      bRe[k] = rRe[j];
      bIm[k] = rIm[j];
    }
    ScoreBinsOf<true>(l, open, aRe, aIm, bRe, bIm);
    for (int j = 0; j < length; ++j) re[j] = 1.0;
    for (int k = 0; k < open; ++k) re[index[k]] = aRe[k];
  }
}

HUSHWAVE_VECTOR_CLONES
void ScoreExtraction(const TBinRule::TLimits& l, int count, double* lRe, const double* lIm, const double* rRe,
                     const double* rIm) {
  ScoreBinsOf<false>(l, count, lRe, lIm, rRe, rIm);
}
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

TBinRule::TBinRule(const TSettings& settings) : Limits(MakeLimits(settings)) {}

// D exactly as the decision defines it, from the two amplitudes.
double TBinRule::LevelDifference(double powerL, double powerR) const {
  const double aL = std::sqrt(powerL);
  const double aR = std::sqrt(powerR);
  if (aL != 0.0 && aR != 0.0) return std::fabs(20.0 * std::log10(Limits.Balance * aL / aR));
  if (aL == 0.0 && aR == 0.0) return 0.0;
  return OneSidedDifference;
}

// Φ exactly as the decision defines it, from the two phases. The sum lies within −2.5π … 2.5π,
// so one fold brings it into 0 … π.
double TBinRule::PhaseDifference(const TComplex& left, const TComplex& right) const {
  const double pL = left.re == 0.0 && left.im == 0.0 ? 0.0 : std::atan2(left.im, left.re);
  const double pR = right.re == 0.0 && right.im == 0.0 ? 0.0 : std::atan2(right.im, right.re);
  double phi = std::fabs(pL - pR + Limits.Correction2);
  if (phi >= TwoPi) {
    phi -= TwoPi;
  } else if (phi > Pi) {
    phi = TwoPi - phi;
  }
  return phi;
}

// A NaN in D or Φ fails its comparison (the channels count as not agreeing) and leaves its
// exponent at 0.
double TBinRule::Gain(const TComplex& left, const TComplex& right) const {
  const double a = Limits.A, p = Limits.P;
  if (!IsVocalMode(Limits.Mode)) return 1.0;
  const double d = LevelDifference(left.re * left.re + left.im * left.im, right.re * right.re + right.im * right.im);
  const double phi = PhaseDifference(left, right);
  const bool centre = d < a && phi < p;
  double ea = 0.0, ep = 0.0;
  if (Limits.Mode == TMode::RemoveVocal) {
    if (!centre) return 1.0;
    ea = RemovalGainSlope * (a - d) / a;
    ep = RemovalGainSlope * (p - phi) / p;
  } else {
    if (centre) return 1.0;
    if (d >= a) ea = (d - a) * 0.3333333333333333;
    if (phi >= p) ep = 6.0 * (phi - p) / (Pi - p);
  }
  if (ea == 0.0 && ep == 0.0) return 1.0;
  return std::exp(-(ea + ep));
}

// Both channels sit in Z = FFT(left + i·right). Each channel is real, so its own spectrum is the
// conjugate-symmetric part: L[k] = (Z[k] + conj Z[N−k]) / 2 and R[k] = (Z[k] − conj Z[N−k]) / 2i.
// Scaling Z[k] and Z[N−k] by g is the same as scaling both channels' bins k and N − k by g, so the
// inverse transform returns left' + i·right'.
bool TBinRule::Apply(TComplex* bins, int n, int lo, int hi, double* scratch) const {
  if (!IsVocalMode(Limits.Mode) || lo > hi) return true;
  // Twice L and R of the band, as four arrays of up to N/2 each, for the vectorised scoring.
  const int count = hi - lo + 1;
  double* gains = scratch;
  double* leftIm = scratch + count;
  double* rightRe = leftIm + count;
  double* rightIm = rightRe + count;
  for (int j = 0; j < count; ++j) {
    const TComplex& z = bins[lo + j];
    const TComplex& mirror = bins[n - lo - j];  // z itself at k = N/2
    gains[j] = z.re + mirror.re;
    leftIm[j] = z.im - mirror.im;
    rightRe[j] = z.im + mirror.im;
    rightIm[j] = mirror.re - z.re;
  }
  if (Limits.Mode == TMode::RemoveVocal) {
    ScoreRemoval(Limits, count, gains, leftIm, rightRe, rightIm);
  } else {
    ScoreExtraction(Limits, count, gains, leftIm, rightRe, rightIm);
  }

  bool clearOfTolerances = true;
  for (int j = 0; j < count; ++j) {
    double g = gains[j];
    if (g == 1.0) continue;
    TComplex& z = bins[lo + j];
    TComplex& mirror = bins[n - lo - j];
    if (!(g >= 0.0)) {
      clearOfTolerances &= !(g == NearTolerance);
      const TComplex left((z.re + mirror.re) * 0.5, (z.im - mirror.im) * 0.5);
      const TComplex right((z.im + mirror.im) * 0.5, (mirror.re - z.re) * 0.5);
      g = Gain(left, right);
      if (g == 1.0) continue;
    }
    z.re *= g;
    z.im *= g;
    if (&mirror != &z) {
      mirror.re *= g;
      mirror.im *= g;
    }
  }
  return clearOfTolerances;
}

namespace {

// One frame the plain way: each channel transformed on its own, every bin of the band judged
// by the literal formulas and rewritten with its exact conjugate mirror. Used only when the joint
// spectrum has a bin on the edge of a tolerance.
void SeparateFrame(const TBinRule& rule, TMode mode, TComplexFFT& fftL, TComplexFFT& fftR, const TFrameInput& in,
                   double* ol, double* orr, int lo, int hi) {
  const int n = fftL.Points;
  const int half = n / 2;
  TComplex* left = fftL.Data.data();
  TComplex* right = fftR.Data.data();
  for (int i = 0; i < n; ++i) {
    const int side = i < half ? 0 : 1;
    const int at = i - side * half;
    left[i] = TComplex(in.L[side][at] * fftL.Window[i], 0.0);
    right[i] = TComplex(in.R[side][at] * fftL.Window[i], 0.0);
  }
  fftL.FFT();
  fftR.FFT();
  for (int k = lo; k <= hi; ++k) {
    const double g = rule.Gain(left[k], right[k]);
    if (g == 1.0) continue;
    for (TComplex* bins : {left, right}) {
      bins[k].re *= g;
      bins[k].im *= g;
      if (k < half) bins[n - k] = TComplex(bins[k].re, -bins[k].im);
    }
  }
  if (mode == TMode::ExtractVocal) {
    for (TComplex* bins : {left, right}) {
      ClearBins(bins, n, 1, lo - 1);
      ClearBins(bins, n, hi + 1, half);
    }
  }
  fftL.IFFT();
  fftR.IFFT();
  for (int i = 0; i < n; ++i) {
    ol[i] += left[i].re;
    orr[i] += right[i].re;
  }
}

}  // namespace

void ProcessTwoFrames(const TSettings& settings, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
                      const double* inL, const double* inR, double* outL, double* outR) {
  const int half = fftL.Points / 2;
  const TTwoFramesInput in{{inL, inL + half, inL + 2 * half}, {inR, inR + half, inR + 2 * half}};
  ProcessTwoFrames(settings, bins, fftL, fftR, in, outL, outR);
}

namespace {

// One frame of the pass with the rule already made from the settings: the frame's windowed input,
// transformed, judged and transformed back, added into ol[0 … N − 1] and orr[0 … N − 1].
void OneFrame(const TBinRule& rule, TMode mode, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
              const TFrameInput& halves, double* ol, double* orr) {
  const int n = fftL.Points;
  const int half = n / 2;
  const int lo = std::max(bins.Low, 1);
  const int hi = std::min(bins.High, half);
  const double* window = fftL.Window.data();
  // A frame whose bins all stay as they are comes back from FFT and IFFT as the windowed input
  // (to rounding), so the transforms are skipped: key change only, band removal of an empty band,
  // band extraction of the whole range.
  const bool untouched = mode == TMode::KeyOnly || (mode == TMode::RemoveBand && lo > hi) ||
                         (mode == TMode::ExtractBand && lo == 1 && hi == half);
  if (untouched) {
    AddWindowed(ol, orr, halves.L[0], halves.R[0], window, half);
    AddWindowed(ol + half, orr + half, halves.L[1], halves.R[1], window + half, half);
    return;
  }
  TComplex* spectrum = fftL.Data.data();
  double* scratch = &fftR.Data[0].re;  // its 2N doubles
  LoadHalf(spectrum, halves.L[0], halves.R[0], window, half);
  LoadHalf(spectrum + half, halves.L[1], halves.R[1], window + half, half);
  fftL.FFT();
  switch (mode) {
    case TMode::RemoveVocal:
    case TMode::ExtractVocal:
      // The joint spectrum holds each channel's bins to rounding only, which can move the
      // verdict of a bin only within a hair of a tolerance (or deep in the frame's rounding
      // noise, too weak to be heard). Bins do sit exactly on a tolerance: identical channels
      // put every phase difference exactly on 2 × correction, which is the tolerance itself
      // when the correction is half of it. A frame with such a bin is judged on the channels'
      // own transforms instead.
      if (!rule.Apply(spectrum, n, lo, hi, scratch)) {
        SeparateFrame(rule, mode, fftL, fftR, halves, ol, orr, lo, hi);
        return;
      }
      if (mode == TMode::ExtractVocal) {
        ClearBins(spectrum, n, 1, lo - 1);
        ClearBins(spectrum, n, hi + 1, half);
      }
      break;
    case TMode::RemoveBand: ClearBins(spectrum, n, lo, hi); break;
    case TMode::ExtractBand:
      ClearBins(spectrum, n, 1, lo - 1);
      ClearBins(spectrum, n, hi + 1, half);
      break;
    case TMode::KeyOnly: break;
  }
  fftL.IFFT();
  AddFrame(ol, orr, spectrum, n);
}

}  // namespace

void ProcessTwoFrames(const TSettings& settings, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
                      const TTwoFramesInput& in, double* outL, double* outR) {
  const int half = fftL.Points / 2;
  const TBinRule rule(settings);
  for (int frame = 0; frame < 2; ++frame) {
    const TFrameInput halves{{in.L[frame], in.L[frame + 1]}, {in.R[frame], in.R[frame + 1]}};
    OneFrame(rule, settings.Mode, bins, fftL, fftR, halves, outL + frame * half, outR + frame * half);
  }
}

void ProcessFrame(const TSettings& settings, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
                  const TFrameInput& in, double* outL, double* outR) {
  OneFrame(TBinRule(settings), settings.Mode, bins, fftL, fftR, in, outL, outR);
}
