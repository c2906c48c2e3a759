#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/songanalysis.h"
#include "analysis/voicesettings.h"
#include "synthmix.h"
#include "testfiles.h"
#include "voiceengine.h"

namespace {

constexpr int Rate = 44100;
// A quarter tone above A3: the accompaniment's tones are equal-tempered on A, so the partials of
// the two stay in different bins even at 4096 points (10.8 Hz).
constexpr double F0 = 226.45;
constexpr int Harmonics = 12;

// A held harmonic "voice": 12 partials of F0 falling off as 1/h.
std::vector<double> HeldVoice(std::size_t frames) {
  std::vector<double> v(frames, 0.0);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int h = 1; h <= Harmonics; ++h) v[i] += 0.1 / h * std::sin(2 * std::numbers::pi * F0 * h * i / Rate);
  }
  return v;
}

// The voice's energy left in x between `from` and `to`: a least-squares fit of a sine and a
// cosine at each partial's frequency (over whole seconds the partials and the accompaniment's
// tones are orthogonal enough that the fit sees the voice alone).
double VoiceEnergy(const std::vector<double>& x, std::size_t from, std::size_t to) {
  double energy = 0.0;
  const double n = static_cast<double>(to - from);
  for (int h = 1; h <= Harmonics; ++h) {
    double s = 0.0, c = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      const double w = 2 * std::numbers::pi * F0 * h * i / Rate;
      s += x[i] * std::sin(w);
      c += x[i] * std::cos(w);
    }
    energy += (s * s + c * c) * 2 / (n * n);  // amplitude² of the partial
  }
  return energy;
}

struct TMix {
  TStereoSignal Mix;
  TStereoSignal Voice;
};

// The voice placed at (pan, turn) over the accompaniment, the two of equal RMS.
TMix MixOver(const TStereoSignal& accompaniment, const std::vector<double>& voice, double pan, double turn) {
  const double level = (Rms(accompaniment.Left) + Rms(accompaniment.Right)) / 2 / Rms(voice);
  std::vector<double> v = voice;
  for (double& x : v) x *= level;
  TMix m{accompaniment, PlaceVoice(v, pan, turn)};
  for (std::size_t i = 0; i < m.Mix.Frames(); ++i) {
    m.Mix.Left[i] += m.Voice.Left[i];
    m.Mix.Right[i] += m.Voice.Right[i];
  }
  return m;
}

// The voice placed at (pan, turn) over the wide accompaniment.
TMix MakeMix(double pan, double turn, unsigned seed, std::size_t frames, const std::vector<double>& voice) {
  return MixOver(WideAccompaniment(seed, frames, Rate), voice, pan, turn);
}

TVoiceSuggestion SuggestFor(const TStereoSignal& mix) {
  TTempDir dir;
  WriteWave(dir / "mix.wav", Rate, 16, 2, mix.Left, mix.Right);
  const TSongAnalysis analysis = AnalyseSong(dir / "mix.wav", TAnalysisOptions{});
  EXPECT_EQ(analysis.Outcome, TAnalysisOutcome::Done);
  return SuggestVoiceSettings(analysis.Histograms);
}

// The voice's level in the result of removal with s against its level in the mix, dB (positive:
// removed), both channels together, clear of the fade-in and the tail.
double Removal(const TVoiceSettings& s, const TMix& m) {
  std::vector<double> l, r;
  RemoveVoice(s, Rate, m.Mix.Left, m.Mix.Right, l, r);
  const std::size_t from = 32768, to = m.Mix.Frames() - 32768;
  const double before = VoiceEnergy(m.Voice.Left, from, to) + VoiceEnergy(m.Voice.Right, from, to);
  const double after = VoiceEnergy(l, from, to) + VoiceEnergy(r, from, to);
  return 10 * std::log10(before / after);
}

