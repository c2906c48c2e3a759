#include "midi/wavetomidi.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "dsp/cepstrum.h"
#include "testfiles.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A voice-like tone: six harmonics falling off as 1/h, peak amplitude about `amplitude`.
void AddTone(std::vector<double>& out, std::size_t start, std::size_t length, double hz, double amplitude,
             int rate = 44100) {
  for (std::size_t i = 0; i < length; ++i) {
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * std::numbers::pi * h * hz * i / rate) / h;
    out[start + i] += amplitude * v / 2.45;
  }
}

void WriteMono(const std::filesystem::path& path, const std::vector<double>& samples, int rate = 44100) {
  WriteWave(path, rate, 16, 1, samples, samples);
}

// The set-up events of a transcription with programme 48, 4/4 and the given tempo bytes.
Bytes SetupEvents(Bytes tempo) {
  Bytes b{0x00, 0xFF, 0x03, 0x06, 'M', 'e', 'l', 'o',  'd',  'y',  0x00, 0xFF, 0x04, 0x07,
          'S',  't',  'r',  'i',  'n', 'g', 's', 0x00, 0xC0, 0x30, 0x00, 0xFF, 0x51, 0x03};
  const Bytes timeSignature{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
  b.insert(b.end(), tempo.begin(), tempo.end());
  b.insert(b.end(), timeSignature.begin(), timeSignature.end());
  return b;
}

const Bytes Tempo100{0x09, 0x27, 0xC0};

// A whole format-0 file of one track holding `events`.
Bytes SmfFile(const Bytes& events) {
  Bytes f{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 0x4D, 0x54, 0x72, 0x6B};
  const auto n = static_cast<std::uint32_t>(events.size());
  for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<std::uint8_t>(n >> shift));
  f.insert(f.end(), events.begin(), events.end());
  return f;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives `t` a finished note track at the default settings' grid (tempo 100, 240 ticks a step).
void SetNotes(TWaveToMidi& t, std::vector<int> notes) {
  t.NoteTrack = std::move(notes);
  t.Tempo = 100.0;
  t.StepTicks = 240;
}
}  // namespace

TEST(WaveToMidiTest, FreqToNote) {
  const struct {
    double hz;
    int note;
  } cases[] = {{440.0, 69},
               {261.6256, 60},
               {880.0, 81},
               {220.5, 57},
               {1002.27, 83},
               {0.0, -1},
               {-440.0, -1},
               {std::numeric_limits<double>::quiet_NaN(), -1},
               {std::numeric_limits<double>::infinity(), -1}};
  for (const auto& c : cases) EXPECT_EQ(TWaveToMidi::FreqToNote(c.hz), c.note) << c.hz;

  // 2^(1/8) above A4 is exactly 70.5 in note terms: halfway goes up.
  const double halfway = 440.0 * std::pow(2.0, 0.125);
  ASSERT_EQ(TWaveToMidi::FreqToNoteReal(halfway), 70.5);
  EXPECT_EQ(TWaveToMidi::FreqToNote(halfway), 71);
  EXPECT_EQ(TWaveToMidi::FreqToNote(halfway * (1.0 - 1e-12)), 70);

  EXPECT_EQ(TWaveToMidi::FreqToNoteReal(880.0), 81.0);
  EXPECT_EQ(TWaveToMidi::FreqToNoteReal(0.0), -1.0);
  EXPECT_EQ(TWaveToMidi::FreqToNoteReal(std::numeric_limits<double>::quiet_NaN()), -1.0);
  EXPECT_NEAR(TWaveToMidi::FreqToNoteReal(NoteHz(60.3)), 60.3, 1e-12);
}

