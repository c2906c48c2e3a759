/*
 * Tests the conversion between the transcription dialog's text entries and the TWaveToMidiParam
 * record. GetProperty reads the entries into a record and reports the first problem it meets, in
 * the dialog's order. SetProperty turns a record back into entries, and CheckTranscription checks
 * a record that never went through the dialog. The tests check that a shown record reads back
 * unchanged and that whatever GetProperty accepts, CheckTranscription accepts too. Programme names
 * are looked up both in the programme list and in the General MIDI list.
 */
#include "midi/wavetomidiparam.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {
// Builds entries from the three typed fields only. Quantize index 2 stands for quantize 4 (see
// quantizeOfIndex below), and every other index keeps the default that TWaveToMidiEntries gives
// it.
TWaveToMidiEntries Entries(std::string threshold, std::string tempo, std::string velocity) {
  TWaveToMidiEntries e;
  e.threshold = std::move(threshold);
  e.tempo = std::move(tempo);
  e.velocity = std::move(velocity);
  e.quantizeIndex = 2;
  return e;
}
}  // namespace

// Each programme name must be at most 12 characters long and unique, and its lookup must give back
// its own index. The lookup ignores case but not spaces, so "Strings " with a trailing space, the
// empty string and an unknown name all give -1.
TEST(WaveToMidiParamTest, ProgramNames) {
  EXPECT_STREQ(ProgramNames[0], "Piano 1");
  EXPECT_STREQ(ProgramNames[48], "Strings");
  EXPECT_STREQ(ProgramNames[87], "Bass & Lead");
  EXPECT_STREQ(ProgramNames[127], "Gun Shot");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < ProgramNames.size(); ++i) {
    ASSERT_NE(ProgramNames[i], nullptr) << i;
    EXPECT_LE(std::strlen(ProgramNames[i]), 12u) << i;
    EXPECT_TRUE(seen.insert(ProgramNames[i]).second) << ProgramNames[i];
    EXPECT_EQ(FindProgramByName(ProgramNames[i]), static_cast<int>(i));
  }
  EXPECT_EQ(FindProgramByName("strings"), 48);
  EXPECT_EQ(FindProgramByName("GUN SHOT"), 127);
  EXPECT_EQ(FindProgramByName("Strings "), -1);
  EXPECT_EQ(FindProgramByName(""), -1);
  EXPECT_EQ(FindProgramByName("Kazoo"), -1);
  // The General MIDI names find the same programmes, in any case; a name both lists hold means
  // the same programme in both.
  for (std::size_t i = 0; i < GeneralMidiNames.size(); ++i) {
    EXPECT_EQ(FindProgramByName(GeneralMidiNames[i]), static_cast<int>(i)) << GeneralMidiNames[i];
  }
  EXPECT_EQ(FindProgramByName("string ensemble 1"), 48);
  EXPECT_EQ(FindProgramByName("ACOUSTIC GRAND PIANO"), 0);
  EXPECT_EQ(FindProgramByName("Lead 8 (bass + lead)"), 87);
}

// The accepted ranges, as the edge cases show, are a threshold from -100 to 0, a tempo from 24 to
// 240 and a whole velocity from 0 to 127. Text that is not a finite number in plain form is
// NumberFormat: a comma, an inner space, a trailing letter, nan, inf or a doubled sign.
TEST(WaveToMidiParamTest, GetPropertyAcceptsAndRefuses) {
  using enum TTranscriptionProblem;
  const struct {
    const char* threshold;
    const char* tempo;
    const char* velocity;
    TTranscriptionProblem problem;
  } cases[] = {
      {"-100", "24", "0", None},
      {"0", "240", "127", None},
      {"-45", "96.5", "96", None},
      {" -45 ", " 120", "96 ", None},  // spaces around a number are fine
      {"+0", "1.2e2", "+5", None},
      {"0.5", "100", "96", ThresholdRange},
      {"-100.01", "100", "96", ThresholdRange},
      {"-45", "23.99", "96", TempoRange},
      {"-45", "241", "96", TempoRange},
      {"-45", "100", "128", VelocityRange},
      {"-45", "100", "-1", VelocityRange},  // negative reads as a huge unsigned value
      {"abc", "100", "96", NumberFormat},
      {"-45", "", "96", NumberFormat},
      {"-45", "100", "", NumberFormat},
      {"-45", "100", "9.5", NumberFormat},
      {"-45", "100", "99999999999", NumberFormat},
      {"-45", "96,5", "96", NumberFormat},  // the decimal point is '.', whatever the locale
      {"-45", "1 00", "96", NumberFormat},
      {"-45", "100x", "96", NumberFormat},
      {"nan", "100", "96", NumberFormat},
      {"-45", "inf", "96", NumberFormat},
      {"--45", "100", "96", NumberFormat},
      {"+-45", "100", "96", NumberFormat},
      // The first problem in the dialog's order is the one reported.
      {"5", "300", "200", ThresholdRange},
      {"5", "fast", "96", NumberFormat},     // both numbers are converted before any range check
      {"5", "100", "loud", ThresholdRange},  // the velocity only after threshold and tempo passed
      {"-45", "300", "loud", TempoRange},
  };
  // A fresh record for each case, so no earlier case can leave values behind.
  for (const auto& c : cases) {
    TWaveToMidiParam param;
    EXPECT_EQ(GetProperty(Entries(c.threshold, c.tempo, c.velocity), param), c.problem)
        << c.threshold << " | " << c.tempo << " | " << c.velocity;
  }
}