TEST(VoiceSettings, TheClusterIsFoundWhereTheVoiceWasPlaced) {
  // A sung line over wide accompaniment, at places within reach of the controls.
  const struct {
    double pan, turn;
  } cases[] = {{0, 0}, {3, 30}, {-3, 30}, {3, -30}, {-4.5, -50}, {1.5, 75}, {8, 10}, {-0.5, -5}};
  const std::size_t frames = 8 * Rate;
  const std::vector<double> voice = SungVoice(4, frames, Rate);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " dB, turn " << c.turn << "°");
    const TMix m = MakeMix(c.pan, c.turn, 5, frames, voice);
    TStereoHistogram h(4096);
    TComplexFFT frame(4096);
    frame.MakeHanningWindow();
    const TBinRange band = BandBins(151.7, 10023.7, 4096, Rate);
    for (std::size_t at = 0; at + 4096 <= frames; at += 4096) {
      AddFrame(h, frame, m.Mix.Left.data() + at, m.Mix.Right.data() + at, band);
    }
    const TVoiceCluster v = LocateVoice(h);
    EXPECT_TRUE(v.Found);
    // Within a step of the balance bar near the centre (0.35 dB) and two of the correction's:
    // the singer's notes share bins with the accompaniment's tones now and then.
    EXPECT_NEAR(v.LevelDb, c.pan, 0.7);
    EXPECT_NEAR(std::remainder(v.PhaseDegrees + c.turn, 360.0), 0.0, 4.0);
    EXPECT_GT(v.Share, 0.2);
    EXPECT_LT(v.Share, 0.9);
    EXPECT_GT(v.LevelSpreadDb, 0.0);
    EXPECT_GT(v.PhaseSpreadDegrees, 0.0);
  }
}

TEST(VoiceSettings, SuggestionsAimAtTheVoiceAndRemoveItWhereTheDefaultsCannot) {
  // A held voice 3 dB to one side with one channel turned by 30° (and other placements the
  // defaults miss: a level difference at or beyond their 3 dB, a phase difference beyond their
  // 24°), over wide accompaniment. The engine itself removes it with the suggested settings.
  const struct { double pan, turn; } cases[] = {{3, 30}, {-3, 30}, {3, -30}, {-4, -40}, {1, 60}, {-5, 0}};
  const std::size_t frames = 6 * Rate;
  const std::vector<double> voice = HeldVoice(frames);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " dB, turn " << c.turn << "°");
    const TMix m = MakeMix(c.pan, c.turn, 6, frames, voice);
    const TVoiceSuggestion s = SuggestFor(m.Mix);
    ASSERT_TRUE(s.Voice.Found);

    // Aimed at the voice: the balance's level offset and twice the correction cancel where it
    // sits, to within the two steps either side that the search may prefer.
    const TVoiceSettings& got = s.Settings;
    const double aimLevel = 20 * std::log10(1.0 / got.Balance());
    EXPECT_NEAR(aimLevel, c.pan, 1.0);
    EXPECT_NEAR(got.PhaseCorrectionDegrees, c.turn / 2, 2.0);
    if (c.pan != 0) {
      EXPECT_EQ(got.BalancePosition > 50, c.pan > 0);
    }
    if (c.turn != 0) {
      EXPECT_EQ(got.PhaseCorrectionDegrees > 0, c.turn > 0);
    }

    const double suggested = Removal(got, m);
    const double defaults = Removal(VoiceRemovalDefaults, m);
    EXPECT_GE(suggested, 15.0);
    EXPECT_LT(defaults, 3.0);
    EXPECT_GT(s.ExpectedGainDb, s.DefaultsGainDb);
  }
}

TEST(VoiceSettings, AVoiceWhereTheDefaultsAimKeepsThemUnlessOthersAreClearlyBetter) {
  // A centred voice: the defaults already aim at it, so they are what is suggested unless the
  // model's regret for them exceeds the suggestion's by the margin; either way the voice goes.
  const std::size_t frames = 6 * Rate;
  const TMix m = MakeMix(0, 0, 10, frames, HeldVoice(frames));
  const TVoiceSuggestion s = SuggestFor(m.Mix);
  ASSERT_TRUE(s.Voice.Found);
  EXPECT_NEAR(s.Voice.LevelDb, 0.0, 0.3);
  EXPECT_NEAR(s.Voice.PhaseDegrees, 0.0, 3.0);
  EXPECT_EQ(s.Settings == VoiceRemovalDefaults, s.DefaultsRegret - s.Regret < 3.0);
  EXPECT_LE(s.Regret, s.DefaultsRegret);
  EXPECT_GE(Removal(s.Settings, m), 15.0);
}

