// What the options turn into: the engine values the desktop program's controls would give.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commandline.h"
#include "cli/texts.h"
#include "testfiles.h"

namespace {

TParseResult Parse(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"hushwave-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

class CommandLineTest : public testing::Test {
protected:
  void SetUp() override {
    const std::vector<double> x(100, 0.0);
    WriteWave(Dir / "song.wav", 44100, 16, 2, x, x);
  }
  TParseResult ParseWithSong(std::vector<std::string> args) {
    args.insert(args.end(), {"-o", Dir.Path().string(), (Dir / "song.wav").string()});
    return Parse(args);
  }
  TTempDir Dir;
};

}  // namespace

TEST_F(CommandLineTest, ModesStartFromTheirDefaults) {
  struct TCase {
    std::vector<std::string> args;
    unsigned mode;
    int amp, phase;
    double low, high;
  };
  // Band edges arrive rounded through the frequency bars: 150 Hz → 151.7 Hz, 10000 → 10023.7,
  // 9000 → 8933.7.
  const std::vector<TCase> cases = {
      {{}, 0, 30, 24, 151.7155, 10023.7447},
      {{"-m", "extract"}, 1, 3, 5, 151.7155, 8933.6718},
      // The band modes keep what the start state (vocal removal) set.
      {{"-m", "band-remove"}, 2, 30, 24, 151.7155, 10023.7447},
      {{"-m", "band-extract", "--band", "20:150"}, 3, 30, 24, 20.0, 151.7155},
      {{"-m", "key"}, 4, 30, 24, 151.7155, 10023.7447},
      {{"-m", "extract", "--amp-tolerance", "1.25", "--phase-tolerance", "60", "--band", "150:10000"},
       1, 13, 60, 151.7155, 10023.7447},
  };
  for (const TCase& c : cases) {
    const TParseResult r = ParseWithSong(c.args);
    ASSERT_TRUE(r.Run) << r.Text;
    const TProcessParams& p = r.Command.Params;
    EXPECT_EQ(p.ProcessMode, c.mode);
    EXPECT_EQ(p.AmpTolerance, c.amp);
    EXPECT_EQ(p.PhaseTolerance, c.phase);
    EXPECT_NEAR(p.LowFreq, c.low, 1e-3);
    EXPECT_NEAR(p.HighFreq, c.high, 1e-3);
  }
}

TEST_F(CommandLineTest, ControlsAndSwitchesBecomeEngineValues) {
  const TParseResult r = ParseWithSong({"-m", "extract", "--balance", "25", "--phase-correction", "-45", "--frame",
                                        "2048", "--full-range", "--no-normalize", "--midi", "-k", "-7", "-j", "3",
                                        "--tempo", "96.5", "--quantize", "3", "--beats", "3", "--base", "8",
                                        "--program", "strings", "--velocity", "0", "--threshold", "-100"});
  ASSERT_TRUE(r.Run) << r.Text;
  const TCommandLine& c = r.Command;
  EXPECT_DOUBLE_EQ(c.Params.Balance, 3.0);
  EXPECT_DOUBLE_EQ(c.Params.PhaseCorrection, -std::numbers::pi / 4);
  EXPECT_EQ(c.Params.FrameLength, 2048);
  EXPECT_TRUE(c.Params.FullRange);
  EXPECT_FALSE(c.Params.NormalizeOn);
  EXPECT_TRUE(c.Params.OutputSMF);
  EXPECT_EQ(c.KeyShift, -7);
  EXPECT_EQ(c.Jobs, 3);
  EXPECT_DOUBLE_EQ(c.MidiParam.tempo, 96.5);
  EXPECT_EQ(c.MidiParam.quantize, 3);
  EXPECT_EQ(c.MidiParam.beats, 3);
  EXPECT_EQ(c.MidiParam.base, 3);  // 8 as a power of two
  EXPECT_EQ(c.MidiParam.program, 48);
  EXPECT_EQ(c.MidiParam.velocity, 0);
  EXPECT_DOUBLE_EQ(c.MidiParam.threshold, -100.0);

  // Without options: centre balance, no correction, 16384-sample frames, normalisation on.
  const TParseResult plain = ParseWithSong({});
  ASSERT_TRUE(plain.Run) << plain.Text;
  EXPECT_DOUBLE_EQ(plain.Command.Params.Balance, 1.0);
  EXPECT_DOUBLE_EQ(plain.Command.Params.PhaseCorrection, 0.0);
  EXPECT_EQ(plain.Command.Params.FrameLength, 16384);
  EXPECT_TRUE(plain.Command.Params.NormalizeOn);
  EXPECT_FALSE(plain.Command.Params.OutputSMF);
  EXPECT_EQ(plain.Command.KeyShift, 0);
}

TEST(CommandLine, HelpExitsZeroWithTheOptions) {
  SetLanguage(TLanguage::English);
  const TParseResult r = Parse({"--help"});
  EXPECT_FALSE(r.Run);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Text.find("--mode"), std::string::npos);
  // The transcription numbers show as numbers; the programme also takes a name.
  for (const char* shown : {"--tempo FLOAT ", "--threshold FLOAT ", "--velocity INT ", "--program INT|NAME "})
    EXPECT_NE(r.Text.find(shown), std::string::npos) << shown << "\n" << r.Text;
}

TEST_F(CommandLineTest, TranscriptionNumbersParseAsTheDialogReadsThem) {
  struct TCase {
    std::vector<std::string> args;
    double tempo, threshold;
    int velocity;
  };
  const std::vector<TCase> cases = {
      {{"--tempo", "96.5", "--threshold", "-0", "--velocity", "127"}, 96.5, -0.0, 127},
      {{"--tempo", " +120 ", "--threshold", "-45.25", "--velocity", "+7"}, 120.0, -45.25, 7},
      {{"--tempo", "2.4e1", "--threshold", "-1e2", "--velocity", "0"}, 24.0, -100.0, 0},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"-m", "extract", "--midi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TParseResult r = ParseWithSong(args);
    ASSERT_TRUE(r.Run) << r.Text;
    EXPECT_DOUBLE_EQ(r.Command.MidiParam.tempo, c.tempo);
    EXPECT_DOUBLE_EQ(r.Command.MidiParam.threshold, c.threshold);
    EXPECT_EQ(r.Command.MidiParam.velocity, c.velocity);
  }
  SetLanguage(TLanguage::Japanese);
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--tempo", "fast"}, {"--threshold", "nan"}, {"--velocity", "1.5"}, {"--tempo", "1e999"}}) {
    std::vector<std::string> args = {"-m", "extract", "--midi"};
    args.insert(args.end(), bad.begin(), bad.end());
    const TParseResult r = ParseWithSong(args);
    EXPECT_FALSE(r.Run) << bad[1];
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Text.find(WaveToMidiMessages::NumberFormat), std::string::npos) << r.Text;
  }
}