// Indices map to values: quantizeIndex 5 gives 6, beatsIndex 2 gives 3 beats, and baseIndex 2
// gives base 3.
TEST(WaveToMidiParamTest, GetPropertyFillsTheRecordAsItGoes) {
  TWaveToMidiParam param;
  TWaveToMidiEntries e = Entries("-20", "96.5", "64");
  e.quantizeIndex = 5;
  e.beatsIndex = 2;
  e.baseIndex = 2;
  e.programIndex = 0;
  ASSERT_EQ(GetProperty(e, param), TTranscriptionProblem::None);
  EXPECT_EQ(param.threshold, -20.0);
  EXPECT_EQ(param.tempo, 96.5);
  EXPECT_EQ(param.quantize, 6);  // sixteenth triplets
  EXPECT_EQ(param.beats, 3);
  EXPECT_EQ(param.base, 3);  // "8" in BaseBox
  EXPECT_EQ(param.program, 0);
  EXPECT_EQ(param.velocity, 64);

  // Threshold and tempo are stored before their range checks; the rest is not reached.
  TWaveToMidiParam out;
  TWaveToMidiEntries tooFast = Entries("-30", "300", "10");
  tooFast.programIndex = 3;
  EXPECT_EQ(GetProperty(tooFast, out), TTranscriptionProblem::TempoRange);
  EXPECT_EQ(out.threshold, -30.0);
  EXPECT_EQ(out.tempo, 300.0);
  // 48 and 96 are the default record's programme and velocity, as the defaults test shows through
  // programIndex 48 and "96". Neither was replaced by programIndex 3 or velocity "10", because
  // reading stopped at the tempo.
  EXPECT_EQ(out.program, 48);
  EXPECT_EQ(out.velocity, 96);

  // List order is the plain divisions 1, 2, 4, 8 first, then the triplet divisions 3 and 6.
  const int quantizeOfIndex[] = {1, 2, 4, 8, 3, 6};
  for (int i = 0; i < 6; ++i) {
    TWaveToMidiParam p;
    TWaveToMidiEntries q = Entries("-45", "100", "96");
    q.quantizeIndex = i;
    ASSERT_EQ(GetProperty(q, p), TTranscriptionProblem::None);
    EXPECT_EQ(p.quantize, quantizeOfIndex[i]);
  }

  // No selection (or an index past the list) leaves the value as it was.
  TWaveToMidiParam p;
  p.quantize = 8;
  p.beats = 7;
  TWaveToMidiEntries none = Entries("-45", "100", "96");
  none.quantizeIndex = -1;
  none.beatsIndex = 16;
  // Index 128 is one past the last programme, 127, so it counts as no selection.
  none.programIndex = 128;
  ASSERT_EQ(GetProperty(none, p), TTranscriptionProblem::None);
  EXPECT_EQ(p.quantize, 8);
  EXPECT_EQ(p.beats, 7);
  EXPECT_EQ(p.program, 48);
}

