#include <cmath>
#include <numbers>
#include <utility>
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
  TStereoSignal Accompaniment;
};

// The voice placed at (pan, turn) over the accompaniment, voiceDb above it in RMS.
TMix MixOver(const TStereoSignal& accompaniment, const std::vector<double>& voice, double pan, double turn,
             double voiceDb = 0.0) {
  const double level = (Rms(accompaniment.Left) + Rms(accompaniment.Right)) / 2 / Rms(voice) *
                       std::pow(10.0, voiceDb / 20);
  std::vector<double> v = voice;
  for (double& x : v) x *= level;
  TMix m{accompaniment, PlaceVoice(v, pan, turn), accompaniment};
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

// Accompaniment SI-SDR of the result of removal with s, dB: the accompaniment against what the
// result holds besides its scaled copy (voice left behind and accompaniment lost both count), both
// channels together, clear of the fade-in and the tail.
double AccompanimentSiSdr(const TVoiceSettings& s, const TMix& m) {
  std::vector<double> l, r;
  RemoveVoice(s, Rate, m.Mix.Left, m.Mix.Right, l, r);
  const std::size_t from = 32768, to = m.Mix.Frames() - 32768;
  double refRef = 0.0, estRef = 0.0, estEst = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    for (const auto& [est, ref] :
         {std::pair{l[i], m.Accompaniment.Left[i]}, std::pair{r[i], m.Accompaniment.Right[i]}}) {
      refRef += ref * ref;
      estRef += est * ref;
      estEst += est * est;
    }
  }
  const double target = estRef * estRef / refRef;  // |α ref|² with α = <est, ref> / <ref, ref>
  return 10 * std::log10(target / (estEst - target));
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
  // 24°), over wide accompaniment. The engine itself takes it out with the suggested settings, by
  // far more than with the defaults.
  const struct { double pan, turn; } cases[] = {{3, 30}, {-3, 30}, {3, -30}, {-4, -40}, {1, 60}, {-5, 0}};
  const std::size_t frames = 6 * Rate;
  const std::vector<double> voice = HeldVoice(frames);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " dB, turn " << c.turn << "°");
    const TMix m = MakeMix(c.pan, c.turn, 6, frames, voice);
    const TVoiceSuggestion s = SuggestFor(m.Mix);
    ASSERT_TRUE(s.Voice.Found);

    // Aimed at the voice: the balance's level offset and twice the correction cancel where it
    // sits, to within what the analysis reads of it (a balance step, a few degrees).
    const TVoiceSettings& got = s.Settings;
    const double aimLevel = 20 * std::log10(1.0 / got.Balance());
    EXPECT_NEAR(aimLevel, c.pan, 1.0);
    EXPECT_NEAR(got.PhaseCorrectionDegrees, c.turn / 2, 4.0);
    if (c.pan != 0) {
      EXPECT_EQ(got.BalancePosition > 50, c.pan > 0);
    }
    if (c.turn != 0) {
      EXPECT_EQ(got.PhaseCorrectionDegrees > 0, c.turn > 0);
    }

    const double suggested = Removal(got, m);
    const double defaults = Removal(VoiceRemovalDefaults, m);
    EXPECT_GE(suggested, 5.0);
    EXPECT_LT(defaults, 3.0);
    EXPECT_EQ(s.Basis, TSuggestionBasis::Aimed);
    EXPECT_NE(s.Confidence, TSuggestionConfidence::Low);
  }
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