// Accompaniment heaped around the centre, as bass, drums and centre-panned parts with their
// reverberation heap it: noise common to both channels plus a quarter as much of each channel's
// own (12 dB down), which scatters its bins over about ±2 dB and ±15° of the centre.
TStereoSignal HeapedAccompaniment(unsigned seed, std::size_t frames) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.1);
  TStereoSignal out{std::vector<double>(frames), std::vector<double>(frames)};
  for (std::size_t i = 0; i < frames; ++i) {
    const double common = noise(rng);
    out.Left[i] = common + 0.25 * noise(rng);
    out.Right[i] = common + 0.25 * noise(rng);
  }
  return out;
}

TEST(VoiceSettings, ASharpVoiceOnAHeapNearTheCentreGetsANarrowWindowOnIt) {
  // A held voice near the centre over accompaniment heaped there, at equal RMS: the defaults'
  // 3 dB, 24° window would take the heap's middle with the voice, so the suggestion narrows the
  // window, aims it at the voice and still removes the voice.
  const struct { double pan, turn; } cases[] = {{0, 0}, {0.5, -5}, {-1, 10}, {1.5, 0}};
  const std::size_t frames = 6 * Rate;
  const std::vector<double> voice = HeldVoice(frames);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " dB, turn " << c.turn << "°");
    const TMix m = MixOver(HeapedAccompaniment(11, frames), voice, c.pan, c.turn);
    const TVoiceSuggestion s = SuggestFor(m.Mix);
    ASSERT_TRUE(s.Voice.Found);
    const TVoiceSettings& got = s.Settings;
    // The window's middle within a balance step and a correction step of the voice.
    EXPECT_NEAR(20 * std::log10(1.0 / got.Balance()), c.pan, 0.4);
    EXPECT_NEAR(got.PhaseCorrectionDegrees, c.turn / 2, 1.5);
    EXPECT_LT(got.AmpToleranceDb, VoiceRemovalDefaults.AmpToleranceDb);
    EXPECT_LT(got.PhaseToleranceDegrees, VoiceRemovalDefaults.PhaseToleranceDegrees);
    EXPECT_GE(Removal(got, m), 10.0);
  }
}

// A voice that changes as fast as speech: every 50 ms a new pitch from a spread of a fifth and
// 12 partials falling off as 1/h, each piece faded in and out over 5 ms.
std::vector<double> QuickVoice(std::size_t frames) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> semitones(0.0, 7.0);
  constexpr std::size_t Piece = Rate / 20, Fade = Rate / 200;
  std::vector<double> v(frames, 0.0);
  for (std::size_t start = 0; start < frames; start += Piece) {
    const double f0 = 180.0 * std::pow(2.0, semitones(rng) / 12);
    for (std::size_t i = start; i < std::min(frames, start + Piece); ++i) {
      const std::size_t in = i - start, left = start + Piece - i;
      const double fade = std::min(1.0, static_cast<double>(std::min(in, left)) / Fade);
      for (int h = 1; h <= Harmonics && f0 * h < Rate / 2.0; ++h)
        v[i] += fade * 0.1 / h * std::sin(2 * std::numbers::pi * f0 * h * static_cast<double>(in) / Rate);
    }
  }
  return v;
}

