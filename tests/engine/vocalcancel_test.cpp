#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "dsp/complexfft.h"
#include "engine/engine.h"
#include "engine/vocalcore.h"
#include "recordinghost.h"
#include "testfiles.h"
#include "ui/controls/controlscale.h"

namespace {

constexpr double Pi = std::numbers::pi;
const double CentreGain = std::exp(-12.0);  // identical channels in vocal removal: −104.2 dB

using TSignal = std::vector<double>;

// The per-bin decision of the vocal modes written out as the engine's design describes it:
// nothing when the bin is left as it is, else the gain of its polar rewrite.
std::optional<double> PlainRule(const TSettings& p, double aL, double pL, double aR, double pR) {
  const double a = p.AmpToleranceDb;
  const double ph = p.PhaseToleranceDeg * 0.017453292519943295;
  const double correction = p.PhaseCorrectionDeg * Pi / 180.0;
  double d;
  if (aL != 0 && aR != 0) {
    d = std::fabs(20.0 * std::log10(p.Balance * aL / aR));
  } else if (aL == 0 && aR == 0) {
    d = 0;
  } else {
    d = 3.4e38;
  }
  double phi = std::fabs(pL - pR + 2 * correction);
  if (phi >= 2 * Pi) {
    phi -= 2 * Pi;
  } else if (phi > Pi) {
    phi = 2 * Pi - phi;
  }
  const bool centre = d < a && phi < ph;
  double ea = 0, ep = 0;
  if (p.Mode == TMode::RemoveVocal) {
    if (!centre) return std::nullopt;
    ea = 6.0 * (a - d) / a;
    ep = 6.0 * (ph - phi) / ph;
  } else {
    if (centre) return std::nullopt;
    if (d >= a) ea = (d - a) * 0.3333333333333333;
    if (phi >= ph) ep = 6.0 * (phi - ph) / (Pi - ph);
  }
  return ea == 0 && ep == 0 ? 1.0 : std::exp(-(ea + ep));
}

// The core written out step by step, on two separate frames through the frame's own operations.
// The fast core must stay within rounding of it.
void PlainTwoFrames(const TSettings& p, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR, const double* inL,
                    const double* inR, double* outL, double* outR) {
  const int n = p.FrameLength;
  const auto clear = [&](int k) {
    fftL.SetZero(k);
    fftR.SetZero(k);
    if (k < n / 2) {
      fftL.SetZero(n - k);
      fftR.SetZero(n - k);
    }
  };
  const auto rewrite = [&](TComplexFFT& fft, int k, double amplitude, double phase) {
    TComplex c;
    c.SetPolar(amplitude, phase);
    fft.SetData(k, c);
    if (k < n / 2) {
      c.Conjugate();
      fft.SetData(n - k, c);
    }
  };
  for (int h = 0; h < 2; ++h) {
    for (int i = 0; i < n; ++i) {
      fftL.SetData(i, TComplex(inL[h * n / 2 + i], 0.0));
      fftR.SetData(i, TComplex(inR[h * n / 2 + i], 0.0));
    }
    fftL.ApplyWindow();
    fftL.FFT();
    fftR.ApplyWindow();
    fftR.FFT();
    if (IsVocalMode(p.Mode)) {
      for (int k = bins.Low; k <= bins.High; ++k) {
        const double aL = fftL.Amplitude(k), pL = fftL.Phase(k);
        const double aR = fftR.Amplitude(k), pR = fftR.Phase(k);
        const std::optional<double> g = PlainRule(p, aL, pL, aR, pR);
        if (!g) continue;
        rewrite(fftL, k, aL * *g, pL);
        rewrite(fftR, k, aR * *g, pR);
      }
    }
    if (p.Mode == TMode::RemoveBand) {
      for (int k = bins.Low; k <= bins.High; ++k) clear(k);
    }
    if (p.Mode == TMode::ExtractVocal || p.Mode == TMode::ExtractBand) {
      for (int k = 1; k < bins.Low; ++k) clear(k);
      for (int k = bins.High + 1; k <= n / 2; ++k) clear(k);
    }
    fftL.IFFT();
    fftR.IFFT();
    for (int i = 0; i < n; ++i) {
      TComplex c;
      fftL.GetData(i, c);
      outL[h * n / 2 + i] += c.re;
      fftR.GetData(i, c);
      outR[h * n / 2 + i] += c.re;
    }
  }
}

// A stereo mix with something for every branch of the decision: centre tones, a tone on the left
// only, one louder on the right, one a quarter period apart, shared and independent noise.
void MakeMix(std::size_t length, TSignal& left, TSignal& right) {
  std::mt19937 rng(1234);
  std::normal_distribution<double> noise(0.0, 0.05);
  left.assign(length, 0.0);
  right.assign(length, 0.0);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = i / 44100.0;
    const double centre = 0.2 * std::sin(2 * Pi * 440 * t) + 0.1 * std::sin(2 * Pi * 1320 * t + 1.0);
    const double shared = noise(rng);
    left[i] = centre + shared + 0.15 * std::sin(2 * Pi * 97 * t) + 0.1 * std::sin(2 * Pi * 3000 * t) + 0.3 * noise(rng);
    right[i] = centre + shared + 0.3 * std::sin(2 * Pi * 3000 * t) + 0.1 * std::cos(2 * Pi * 5000 * t) +
               0.3 * noise(rng);
    left[i] += 0.1 * std::sin(2 * Pi * 5000 * t);
  }
}

