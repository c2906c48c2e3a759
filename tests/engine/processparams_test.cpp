/*
 * Tests the bar scale, where bar position p stands for 2 × 10^(p / 100) Hz (20 Hz at 100, 20 kHz
 * at 400), and the code that reaches the engine through it. FreqToBarPosition inverts the scale,
 * rounding half up and clamping to 100..404. Presets and mode defaults pass their band through
 * those bars, and SetBandBins then turns the band held in a TProcessParams into FFT bin indexes.
 */
#include "engine/processparams.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(BarPositionToFreq, FollowsTheLogScaleOfTheBars) {
  EXPECT_EQ(BarPositionToFreq(100), 20.0);
  EXPECT_EQ(BarPositionToFreq(200), 200.0);
  // 188 gives 2 × 10^1.88 ≈ 151.7, and 404 gives 2 × 10^4.04 ≈ 21929.6; only 100 and 200 come out
  // exact, while the higher decades are right only within rounding.
  EXPECT_NEAR(BarPositionToFreq(188), 151.7, 0.05);
  EXPECT_NEAR(BarPositionToFreq(300), 2000.0, 1e-9);
  EXPECT_NEAR(BarPositionToFreq(400), 20000.0, 1e-8);
  EXPECT_NEAR(BarPositionToFreq(404), 21929.6, 0.05);
}

TEST(FreqToBarPosition, RoundsHalfUpAndClampsToTheBar) {
  const struct {
    double freq;
    int position;
  } cases[] = {
      {150.0, 188},  {200.0, 200},   {20.0, 100},   {10000.0, 370}, {9000.0, 365},
      {10.0, 100},   {1e9, 404},     {0.0, 100},    {-5.0, 100},
      {std::numeric_limits<double>::quiet_NaN(), 100},
      {std::numeric_limits<double>::infinity(), 404},
      // 100 × log10(f / 2) = 249.5 exactly at f = 2 × 10^2.495: rounds up to 250.
      {2.0 * std::pow(10.0, 2.495) * (1 + 1e-12), 250},
      {2.0 * std::pow(10.0, 2.495) * (1 - 1e-12), 249},
  };
  // 150 Hz gives 100 × log10(75) ≈ 187.5 and rounds to 188, and 9000 Hz gives ≈ 365.3, so 365; 1e9
  // Hz (≈ 870) and infinity clamp to 404, while 10 Hz (≈ 69.9), zero, negatives and NaN all clamp
  // to 100.
  for (const auto& c : cases) EXPECT_EQ(FreqToBarPosition(c.freq), c.position) << c.freq;
}

TEST(FreqRange, PresetsReachTheEngineThroughTheBarPositions) {
  const struct {
    const char* name;
    int lowBar, highBar;
    double lowHz, highHz;
  } expected[] = {
      {"標準のボーカル除去", 188, 370, 151.7, 10023.7}, {"標準のボーカル抽出", 188, 365, 151.7, 8933.7},
      {"男性ボーカル除去", 181, 370, 129.1, 10023.7},   {"女性ボーカル除去", 200, 378, 200.0, 12051.2},
      {"男性ボーカル抽出", 181, 360, 129.1, 7962.1},    {"女性ボーカル抽出", 200, 370, 200.0, 10023.7},
      {"ベースカット／抽出", 100, 188, 20.0, 151.7},
  };
  for (std::size_t i = 0; i < FreqRange.size(); ++i) {
    SCOPED_TRACE(i);
    const TFreqPreset& preset = FreqRange[i];
    EXPECT_EQ(std::string(preset.Name), expected[i].name);
    // A preset's edge reaches the engine as its bar's frequency, so bar 370 arrives as 10023.7 Hz
    // rather than as the preset's own figure.
    EXPECT_EQ(FreqToBarPosition(preset.Low), expected[i].lowBar);
    EXPECT_EQ(FreqToBarPosition(preset.High), expected[i].highBar);
    EXPECT_NEAR(BarPositionToFreq(expected[i].lowBar), expected[i].lowHz, 0.05);
    EXPECT_NEAR(BarPositionToFreq(expected[i].highBar), expected[i].highHz, 0.05);
  }
}

TEST(ControlConversions, BalancePhaseAndFrameSize) {
  // The values fit (100 − v) / v: 25 gives 75 / 25 = 3 and 99 gives 1 / 99, while 0 is answered
  // like 1, with 99.
  EXPECT_EQ(GetBalance(50), 1.0);
  EXPECT_EQ(GetBalance(25), 3.0);
  EXPECT_EQ(GetBalance(1), 99.0);
  EXPECT_DOUBLE_EQ(GetBalance(99), 1.0 / 99.0);
  EXPECT_EQ(GetBalance(0), 99.0);  // never a division by zero

  EXPECT_DOUBLE_EQ(GetPhase(-45), -std::numbers::pi / 4);
  EXPECT_DOUBLE_EQ(GetPhase(45), std::numbers::pi / 4);
  EXPECT_EQ(GetPhase(0), 0.0);

  const int lengths[] = {2048, 4096, 8192, 16384, 32768};
  // Index i gives 2048 × 2^i, up to 32768; the loop indexes lengths directly, so the index range
  // must lie within 0..4.
  for (int index = FrameIndexMin; index <= FrameIndexMax; ++index) EXPECT_EQ(FrameLengthFromIndex(index), lengths[index]);
  EXPECT_EQ(FrameLengthFromIndex(FrameIndexDefault), 16384);
}

