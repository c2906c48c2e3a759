#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "recordinghost.h"
#include "testfiles.h"
#include "ui/controls/controlscale.h"

namespace fs = std::filesystem;

namespace {
constexpr int Rate = 44100;
constexpr double StepSeconds = 0.15;  // a sixteenth note at the default tempo of 100 BPM
constexpr int StepTicks = 240;

struct TNote {
  int note;  // -1 = rest
  int steps;
};

// Adds a sung-like note: eight harmonics falling off as 1/h, a 5.5 Hz vibrato of ±25 cents, and
// 20 ms attack and release inside its length.
void AddVoiceNote(std::vector<double>& out, std::size_t start, std::size_t length, int note, double amplitude) {
  const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
  const std::size_t ramp = Rate / 50;
  double phase = 0.0;
  for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    phase += 2.0 * std::numbers::pi * hz * std::pow(2.0, 0.25 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t)) /
             Rate;
    const double env = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(length - i) / ramp});
    double v = 0.0;
    for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
    out[start + i] += amplitude * env * v / 2.72;
  }
}

// A plucked accompaniment note: five harmonics with an exponential decay.
void AddPluck(std::vector<double>& out, std::size_t start, std::size_t length, int note, double amplitude) {
  const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
  for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / Rate;
    double v = 0.0;
    for (int h = 1; h <= 5; ++h) v += std::sin(2.0 * std::numbers::pi * h * hz * t) / h;
    out[start + i] += amplitude * std::exp(-3.0 * t) * v / 2.28;
  }
}

// The note sounding at the middle of every step of a format-0 file written by the transcription.
std::vector<int> StepNotes(const std::vector<std::uint8_t>& file, std::size_t steps) {
  std::vector<int> notes(steps, -1);
  int sounding = -1;
  std::uint32_t onTick = 0;
  for (const TMidiTrackEvent& e : MidiTrackEvents(file)) {
    const std::uint8_t kind = e.Bytes[0] & 0xF0;
    if (e.Bytes[0] == 0xFF || kind == 0xC0) continue;
    if (kind == 0x90) {
      sounding = e.Bytes[1];
      onTick = e.Tick;
    } else if (kind == 0x80) {
      for (std::uint32_t s = onTick / StepTicks; s <= e.Tick / StepTicks && s < steps; ++s)
        if (s * StepTicks + StepTicks / 2 >= onTick && s * StepTicks + StepTicks / 2 <= e.Tick) notes[s] = sounding;
      sounding = -1;
    } else {
      ADD_FAILURE() << "unexpected status " << int(e.Bytes[0]);
    }
  }
  return notes;
}
}  // namespace

// A 9-second song at 100 BPM: a centre-panned voice (the same samples in both channels) over a
// plucked bass and chord part mostly on the left and an arpeggio mostly on the right (each leaks
// at -14 dB into the other side). Vocal extraction with MIDI output must give back the melody,
// rests included, on the sixteenth-note grid.
TEST(TranscriptionChainTest, ExtractedVocalBecomesTheMelody) {
  const std::vector<TNote> melody{{-1, 4}, {64, 4}, {67, 2}, {69, 2}, {72, 4}, {69, 2}, {67, 2}, {64, 4}, {-1, 2},
                                  {62, 2}, {64, 4}, {60, 8}, {-1, 4}, {65, 4}, {64, 2}, {62, 2}, {60, 8}};
  std::vector<int> expected;
  for (const TNote& n : melody) expected.insert(expected.end(), n.steps, n.note);
  const std::size_t stepSamples = static_cast<std::size_t>(StepSeconds * Rate);
  const std::size_t total = expected.size() * stepSamples;

  std::vector<double> voice(total, 0.0), left(total, 0.0), right(total, 0.0);
  std::size_t at = 0;
  for (const TNote& n : melody) {
    if (n.note >= 0) AddVoiceNote(voice, at, n.steps * stepSamples, n.note, 0.3);
    at += n.steps * stepSamples;
  }
  const int bass[] = {36, 41, 43, 36};
  const int chord[][3] = {{48, 52, 55}, {53, 57, 60}, {55, 59, 62}, {48, 52, 55}};
  const int arpeggio[] = {72, 76, 79, 76};
  for (std::size_t s = 0; s < expected.size(); ++s) {
    const std::size_t bar = (s / 16) % 4;
    if (s % 4 == 0) {
      AddPluck(left, s * stepSamples, 4 * stepSamples, bass[bar], 0.25);
      for (const int c : chord[bar]) AddPluck(left, s * stepSamples, 4 * stepSamples, c, 0.1);
    }
    AddPluck(right, s * stepSamples, stepSamples, arpeggio[s % 4] - (bar == 1 ? 7 : 0), 0.15);
  }
  std::vector<double> l(total), r(total);
  for (std::size_t i = 0; i < total; ++i) {
    l[i] = voice[i] + left[i] + 0.2 * right[i];
    r[i] = voice[i] + right[i] + 0.2 * left[i];
  }

  TTempDir dir;
  WriteWave(dir / "song.wav", Rate, 16, 2, l, r);
  fs::create_directory(dir / "out");
  TRecordingHost host;
  TEngine engine(host);
  // Vocal extraction with the defaults the mode brings along.
  TControlPositions extraction;
  extraction.Mode = static_cast<int>(TMode::ExtractVocal);
  ASSERT_TRUE(ApplyModeDefaults(extraction));
  engine.Settings = SettingsFromPositions(extraction);
  engine.Settings.WriteMidi = true;
  engine.Settings.Normalize = false;
  const TStageResult done = engine.ProcessSingleFile(dir / "song.wav", dir / "out", 0);
  ASSERT_TRUE(done) << testing::PrintToString(done);
  ASSERT_TRUE(fs::exists(dir / "out" / "song.mid"));

  const std::vector<int> got = StepNotes(ReadBytes(dir / "out" / "song.mid"), expected.size());
  std::size_t stepsRight = 0;
  for (std::size_t s = 0; s < expected.size(); ++s) stepsRight += got[s] == expected[s];
  const double fraction = static_cast<double>(stepsRight) / expected.size();
  std::cout << "steps right: " << stepsRight << " of " << expected.size() << " (" << fraction << ")\n";
  for (std::size_t s = 0; s < expected.size(); ++s)
    if (got[s] != expected[s])
      std::cout << "  step " << s << ": expected " << expected[s] << ", got " << got[s] << "\n";
  RecordProperty("steps_right_percent", static_cast<int>(std::lround(100.0 * fraction)));
  // Measured: 58 of 60; the two misses are the short rest after the long E (steps 24 and 25),
  // which comes out voiced. Every note step is right.
  EXPECT_GE(fraction, 0.9);
}