// The settings a mode starts with in the desktop program (vocal extraction narrows the
// tolerances and the band), at frame length N.
TSettings ModeSettings(TMode mode, int frameLength) {
  TControlPositions positions;
  positions.Mode = static_cast<int>(mode);
  ApplyModeDefaults(positions);
  positions.FrameIndex = FrameIndexOf(frameLength).value();
  return SettingsFromPositions(positions);
}

// A pass over audio at 44.1 kHz: the settings and the bins they give.
struct TPass {
  TSettings Settings;
  TBinRange Bins;
};

TPass Params(TMode mode, int frameLength) {
  TPass p{ModeSettings(mode, frameLength), {}};
  p.Bins = BandBins(p.Settings, 44100);
  return p;
}

// The file pass's streaming scheme in memory, in double precision: blocks of N through arrays of
// 2N, the output rounded up to whole blocks.
void Stream(const TPass& p, const TSignal& left, const TSignal& right, TSignal& outLeft, TSignal& outRight) {
  const std::size_t n = p.Settings.FrameLength;
  TComplexFFT fftL(p.Settings.FrameLength), fftR(p.Settings.FrameLength);
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();
  TSignal inL(2 * n), inR(2 * n), outL(2 * n), outR(2 * n);
  const std::size_t blocks = (left.size() + n - 1) / n;
  outLeft.clear();
  outRight.clear();
  const auto load = [&](std::size_t block) {
    for (std::size_t i = 0; i < n && block * n + i < left.size(); ++i) {
      inL[n + i] = left[block * n + i];
      inR[n + i] = right[block * n + i];
    }
  };
  load(0);
  const auto half = static_cast<std::ptrdiff_t>(n);  // the second half of each array starts here
  for (std::size_t block = 0; block < blocks; ++block) {
    std::copy(inL.begin() + half, inL.end(), inL.begin());
    std::copy(inR.begin() + half, inR.end(), inR.begin());
    std::fill(inL.begin() + half, inL.end(), 0.0);
    std::fill(inR.begin() + half, inR.end(), 0.0);
    load(block + 1);
    ProcessTwoFrames(p.Settings, p.Bins, fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    outLeft.insert(outLeft.end(), outL.begin(), outL.begin() + half);
    outRight.insert(outRight.end(), outR.begin(), outR.begin() + half);
    std::copy(outL.begin() + half, outL.end(), outL.begin());
    std::copy(outR.begin() + half, outR.end(), outR.begin());
    std::fill(outL.begin() + half, outL.end(), 0.0);
    std::fill(outR.begin() + half, outR.end(), 0.0);
  }
}

// What the frames of the streaming scheme give when every bin but DC is scaled by `gain`: each
// windowed frame becomes its mean plus gain × (frame − mean), overlap-added every N/2 samples.
TSignal DcPlusScaled(const TSignal& x, int n, double gain) {
  std::vector<double> window(n);
  for (int i = 0; i < n; ++i) window[i] = 0.5 - 0.5 * std::cos(i * 6.283185307179586 / (n - 1));
  const std::size_t blocks = (x.size() + n - 1) / n;
  TSignal out(blocks * n + n, 0.0);
  for (std::size_t start = 0; start < blocks * n; start += n / 2) {
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += (start + i < x.size() ? x[start + i] : 0.0) * window[i];
    mean /= n;
    for (int i = 0; i < n; ++i) {
      const double w = (start + i < x.size() ? x[start + i] : 0.0) * window[i];
      out[start + i] += mean + gain * (w - mean);
    }
  }
  out.resize(blocks * n);
  return out;
}

double MaxDifference(const TSignal& a, const TSignal& b) {
  EXPECT_EQ(a.size(), b.size());
  double worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

TEST(ProcessTwoFrames, MatchesThePlainComputationInEveryMode) {
  const struct {
    const char* what;
    TMode mode;
    int n;
    int ampBar, phaseBar, balanceBar, phaseCorrectionBar;
    bool fullRange;
    int lowBin, highBin;  // 0: from the mode's default band
    bool sameChannels;    // right = left
    bool changes;         // the mix must come out different from the pass-through
  } cases[] = {
      {"removal, default band", TMode::RemoveVocal, 2048, 30, 24, 50, 0, false, 0, 0, false, true},
      {"removal, full range, balance and phase correction", TMode::RemoveVocal, 4096, 40, 30, 25, 45, true, 0, 0, false,
       true},
      {"removal, widest tolerances, correction the other way", TMode::RemoveVocal, 2048, 60, 60, 60, -30, true, 0, 0,
       false, true},
      {"extraction, default band", TMode::ExtractVocal, 2048, 3, 5, 50, 0, false, 0, 0, false, true},
      {"extraction, wide tolerances, full range", TMode::ExtractVocal, 8192, 60, 60, 75, -45, true, 0, 0, false, true},
      {"extraction, empty band", TMode::ExtractVocal, 2048, 3, 5, 50, 0, false, 300, 200, false, true},
      {"band removal", TMode::RemoveBand, 2048, 30, 24, 50, 0, false, 10, 300, false, true},
      {"band removal up to N/2", TMode::RemoveBand, 2048, 30, 24, 50, 0, false, 700, 1024, false, true},
      {"band extraction", TMode::ExtractBand, 4096, 30, 24, 50, 0, false, 20, 900, false, true},
      {"band extraction, whole range", TMode::ExtractBand, 2048, 30, 24, 50, 0, false, 1, 1024, false, false},
      {"band extraction, empty band", TMode::ExtractBand, 2048, 30, 24, 50, 0, false, 500, 100, false, true},
      {"key change only", TMode::KeyOnly, 2048, 30, 24, 50, 0, false, 0, 0, false, false},
      // Identical channels have identical spectra, so every bin has Φ = |2 × correction| exactly;
      // a correction of half the tolerance puts all of them on the tolerance, where they do not
      // agree and removal keeps them. A degree less and all of them are centre material.
      {"removal, same channels, every bin on the phase tolerance", TMode::RemoveVocal, 2048, 30, 20, 50, 10, true, 0, 0,
       true, false},
      {"removal, same channels, every bin just inside", TMode::RemoveVocal, 2048, 30, 20, 50, 9, true, 0, 0, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSettings p;
    p.Mode = c.mode;
    p.FrameLength = c.n;
    p.AmpToleranceDb = c.ampBar * 0.1;
    p.PhaseToleranceDeg = c.phaseBar;
    p.Balance = GetBalance(c.balanceBar);
    p.PhaseCorrectionDeg = c.phaseCorrectionBar;
    p.FullRange = c.fullRange;
    TBinRange bins = BandBins(p, 44100);
    if (c.lowBin != 0) bins = {c.lowBin, c.highBin};

    TSignal left, right;
    MakeMix(3 * c.n / 2, left, right);
    if (c.sameChannels) right = left;
    TSignal fastL(3 * c.n / 2, 0.0), fastR(3 * c.n / 2, 0.0), plainL = fastL, plainR = fastR;
    TComplexFFT f1(c.n), f2(c.n), f3(c.n), f4(c.n);
    for (TComplexFFT* f : {&f1, &f2, &f3, &f4}) f->MakeHanningWindow();
    ProcessTwoFrames(p, bins, f1, f2, left.data(), right.data(), fastL.data(), fastR.data());
    PlainTwoFrames(p, bins, f3, f4, left.data(), right.data(), plainL.data(), plainR.data());

    // One 16-bit step is the promise; the two only differ by rounding, far below it.
    EXPECT_LT(MaxDifference(fastL, plainL), 1e-12);
    EXPECT_LT(MaxDifference(fastR, plainR), 1e-12);
    // Each case either changes the mix or is meant to pass it through.
    TSignal passL(3 * c.n / 2, 0.0), passR = passL;
    TSettings through = p;
    through.Mode = TMode::KeyOnly;
    ProcessTwoFrames(through, bins, f1, f2, left.data(), right.data(), passL.data(), passR.data());
    const double change = MaxDifference(plainL, passL) + MaxDifference(plainR, passR);
    if (c.changes) {
      EXPECT_GT(change, 1e-3);
    } else {
      EXPECT_LT(change, 1e-12);
    }
  }
}

TEST(ProcessTwoFrames, KeyChangeOnlyReproducesTheMiddleWithinTheWindowRipple) {
  for (int n : {2048, 32768}) {
    SCOPED_TRACE(n);
    TSignal left, right, outL, outR;
    MakeMix(3 * n, left, right);
    Stream(Params(TMode::KeyOnly, n), left, right, outL, outR);
    ASSERT_EQ(outL.size(), 3u * n);
    double peak = 0, worst = 0;
    for (int i = n / 2; i < 3 * n; ++i) {
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
      worst = std::max({worst, std::fabs(outL[i] - left[i]), std::fabs(outR[i] - right[i])});
    }
    EXPECT_LT(worst, 0.0008 * peak);
  }
}

TEST(ProcessTwoFrames, RemovalAttenuatesWhatBothChannelsShare) {
  // Left and right agree in a bin once the balance and phase corrections are applied: every bin
  // but DC comes out 104.2 dB down. Right = 3 × left needs the balance of bar position 25.
  const struct {
    const char* what;
    double rightScale;
    int balanceBar;
  } cases[] = {{"identical channels", 1.0, 50}, {"right three times louder", 3.0, 25}};
  const int n = 2048;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPass p = Params(TMode::RemoveVocal, n);
    p.Settings.FullRange = true;
    p.Settings.Balance = GetBalance(c.balanceBar);
    p.Bins = BandBins(p.Settings, 44100);
    TSignal left, unused, right, outL, outR;
    MakeMix(5 * n / 2, left, unused);
    for (double& x : left) x = 0.3 * x + 0.2;  // a DC offset, which survives
    right = left;
    for (double& x : right) x *= c.rightScale;
    Stream(p, left, right, outL, outR);
    const TSignal expected = DcPlusScaled(left, n, CentreGain);
    EXPECT_LT(MaxDifference(outL, expected), 1e-12);
    TSignal expectedR = expected;
    for (double& x : expectedR) x *= c.rightScale;
    EXPECT_LT(MaxDifference(outR, expectedR), 1e-12);
  }
}

TEST(ProcessTwoFrames, MaterialOnOneSideOnly) {
  const int n = 4096;
  TSignal left, unused, outL, outR, passL, passR;
  MakeMix(2 * n + 100, left, unused);
  const TSignal right(left.size(), 0.0);

  TPass removal = Params(TMode::RemoveVocal, n);
  removal.Settings.FullRange = true;
  removal.Bins = BandBins(removal.Settings, 44100);
  Stream(removal, left, right, outL, outR);
  Stream(Params(TMode::KeyOnly, n), left, right, passL, passR);
  EXPECT_LT(MaxDifference(outL, passL), 1e-12);
  EXPECT_LT(MaxDifference(outR, passR), 1e-12);

  // Extraction silences it down to the DC of each frame.
  Stream(Params(TMode::ExtractVocal, n), left, right, outL, outR);
  EXPECT_LT(MaxDifference(outL, DcPlusScaled(left, n, 0.0)), 1e-12);
  EXPECT_LT(MaxDifference(outR, TSignal(outR.size(), 0.0)), 1e-12);
}

TEST(ProcessTwoFrames, BandModesWithAReversedBand) {
  const int n = 2048;
  TSignal left, right, outL, outR, passL, passR;
  MakeMix(3 * n, left, right);
  Stream(Params(TMode::KeyOnly, n), left, right, passL, passR);
  for (TMode mode : {TMode::RemoveBand, TMode::ExtractBand}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TPass p = Params(mode, n);
    p.Bins = {600, 20};
    Stream(p, left, right, outL, outR);
    if (mode == TMode::RemoveBand) {  // nothing is removed
      EXPECT_LT(MaxDifference(outL, passL), 1e-12);
      EXPECT_LT(MaxDifference(outR, passR), 1e-12);
    } else {  // nothing but DC is kept
      EXPECT_LT(MaxDifference(outL, DcPlusScaled(left, n, 0.0)), 1e-12);
      EXPECT_LT(MaxDifference(outR, DcPlusScaled(right, n, 0.0)), 1e-12);
    }
  }
}

TSettings RuleParams(TMode mode, int ampBar, int phaseBar, int balanceBar = 50, int correctionDeg = 0) {
  TSettings p;
  p.Mode = mode;
  p.AmpToleranceDb = ampBar * 0.1;
  p.PhaseToleranceDeg = phaseBar;
  p.Balance = GetBalance(balanceBar);
  p.PhaseCorrectionDeg = correctionDeg;
  return p;
}

TComplex Polar(double amplitude, double phase) {
  TComplex c;
  c.SetPolar(amplitude, phase);
  return c;
}

// Apply on a small joint spectrum Z = FFT(left + i·right) that holds (left, right) at bin k:
// returns the factor by which bin k (and its mirror) came out scaled, and in `clear` what Apply
// said of the tolerances.
double AppliedGain(const TBinRule& rule, const TComplex& left, const TComplex& right, int k = 3,
                   bool* clear = nullptr) {
  const int n = 16;
  std::vector<TComplex> bins(n, TComplex(0.25, -0.5));
  const TComplex z(left.re - right.im, left.im + right.re);       // L + iR
  const TComplex mirror(left.re + right.im, right.re - left.im);  // conj L + i conj R
  bins[k] = z;
  bins[n - k] = mirror;
  const std::vector<TComplex> before = bins;
  std::vector<double> scratch(2 * n);
  const bool clearOfTolerances = rule.Apply(bins.data(), n, k, k, scratch.data());
  if (clear != nullptr) *clear = clearOfTolerances;
  for (int i = 0; i < n; ++i) {
    if (i != k && i != n - k) {
      EXPECT_EQ(bins[i].re, before[i].re) << "bin " << i << " is not in the band";
    }
  }
  // The common factor of both bins, by least squares; then both must be exactly that multiple.
  const double g = (bins[k].re * z.re + bins[k].im * z.im + bins[n - k].re * mirror.re + bins[n - k].im * mirror.im) /
                   (z.Power() + mirror.Power());
  for (const auto& [after, original] : {std::pair{bins[k], z}, std::pair{bins[n - k], mirror}}) {
    EXPECT_NEAR(after.re, g * original.re, 1e-15);
    EXPECT_NEAR(after.im, g * original.im, 1e-15);
  }
  return g;
}

TEST(BinRule, DecidesByLevelAndPhase) {
  const double p24 = 24 * Pi / 180, p5 = 5 * Pi / 180;
  const struct {
    const char* what;
    TSettings params;
    TComplex left, right;
    double gain;
  } cases[] = {
      {"identical", RuleParams(TMode::RemoveVocal, 30, 24), {0.3, -0.2}, {0.3, -0.2}, CentreGain},
      {"identical, extraction keeps it", RuleParams(TMode::ExtractVocal, 3, 5), {0.3, -0.2}, {0.3, -0.2}, 1.0},
      {"balance 3: left a third of right",
       RuleParams(TMode::RemoveVocal, 30, 24, 25),
       {1.0, 0.0},
       {3.0, 0.0},
       CentreGain},
      {"same bin without balance differs by 9.5 dB",
       RuleParams(TMode::RemoveVocal, 30, 24),
       {1.0, 0.0},
       {3.0, 0.0},
       1.0},
      {"correction π/4: right a quarter period ahead",
       RuleParams(TMode::RemoveVocal, 30, 24, 50, 45),
       {1.0, 0.0},
       {0.0, 1.0},
       CentreGain},
      {"correction −π/4 turns the same bin into opposition",
       RuleParams(TMode::ExtractVocal, 3, 5, 50, -45),
       {1.0, 0.0},
       {0.0, 1.0},
       std::exp(-6.0)},
      {"phases 3 and −3 rad lie 0.28 rad apart", RuleParams(TMode::RemoveVocal, 30, 24), Polar(1.0, 3.0),
       Polar(1.0, -3.0), std::exp(-6.0 - 6.0 * (p24 - (2 * Pi - 6.0)) / p24)},
      {"difference beyond 2π folds once", RuleParams(TMode::ExtractVocal, 3, 5, 50, 45), Polar(1.0, 3.0),
       Polar(1.0, -3.0), std::exp(-6.0 * ((6.0 + Pi / 2 - 2 * Pi) - p5) / (Pi - p5))},
      {"left only: removal leaves it", RuleParams(TMode::RemoveVocal, 30, 24), {0.5, 0.1}, {0.0, 0.0}, 1.0},
      {"left only: extraction silences it", RuleParams(TMode::ExtractVocal, 3, 5), {0.5, 0.1}, {0.0, 0.0}, 0.0},
      {"3 dB beyond the tolerance costs one unit",
       RuleParams(TMode::ExtractVocal, 3, 5),
       {std::pow(10.0, 3.3 / 20), 0.0},
       {1.0, 0.0},
       std::exp(-1.0)},
      {"phase opposition costs six units",
       RuleParams(TMode::ExtractVocal, 3, 5),
       {1.0, 0.0},
       {-1.0, 0.0},
       std::exp(-6.0)},
      {"band modes never scale", RuleParams(TMode::RemoveBand, 30, 24), {0.3, -0.2}, {0.3, -0.2}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The literal formulas, and the band sweep with its quick tests, on the same bin.
    const TBinRule rule(c.params);
    for (const double g : {rule.Gain(c.left, c.right), AppliedGain(rule, c.left, c.right)}) {
      if (c.gain == 0.0 || c.gain == 1.0) {
        EXPECT_EQ(g, c.gain);
      } else {
        EXPECT_NEAR(g, c.gain, 1e-9 * c.gain);
      }
    }
  }
}

// Steps `value` one representable number at a time until measure(value) is exactly `target`;
// measure rises (or falls) with value. False when it steps over the target.
template <class TMeasure>
bool StepOnto(double& value, double target, bool rising, TMeasure measure) {
  const bool below = measure(value) < target;
  const double towards = below == rising ? HUGE_VAL : -HUGE_VAL;
  for (int step = 0; step < 1000; ++step) {
    const double now = measure(value);
    if (now == target) return true;
    if ((now < target) != below) return false;
    value = std::nextafter(value, towards);
  }
  return false;
}

double AmplitudeOf(const TComplex& c) { return std::sqrt(c.re * c.re + c.im * c.im); }
double PhaseOf(const TComplex& c) { return c.re == 0 && c.im == 0 ? 0.0 : std::atan2(c.im, c.re); }

TEST(BinRule, BinsOnATolerance) {
  // Bins on the edge of a tolerance, D = A or Φ = P exactly, reached by moving the balance or the
  // correction one representable step at a time; then the steps either side. The bin values are
  // short binary fractions, so Apply's joint spectrum holds them exactly and every verdict must
  // be the literal rule's. Removal shows a wrong verdict as a jump between 1 and about e^−6.
  enum TEdge { OnLevel, OnPhase };
  // 3.2 dB and 3.2 degrees apart; the same level 16.3 degrees apart; real values, for N/2.
  const TComplex l1{0.75, 0.5}, r1{0.5, 0.375}, l2{0.6, 0.8}, r2{0.8, 0.6}, l3{0.75, 0.0}, r3{0.5, 0.0};
  const struct {
    const char* what;
    TEdge edge;
    TMode mode;
    int ampBar, phaseBar;
    double side;  // +1: the edge at +A (or +P), −1: at −A (−P)
    TComplex left, right;
    int k;
  } cases[] = {
      {"removal, level, default tolerances, right louder", OnLevel, TMode::RemoveVocal, 30, 24, -1, l1, r1, 3},
      {"removal, level, widest tolerances", OnLevel, TMode::RemoveVocal, 60, 60, 1, l1, r1, 3},
      {"removal, level, narrow, at N/2", OnLevel, TMode::RemoveVocal, 5, 24, 1, l3, r3, 8},
      {"extraction, level", OnLevel, TMode::ExtractVocal, 24, 5, 1, l1, r1, 3},
      {"removal, phase, default tolerances", OnPhase, TMode::RemoveVocal, 30, 24, 1, l2, r2, 3},
      {"removal, phase, narrowest, at N/2", OnPhase, TMode::RemoveVocal, 30, 1, -1, l3, r3, 8},
      {"removal, phase, widest", OnPhase, TMode::RemoveVocal, 30, 60, 1, l2, r2, 3},
      {"extraction, phase", OnPhase, TMode::ExtractVocal, 3, 5, -1, l1, r1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSettings p = RuleParams(c.mode, c.ampBar, c.phaseBar);
    const double aL = AmplitudeOf(c.left), pL = PhaseOf(c.left);
    const double aR = AmplitudeOf(c.right), pR = PhaseOf(c.right);
    // The correction is set in degrees, and the core turns it into radians as the measure does.
    double& knob = c.edge == OnLevel ? p.Balance : p.PhaseCorrectionDeg;
    std::function<double(double)> measure;
    double target;
    if (c.edge == OnLevel) {
      target = c.ampBar * 0.1;
      measure = [&](double b) { return std::fabs(20.0 * std::log10(b * aL / aR)); };
      p.Balance = std::pow(10.0, c.side * target / 20) * aR / aL;
    } else {
      target = c.phaseBar * 0.017453292519943295;
      measure = [&](double degrees) { return std::fabs(pL - pR + 2 * (degrees * Pi / 180.0)); };
      p.PhaseCorrectionDeg = (c.side * target - (pL - pR)) / 2 * 180.0 / Pi;
      p.Balance = aR / aL;
    }
    ASSERT_TRUE(StepOnto(knob, target, c.side > 0, measure));
    ASSERT_LE(std::fabs(p.PhaseCorrectionDeg), SettingLimits::PhaseCorrectionMaxDeg);
    const double edge = knob;
    // The nearest settings either side that move the bin off the edge.
    const auto offEdge = [&](double towards) {
      double value = edge;
      do value = std::nextafter(value, towards);
      while (measure(value) == target);
      return value;
    };
    std::vector<double> gains;
    for (const double value : {offEdge(-HUGE_VAL), edge, offEdge(HUGE_VAL)}) {
      knob = value;
      const double expected = PlainRule(p, aL, pL, aR, pR).value_or(1.0);
      const TBinRule rule(p);
      EXPECT_EQ(rule.Gain(c.left, c.right), expected);
      bool clear = true;
      EXPECT_NEAR(AppliedGain(rule, c.left, c.right, c.k, &clear), expected, 1e-15);
      // A bin this close to a tolerance is always reported, so that the frame can be judged on
      // the channels' own transforms.
      EXPECT_FALSE(clear);
      gains.push_back(expected);
    }
    // On the edge the channels do not agree: removal leaves the bin and extraction's term for
    // that tolerance is 0. A step inside, removal takes the bin for centre material.
    EXPECT_EQ(gains[1], 1.0);
    if (c.mode == TMode::RemoveVocal) {
      EXPECT_LT(std::min(gains[0], gains[2]), 0.01);
    }
  }
}

// --- The file pass ---------------------------------------------------------------------------

struct TWaveContent {
  int rate = 0, bits = 0, channels = 0;
  TSignal left, right;
};

TWaveContent ReadWave(const std::filesystem::path& path) {
  TWaveContent content;
  TWaveRead reader;
  EXPECT_TRUE(reader.Open(path)) << path;
  if (!reader.IsOpen()) return content;
  content.rate = static_cast<int>(reader.Format.nSamplesPerSec);
  content.bits = reader.Format.wBitsPerSample;
  content.channels = reader.Format.nChannels;
  content.left.resize(reader.SampleCount);
  content.right.resize(reader.SampleCount);
  EXPECT_EQ(reader.ReadAsDoubleStereo(content.left.data(), content.right.data(), reader.SampleCount),
            reader.SampleCount);
  return content;
}

class VocalCancelFile : public ::testing::Test {
protected:
  static constexpr int N = 2048;
  VocalCancelFile() : Engine(Host) { Engine.Settings = ModeSettings(TMode::RemoveVocal, N); }
  // A left-only tone: vocal removal passes it unchanged, so the output shows the framing itself.
  void WriteSource(std::size_t frames, int bits = 16, int rate = 44100) {
    Left.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) Left[i] = 0.5 * std::sin(2 * Pi * 1000 * i / 44100.0);
    WriteWave(Source, rate, bits, 2, Left, TSignal(frames, 0.0));
  }

  TTempDir Dir;
  std::filesystem::path Source = Dir / "song.wav";
  std::filesystem::path Output = Dir / "song_rem.wav";
  TRecordingHost Host;
  TEngine Engine;
  TSignal Left;
};

TEST_F(VocalCancelFile, OutputLengthIsRoundedUpToWholeFrames) {
  // A song shorter than one frame is padded with silence to one, as the last block of every song
  // is; a song without a frame is refused.
  const struct {
    std::size_t frames;
    std::size_t outFrames;
  } cases[] = {{1, N}, {N - 1, N}, {N, N}, {N + 1, 2 * N}, {3 * N, 3 * N}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    Host = TRecordingHost();
    WriteSource(c.frames);
    EXPECT_EQ(Engine.VocalCancel(Source, Output).FailureIfAny(), std::nullopt);
    const TWaveContent out = ReadWave(Output);
    EXPECT_EQ(out.left.size(), c.outFrames);
    EXPECT_EQ(ReadBytes(Output).size(), 46 + 4 * c.outFrames);
    // The tone is there from the first frame on (the fade-in of the first half frame aside).
    const std::size_t probe = std::min<std::size_t>(c.frames - 1, N / 2);
    if (c.frames > 1) {
      EXPECT_NEAR(out.left[probe], Left[probe], 0.001);
    }
    ASSERT_FALSE(Host.Progress.empty());
    EXPECT_EQ(Host.Progress.front(), 0);
    EXPECT_EQ(Host.Progress.back(), 0);
  }
}

TEST_F(VocalCancelFile, FadesInOverHalfAFrameThenPassesTheSignal) {
  WriteSource(3 * N + 500);
  ASSERT_TRUE(Engine.VocalCancel(Source, Output));
  const TWaveContent out = ReadWave(Output);
  ASSERT_EQ(out.left.size(), 4u * N);
  const double step = 1.0 / 32768;
  for (int i = 0; i < N / 2; ++i) {
    const double w = 0.5 - 0.5 * std::cos(i * 6.283185307179586 / (N - 1));
    ASSERT_NEAR(out.left[i], Left[i] * w, 1.5 * step) << i;
  }
  for (std::size_t i = N / 2; i < Left.size(); ++i) ASSERT_NEAR(out.left[i], Left[i], 0.0004 + 1.5 * step) << i;
  for (double x : out.right) ASSERT_NEAR(x, 0.0, step);
}

TEST_F(VocalCancelFile, AnyDepthComesOutAs16BitStereoAtTheSourceRate) {
  const struct { int bits, rate, outRate; } cases[] = {{8, 22050, 22050}, {24, 48000, 48000}, {16, 0, 44100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    WriteSource(2 * N, c.bits, c.rate);
    ASSERT_TRUE(Engine.VocalCancel(Source, Output));
    const TWaveContent out = ReadWave(Output);
    EXPECT_EQ(out.bits, 16);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, c.outRate);
    ASSERT_EQ(out.left.size(), 2u * N);
    // The source's own quantisation (1/128 at 8 bits) plus the window ripple.
    const double tolerance = (c.bits == 8 ? 1.0 / 128 : 2.0 / 32768) + 0.0004;
    for (int i = N / 2; i < 2 * N - N / 2; ++i) ASSERT_NEAR(out.left[i], Left[i], tolerance) << i;
  }
}

TEST_F(VocalCancelFile, RefusesSourcesItCannotProcessBeforeCreatingTheOutput) {
  const struct {
    const char* what;
    std::function<void()> make;
    TFailure failure;
  } cases[] = {
      {"mono",
       [&] { WriteWave(Source, 44100, 16, 1, TSignal(3 * N, 0.25), TSignal(3 * N, 0.25)); },
       {TFailureKind::MonoSource, Source, {}}},
      {"no WAV file",
       [&] {
         WriteBytes(Source, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
       },
       {TFailureKind::SourceUnsupported, Source, {}}},
      {"no frames", [&] { WriteWave(Source, 44100, 16, 2, {}, {}); }, {TFailureKind::NoAudio, Source, {}}},
      {"missing",
       [&] { std::filesystem::remove(Source); },
       {TFailureKind::SourceUnreadable, Source, std::make_error_code(std::errc::no_such_file_or_directory)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Host = TRecordingHost();
    c.make();
    EXPECT_EQ(Engine.VocalCancel(Source, Output).FailureIfAny(), c.failure);
    EXPECT_FALSE(std::filesystem::exists(Output));
  }
}

TEST_F(VocalCancelFile, AnOutputThatCannotBeCreatedIsReported) {
  WriteSource(2 * N);
  std::filesystem::create_directory(Output);  // a folder in the way
  EXPECT_EQ(Engine.VocalCancel(Source, Output).FailureIfAny(),
            (TFailure{TFailureKind::OutputNotWritable, Output, std::make_error_code(std::errc::is_a_directory)}));
  EXPECT_EQ(Host.Progress, std::vector<int>{0});
}

TEST_F(VocalCancelFile, AFailedWriteEndsThePassWithTheSystemsReason) {
  TTinyDisk disk(64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
  WriteSource(40 * N);  // 320 KiB of output
  const auto output = disk.Path() / "song_rem.wav";
  EXPECT_EQ(Engine.VocalCancel(Source, output).FailureIfAny(),
            (TFailure{TFailureKind::DiskFull, output, std::make_error_code(std::errc::no_space_on_device)}));
  EXPECT_EQ(Host.Progress.back(), 0);
  // The pass ends at the block that failed: it neither reads on nor asks for the stop.
  EXPECT_LT(Host.Progress.size(), 40u);
}

TEST_F(VocalCancelFile, AStopIsSeenAfterTheBlockInHand) {
  WriteSource(6 * N);
  // Raised with the report after the first block.
  Host.OnProgress = [&](int) { Host.Break = Host.Progress.size() == 2 || Host.Break; };
  EXPECT_EQ(Engine.VocalCancel(Source, Output).FailureIfAny(), Stopped(Source)) << "a stop is no failure";
  // The stop raised after the first block is seen after the second one is written.
  EXPECT_EQ(Host.Progress.size(), 3u);
  EXPECT_EQ(ReadWave(Output).left.size(), 2u * N);
  EXPECT_EQ(Host.Progress.back(), 0);
}

TEST_F(VocalCancelFile, ReportsProgressAfterEveryBlock) {
  const std::size_t frames = 4 * N + 100;
  WriteSource(frames);
  ASSERT_TRUE(Engine.VocalCancel(Source, Output));
  const auto percent = [&](std::size_t read) { return static_cast<int>(100.0 * read / frames + 0.5); };
  EXPECT_EQ(Host.Progress, (std::vector<int>{0, percent(2 * N), percent(3 * N), percent(4 * N), 100, 0}));
  EXPECT_EQ(Host.Polls, 4);
  // The stage's bracket belongs to whoever runs it.
  EXPECT_TRUE(Host.Begun.empty());
  EXPECT_EQ(Host.Ended, 0);
}

TEST_F(VocalCancelFile, TheBandFollowsTheSongsRate) {
  // A tone of 300 Hz at 8 kHz lies inside the default band only when the bins are counted at
  // the song's own rate: band removal silences it, band extraction keeps it.
  const int rate = 8000;
  TSignal tone(4 * N);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5 * std::sin(2 * Pi * 300 * i / rate);
  for (const TMode mode : {TMode::RemoveBand, TMode::ExtractBand}) {
    SCOPED_TRACE(static_cast<int>(mode));
    WriteWave(Source, rate, 16, 2, tone, tone);
    Engine.Settings.Mode = mode;
    Engine.Settings.Band = {250.0, 350.0};  // at 44.1 kHz bins 12 … 16; at 8 kHz bins 64 … 90
    ASSERT_TRUE(Engine.VocalCancel(Source, Output));
    const TWaveContent out = ReadWave(Output);
    double energy = 0, kept = 0;
    for (std::size_t i = N; i < 3 * N; ++i) energy += tone[i] * tone[i], kept += out.left[i] * out.left[i];
    if (mode == TMode::RemoveBand) {
      EXPECT_LT(kept, 1e-4 * energy);
    } else {
      EXPECT_NEAR(kept, energy, 0.01 * energy);
    }
  }
}

}  // namespace
