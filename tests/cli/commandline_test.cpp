// What the options turn into: the settings the desktop program's controls would give.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commandline.h"
#include "cli/texts.h"
#include "testfiles.h"

namespace {

// Builds an argv with the tool's name in front, as a shell would, so the parser sees the given
// words from argv[1] on. The pointers point into the strings of words, which live until
// ParseCommandLine returns.
TParseResult Parse(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"hushwave-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size());
  for (auto& w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each test gets its own temporary folder holding song.wav, a silent stereo WAV of 100 samples at
// 44.1 kHz and 16 bits, written in SetUp before the test body runs.
class CommandLineTest : public testing::Test {
protected:
  void SetUp() override {
    const std::vector<double> x(100, 0.0);
    WriteWave(Dir / "song.wav", 44100, 16, 2, x, x);
  }
  TParseResult ParseWithSong(std::vector<std::string> args) {
    // The caller's options come first, then -o with the temporary folder and the song, so every
    // case has one input; its result gets its own name, song_rem.wav in the default mode, and
    // clashes with nothing.
    args.insert(args.end(), {"-o", Dir.Path().string(), (Dir / "song.wav").string()});
    return Parse(args);
  }
  TTempDir Dir;
};

}  // namespace

TEST_F(CommandLineTest, ModesStartFromTheirDefaults) {
  struct TCase {
    std::vector<std::string> args;
    TMode mode;
    int amp, phase;  // tenths of a dB, degrees
    double low, high;
  };
  // Band edges arrive rounded through the frequency bars: 150 Hz → 151.7 Hz, 10000 → 10023.7,
  // 9000 → 8933.7.
  const std::vector<TCase> cases = {
      {{}, TMode::RemoveVocal, 30, 24, 151.7155, 10023.7447},
      {{"-m", "extract"}, TMode::ExtractVocal, 3, 5, 151.7155, 8933.6718},
      // The band modes keep what the start state (vocal removal) set.
      {{"-m", "band-remove"}, TMode::RemoveBand, 30, 24, 151.7155, 10023.7447},
      {{"-m", "band-extract", "--band", "20:150"}, TMode::ExtractBand, 30, 24, 20.0, 151.7155},
      {{"-m", "key"}, TMode::KeyOnly, 30, 24, 151.7155, 10023.7447},
      {{"-m", "extract", "--amp-tolerance", "1.25", "--phase-tolerance", "60", "--band", "150:10000"},
       TMode::ExtractVocal,
       13,
       60,
       151.7155,
       10023.7447},
  };
  for (const TCase& c : cases) {
    const TParseResult r = ParseWithSong(c.args);
    ASSERT_TRUE(r.Run) << r.Text;
    const TSettings& p = r.Command.Settings;
    EXPECT_EQ(p.Mode, c.mode);
    // Exactly the doubles the controls' scales give, so both front ends write the same files.
    EXPECT_EQ(p.AmpToleranceDb, c.amp * 0.1);
    EXPECT_EQ(p.PhaseToleranceDeg, c.phase);
    // The band expectations are decimal roundings of the bar frequencies, so they are compared
    // within 1e-3 Hz.
    EXPECT_NEAR(p.Band.LowHz, c.low, 1e-3);
    EXPECT_NEAR(p.Band.HighHz, c.high, 1e-3);
  }
}

TEST_F(CommandLineTest, ControlsAndSwitchesBecomeEngineValues) {
  const TParseResult r = ParseWithSong({"-m",
                                        "extract",
                                        "--balance",
                                        "25",
                                        "--phase-correction",
                                        "-45",
                                        "--frame",
                                        "2048",
                                        "--full-range",
                                        "--no-normalize",
                                        "--midi",
                                        "-k",
                                        "-7",
                                        "--classic-key",
                                        "-j",
                                        "3",
                                        "--tempo",
                                        "96.5",
                                        "--quantize",
                                        "3",
                                        "--beats",
                                        "3",
                                        "--base",
                                        "8",
                                        "--program",
                                        "strings",
                                        "--velocity",
                                        "0",
                                        "--threshold",
                                        "-100"});
  ASSERT_TRUE(r.Run) << r.Text;
  const TCommandLine& c = r.Command;
  // --balance is a bar position, not a ratio: bar 25 gives (100 − 25) / 25 = 3.
  EXPECT_DOUBLE_EQ(c.Settings.Balance, 3.0);
  EXPECT_EQ(c.Settings.PhaseCorrectionDeg, -45.0);
  EXPECT_EQ(c.Settings.FrameLength, 2048);
  EXPECT_TRUE(c.Settings.FullRange);
  EXPECT_FALSE(c.Settings.Normalize);
  EXPECT_TRUE(c.Settings.WriteMidi);
  EXPECT_EQ(c.KeyShift, -7);
  EXPECT_EQ(c.KeyMethod, TKeyMethod::Classic);
  EXPECT_EQ(c.Jobs, 3);
  EXPECT_DOUBLE_EQ(c.Settings.Transcription.tempo, 96.5);
  EXPECT_EQ(c.Settings.Transcription.quantize, 3);
  EXPECT_EQ(c.Settings.Transcription.beats, 3);
  EXPECT_EQ(c.Settings.Transcription.base, 3);  // 8 as a power of two
  // The programme name is stored as its number; per the help text checked below, --program also
  // takes the number itself.
  EXPECT_EQ(c.Settings.Transcription.program, 48);
  EXPECT_EQ(c.Settings.Transcription.velocity, 0);
  EXPECT_DOUBLE_EQ(c.Settings.Transcription.threshold, -100.0);

  // Without options: centre balance, no correction, 16384-sample frames, normalisation on.
  const TParseResult plain = ParseWithSong({});
  ASSERT_TRUE(plain.Run) << plain.Text;
  // Comparing with a default-built TSettings makes any engine default the command line fails to
  // reproduce show up here.
  EXPECT_EQ(plain.Command.Settings, TSettings{});
  EXPECT_EQ(plain.Command.KeyShift, 0);
  EXPECT_EQ(plain.Command.KeyMethod, TKeyMethod::Linked);
}

// Help is not a run: Run is false and the exit code 0, unlike the usage errors below, which exit
// with 2. The language is set first because the help text follows the tool's global language.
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

TEST_F(CommandLineTest, TranscriptionNumbersAreTakenAsGiven) {
  struct TCase {
    std::vector<std::string> args;
    double tempo, threshold;
    int velocity;
  };
  const std::vector<TCase> cases = {
      {{"--tempo", "96.5", "--threshold", "-0", "--velocity", "127"}, 96.5, -0.0, 127},
      {{"--tempo", "120", "--threshold", "-45.25", "--velocity", "7"}, 120.0, -45.25, 7},
      {{"--tempo", "2.4e1", "--threshold", "-1e2", "--velocity", "0"}, 24.0, -100.0, 0},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"-m", "extract", "--midi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TParseResult r = ParseWithSong(args);
    ASSERT_TRUE(r.Run) << r.Text;
    EXPECT_DOUBLE_EQ(r.Command.Settings.Transcription.tempo, c.tempo);
    EXPECT_DOUBLE_EQ(r.Command.Settings.Transcription.threshold, c.threshold);
    EXPECT_EQ(r.Command.Settings.Transcription.velocity, c.velocity);
  }
}

// Every numeric option refuses what is not a finite number in its range, before any file is
// touched: NaN slips through a plain range check (every comparison with it is false).
TEST_F(CommandLineTest, NumbersThatAreNotFiniteOrOutOfReachAreUsageErrors) {
  // The expected fragments are English, so the language is fixed before parsing.
  SetLanguage(TLanguage::English);
  struct TCase {
    std::vector<std::string> args;
    const char* says;  // part of the message
  };
  // 6.01 lies just above the top of the amp scale, 60 bars of 0.1 dB; 21929.6 Hz is the top bar's
  // frequency and 20 Hz the bottom's, so any band end outside that span, or NaN, gets the same
  // message.
  const std::vector<TCase> cases = {
      {{"--amp-tolerance", "nan"}, "finite"},
      {{"--amp-tolerance", "inf"}, "finite"},
      {{"--amp-tolerance", "6.01"}, "6"},
      {{"-m", "extract", "--midi", "--tempo", "nan"}, "finite"},
      {{"-m", "extract", "--midi", "--threshold", "-inf"}, "finite"},
      {{"-m", "extract", "--midi", "--tempo", "fast"}, "--tempo"},
      {{"-m", "extract", "--midi", "--velocity", "1.5"}, "--velocity"},
      {{"-m", "extract", "--midi", "--tempo", "241"}, "tempo in the range 24 to 240"},
      {{"-m", "extract", "--midi", "--velocity", "128"}, "velocity in the range 0 to 127"},
      {{"--band", "1e9:2e9"}, "between 20 and 21929.6 Hz"},
      {{"--band", "0:30000"}, "between 20 and 21929.6 Hz"},
      {{"--band", "19.9:150"}, "between 20 and 21929.6 Hz"},
      {{"--band", "nan:150"}, "between 20 and 21929.6 Hz"},
      {{"--band", "150"}, "LOW:HIGH"},
      {{"--band", "10000:150"}, "reversed"},
  };
  for (const TCase& c : cases) {
    const TParseResult r = ParseWithSong(c.args);
    // Failure output names each case by its last argument, the value being refused.
    EXPECT_FALSE(r.Run) << c.args.back();
    EXPECT_EQ(r.ExitCode, 2) << c.args.back();
    EXPECT_NE(r.Text.find(c.says), std::string::npos) << c.args.back() << ": " << r.Text;
  }
  // The band's reachable ends themselves are fine.
  const TParseResult ends = ParseWithSong({"--band", "20:21929.6"});
  ASSERT_TRUE(ends.Run) << ends.Text;
  // 20 Hz is bar 100 exactly, so the low end comes through unchanged and can be compared exactly.
  EXPECT_EQ(ends.Command.Settings.Band.LowHz, 20.0);
}

// Two inputs that would write one result, or a result that would replace an input, are refused
// before anything runs, naming both inputs (and the shared result).
TEST_F(CommandLineTest, OutputConflictsAreRefusedNamingTheInputs) {
  // x/song.wav and y/song.wav both have remove-mode results named out/song_rem.wav; a file of that
  // name is also written, for the case that passes it as an input.
  const std::vector<double> x(100, 0.0);
  for (const char* folder : {"x", "y", "out"}) std::filesystem::create_directories(Dir / folder);
  for (const auto& song : {Dir / "x" / "song.wav", Dir / "y" / "song.wav", Dir / "out" / "song_rem.wav"})
    WriteWave(song, 44100, 16, 2, x, x);
  const std::string out = (Dir / "out").string(), one = (Dir / "x" / "song.wav").string(),
                    two = (Dir / "y" / "song.wav").string(), result = (Dir / "out" / "song_rem.wav").string();
  struct TCase {
    std::vector<std::string> args;
    std::string expected;
  };
  // In extract mode the clash is under song_ext.wav, with --midi too. In the last case x/song.wav
  // would write over the input out/song_rem.wav, and the message names x/song.wav first.
  const TCase cases[] = {
      {{"-o", out, one, two}, Format(Text(TText::OutputCollision), {one, two, result})},
      {{"-m", "extract", "--midi", "-o", out, one, two},
       Format(Text(TText::OutputCollision), {one, two, (Dir / "out" / "song_ext.wav").string()})},
      {{"-o", out, result, one}, Format(Text(TText::OutputIsInput), {one, result})},
  };
  for (const TCase& c : cases) {
    // Parse, not ParseWithSong: the fixture's song would add a further input.
    const TParseResult r = Parse(c.args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_FALSE(r.Run);
    // The whole message is compared, so the order in which the paths are named is checked too.
    EXPECT_EQ(r.Text, c.expected);
  }
}

// The result's format and its options: each format takes only the settings it has, within their
// ranges; the title's language is the tool's.
TEST_F(CommandLineTest, FormatOptionsAreCheckedForTheFormat) {
  SetLanguage(TLanguage::English);
  struct TCase {
    std::vector<std::string> args;
    const char* says;  // part of the usage error, or nullptr when the options are taken
  };
  // With no --format the result is wav, which has no quality setting; mp3 takes a quality or a bit
  // rate but not both, opus only a bit rate, and --tags with --no-tags is refused.
  const std::vector<TCase> cases = {
      {{"--format", "flac", "--quality", "8"}, nullptr},
      {{"--format", "mp3", "--bitrate", "320"}, nullptr},
      {{"--format", "opus", "--bitrate", "96"}, nullptr},
      {{"--format", "ogg", "--quality", "-1"}, nullptr},
      {{"--format", "wav", "--tags"}, nullptr},
      {{"--format", "m4a", "--no-tags"}, nullptr},
      {{"--format", "aac"}, "--format"},
      {{"--quality", "3"}, "the format wav has no quality setting"},
      {{"--format", "wav24", "--bitrate", "128"}, "the format wav24 has no bit rate setting"},
      {{"--format", "mp3", "--quality", "10"}, "mp3 takes 0 to 9"},
      {{"--format", "opus", "--bitrate", "600"}, "opus takes 6 to 510 kbit/s"},
      {{"--format", "opus", "--quality", "5"}, "the format opus has no quality setting"},
      {{"--format", "mp3", "--quality", "2", "--bitrate", "192"}, "cannot be given together"},
      {{"--tags", "--no-tags"}, "--no-tags"},
  };
  for (const TCase& c : cases) {
    const TParseResult r = ParseWithSong(c.args);
    const std::string shown = testing::PrintToString(c.args);
    if (c.says == nullptr) {
      EXPECT_TRUE(r.Run) << shown << ": " << r.Text;
      continue;
    }
    EXPECT_FALSE(r.Run) << shown;
    EXPECT_EQ(r.ExitCode, 2) << shown;
    EXPECT_NE(r.Text.find(c.says), std::string::npos) << shown << ": " << r.Text;
  }

  const TParseResult flac = ParseWithSong({"--format", "flac", "--quality", "8", "--no-tags"});
  ASSERT_TRUE(flac.Run) << flac.Text;
  EXPECT_EQ(flac.Command.Result.Format, TResultFormat::Flac);
  EXPECT_EQ(flac.Command.Result.Quality, 8);
  EXPECT_EQ(flac.Command.Result.Tagging, TTagging::None);
  EXPECT_EQ(flac.Command.Result.Language, TTitleLanguage::English);
  // The language is global, so it is switched to Japanese only for this parse and set back to
  // English afterwards for the tests that follow.
  SetLanguage(TLanguage::Japanese);
  const TParseResult plain = ParseWithSong({});
  ASSERT_TRUE(plain.Run) << plain.Text;
  // An empty command line gives a default-built TResultOptions whose title language comes from the
  // tool's language.
  EXPECT_EQ(plain.Command.Result, TResultOptions{.Language = TTitleLanguage::Japanese});
  SetLanguage(TLanguage::English);
}

// Two inputs whose results meet only in the chosen format's name are refused in that format too.
TEST_F(CommandLineTest, CollisionsAreFoundUnderTheFormatsExtension) {
  SetLanguage(TLanguage::English);
  const std::vector<double> x(100, 0.0);
  for (const char* folder : {"x", "y", "out"}) std::filesystem::create_directories(Dir / folder);
  for (const auto& song : {Dir / "x" / "song.wav", Dir / "y" / "song.wav"}) WriteWave(song, 44100, 16, 2, x, x);
  const std::string one = (Dir / "x" / "song.wav").string(), two = (Dir / "y" / "song.wav").string();
  // Both inputs would write out/song_rem.flac, and the message names that file, so the clash is
  // found under the chosen format's extension, not the inputs' wav.
  const TParseResult r = Parse({"--format", "flac", "-o", (Dir / "out").string(), one, two});
  EXPECT_FALSE(r.Run);
  EXPECT_EQ(r.Text, Format(Text(TText::OutputCollision), {one, two, (Dir / "out" / "song_rem.flac").string()}));
}