TEST(WaveToMidiTest, FrameSizeFollowsTheGrid) {
  const struct {
    int rate;
    double tempo;
    int quantize;
    int frame;
  } cases[] = {
      {44100, 100, 4, 2048},  // x = 2205
      {44100, 120, 8, 1024},  // x = 918.75, held up
      {44100, 100, 1, 8192},  // x = 8820
      {44100, 24, 1, 8192},   // x = 36750 would be 2^15, held down
      {44100, 120, 4, 1024},  // x = 1837.5
      {48000, 60, 4, 2048},   // x = 4000
      {8000, 240, 8, 1024},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TWaveToMidi::FrameSizeFor(c.rate, c.tempo, c.quantize), c.frame) << c.tempo << " " << c.quantize;
}

TEST(WaveToMidiTest, OutlierRepair) {
  const std::vector<double> steady(30, 400.0);
  auto track = [&](std::vector<double> middle) {
    std::vector<double> t = steady;
    t.insert(t.end(), middle.begin(), middle.end());
    t.insert(t.end(), steady.begin(), steady.end());
    return t;
  };
  const struct {
    const char* name;
    std::vector<double> before;
    std::vector<double> after;
  } cases[] = {
      {"every voiced frame alike (sd 0)", {400, 0, 400, 0, 400}, {400, 0, 400, 0, 400}},
      {"geometric mean of both neighbours", track({200, 5000, 800}), track({200, 400, 800})},
      {"one voiced neighbour", track({0, 5000, 800}), track({0, 800, 800})},
      {"no voiced neighbour", track({0, 5000, 0}), track({0, 0, 0})},
      // Repaired in place: the second outlier sees the first one's new value, sqrt(400·6000).
      {"walk in place", track({5000, 6000}),
       track({std::sqrt(400.0 * 6000.0), std::sqrt(std::sqrt(400.0 * 6000.0) * 400.0)})},
      {"all unvoiced", {0, 0, 0}, {0, 0, 0}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    TWaveToMidi t(44100, 1024, c.before);
    t.RemoveIrregular();
    ASSERT_EQ(t.PitchTrack->size(), c.after.size()) << c.name;
    for (std::size_t i = 0; i < c.after.size(); ++i)
      EXPECT_NEAR((*t.PitchTrack)[i], c.after[i], 1e-9) << c.name << " " << i;
  }

  // An outlier in the first frame whose right neighbour is unvoiced becomes unvoiced.
  std::vector<double> first{5000, 0};
  first.insert(first.end(), 30, 400.0);
  TWaveToMidi t(44100, 1024, first);
  t.RemoveIrregular();
  EXPECT_EQ((*t.PitchTrack)[0], 0.0);
  EXPECT_EQ((*t.PitchTrack)[2], 400.0);
}

// Tempo 120, quantize 4 at 44100 Hz with N = 1024 is 5.3833 frames a step: the steps cover frames
// 0-4, 5-9, 10-15 and 16-20. A step sounds when at least half its frames are voiced, so voicing
// the first three or the last three frames of each of those windows gives a note every time, while
// a window off by one frame at either end would lose a voiced frame and fall silent.
TEST(WaveToMidiTest, QuantiserWindows) {
  const int windows[][2] = {{0, 4}, {5, 9}, {10, 15}, {16, 20}};
  for (const bool fromStart : {true, false}) {
    std::vector<double> pitch(22, 0.0);
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 3; ++k) pitch[fromStart ? windows[s][0] + k : windows[s][1] - k] = NoteHz(60 + s);
    TWaveToMidi t(44100, 1024, pitch);
    t.Quantize(120.0, 4);
    EXPECT_EQ(*t.NoteTrack, (std::vector<int>{60, 61, 62, 63})) << fromStart;
    EXPECT_EQ(t.StepTicks, 240);
    EXPECT_EQ(t.Tempo, 120.0);

    // One voiced frame fewer in each window: every step is a rest.
    for (const auto& window : windows) pitch[fromStart ? window[0] : window[1]] = 0.0;
    TWaveToMidi fewer(44100, 1024, pitch);
    fewer.Quantize(120.0, 4);
    EXPECT_EQ(*fewer.NoteTrack, (std::vector<int>(4, -1))) << fromStart;
  }
}