TEST(VoiceSettings, ACentredVoiceIsAimedAtWhereItStandsOutAndAnOffCentreOneAlways) {
  // Dry voices over accompaniments that crowd the centre: the synthetic band with its centred bass
  // and kick, and the heap. A centred voice that dominates the centre in a narrow peak is aimed at
  // with tight tolerances at the longest view, which keep the accompaniment around it; a fainter
  // one cannot be told from the band's own centre, and the defaults stay with low confidence. Off
  // the centre, balance and correction move to the voice.
  const std::size_t frames = 6 * Rate;
  const struct {
    const char* name;
    TStereoSignal accompaniment;
  } accompaniments[] = {{"band", SyntheticBand(3, frames, Rate, {true, true, false})},
                        {"heap", HeapedAccompaniment(11, frames)}};
  const struct {
    double pan, turn, voiceDb;
    TSuggestionBasis basis;
  } places[] = {{0, 0, 0, TSuggestionBasis::Aimed},
                {0, 0, -12, TSuggestionBasis::Centred},
                {3, 0, 0, TSuggestionBasis::Aimed},
                {-2.5, 30, 0, TSuggestionBasis::Aimed},
                {4, -20, 0, TSuggestionBasis::Aimed}};
  const std::vector<double> voice = HeldVoice(frames);
  for (const auto& a : accompaniments) {
    for (const auto& c : places) {
      SCOPED_TRACE(testing::Message() << a.name << ", pan " << c.pan << " dB, turn " << c.turn << "°, voice "
                                      << c.voiceDb << " dB");
      const TMix m = MixOver(a.accompaniment, voice, c.pan, c.turn, c.voiceDb);
      const TVoiceSuggestion s = SuggestFor(m.Mix);
      ASSERT_TRUE(s.Voice.Found);
      EXPECT_NEAR(s.Voice.LevelDb, c.pan, 0.5);
      EXPECT_EQ(s.Basis, c.basis);
      if (c.basis == TSuggestionBasis::Centred) {
        EXPECT_EQ(s.Settings, VoiceRemovalDefaults);
        EXPECT_EQ(s.Confidence, TSuggestionConfidence::Low);
        continue;
      }
      const TFieldPoint aim = AimOf(s.Settings);
      EXPECT_NEAR(aim.LevelDb, c.pan, 0.5);
      EXPECT_NEAR(aim.PhaseDegrees, -c.turn, 4.0);
      EXPECT_NE(s.Confidence, TSuggestionConfidence::Low);
      if (c.pan == 0 && c.turn == 0) {
        // Narrower than the defaults' window, at the longest view: the result keeps more of the
        // accompaniment and holds less of the voice.
        EXPECT_LT(s.Settings.AmpToleranceDb, VoiceRemovalDefaults.AmpToleranceDb);
        EXPECT_LT(s.Settings.PhaseToleranceDegrees, VoiceRemovalDefaults.PhaseToleranceDegrees);
        EXPECT_EQ(s.Settings.FrameLength, 16384);
        EXPECT_GT(AccompanimentSiSdr(s.Settings, m), AccompanimentSiSdr(VoiceRemovalDefaults, m) + 1.0);
        continue;
      }
      // The aimed removal takes the voice where the defaults, aimed at the centre, leave it.
      EXPECT_GT(Removal(s.Settings, m), Removal(VoiceRemovalDefaults, m) + 6.0);
      EXPECT_GT(AccompanimentSiSdr(s.Settings, m), AccompanimentSiSdr(VoiceRemovalDefaults, m) + 3.0);
    }
  }
}

