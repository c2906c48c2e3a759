#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordinghost.h"  // how a failure prints
#include "song/processsong.h"
#include "songtesting.h"
#include "testfiles.h"
#include "ui/controls/controlscale.h"

namespace fs = std::filesystem;
using namespace songtesting;

namespace {

// 1.5 s at 44.1 kHz: five blocks at the default frame length, three at the largest.
constexpr std::size_t FixtureFrames = 66150;

struct TGoldenCase {
  const char* Name;
  TControlPositions Positions;
  int Key = 0;
  bool Normalize = true;
  bool Midi = false;
  // FNV-1a 64 of each result, the WAV file first, then the MIDI file.
  std::vector<std::uint64_t> Hashes;
};

// The positions of a fresh window (vocal removal with its defaults), changed by `change`; the mode
// defaults are applied first, as choosing a mode in the window does.
TControlPositions With(int mode, const std::function<void(TControlPositions&)>& change = {}) {
  TControlPositions p;
  p.Mode = mode;
  ApplyModeDefaults(p);
  if (change) change(p);
  return p;
}

constexpr int Remove = 0, Extract = 1, BandRemove = 2, BandExtract = 3, KeyOnly = 4;

// The same run as options of the command-line tool, every setting spelled out.
std::string CliOptions(const TGoldenCase& c) {
  static const char* const modes[] = {"remove", "extract", "band-remove", "band-extract", "key"};
  const TControlPositions& p = c.Positions;
  char text[512];
  std::snprintf(text, sizeof text,
                "-m %s --amp-tolerance %d.%d --phase-tolerance %d --band %.17g:%.17g%s --balance %d "
                "--phase-correction %d --frame %d -k %d --classic-key%s%s",
                modes[p.Mode], p.AmpBar / 10, p.AmpBar % 10, p.PhaseBar, BarPositionToFreq(p.LowFreqBar),
                BarPositionToFreq(p.HighFreqBar), p.BandLimitChecked ? "" : " --full-range", p.BalanceBar,
                p.PhaseCorrectionBar, FrameLengthFromIndex(p.FrameIndex), c.Key, c.Normalize ? "" : " --no-normalize",
                c.Midi ? " --midi" : "");
  return text;
}

std::string Hex(const std::vector<std::uint64_t>& hashes) {
  std::string text;
  for (const std::uint64_t h : hashes) {
    char word[24];
    std::snprintf(word, sizeof word, "0x%016" PRIx64 " ", h);
    text += word;
  }
  return text;
}

// Every control at the ends of its range, each mode, both key directions, with and without
// normalisation and transcription. The hashes are those of the files the earlier implementation
// wrote for the same fixture and settings (its command-line tool, with the options CliOptions
// gives but --classic-key, which it did not need: its key change was the classic method); the
// engine must reproduce them bit for bit.
const std::vector<TGoldenCase>& Cases() {
  static const std::vector<TGoldenCase> cases = {
      {"vocal removal, defaults", With(Remove), 0, true, false, {0x990106dd90230f89ull}},
      {"vocal extraction, its defaults", With(Extract), 0, true, false, {0xbf21e90eb23c3dd7ull}},
      {"band removal, default band", With(BandRemove), 0, true, false, {0xfc698f2758e4a9dbull}},
      {"band extraction, default band", With(BandExtract), 0, true, false, {0x5831da4192c5548dull}},
      {"key change only, no shift", With(KeyOnly), 0, true, false, {0x72df7258513aa856ull}},
      {"amplitude tolerance 0.1 dB",
       With(Remove, [](auto& p) { p.AmpBar = 1; }),
       0,
       true,
       false,
       {0xa5e4e725e57575e0ull}},
      {"amplitude tolerance 6.0 dB",
       With(Remove, [](auto& p) { p.AmpBar = 60; }),
       0,
       true,
       false,
       {0xe673ae392acb8f38ull}},
      {"extraction, amplitude tolerance 6.0 dB",
       With(Extract, [](auto& p) { p.AmpBar = 60; }),
       0,
       true,
       false,
       {0x812af20b3817a252ull}},
      {"phase tolerance 1 degree",
       With(Remove, [](auto& p) { p.PhaseBar = 1; }),
       0,
       true,
       false,
       {0x9ee345da89c22f11ull}},
      {"phase tolerance 60 degrees",
       With(Remove, [](auto& p) { p.PhaseBar = 60; }),
       0,
       true,
       false,
       {0xf8bde7448cc8ea5full}},
      {"extraction, phase tolerance 60 degrees",
       With(Extract, [](auto& p) { p.PhaseBar = 60; }),
       0,
       true,
       false,
       {0x34f61f0834596f7eull}},
      {"removal, band 100 … 404",
       With(Remove, [](auto& p) { p.LowFreqBar = 100, p.HighFreqBar = 404; }),
       0,
       true,
       false,
       {0xc8b0823669a4ff41ull}},
      {"band removal, band 100 … 404",
       With(BandRemove, [](auto& p) { p.LowFreqBar = 100, p.HighFreqBar = 404; }),
       0,
       true,
       false,
       {0x1bcc46e2c3eed4f2ull}},
      {"band extraction, band 100 … 404",
       With(BandExtract, [](auto& p) { p.LowFreqBar = 100, p.HighFreqBar = 404; }),
       0,
       true,
       false,
       {0xef476e2d1c4deafbull}},
      {"removal, full range",
       With(Remove, [](auto& p) { p.BandLimitChecked = false; }),
       0,
       true,
       false,
       {0x872bf9baffc59cb6ull}},
      {"extraction, full range",
       With(Extract, [](auto& p) { p.BandLimitChecked = false; }),
       0,
       true,
       false,
       {0x784dac774e797e16ull}},
      {"band removal ignores full range",
       With(BandRemove, [](auto& p) { p.BandLimitChecked = false; }),
       0,
       true,
       false,
       {0xfc698f2758e4a9dbull}},
      {"balance bar 1", With(Remove, [](auto& p) { p.BalanceBar = 1; }), 0, true, false, {0xd0c122c71427a923ull}},
      {"balance bar 99", With(Remove, [](auto& p) { p.BalanceBar = 99; }), 0, true, false, {0x4e376d4bf0432cc3ull}},
      {"phase correction -45",
       With(Remove, [](auto& p) { p.PhaseCorrectionBar = -45; }),
       0,
       true,
       false,
       {0xabbd96cf6d1e9339ull}},
      {"phase correction +45",
       With(Remove, [](auto& p) { p.PhaseCorrectionBar = 45; }),
       0,
       true,
       false,
       {0x78eb4e6e1d670d08ull}},
      {"extraction, phase correction +45",
       With(Extract, [](auto& p) { p.PhaseCorrectionBar = 45; }),
       0,
       true,
       false,
       {0x483c4c57dc48cb12ull}},
      {"frame 2048", With(Remove, [](auto& p) { p.FrameIndex = 0; }), 0, true, false, {0x04f03050769c34b0ull}},
      {"frame 32768", With(Remove, [](auto& p) { p.FrameIndex = 4; }), 0, true, false, {0x0f7797a541828296ull}},
      {"removal, key -7", With(Remove), -7, true, false, {0x0995fb09ae57ca2aull}},
      {"key change only, +7", With(KeyOnly), 7, true, false, {0xebc1098fcef0705cull}},
      {"removal, no normalisation", With(Remove), 0, false, false, {0x481913e9c2fb8cf8ull}},
      {"key change only, +7, no normalisation", With(KeyOnly), 7, false, false, {0x8fd3b8d869994840ull}},
      {"extraction with MIDI", With(Extract), 0, true, true, {0xbf21e90eb23c3dd7ull, 0x11e904bd12332493ull}},
      {"extraction with MIDI, key +3", With(Extract), 3, true, true, {0xbd890c6e93212e07ull, 0x11e904bd12332493ull}},
  };
  return cases;
}

TEST(GoldenOutputs, EveryControlAtItsEndsGivesTheEarlierFilesBitForBit) {
  TTempDir dir;
  const fs::path song = dir / "song.wav";
  WriteMix(song, 44100, FixtureFrames);
  // The fixture itself, so that a change to it is told apart from a change to the engine.
  ASSERT_EQ(Fnv1a64(song), 0x8f0d764f72ce9019ull);
  for (const TGoldenCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.Name) + " (" + CliOptions(c) + ")");
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    TSettings rest;
    rest.Normalize = c.Normalize;
    rest.WriteMidi = c.Midi;
    TQuietSink sink;
    const TSettings settings = SettingsFromPositions(c.Positions, rest);
    // The key shifts by the classic method, which is the earlier implementation's.
    TSongJob job{song, out, c.Key, dir.Path()};
    job.KeyMethod = TKeyMethod::Classic;
    const TSongOutcome outcome = ProcessSong(job, settings, sink);
    ASSERT_TRUE(outcome.Ok()) << testing::PrintToString(*outcome.Failure);
    std::vector<std::uint64_t> hashes;
    for (const fs::path& result : outcome.Outputs) hashes.push_back(Fnv1a64(result));
    EXPECT_EQ(hashes, c.Hashes) << "results: " << Hex(hashes);
  }
}

TEST(GoldenOutputs, TheDefaultsOfTheWindowAreTheEnginesDefaults) {
  EXPECT_EQ(SettingsFromPositions(TControlPositions{}), TSettings{});
}

}  // namespace