// 4096 Hz with N = 1024 makes a frame 0.25 s, so tempo 60, quantize 1 has exactly four frames a step.
TEST(WaveToMidiTest, QuantiserVotes) {
  const struct {
    const char* name;
    std::vector<double> pitch;
    int note;
  } cases[] = {
      {"two of four voiced is enough", {220, 0, 0, 220}, 57},
      {"one of four is a rest", {0, 0, 220, 0}, -1},
      {"equally typical: the earlier frame", {220, 880, 0, 0}, 57},
      {"equally typical, other order", {0, 880, 220, 0}, 81},
      {"the frame nearest the mean, not the mean", {NoteHz(60), NoteHz(60.2), NoteHz(64.9), NoteHz(65)}, 60},
      {"one stray frame", {NoteHz(62), NoteHz(62.1), NoteHz(70), NoteHz(61.9)}, 62},
  };
  for (const auto& c : cases) {
    TWaveToMidi t(4096, 1024, c.pitch);
    t.Quantize(60.0, 1);
    ASSERT_EQ(t.NoteTrack->size(), 1u) << c.name;
    EXPECT_EQ((*t.NoteTrack)[0], c.note) << c.name;
    EXPECT_EQ(t.StepTicks, 960);
  }

  // A last, incomplete step is dropped: 7 frames make one step.
  TWaveToMidi partial(4096, 1024, std::vector<double>(7, 440.0));
  partial.Quantize(60.0, 1);
  EXPECT_EQ(*partial.NoteTrack, std::vector<int>{69});

  // Frames longer than a step: each step takes the frame it starts in.
  TWaveToMidi coarse(4096, 1024, {440, 0, 880});
  coarse.Quantize(240.0, 2);  // 0.125 s steps, half a frame each
  EXPECT_EQ(*coarse.NoteTrack, (std::vector<int>{69, 69, -1, -1, 81, 81}));
  EXPECT_EQ(coarse.StepTicks, 480);
}

// A window of one or two frames takes the note of its first frame.
TEST(WaveToMidiTest, ShortWindowsTakeTheFirstFrame) {
  // 2.5 frames a step: windows 0-1, 2-4, 5-6 (and an incomplete one from 7).
  TWaveToMidi t(4096, 1024, {440, 0, 0, 880, 880, 0, 220, 220});
  t.Quantize(96.0, 1);
  EXPECT_EQ(*t.NoteTrack, (std::vector<int>{69, 81, -1}));
}