TEST(VoiceSettings, ASharpVoiceNearTheCentreIsTakenAtTheFrameLengthThatGathersItBest) {
  // Over the heap: a held voice gathers most tightly in long frames, which resolve its partials;
  // a voice that changes every 50 ms in short ones, which follow it.
  const std::size_t frames = 6 * Rate;
  const struct {
    const char* name;
    std::vector<double> voice;
    int frameLength;
  } cases[] = {{"held", HeldVoice(frames), 16384}, {"quick", QuickVoice(frames), 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TVoiceSuggestion s = SuggestFor(MixOver(HeapedAccompaniment(12, frames), c.voice, 0.5, -5).Mix);
    ASSERT_TRUE(s.Voice.Found);
    EXPECT_EQ(s.Settings.FrameLength, c.frameLength);
    EXPECT_LT(s.Settings.PhaseToleranceDegrees, VoiceRemovalDefaults.PhaseToleranceDegrees);
  }
}

TEST(VoiceSettings, SuggestionsLieOnTheControlsScales) {
  const std::size_t frames = 5 * Rate;
  const std::vector<double> voice = SungVoice(7, frames, Rate);
  for (const auto& [pan, turn] : {std::pair{2.0, 20.0}, std::pair{-7.0, -70.0}, std::pair{0.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "pan " << pan << " dB, turn " << turn << "°");
    const TVoiceSettings s = SuggestFor(MakeMix(pan, turn, 8, frames, voice).Mix).Settings;
    EXPECT_GE(s.BalancePosition, 1);
    EXPECT_LE(s.BalancePosition, 99);
    EXPECT_GE(s.PhaseCorrectionDegrees, -45);
    EXPECT_LE(s.PhaseCorrectionDegrees, 45);
    EXPECT_GE(s.AmpToleranceDb, 0.1);
    EXPECT_LE(s.AmpToleranceDb, 6.0);
    EXPECT_DOUBLE_EQ(s.AmpToleranceDb, std::round(s.AmpToleranceDb * 10) / 10);
    EXPECT_GE(s.PhaseToleranceDegrees, 1);
    EXPECT_LE(s.PhaseToleranceDegrees, 60);
    // Only the analysed frame lengths are suggested.
    EXPECT_TRUE(s.FrameLength == 4096 || s.FrameLength == 16384) << s.FrameLength;
  }
}

TEST(VoiceSettings, NothingToGoOnGivesTheDefaults) {
  // No histograms at all, an empty one, and a song of decorrelated noise alone.
  EXPECT_EQ(SuggestVoiceSettings({}).Settings, VoiceRemovalDefaults);
  EXPECT_FALSE(SuggestVoiceSettings({}).Voice.Found);

  std::vector<TViewHistogram> empty;
  empty.push_back({{4096, 4096}, {14, 931}, TStereoHistogram(4096)});
  EXPECT_EQ(SuggestVoiceSettings(empty).Settings, VoiceRemovalDefaults);

  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0.0, 0.1);
  TStereoSignal decorrelated{std::vector<double>(5 * Rate), std::vector<double>(5 * Rate)};
  for (std::size_t i = 0; i < decorrelated.Frames(); ++i) {
    decorrelated.Left[i] = noise(rng);
    decorrelated.Right[i] = noise(rng);
  }
  const TVoiceSuggestion s = SuggestFor(decorrelated);
  EXPECT_FALSE(s.Voice.Found);
  EXPECT_EQ(s.Settings, VoiceRemovalDefaults);
}

TEST(VoiceSettings, BalanceAndItsBarPosition) {
  EXPECT_DOUBLE_EQ(TVoiceSettings{50}.Balance(), 1.0);
  EXPECT_DOUBLE_EQ(TVoiceSettings{25}.Balance(), 3.0);
  EXPECT_DOUBLE_EQ(TVoiceSettings{99}.Balance(), 1.0 / 99);
  const TVoiceSettings d = VoiceRemovalDefaults;
  EXPECT_EQ(d.BalancePosition, 50);
  EXPECT_EQ(d.PhaseCorrectionDegrees, 0);
  EXPECT_DOUBLE_EQ(d.AmpToleranceDb, 3.0);
  EXPECT_EQ(d.PhaseToleranceDegrees, 24);
  EXPECT_EQ(d.FrameLength, 16384);
}

}  // namespace
