/*
 * Tests the TSettings defaults, how modes sort into vocal and spectral ones, and BandBins, which
 * turns the settings' band into FFT bin indexes for a sample rate. The defaults are kept in units
 * derived from the bars: amplitude bar 30 times 0.1 dB, phase bar 24 as degrees, and bars 188 and
 * 370 as 2 × 10^(p / 100) Hz.
 */
#include "engine/settings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(Settings, DefaultsAreVocalRemovalOverTheStandardBand) {
  const TSettings s;
  EXPECT_EQ(s.Mode, TMode::RemoveVocal);
  EXPECT_EQ(s.FrameLength, 16384);
  EXPECT_EQ(s.AmpToleranceDb, 30 * 0.1);
  EXPECT_EQ(s.PhaseToleranceDeg, 24.0);
  EXPECT_EQ(s.Band.LowHz, 2.0 * std::pow(10.0, 188 / 100.0));
  EXPECT_EQ(s.Band.HighHz, 2.0 * std::pow(10.0, 370 / 100.0));
  EXPECT_FALSE(s.FullRange);
  EXPECT_EQ(s.Balance, 1.0);
  EXPECT_EQ(s.PhaseCorrectionDeg, 0.0);
  EXPECT_TRUE(s.Normalize);
  EXPECT_FALSE(s.WriteMidi);
}

TEST(Settings, ModesSortIntoVocalAndSpectral) {
  const struct {
    TMode mode;
    bool vocal, spectral;
  } cases[] = {{TMode::RemoveVocal, true, true},
               {TMode::ExtractVocal, true, true},
               {TMode::RemoveBand, false, true},
               {TMode::ExtractBand, false, true},
               {TMode::KeyOnly, false, false}};
  for (const auto& c : cases) {
    // KeyOnly is the only mode that is neither vocal nor spectral, and the band modes are spectral
    // only.
    EXPECT_EQ(IsVocalMode(c.mode), c.vocal) << static_cast<int>(c.mode);
    EXPECT_EQ(IsSpectralMode(c.mode), c.spectral) << static_cast<int>(c.mode);
  }
}

TEST(BandBins, EdgesBecomeNearestBinsWithinOneToHalfN) {
  const double low = 2.0 * std::pow(10.0, 1.88), high = 2.0 * std::pow(10.0, 3.70), top = 2.0 * std::pow(10.0, 4.04);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    TMode mode;
    int frameLength;
    bool fullRange;
    double lowFreq, highFreq;
    int rate;
    int lowBin, highBin;
  } cases[] = {
      {"default removal band", TMode::RemoveVocal, 16384, false, low, high, 44100, 56, 3724},
      {"rate 0 counts as 44100", TMode::RemoveVocal, 16384, false, low, high, 0, 56, 3724},
      {"negative rate too", TMode::ExtractVocal, 16384, false, low, high, -8000, 56, 3724},
      {"the song's own rate", TMode::RemoveVocal, 2048, false, low, high, 22050, 14, 931},
      {"edge above Nyquist", TMode::RemoveBand, 2048, false, 200.0, top, 22050, 19, 1024},
      {"edge below the first bin", TMode::ExtractBand, 2048, false, 1.0, 150.0, 44100, 1, 7},
      {"absurd edges", TMode::RemoveBand, 2048, false, nan, 1e300, 44100, 1, 1024},
      {"full range, removal", TMode::RemoveVocal, 4096, true, 200.0, 1000.0, 44100, 1, 2048},
      {"full range, extraction", TMode::ExtractVocal, 32768, true, 200.0, 1000.0, 44100, 1, 16384},
      {"band modes ignore full range", TMode::RemoveBand, 4096, true, 200.0, 1000.0, 44100, 19, 93},
      {"band extraction too", TMode::ExtractBand, 4096, true, 200.0, 1000.0, 44100, 19, 93},
      {"reversed band stays reversed", TMode::RemoveBand, 4096, false, 1000.0, 200.0, 44100, 93, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSettings s;
    s.Mode = c.mode;
    s.FrameLength = c.frameLength;
    s.FullRange = c.fullRange;
    s.Band = {c.lowFreq, c.highFreq};
    // Each edge becomes round(f × N / rate), kept within 1..N / 2. At the song's own rate of 22050
    // with N 2048, 151.7 Hz gives ≈ 14.1, so 14, and 10023.7 Hz gives ≈ 931.0, so 931. A NaN edge
    // lands on 1 and 1e300 on 1024.
    const TBinRange bins = BandBins(s, c.rate);
    EXPECT_EQ(bins.Low, c.lowBin);
    EXPECT_EQ(bins.High, c.highBin);
  }
}

}  // namespace