TEST(VoiceSettings, TheTolerancesFollowHowSharplyTheVoiceStandsOut) {
  // Voices 4 dB left. A held tone over the heap makes a sharp peak and gets the narrow window at
  // the longest view; a sung line with vibrato over the wide accompaniment, with or without its
  // right channel two samples late, smears its peak and gets the wide window at 4096 samples.
  // Each does better with the window it gets than with the other one aimed at the same spot.
  const std::size_t frames = 6 * Rate;
  const struct {
    const char* name;
    TStereoSignal accompaniment;
    std::vector<double> voice;
    int delay;
    bool sharp;
  } voices[] = {{"held over the heap", HeapedAccompaniment(11, frames), HeldVoice(frames), 0, true},
                {"sung over wide", WideAccompaniment(5, frames, Rate), SungVoice(4, frames, Rate), 0, false},
                {"sung over wide, delayed", WideAccompaniment(5, frames, Rate), SungVoice(4, frames, Rate), 2, false}};
  for (const auto& v : voices) {
    SCOPED_TRACE(v.name);
    TMix m = MixOver(v.accompaniment, v.voice, 4, 0);
    DelayRight(m.Voice, v.delay);
    for (std::size_t i = 0; i < frames; ++i) {
      m.Mix.Left[i] = m.Accompaniment.Left[i] + m.Voice.Left[i];
      m.Mix.Right[i] = m.Accompaniment.Right[i] + m.Voice.Right[i];
    }
    const TVoiceSuggestion s = SuggestFor(m.Mix);
    ASSERT_EQ(s.Basis, TSuggestionBasis::Aimed);
    EXPECT_EQ(s.Settings.FrameLength, v.sharp ? 16384 : 4096);
    EXPECT_EQ(s.Settings.AmpToleranceDb > VoiceRemovalDefaults.AmpToleranceDb, !v.sharp);
    EXPECT_EQ(s.Settings.PhaseToleranceDegrees > VoiceRemovalDefaults.PhaseToleranceDegrees, !v.sharp);
    // The other window at the same aim: the wide one at 4096 samples for a sharp peak, and the
    // narrow one at 16384 for a smeared peak.
    TVoiceSettings other = s.Settings;
    other.AmpToleranceDb = v.sharp ? 6.0 : 2.0;
    other.PhaseToleranceDegrees = v.sharp ? 60 : 16;
    other.FrameLength = v.sharp ? 4096 : 16384;
    EXPECT_GT(AccompanimentSiSdr(s.Settings, m), AccompanimentSiSdr(other, m) + 1.0);
    EXPECT_GT(AccompanimentSiSdr(s.Settings, m), AccompanimentSiSdr(VoiceRemovalDefaults, m) + 6.0);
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
  EXPECT_EQ(s.Basis, TSuggestionBasis::NoVoice);
  EXPECT_EQ(s.Confidence, TSuggestionConfidence::Low);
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

TEST(VoiceSettings, TheAimAndTheWordsBesideASuggestion) {
  // The aim is where a voice the settings suit sits: the level difference the balance cancels and
  // the phase difference twice the correction cancels.
  const struct {
    TVoiceSettings settings;
    double level, phase;
  } aims[] = {{{50, 0}, 0.0, 0.0}, {{75, 10}, 20 * std::log10(3.0), -20.0}, {{25, -5}, -20 * std::log10(3.0), 10.0}};
  for (const auto& a : aims) {
    EXPECT_NEAR(AimOf(a.settings).LevelDb, a.level, 1e-12);
    EXPECT_DOUBLE_EQ(AimOf(a.settings).PhaseDegrees, a.phase);
  }
  // The place as shown: a tenth of a dB, the side, whole degrees from 3° on.
  const struct {
    double level, phase;
    double shownLevel;
    bool left;
    int shownPhase;
  } places[] = {{2.06, 12.4, 2.1, true, 12},
                {-3.04, -2.4, 3.0, false, 0},
                {0.02, -2.6, 0.0, true, -3},
                {-0.04, 40.0, 0.0, false, 40}};
  for (const auto& p : places) {
    SCOPED_TRACE(testing::Message() << p.level << " dB, " << p.phase << "°");
    TVoiceSuggestion s;
    s.Voice.Found = true;
    s.Voice.LevelDb = p.level;
    s.Voice.PhaseDegrees = p.phase;
    s.Basis = TSuggestionBasis::Aimed;
    s.Confidence = TSuggestionConfidence::Medium;
    s.Narrow = true;
    const TSuggestionSummary summary = Summarise(s);
    EXPECT_DOUBLE_EQ(summary.LevelDb, p.shownLevel);
    EXPECT_EQ(summary.Left, p.left);
    EXPECT_EQ(summary.PhaseDegrees, p.shownPhase);
    EXPECT_EQ(summary.Basis, TSuggestionBasis::Aimed);
    EXPECT_EQ(summary.Confidence, TSuggestionConfidence::Medium);
    EXPECT_TRUE(summary.Narrow);
  }
}

}  // namespace