// The default record shows a threshold of -45, a tempo of 100, quantize index 2, beats index 3,
// base index 1, programme 48 and velocity 96.
TEST(WaveToMidiParamTest, SetPropertyShowsTheRecord) {
  const TWaveToMidiEntries defaults = SetProperty(TWaveToMidiParam{});
  EXPECT_EQ(defaults.threshold, "-45");
  EXPECT_EQ(defaults.tempo, "100");
  EXPECT_EQ(defaults.quantizeIndex, 2);
  EXPECT_EQ(defaults.beatsIndex, 3);
  EXPECT_EQ(defaults.baseIndex, 1);
  EXPECT_EQ(defaults.programIndex, 48);
  EXPECT_EQ(defaults.velocity, "96");

  const struct {
    int quantize;
    int index;
  } quantizeCases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, 4}, {6, 5}, {5, 2}, {7, 2}, {0, 2}};
  for (const auto& c : quantizeCases) {
    TWaveToMidiParam p;
    p.quantize = c.quantize;
    EXPECT_EQ(SetProperty(p).quantizeIndex, c.index) << c.quantize;
  }

  // What the dialog shows reads back as the same record.
  TWaveToMidiParam p;
  // These values sit at the edges: 16 beats, programme 127 and velocity 0. The threshold and tempo
  // have fractions that binary holds exactly, so the text round trip can be compared with
  // EXPECT_EQ.
  p.threshold = -37.25;
  p.tempo = 96.5;
  p.quantize = 3;
  p.beats = 16;
  p.base = 4;
  p.program = 127;
  p.velocity = 0;
  const TWaveToMidiEntries shown = SetProperty(p);
  EXPECT_EQ(shown.tempo, "96.5");
  TWaveToMidiParam back;
  ASSERT_EQ(GetProperty(shown, back), TTranscriptionProblem::None);
  EXPECT_EQ(back.threshold, p.threshold);
  EXPECT_EQ(back.tempo, p.tempo);
  EXPECT_EQ(back.quantize, p.quantize);
  EXPECT_EQ(back.beats, p.beats);
  EXPECT_EQ(back.base, p.base);
  EXPECT_EQ(back.program, p.program);
  EXPECT_EQ(back.velocity, p.velocity);
}

// A list value that is not in its list (quantize, beats, base or programme) is NumberFormat rather
// than a range problem. A NaN threshold or an infinite tempo is NumberFormat too, and is found
// before any range check on that field.
TEST(WaveToMidiParamTest, CheckTranscriptionFindsTheFirstSettingOutOfRange) {
  using enum TTranscriptionProblem;
  const auto with = [](auto change) {
    TWaveToMidiParam p;
    change(p);
    return p;
  };
  const struct {
    const char* what;
    TWaveToMidiParam param;
    TTranscriptionProblem problem;
  } cases[] = {
      {"defaults", {}, None},
      {"every edge inside", with([](auto& p) { p = {-100.0, 240.0, 8, 16, 4, 127, 0}; }), None},
      {"other edges inside", with([](auto& p) { p = {0.0, 24.0, 1, 1, 1, 0, 127}; }), None},
      {"threshold above 0", with([](auto& p) { p.threshold = 0.5; }), ThresholdRange},
      {"threshold below -100", with([](auto& p) { p.threshold = -100.5; }), ThresholdRange},
      {"threshold not a number", with([](auto& p) { p.threshold = std::nan(""); }), NumberFormat},
      {"tempo infinite", with([](auto& p) { p.tempo = HUGE_VAL; }), NumberFormat},
      {"tempo too slow", with([](auto& p) { p.tempo = 23.9; }), TempoRange},
      {"tempo too fast", with([](auto& p) { p.tempo = 240.1; }), TempoRange},
      {"quantize not in the list", with([](auto& p) { p.quantize = 5; }), NumberFormat},
      {"no beats", with([](auto& p) { p.beats = 0; }), NumberFormat},
      {"17 beats", with([](auto& p) { p.beats = 17; }), NumberFormat},
      {"base 32", with([](auto& p) { p.base = 5; }), NumberFormat},
      {"programme 128", with([](auto& p) { p.program = 128; }), NumberFormat},
      {"negative programme", with([](auto& p) { p.program = -1; }), NumberFormat},
      {"velocity 128", with([](auto& p) { p.velocity = 128; }), VelocityRange},
      {"negative velocity", with([](auto& p) { p.velocity = -1; }), VelocityRange},
      // In the dialog's order: the threshold before the tempo, both before the lists and velocity.
      {"threshold and tempo", with([](auto& p) { p.threshold = 1.0, p.tempo = 1.0; }), ThresholdRange},
      {"tempo and velocity", with([](auto& p) { p.tempo = 1.0, p.velocity = 200; }), TempoRange},
      {"list and velocity", with([](auto& p) { p.beats = 0, p.velocity = 200; }), NumberFormat},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckTranscription(c.param), c.problem) << c.what;
  // What the dialog accepts, the check accepts too.
  TWaveToMidiParam read;
  // All three values lie inside their ranges, and the default list indices are kept, so a record
  // built by the dialog must pass the record check as well.
  ASSERT_EQ(GetProperty(Entries("-12.5", "180", "100"), read), None);
  EXPECT_EQ(CheckTranscription(read), None);
}
