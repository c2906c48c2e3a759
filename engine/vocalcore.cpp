#include "engine/vocalcore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
// Powers outside this range go the exact way, so that the cross products of the quick tests can
// neither underflow nor overflow.
constexpr double TinyPower = 1e-200;
constexpr double HugePower = 1e200;

}  // namespace

TBinRule::TBinRule(const TProcessParams& params)
    : Mode(params.ProcessMode),
      A(params.AmpTolerance * 0.1),
      P(params.PhaseTolerance * 0.017453292519943295),
      Balance(params.Balance),
      Correction2(2.0 * params.PhaseCorrection),
      Cos2(std::cos(Correction2)),
      Sin2(std::sin(Correction2)),
      BalanceSquared(params.Balance * params.Balance) {
  // D < A  ⇔  10^(−A/10) < Balance² · powerL / powerR < 10^(A/10).
  const double high = std::pow(10.0, A / 10.0);
  const double low = std::pow(10.0, -A / 10.0);
  LevelInLow = low * (1.0 + Margin);
  LevelInHigh = high * (1.0 - Margin);
  LevelOutLow = low * (1.0 - Margin);
  LevelOutHigh = high * (1.0 + Margin);
  // Φ < P  ⇔  re > 0 and |im| < re · tan P for the rotated cross spectrum, as long as 0 < P < π/2
  // (the bars allow 1° … 60°). Outside that range the quick test never decides.
  if (P > 0.0 && P < Pi / 2) {
    const double tanP = std::tan(P);
    TanIn = tanP * (1.0 - Margin);
    TanOut = tanP * (1.0 + Margin);
  } else {
    TanIn = 0.0;
    TanOut = HUGE_VAL;
  }
}

// D exactly as the decision defines it, from the two amplitudes.
double TBinRule::LevelDifference(double powerL, double powerR) const {
  const double aL = std::sqrt(powerL);
  const double aR = std::sqrt(powerR);
  if (aL != 0.0 && aR != 0.0) return std::fabs(20.0 * std::log10(Balance * aL / aR));
  if (aL == 0.0 && aR == 0.0) return 0.0;
  return OneSidedDifference;
}

// Φ exactly as the decision defines it, from the two phases (0 for a silent channel). The sum
// lies within −2.5π … 2.5π, so one fold brings it into 0 … π.
double TBinRule::PhaseDifference(const TComplex& left, const TComplex& right) const {
  const double pL = left.re == 0.0 && left.im == 0.0 ? 0.0 : std::atan2(left.im, left.re);
  const double pR = right.re == 0.0 && right.im == 0.0 ? 0.0 : std::atan2(right.im, right.re);
  double phi = std::fabs(pL - pR + Correction2);
  if (phi >= TwoPi) {
    phi -= TwoPi;
  } else if (phi > Pi) {
    phi = TwoPi - phi;
  }
  return phi;
}

double TBinRule::Gain(const TComplex& left, const TComplex& right) const {
  if (Mode > 1) return 1.0;
  const double powerL = left.re * left.re + left.im * left.im;
  const double powerR = right.re * right.re + right.im * right.im;

  // Quick verdicts. The cross spectrum left · conj(right), turned by 2 · PhaseCorrection, has the
  // angle arg left − arg right + 2 · PhaseCorrection, whose size is Φ.
  TVerdict level = TVerdict::Unsure;
  TVerdict phase = TVerdict::Unsure;
  double ratio = 0.0, crossRe = 0.0, crossIm = 0.0;
  if (powerL > TinyPower && powerL < HugePower && powerR > TinyPower && powerR < HugePower) {
    ratio = powerL / powerR * BalanceSquared;
    if (ratio > LevelInLow && ratio < LevelInHigh) {
      level = TVerdict::Agree;
    } else if (ratio < LevelOutLow || ratio > LevelOutHigh) {
      level = TVerdict::Differ;
    }
    const double re = left.re * right.re + left.im * right.im;
    const double im = left.im * right.re - left.re * right.im;
    crossRe = re * Cos2 - im * Sin2;
    crossIm = re * Sin2 + im * Cos2;
    const double slope = std::fabs(crossIm);
    if (crossRe > 0.0 && slope < crossRe * TanIn) {
      phase = TVerdict::Agree;
    } else if (TanOut != HUGE_VAL && (!(crossRe > 0.0) || slope > crossRe * TanOut)) {
      phase = TVerdict::Differ;
    }
  }

  if (Mode == 0) {
    if (level == TVerdict::Differ || phase == TVerdict::Differ) return 1.0;
  } else if (level == TVerdict::Agree && phase == TVerdict::Agree) {
    return 1.0;
  }

  // The values themselves: exact where the verdict is open, otherwise the cheaper forms, which
  // agree with the exact ones to rounding (10 log10 of the power ratio is 20 log10 of the
  // amplitude ratio; the cross spectrum's angle is the difference of the phases, folded).
  const double d = level == TVerdict::Unsure ? LevelDifference(powerL, powerR) : std::fabs(10.0 * std::log10(ratio));
  const double phi = phase == TVerdict::Unsure ? PhaseDifference(left, right) : std::fabs(std::atan2(crossIm, crossRe));
  const bool levelAgrees = d < A;
  const bool phaseAgrees = phi < P;

  double ea = 0.0, ep = 0.0;
  if (Mode == 0) {
    if (!(levelAgrees && phaseAgrees)) return 1.0;
    ea = 6.0 * (A - d) / A;
    ep = 6.0 * (P - phi) / P;
  } else {
    if (levelAgrees && phaseAgrees) return 1.0;
    if (d >= A) ea = (d - A) * 0.3333333333333333;
    if (phi >= P) ep = 6.0 * (phi - P) / (Pi - P);
  }
  if (ea == 0.0 && ep == 0.0) return 1.0;
  return std::exp(-(ea + ep));
}