TEST(WaveToMidiTest, WorkedExampleFile) {
  TTempDir dir;
  TWaveToMidi t(44100, 2048, {});
  SetNotes(t, {60, 60, -1, 62});
  ASSERT_TRUE(t.WriteToSMF(dir / "song.mid", 4, 2, 48, 96));
  const Bytes expected{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x03, 0xC0,
                       0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x3E, 0x00, 0xFF, 0x03, 0x06, 'M',  'e',
                       'l',  'o',  'd',  'y',  0x00, 0xFF, 0x04, 0x07, 'S',  't',  'r',  'i',  'n',  'g',
                       's',  0x00, 0xC0, 0x30, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x58,
                       0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0x90, 0x3C, 0x60, 0x83, 0x5F, 0x80, 0x3C, 0x00,
                       0x81, 0x71, 0x90, 0x3E, 0x60, 0x81, 0x6F, 0x80, 0x3E, 0x00, 0x01, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(ReadBytes(dir / "song.mid"), expected);
}

TEST(WaveToMidiTest, NoteTracksAsEvents) {
  const struct {
    const char* name;
    std::vector<int> notes;
    int velocity;
    Bytes events;  // after the set-up events
  } cases[] = {
      {"empty note track", {}, 96, {0x00, 0xFF, 0x2F, 0x00}},
      {"only rests", {-1, -1, -5}, 96, {0x85, 0x50, 0xFF, 0x2F, 0x00}},  // end of track at 720
      {"one long note",
       {60, 60, 60},
       96,
       {0x00, 0x90, 0x3C, 0x60, 0x85, 0x4F, 0x80, 0x3C, 0x00, 0x01, 0xFF, 0x2F, 0x00}},
      {"velocity 0", {60}, 0, {0x00, 0x90, 0x3C, 0x00, 0x81, 0x6F, 0x80, 0x3C, 0x00, 0x01, 0xFF, 0x2F, 0x00}},
      // A new note never starts on the tick the previous one ends: off at 239, on at 240.
      {"note change", {60, 64}, 96, {0x00, 0x90, 0x3C, 0x60, 0x81, 0x6F, 0x80, 0x3C, 0x00, 0x01, 0x90,
                                     0x40, 0x60, 0x81, 0x6F, 0x80, 0x40, 0x00, 0x01, 0xFF, 0x2F, 0x00}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    TWaveToMidi t(44100, 2048, {});
    SetNotes(t, c.notes);
    ASSERT_TRUE(t.WriteToSMF(dir / "n.mid", 4, 2, 48, c.velocity)) << c.name;
    EXPECT_EQ(ReadBytes(dir / "n.mid"), SmfFile(Concat(SetupEvents(Tempo100), c.events))) << c.name;
  }
}

// The key shift moves every note; a note pushed out of 0 … 127 becomes a rest, rests stay rests.
TEST(WaveToMidiTest, TransposeMovesNotesAndDropsThoseOutOfRange) {
  const struct {
    std::vector<int> notes;
    int semitones;
    std::vector<int> moved;
  } cases[] = {
      {{60, 60, -1, 62, 55}, 2, {62, 62, -1, 64, 57}},
      {{60, 60, -1, 62, 55}, -3, {57, 57, -1, 59, 52}},
      {{60, -1, 62}, 0, {60, -1, 62}},
      {{120, 125, 126, 60}, 2, {122, 127, -1, 62}},
      {{0, 2, 3, 70}, -3, {-1, -1, 0, 67}},
      {{64, 70}, 1000, {-1, -1}},
      {{64, 70}, -1000, {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.semitones);
    TWaveToMidi t(44100, 2048, {});
    SetNotes(t, c.notes);
    t.Transpose(c.semitones);
    EXPECT_EQ(*t.NoteTrack, c.moved);
  }
  // Without a note track (a source that could not be read) there is nothing to move.
  TWaveToMidi unread(44100, 2048, {});
  unread.Transpose(2);
  EXPECT_FALSE(unread.HasNotes());
}

TEST(WaveToMidiTest, TempoEventCarriesTheWholeNumber) {
  TTempDir dir;
  TWaveToMidi t(44100, 2048, {});
  t.Quantize(96.5, 4);
  EXPECT_EQ(t.Tempo, 96.5);
  ASSERT_TRUE(t.WriteToSMF(dir / "t.mid", 4, 2, 48, 96));
  EXPECT_EQ(ReadBytes(dir / "t.mid"), SmfFile(Concat(SetupEvents({0x09, 0x89, 0x68}), {0x00, 0xFF, 0x2F, 0x00})));
}

TEST(WaveToMidiTest, UnreadableSourceWritesNothing) {
  TTempDir dir;
  WriteBytes(dir / "bad.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
  for (const char* name : {"missing.wav", "bad.wav"}) {
    TWaveToMidi t(dir / name, 100.0, 4, -45.0, 95.0, 990.0);
    EXPECT_FALSE(t.PitchTrack.has_value());
    EXPECT_FALSE(t.NoteTrack.has_value());
    EXPECT_FALSE(t.WriteToSMF(dir / "out.mid", 4, 2, 48, 96));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mid"));
  }
  // A grid without a positive tempo or step is no grid: nothing to write either.
  TWaveToMidi t(44100, 2048, {440.0});
  t.Quantize(100.0, 0);
  EXPECT_FALSE(t.WriteToSMF(dir / "out.mid", 4, 2, 48, 96));
}

TEST(WaveToMidiTest, EmptyDataChunkGivesTheSetupOnly) {
  TTempDir dir;
  WriteMono(dir / "empty.wav", {});
  TWaveToMidi t(dir / "empty.wav", 100.0, 4, -45.0, 95.0, 990.0);
  EXPECT_EQ(t.FrameCount(), 0u);
  EXPECT_EQ(t.StepCount(), 0u);
  ASSERT_TRUE(t.WriteToSMF(dir / "e.mid", 4, 2, 48, 96));
  EXPECT_EQ(ReadBytes(dir / "e.mid"), SmfFile(Concat(SetupEvents(Tempo100), {0x00, 0xFF, 0x2F, 0x00})));
}

// The lag search starts at 44100 / 990 = 44 samples and keeps the first of equal maxima: in a frame
// of digital silence every cepstrum value past 0 is exactly 0, so a gate of -100 dB (the silent
// level reads -93.98 dB) lets it through at 44100 / 44 Hz.
TEST(WaveToMidiTest, SilenceThroughAnOpenGateTakesTheShortestLag) {
  TTempDir dir;
  WriteMono(dir / "silence.wav", std::vector<double>(5000, 0.0));
  TWaveToMidi open(dir / "silence.wav", 120.0, 8, -100.0, 95.0, 990.0);
  EXPECT_EQ(open.FrameSize, 1024);
  ASSERT_EQ(open.FrameCount(), 5u);  // 4 whole frames and a zero-padded fifth
  for (const double p : *open.PitchTrack) EXPECT_EQ(p, 44100.0 / 44);
  TWaveToMidi shut(dir / "silence.wav", 120.0, 8, -45.0, 95.0, 990.0);
  for (const double p : *shut.PitchTrack) EXPECT_EQ(p, 0.0);

  // A shortest lag at or past the searched half frame (N/2 = 512) is taken as it is.
  const struct {
    double highFreq;
    double pitch;
  } limits[] = {{44100.0 / 510.5, 44100.0 / 510},
                {44100.0 / 511.5, 44100.0 / 511},
                {50.0, 50.0},
                {1e9, 44100.0}};  // a limit above the rate still looks one sample ahead
  for (const auto& c : limits) {
    TWaveToMidi t(dir / "silence.wav", 120.0, 8, -100.0, 95.0, c.highFreq);
    ASSERT_EQ(t.FrameCount(), 5u) << c.highFreq;
    EXPECT_EQ((*t.PitchTrack)[0], c.pitch) << c.highFreq;
  }
}

// The gate compares the loudest bin of the vocal band (bins 3 … 22 at N = 1024) with the threshold;
// a frame exactly at the threshold is voiced.
TEST(WaveToMidiTest, GateIsInclusive) {
  TTempDir dir;
  std::vector<double> tone(1024, 0.0);
  AddTone(tone, 0, tone.size(), 44100.0 / 200, 0.3);
  WriteMono(dir / "tone.wav", tone);

  // The level exactly as the file reads back.
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "tone.wav"));
  std::vector<double> samples(1024), cepstrum(1024), spectrum(513);
  ASSERT_EQ(reader.ReadAsDoubleMono(samples.data(), 1024), 1024u);
  TCepstrum(1024, 2).Calc(samples.data(), cepstrum.data(), spectrum.data());
  double peak = spectrum[3];
  for (int k = 4; k <= 22; ++k) peak = std::max(peak, spectrum[k]);

  TWaveToMidi at(dir / "tone.wav", 120.0, 8, peak, 95.0, 990.0);
  ASSERT_EQ(at.FrameCount(), 1u);
  EXPECT_GT((*at.PitchTrack)[0], 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  TWaveToMidi louder(dir / "tone.wav", 120.0, 8, std::nextafter(peak, -inf), 95.0, 990.0);
  EXPECT_GT((*louder.PitchTrack)[0], 0.0);
  TWaveToMidi quieter(dir / "tone.wav", 120.0, 8, std::nextafter(peak, inf), 95.0, 990.0);
  EXPECT_EQ((*quieter.PitchTrack)[0], 0.0);
}

TEST(WaveToMidiTest, LoudToneOutsideTheVocalBandIsSilence) {
  TTempDir dir;
  std::vector<double> high(44100, 0.0);
  for (std::size_t i = 0; i < high.size(); ++i) high[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 2500.0 * i / 44100);
  WriteMono(dir / "high.wav", high);
  TWaveToMidi t(dir / "high.wav", 100.0, 4, -45.0, 95.0, 990.0);
  ASSERT_GT(t.FrameCount(), 0u);
  for (const double p : *t.PitchTrack) EXPECT_EQ(p, 0.0);
}

TEST(WaveToMidiTest, HarmonicToneGivesItsPeriod) {
  TTempDir dir;
  std::vector<double> tone(88200, 0.0);
  AddTone(tone, 0, tone.size(), 44100.0 / 200, 0.3);  // a period of exactly 200 samples
  WriteMono(dir / "a3.wav", tone);
  TWaveToMidi t(dir / "a3.wav", 100.0, 4, -45.0, 95.0, 990.0);
  EXPECT_EQ(t.FrameSize, 2048);
  ASSERT_EQ(t.FrameCount(), 44u);  // 88200 / 2048 = 43.07
  // The cepstral peak of a windowed frame may sit one sample either side of the period.
  for (std::uint32_t i = 0; i + 1 < t.FrameCount(); ++i) {
    EXPECT_GE((*t.PitchTrack)[i], 44100.0 / 201) << i;
    EXPECT_LE((*t.PitchTrack)[i], 44100.0 / 199) << i;
  }
  ASSERT_EQ(t.StepCount(), 13u);  // 44 × 2048 / 44100 / 0.15 = 13.6
  EXPECT_EQ(*t.NoteTrack, std::vector<int>(13, 57));
}

// A clean melody on the grid of tempo 100, quantize 4: eighth notes (two steps each) with a rest.
TEST(WaveToMidiTest, CleanMelodyComesBackOnTheGrid) {
  const int melody[] = {60, 67, 65, -1, 64, 62, 72, 60};
  const int rate = 44100;
  const std::size_t eighth = rate * 3 / 10;  // 0.3 s at 100 BPM
  std::vector<double> song(eighth * std::size(melody), 0.0);
  for (std::size_t n = 0; n < std::size(melody); ++n)
    if (melody[n] >= 0) AddTone(song, n * eighth, eighth, NoteHz(melody[n]), 0.4);
  TTempDir dir;
  WriteMono(dir / "melody.wav", song);

  TWaveToMidi t(dir / "melody.wav", 100.0, 4, -45.0, 95.0, 990.0);
  std::vector<int> expected;
  for (const int n : melody) expected.insert(expected.end(), 2, n);
  ASSERT_EQ(t.StepCount(), expected.size());
  EXPECT_EQ(*t.NoteTrack, expected);
}

// A header rate of 0 is read as 44100 Hz, as the vocal-cancel pass that wrote the vocal reads it.
TEST(WaveToMidiTest, HeaderWithoutARateIsReadAt44100) {
  std::vector<double> tone(44100, 0.0);
  AddTone(tone, 0, tone.size(), 440.0, 0.3);
  std::vector<std::uint8_t> data;
  for (const double v : tone)
    PutU16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
  TTempDir dir;
  WriteBytes(dir / "norate.wav",
             TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(1, 0, 16)).Chunk("data", data).Bytes());
  TWaveToMidi t(dir / "norate.wav", 100.0, 4, -45.0, 95.0, 990.0);
  ASSERT_TRUE(t.NoteTrack.has_value());
  EXPECT_EQ(t.SampleRate, 44100);
  EXPECT_EQ(t.FrameSize, 2048);
  EXPECT_EQ(*t.NoteTrack, std::vector<int>(6, 69));
}
