/*
 * Checks the scales that turn control positions into engine values and back: frequency bars on a
 * log scale, tolerances in tenths of a dB, balance, frame size, volume and key-shift text. Most
 * scales are tested as round trips over their whole bar range, and inputs off the scale, NaN
 * included, clamp to an end bar. Mode defaults are checked for which modes reset which bars, and
 * the conversions between TControlPositions and TSettings for agreeing defaults and exact round
 * trips.
 */
#include "ui/controls/controlscale.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// Bar p maps to 2 × 10^(p/100) Hz: 188 gives 2 × 10^1.88 ≈ 151.7 and 404 gives ≈ 21929.6. Bars 100
// and 200 come out exactly as 20 and 200, the others only within rounding.
TEST(BarPositionToFreq, FollowsTheLogScaleOfTheBars) {
  EXPECT_EQ(BarPositionToFreq(100), 20.0);
  EXPECT_EQ(BarPositionToFreq(200), 200.0);
  EXPECT_NEAR(BarPositionToFreq(188), 151.7, 0.05);
  EXPECT_NEAR(BarPositionToFreq(300), 2000.0, 1e-9);
  EXPECT_NEAR(BarPositionToFreq(400), 20000.0, 1e-8);
  EXPECT_NEAR(BarPositionToFreq(404), 21929.6, 0.05);
}

// The inverse rounds 100 × log10(f/2): 150 Hz gives 187.51, so 188; 9000 Hz gives 365.3, so 365.
// Anything below bar 100, including 0, negatives and NaN, lands on 100; anything above, infinity
// too, lands on 404.
TEST(FreqToBarPosition, RoundsHalfUpAndClampsToTheBar) {
  const struct {
    double freq;
    int position;
  } cases[] = {
      {150.0, 188},
      {200.0, 200},
      {20.0, 100},
      {10000.0, 370},
      {9000.0, 365},
      {10.0, 100},
      {1e9, 404},
      {0.0, 100},
      {-5.0, 100},
      {std::numeric_limits<double>::quiet_NaN(), 100},
      {std::numeric_limits<double>::infinity(), 404},
      // 100 × log10(f / 2) = 249.5 exactly at f = 2 × 10^2.495: rounds up to 250.
      {2.0 * std::pow(10.0, 2.495) * (1 + 1e-12), 250},
      {2.0 * std::pow(10.0, 2.495) * (1 - 1e-12), 249},
  };
  for (const auto& c : cases) EXPECT_EQ(FreqToBarPosition(c.freq), c.position) << c.freq;
  for (int p = FreqBarMin; p <= FreqBarMax; ++p) {
    EXPECT_EQ(FreqToBarPosition(BarPositionToFreq(p)), p);
    // A 0.1% offset is about 0.04 of a bar (100 × log10 1.001), so snapping returns the bar's own
    // frequency.
    EXPECT_EQ(SnapToFreqScale(BarPositionToFreq(p) * 1.001), BarPositionToFreq(p));
  }
}

TEST(FreqRange, PresetsReachTheEngineThroughTheBarPositions) {
  const struct {
    int lowBar, highBar;
    double lowHz, highHz;
  } expected[] = {
      {188, 370, 151.7, 10023.7}, {188, 365, 151.7, 8933.7},  {181, 370, 129.1, 10023.7}, {200, 378, 200.0, 12051.2},
      {181, 360, 129.1, 7962.1},  {200, 370, 200.0, 10023.7}, {100, 188, 20.0, 151.7},
  };
  // A preset reaches the engine as the frequencies of its bars: one at bar 188 becomes 151.7 Hz.
  for (std::size_t i = 0; i < FreqRange.size(); ++i) {
    SCOPED_TRACE(i);
    const TFreqPreset& preset = FreqRange[i];
    EXPECT_EQ(FreqToBarPosition(preset.Low), expected[i].lowBar);
    EXPECT_EQ(FreqToBarPosition(preset.High), expected[i].highBar);
    EXPECT_NEAR(BarPositionToFreq(expected[i].lowBar), expected[i].lowHz, 0.05);
    EXPECT_NEAR(BarPositionToFreq(expected[i].highBar), expected[i].highHz, 0.05);
  }
}