namespace {

// Silences bins lo … hi and their mirrors N − k (N/2 has none); DC is never passed in.
void ClearBins(TComplex* bins, int n, int lo, int hi) {
  if (lo > hi) return;
  std::fill(bins + lo, bins + hi + 1, TComplex());
  std::fill(bins + (n - hi), bins + (n - lo) + 1, TComplex());
}

// Both channels sit in one spectrum Z = FFT(left + i·right). Since each channel is real, its own
// spectrum is recovered from the conjugate-symmetric part: L[k] = (Z[k] + conj Z[N−k]) / 2 and
// R[k] = (Z[k] − conj Z[N−k]) / 2i. Because both channels of a bin (and its mirror) get the same
// gain g, scaling Z[k] and Z[N−k] by g is the same as scaling L and R, and the inverse transform
// then returns left' + i·right'.
void ScaleBand(const TBinRule& rule, TComplex* bins, int n, int lo, int hi) {
  for (int k = lo; k <= hi; ++k) {
    TComplex& z = bins[k];
    TComplex& mirror = bins[n - k];  // z itself at k = N/2
    const TComplex left((z.re + mirror.re) * 0.5, (z.im - mirror.im) * 0.5);
    const TComplex right((z.im + mirror.im) * 0.5, (mirror.re - z.re) * 0.5);
    const double g = rule.Gain(left, right);
    if (g == 1.0) continue;
    z.re *= g;
    z.im *= g;
    if (&mirror != &z) {
      mirror.re *= g;
      mirror.im *= g;
    }
  }
}

}  // namespace

void ProcessTwoFrames(const TProcessParams& params, TComplexFFT& fftL, TComplexFFT& /*fftR*/, const double* inL,
                      const double* inR, double* outL, double* outR) {
  const int n = fftL.Points;
  const int half = n / 2;
  const unsigned mode = params.ProcessMode;
  const int lo = std::max(params.LowBin, 1);
  const int hi = std::min(params.HighBin, half);
  // A frame whose bins all stay as they are comes back from FFT and IFFT as the windowed input
  // (to rounding), so the transforms are skipped: key change only, band removal of an empty band,
  // band extraction of the whole range.
  const bool untouched = mode > 3 || (mode == 2 && lo > hi) || (mode == 3 && lo == 1 && hi == half);
  const TBinRule rule(params);
  TComplex* bins = fftL.Data.data();
  const double* window = fftL.Window.data();

  for (int frame = 0; frame < 2; ++frame) {
    const int start = frame * half;
    const double* l = inL + start;
    const double* r = inR + start;
    double* ol = outL + start;
    double* orr = outR + start;
    if (untouched) {
      for (int i = 0; i < n; ++i) {
        ol[i] += l[i] * window[i];
        orr[i] += r[i] * window[i];
      }
      continue;
    }

    for (int i = 0; i < n; ++i) bins[i] = TComplex(l[i] * window[i], r[i] * window[i]);
    fftL.FFT();
    switch (mode) {
      case 0:
        ScaleBand(rule, bins, n, lo, hi);
        break;
      case 1:
        ScaleBand(rule, bins, n, lo, hi);
        ClearBins(bins, n, 1, lo - 1);
        ClearBins(bins, n, hi + 1, half);
        break;
      case 2:
        ClearBins(bins, n, lo, hi);
        break;
      case 3:
        ClearBins(bins, n, 1, lo - 1);
        ClearBins(bins, n, hi + 1, half);
        break;
    }
    fftL.IFFT();
    for (int i = 0; i < n; ++i) {
      ol[i] += bins[i].re;
      orr[i] += bins[i].im;
    }
  }
}
