/*
 * Checks TCepstrum, which turns an n-sample frame into n/2 + 1 decibel levels and n cepstrum
 * values. Each test runs Calc and compares the result with closed forms: the floored log, silence,
 * sines centred on a bin, the window choice, a direct DFT with its cosine sum, reuse across frames
 * and a two-point frame.
 */
#include "dsp/cepstrum.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Interior bins read 20·log10(2) ≈ 6.02 dB more than the edge bins 0 and n/2, as the expected
// values below show.
constexpr double Log10Of2 = 0.3010299956639812;

struct TResult {
  std::vector<double> cepstrum;
  std::vector<double> spectrum;
};

TResult Analyse(int n, int windowType, const std::vector<double>& input) {
  TCepstrum c(n, windowType);
  TResult r{std::vector<double>(n), std::vector<double>(n / 2 + 1)};
  c.Calc(input.data(), r.cepstrum.data(), r.spectrum.data());
  return r;
}

// A whole number of cycles fits the frame, so an unwindowed transform puts the tone on one bin
// with no leakage.
std::vector<double> Sine(int n, int bin, double amplitude) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0 * std::numbers::pi * bin * i / n);
  return x;
}
}  // namespace

// Only an exact zero, of either sign, is floored to -10; 1e-300 keeps its true log of -300, which
// lies below that floor.
TEST(CepstrumTest, ImprovedLogFloorsOnlyExactZero) {
  EXPECT_EQ(TCepstrum::ImprovedLog(0.0), -10.0);
  EXPECT_EQ(TCepstrum::ImprovedLog(-0.0), -10.0);
  EXPECT_DOUBLE_EQ(TCepstrum::ImprovedLog(1e-300), -300.0);
  EXPECT_DOUBLE_EQ(TCepstrum::ImprovedLog(100.0), 2.0);
}

TEST(CepstrumTest, SilenceReadsTheFloor) {
  for (const int windowType : {0, 2}) {
    const int n = 1024;
    const TResult r = Analyse(n, windowType, std::vector<double>(n, 0.0));
    EXPECT_EQ(r.spectrum[0], -100.0);
    EXPECT_EQ(r.spectrum[n / 2], -100.0);
    for (int k = 1; k < n / 2; ++k) ASSERT_DOUBLE_EQ(r.spectrum[k], -100.0 + 20.0 * Log10Of2) << k;
    EXPECT_DOUBLE_EQ(r.cepstrum[0], -5.0 * n);
    for (int i = 1; i < n; ++i) ASSERT_EQ(r.cepstrum[i], 0.0) << i;
  }
}

// After the 1/N scaling the unit sine shows 0.5 on bin 37. The interior doubling makes it 1, or 0
// dB, and half the amplitude gives 20·log10(0.5).
TEST(CepstrumTest, FullScaleSineOnABinReadsZeroDecibels) {
  const int n = 1024;
  const TResult r = Analyse(n, 0, Sine(n, 37, 1.0));
  EXPECT_NEAR(r.spectrum[37], 0.0, 1e-9);
  EXPECT_NEAR(Analyse(n, 0, Sine(n, 37, 0.5)).spectrum[37], -6.0206, 1e-4);
  // The other bins hold only rounding noise, far below the tone.
  EXPECT_LT(r.spectrum[36], -200.0);
  EXPECT_LT(r.spectrum[0], -200.0);
}

// Type 3 is neither 1 (Hann) nor 2 (Hamming), so it must match type 0 exactly.
TEST(CepstrumTest, UnknownWindowTypesDoNotWindow) {
  const int n = 256;
  const std::vector<double> x = Sine(n, 5, 0.8);
  const TResult none = Analyse(n, 0, x);
  const TResult other = Analyse(n, 3, x);
  EXPECT_EQ(none.spectrum, other.spectrum);
  EXPECT_EQ(none.cepstrum, other.cepstrum);
  // Hann and Hamming do window: the tone spreads into its neighbours.
  EXPECT_GT(Analyse(n, 1, x).spectrum[6], none.spectrum[6] + 100.0);
  EXPECT_GT(Analyse(n, 2, x).spectrum[6], none.spectrum[6] + 100.0);
}

// Against the definition: a plain DFT of the Hamming-windowed frame, the floored log magnitudes
// and the cosine sum of the cepstrum.
TEST(CepstrumTest, MatchesDirectComputationWithHammingWindow) {
  const int n = 64;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = noise(rng);
  x[10] = 0.0;

  std::vector<double> logs(n);
  for (int k = 0; k <= n / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (int j = 0; j < n; ++j) {
      // A symmetric Hamming window over n - 1 intervals and a DFT scaled by 1/n, the form Calc is
      // held to.
      const double w = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * j / (n - 1));
      re += w * x[j] * std::cos(2.0 * std::numbers::pi * j * k / n) / n;
      im -= w * x[j] * std::sin(2.0 * std::numbers::pi * j * k / n) / n;
    }
    logs[k] = 0.5 * std::log10(re * re + im * im);
    if (k > 0 && k < n / 2) logs[n - k] = logs[k];
  }

  const TResult r = Analyse(n, 2, x);
  EXPECT_NEAR(r.spectrum[0], 20.0 * logs[0], 1e-9);
  EXPECT_NEAR(r.spectrum[n / 2], 20.0 * logs[n / 2], 1e-9);
  // Only interior bins get the +log10(2). The stored logs lack it, so the expected cepstrum is
  // built from the undoubled values.
  for (int k = 1; k < n / 2; ++k) EXPECT_NEAR(r.spectrum[k], 20.0 * (logs[k] + Log10Of2), 1e-9) << k;
  for (int i = 0; i < n; ++i) {
    double expected = 0.0;
    for (int k = 0; k < n; ++k) expected += logs[k] * std::cos(2.0 * std::numbers::pi * k * i / n);
    EXPECT_NEAR(r.cepstrum[i], expected, 1e-9) << i;
  }
  for (int i = 1; i < n; ++i) EXPECT_NEAR(r.cepstrum[i], r.cepstrum[n - i], 1e-12) << i;
}

// Calc carries nothing between frames: the tone after a silent frame gives the same bits as the
// first time.
TEST(CepstrumTest, OneObjectServesManyFrames) {
  const int n = 512;
  TCepstrum c(n, 2);
  std::vector<double> cep(n), level(n / 2 + 1);
  const std::vector<double> tone = Sine(n, 20, 0.5);
  c.Calc(tone.data(), cep.data(), level.data());
  const std::vector<double> first = cep;
  const std::vector<double> silence(n, 0.0);
  c.Calc(silence.data(), cep.data(), level.data());
  c.Calc(tone.data(), cep.data(), level.data());
  EXPECT_EQ(cep, first);
}

TEST(CepstrumTest, TwoPointFrameUsesOnlyTheEdgeBins) {
  // x = (1, 1): X(0) = 1, X(1) = 0 after the 1/N scaling, so L = (0, -5).
  const TResult r = Analyse(2, 0, {1.0, 1.0});
  EXPECT_NEAR(r.spectrum[0], 0.0, 1e-12);
  // Bin 1 is the edge bin of a two-point frame, so the floor of -5 gets no doubling and reads -100
  // dB.
  EXPECT_EQ(r.spectrum[1], -100.0);
  EXPECT_NEAR(r.cepstrum[0], -5.0, 1e-12);
  EXPECT_NEAR(r.cepstrum[1], 5.0, 1e-12);
}