TEST(ModeDefaults, OnlyTheVocalModesResetTolerancesAndBand) {
  ASSERT_TRUE(ModeDefaults(0));
  EXPECT_EQ(ModeDefaults(0)->AmpBar, 30);
  EXPECT_EQ(ModeDefaults(0)->PhaseBar, 24);
  EXPECT_EQ(ModeDefaults(0)->PresetIndex, 0);
  ASSERT_TRUE(ModeDefaults(1));
  EXPECT_EQ(ModeDefaults(1)->AmpBar, 3);
  EXPECT_EQ(ModeDefaults(1)->PhaseBar, 5);
  EXPECT_EQ(ModeDefaults(1)->PresetIndex, 1);
  for (unsigned mode : {2u, 3u, 4u, 5u}) EXPECT_FALSE(ModeDefaults(mode)) << mode;

  TProcessParams params;
  params.ProcessMode = 1;
  params.Balance = 3.0;
  params.PhaseCorrection = 0.5;
  params.FrameLength = 2048;
  params.FullRange = true;
  // Mode 1 sets the tolerances from its bars 3 and 5 and the band from preset 1 via bars 188 and
  // 365, giving 151.7..8933.7 Hz; balance, phase correction, frame length and full range stay as
  // set.
  ASSERT_TRUE(ApplyModeDefaults(params));
  EXPECT_EQ(params.AmpTolerance, 3);
  EXPECT_EQ(params.PhaseTolerance, 5);
  EXPECT_NEAR(params.LowFreq, 151.7, 0.05);
  EXPECT_NEAR(params.HighFreq, 8933.7, 0.05);
  EXPECT_EQ(params.Balance, 3.0);
  EXPECT_EQ(params.PhaseCorrection, 0.5);
  EXPECT_EQ(params.FrameLength, 2048);
  EXPECT_TRUE(params.FullRange);

  const TProcessParams before = params;
  params.ProcessMode = 3;
  // A mode without defaults returns false and leaves the tolerances and band untouched.
  EXPECT_FALSE(ApplyModeDefaults(params));
  EXPECT_EQ(params.AmpTolerance, before.AmpTolerance);
  EXPECT_EQ(params.LowFreq, before.LowFreq);
  EXPECT_EQ(params.HighFreq, before.HighFreq);

  // A fresh parameter set is the vocal-removal default, with the band as the bars deliver it.
  TProcessParams fresh, removal;
  ASSERT_TRUE(ApplyModeDefaults(removal));
  EXPECT_EQ(fresh.AmpTolerance, removal.AmpTolerance);
  EXPECT_EQ(fresh.PhaseTolerance, removal.PhaseTolerance);
  EXPECT_DOUBLE_EQ(fresh.LowFreq, removal.LowFreq);
  EXPECT_DOUBLE_EQ(fresh.HighFreq, removal.HighFreq);
}

TEST(SetBandBins, EdgesBecomeNearestBinsWithinOneToHalfN) {
  const struct {
    const char* what;
    unsigned mode;
    int frameLength;
    bool fullRange;
    double lowFreq, highFreq;
    int rate;
    int lowBin, highBin;
  } cases[] = {
      {"default removal band", 0, 16384, false, BarPositionToFreq(188), BarPositionToFreq(370), 44100, 56, 3724},
      {"rate 0 counts as 44100", 0, 16384, false, BarPositionToFreq(188), BarPositionToFreq(370), 0, 56, 3724},
      {"negative rate too", 1, 16384, false, BarPositionToFreq(188), BarPositionToFreq(370), -8000, 56, 3724},
      {"edge above Nyquist", 2, 2048, false, BarPositionToFreq(200), BarPositionToFreq(404), 22050, 19, 1024},
      {"edge below the first bin", 3, 2048, false, 1.0, 150.0, 44100, 1, 7},
      {"full range, removal", 0, 4096, true, 200.0, 1000.0, 44100, 1, 2048},
      {"full range, extraction", 1, 32768, true, 200.0, 1000.0, 44100, 1, 16384},
      {"band modes ignore full range", 2, 4096, true, 200.0, 1000.0, 44100, 19, 93},
      {"band extraction too", 3, 4096, true, 200.0, 1000.0, 44100, 19, 93},
      {"reversed band stays reversed", 2, 4096, false, 1000.0, 200.0, 44100, 93, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TProcessParams params;
    params.ProcessMode = c.mode;
    params.FrameLength = c.frameLength;
    params.FullRange = c.fullRange;
    params.LowFreq = c.lowFreq;
    params.HighFreq = c.highFreq;
    // Each edge becomes round(f × N / rate), kept within 1..N / 2: 151.7 × 16384 / 44100 ≈ 56.4
    // gives 56, and 10023.7 gives ≈ 3723.9, so 3724. A rate of 0 or below counts as 44100. Modes 0
    // and 1 with FullRange take the whole 1..N / 2, modes 2 and 3 ignore FullRange, and a reversed
    // band is not swapped.
    SetBandBins(params, c.rate);
    EXPECT_EQ(params.LowBin, c.lowBin);
    EXPECT_EQ(params.HighBin, c.highBin);
  }
}

}  // namespace