TEST(ControlScales, ToleranceBalanceFrameSizeAndVolume) {
  EXPECT_EQ(AmpBarToDb(30), 30 * 0.1);
  EXPECT_EQ(AmpBarToDb(1), 0.1);
  EXPECT_EQ(AmpBarToDb(60), 60 * 0.1);
  const struct {
    double db;
    int bar;
  } dbCases[] = {{0.1, 1},  {3.0, 30}, {6.0, 60}, {0.04, 1},
                 {-2.0, 1}, {9.0, 60}, {0.26, 3}, {std::numeric_limits<double>::quiet_NaN(), 1}};
  // DbToAmpBar rounds to the nearest tenth and clamps to bars 1 to 60: 0.26 dB is 2.6, so bar 3;
  // 0.04, −2 and NaN give 1; 9 gives 60.
  for (const auto& c : dbCases) EXPECT_EQ(DbToAmpBar(c.db), c.bar) << c.db;
  for (int p = ToleranceBarMin; p <= ToleranceBarMax; ++p) EXPECT_EQ(DbToAmpBar(AmpBarToDb(p)), p);

  // Bar p gives the ratio (100 − p) / p, which is 1 at the centre bar 50; bar 0 gives the same 99
  // as bar 1.
  EXPECT_EQ(GetBalance(50), 1.0);
  EXPECT_EQ(GetBalance(25), 3.0);
  EXPECT_EQ(GetBalance(1), 99.0);
  EXPECT_DOUBLE_EQ(GetBalance(99), 1.0 / 99.0);
  EXPECT_EQ(GetBalance(0), 99.0);  // never a division by zero
  for (int p = BalanceBarMin; p <= BalanceBarMax; ++p) EXPECT_EQ(BalanceToBar(GetBalance(p)), p);
  // Ratios beyond the scale clamp: a large one to the lowest bar, zero or a negative one to the
  // highest.
  EXPECT_EQ(BalanceToBar(1000.0), BalanceBarMin);
  EXPECT_EQ(BalanceToBar(0.0), BalanceBarMax);
  EXPECT_EQ(BalanceToBar(-1.0), BalanceBarMax);

  const int lengths[] = {2048, 4096, 8192, 16384, 32768};
  // Indices 0 to 4 double from 2048 to 32768; indices outside clamp to the ends, and a length not
  // in the list has no index.
  for (int index = FrameIndexMin; index <= FrameIndexMax; ++index) {
    EXPECT_EQ(FrameLengthFromIndex(index), lengths[index]);
    EXPECT_EQ(FrameIndexOf(lengths[index]), index);
  }
  EXPECT_EQ(FrameLengthFromIndex(FrameIndexDefault), 16384);
  EXPECT_EQ(FrameLengthFromIndex(-1), 2048);
  EXPECT_EQ(FrameLengthFromIndex(9), 32768);
  EXPECT_FALSE(FrameIndexOf(3000));

  EXPECT_EQ(VolumeGain(VolumeBarInitial), 0.2);
  EXPECT_EQ(VolumeGain(VolumeBarMax), 1.0);
}

// The key shift as the window shows it, in the patterns of both languages.
TEST(KeyShiftText, PutsTheSemitonesIntoTheLanguagesPattern) {
  const struct {
    int semitones;
    const char* below;
    const char* above;
    std::string shown;
  } cases[] = {
      {-3, "♭%1", "＃%1", "♭3"},
      {2, "♭%1", "＃%1", "＃2"},
      {0, "♭%1", "＃%1", "0"},
      {-7, "♭%1", "＃%1", "♭7"},
      {7, "♭%1", "＃%1", "＃7"},
      {-3, "−%1", "+%1", "−3"},
      {2, "−%1", "+%1", "+2"},
      {0, "−%1", "+%1", "0"},
      {12, "%1 down", "%1 up", "12 up"},
      {-1, "flat", "sharp", "flat"},
      {std::numeric_limits<int>::min(), "−%1", "+%1", "−2147483648"},
  };
  // Negative shifts fill the below pattern with the magnitude, positive ones the above pattern,
  // and zero shows a plain 0; a pattern without %1 is shown as it is, and INT_MIN prints its full
  // magnitude.
  for (const auto& c : cases) EXPECT_EQ(KeyShiftText(c.semitones, c.below, c.above), c.shown) << c.semitones;
}

// Only the two vocal modes have defaults; ExtractVocal's preset 1 puts the band bars at 188 and
// 365.
TEST(ModeDefaults, OnlyTheVocalModesResetTolerancesAndBand) {
  ASSERT_TRUE(ModeDefaults(TMode::RemoveVocal));
  EXPECT_EQ(ModeDefaults(TMode::RemoveVocal)->AmpBar, 30);
  EXPECT_EQ(ModeDefaults(TMode::RemoveVocal)->PhaseBar, 24);
  EXPECT_EQ(ModeDefaults(TMode::RemoveVocal)->PresetIndex, 0);
  ASSERT_TRUE(ModeDefaults(TMode::ExtractVocal));
  EXPECT_EQ(ModeDefaults(TMode::ExtractVocal)->AmpBar, 3);
  EXPECT_EQ(ModeDefaults(TMode::ExtractVocal)->PhaseBar, 5);
  EXPECT_EQ(ModeDefaults(TMode::ExtractVocal)->PresetIndex, 1);
  for (TMode mode : {TMode::RemoveBand, TMode::ExtractBand, TMode::KeyOnly})
    EXPECT_FALSE(ModeDefaults(mode)) << static_cast<int>(mode);

  TControlPositions positions;
  positions.Mode = static_cast<int>(TMode::ExtractVocal);
  positions.BalanceBar = 25;
  positions.PhaseCorrectionBar = 30;
  positions.FrameIndex = 0;
  positions.BandLimitChecked = false;
  ASSERT_TRUE(ApplyModeDefaults(positions));
  EXPECT_EQ(positions.AmpBar, 3);
  EXPECT_EQ(positions.PhaseBar, 5);
  EXPECT_EQ(positions.LowFreqBar, 188);
  EXPECT_EQ(positions.HighFreqBar, 365);
  // The rest stays where it was.
  EXPECT_EQ(positions.BalanceBar, 25);
  EXPECT_EQ(positions.PhaseCorrectionBar, 30);
  EXPECT_EQ(positions.FrameIndex, 0);
  EXPECT_FALSE(positions.BandLimitChecked);

  const TControlPositions before = positions;
  positions.Mode = static_cast<int>(TMode::ExtractBand);
  // For a mode without defaults it returns false and leaves every position as it was.
  EXPECT_FALSE(ApplyModeDefaults(positions));
  positions.Mode = before.Mode;
  EXPECT_EQ(positions, before);

  // Fresh positions are the vocal-removal defaults.
  TControlPositions fresh, removal;
  ASSERT_TRUE(ApplyModeDefaults(removal));
  EXPECT_EQ(fresh, removal);
}

TEST(SettingsFromPositions, EachControlBecomesItsValue) {
  // The defaults of both sides agree, so that a fresh window and a fresh engine do the same.
  EXPECT_EQ(SettingsFromPositions(TControlPositions{}), TSettings{});
  EXPECT_EQ(PositionsFromSettings(TSettings{}), TControlPositions{});

  TControlPositions p;
  p.Mode = static_cast<int>(TMode::ExtractBand);
  p.AmpBar = 1;
  p.PhaseBar = 60;
  p.BandLimitChecked = false;
  p.LowFreqBar = 100;
  p.HighFreqBar = 404;
  p.BalanceBar = 99;
  p.PhaseCorrectionBar = -45;
  p.FrameIndex = 4;
  TSettings rest;
  rest.Normalize = false;
  rest.WriteMidi = true;
  rest.Transcription.tempo = 120.0;
  // BandLimitChecked off becomes FullRange on, yet the band is still taken from the bars; bar 99
  // gives 1/99 and frame index 4 gives 32768.
  const TSettings s = SettingsFromPositions(p, rest);
  EXPECT_EQ(s.Mode, TMode::ExtractBand);
  EXPECT_EQ(s.AmpToleranceDb, 0.1);
  EXPECT_EQ(s.PhaseToleranceDeg, 60.0);
  EXPECT_TRUE(s.FullRange);
  EXPECT_EQ(s.Band, (TBand{20.0, BarPositionToFreq(404)}));
  EXPECT_EQ(s.Balance, 1.0 / 99.0);
  EXPECT_EQ(s.PhaseCorrectionDeg, -45.0);
  EXPECT_EQ(s.FrameLength, 32768);
  // What is no slider comes from `rest`.
  EXPECT_FALSE(s.Normalize);
  EXPECT_TRUE(s.WriteMidi);
  EXPECT_EQ(s.Transcription.tempo, 120.0);
  EXPECT_EQ(PositionsFromSettings(s), p);

  // Every value the controls can make lies within the limits the engine takes.
  for (const int bar : {FreqBarMin, FreqBarMax}) {
    EXPECT_GE(BarPositionToFreq(bar), SettingLimits::BandMinHz);
    EXPECT_LE(BarPositionToFreq(bar), SettingLimits::BandMaxHz);
  }
  EXPECT_GE(AmpBarToDb(ToleranceBarMin), SettingLimits::AmpToleranceMinDb);
  EXPECT_LE(AmpBarToDb(ToleranceBarMax), SettingLimits::AmpToleranceMaxDb);
  EXPECT_GE(GetBalance(BalanceBarMax), SettingLimits::BalanceMin);
  EXPECT_LE(GetBalance(BalanceBarMin), SettingLimits::BalanceMax);
}

TEST(SnapToControls, PutsValuesOntoTheScales) {
  TSettings s;
  s.Mode = TMode::ExtractVocal;
  s.AmpToleranceDb = 0.26;
  s.PhaseToleranceDeg = 12.4;
  s.Band = {150.0, 10000.0};
  s.Balance = 2.9;
  s.PhaseCorrectionDeg = -10.6;
  s.FrameLength = 3000;  // no such size: the default
  s.Normalize = false;
  // Each value moves to its nearest control step: 0.26 dB to bar 3, 12.4° to 12, −10.6° to −11,
  // and an unknown frame length to the default 16384.
  const TSettings snapped = SnapToControls(s);
  EXPECT_EQ(snapped.Mode, TMode::ExtractVocal);
  EXPECT_EQ(snapped.AmpToleranceDb, 3 * 0.1);
  EXPECT_EQ(snapped.PhaseToleranceDeg, 12.0);
  EXPECT_EQ(snapped.Band, (TBand{BarPositionToFreq(188), BarPositionToFreq(370)}));
  EXPECT_EQ(snapped.Balance, GetBalance(26));  // 74/26 = 2.85 is nearer to 2.9 than 75/25 = 3
  EXPECT_EQ(snapped.PhaseCorrectionDeg, -11.0);
  EXPECT_EQ(snapped.FrameLength, 16384);
  EXPECT_FALSE(snapped.Normalize);
  EXPECT_EQ(SnapToControls(snapped), snapped);
}

}  // namespace
