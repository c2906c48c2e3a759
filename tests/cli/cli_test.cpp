// End-to-end runs of the real hushwave-cli binary on generated files.

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "engine/messages.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

struct TCliResult {
  int Exit = -1;
  std::string Err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q.append("'\\''");
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

TCliResult RunCli(const TTempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(HUSHWAVE_CLI);
  for (const auto& a : args) command.append(" ").append(Quote(a));
  const fs::path err = dir / "stderr.txt";
  command.append(" >/dev/null 2>").append(Quote(err.string())).append(" </dev/null");
  const int status = std::system(command.c_str());
  TCliResult r;
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  r.Err = text.str();
  return r;
}

std::vector<double> Tone(std::size_t frames, double amplitude, double step) {
  std::vector<double> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = amplitude * std::sin(step * static_cast<double>(i));
  return x;
}

}  // namespace

TEST(Cli, KeyOnlyWithoutShiftCopiesOrNormalises) {
  TTempDir dir;
  const auto l = Tone(30000, 0.3, 0.02), r = Tone(30000, 0.2, 0.03);
  WriteWave(dir / "song.wav", 44100, 16, 2, l, r);
  fs::create_directory(dir / "copy");
  fs::create_directory(dir / "norm");

  const auto copy = RunCli(dir, {"-m", "key", "--no-normalize", "-o", (dir / "copy").string(), (dir / "song.wav").string()});
  EXPECT_EQ(copy.Exit, 0) << copy.Err;
  EXPECT_EQ(ReadBytes(dir / "copy" / "song_trs.wav"), ReadBytes(dir / "song.wav"));

  const auto norm = RunCli(dir, {"-m", "key", "-o", (dir / "norm").string(), (dir / "song.wav").string()});
  EXPECT_EQ(norm.Exit, 0) << norm.Err;
  TWaveRead out;
  ASSERT_TRUE(out.Open(dir / "norm" / "song_trs.wav"));
  std::vector<double> ol(out.SampleCount), orr(out.SampleCount);
  ASSERT_EQ(out.ReadAsDoubleStereo(ol.data(), orr.data(), out.SampleCount), 30000u);
  double peak = 0.0;
  for (std::size_t i = 0; i < ol.size(); ++i) peak = std::max({peak, std::fabs(ol[i]), std::fabs(orr[i])});
  EXPECT_GE(peak, 32767.0 / 32768.0);  // the loudest sample sits at the top code
}

TEST(Cli, RefusedInputsLeaveNoOutput) {
  TTempDir dir;
  WriteBytes(dir / "noise.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
  const auto mono = Tone(30000, 0.3, 0.02);
  WriteWave(dir / "mono.wav", 44100, 16, 1, mono, mono);

  const auto broken = RunCli(dir, {"-m", "key", "-o", dir.Path().string(), (dir / "noise.wav").string()});
  EXPECT_EQ(broken.Exit, 1);
  EXPECT_NE(broken.Err.find("noise.wav"), std::string::npos) << broken.Err;
  EXPECT_NE(broken.Err.find("WAVファイルが壊れているか、未対応のフォーマットです。"), std::string::npos) << broken.Err;
  EXPECT_FALSE(fs::exists(dir / "noise_trs.wav"));

  const auto refused = RunCli(dir, {"-m", "remove", "-o", dir.Path().string(), (dir / "mono.wav").string()});
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_NE(refused.Err.find(Messages::MonoSource), std::string::npos) << refused.Err;
  EXPECT_FALSE(fs::exists(dir / "mono_rem.wav"));
}

TEST(Cli, UsageErrorsExitTwoBeforeAnyFileIsTouched) {
  TTempDir dir;
  const auto x = Tone(10000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  const std::string song = (dir / "song.wav").string(), out = dir.Path().string();
  struct TCase {
    std::vector<std::string> args;
    const char* message;  // a piece of the text stderr must carry
  };
  const std::vector<TCase> cases = {
      {{"-k", "8", song}, "key"},
      {{"--band", "10000:150", song}, Messages::ReversedBand},
      {{"--band", "150-10000", song}, "LOW:HIGH"},
      {{"--frame", "1000", song}, "frame"},
      {{"--balance", "0", song}, "balance"},
      {{"--amp-tolerance", "7", song}, "amp-tolerance"},
      {{"-m", "extract", "--midi", "--tempo", "241", song}, "テンポは24～240の範囲で入力して下さい。"},
      {{"-m", "extract", "--midi", "--threshold", "abc", song}, "数値の形式が正しくありません。"},
      {{"-m", "extract", "--midi", "--velocity", "128", song}, "ベロシティーは0～127の範囲で入力して下さい。"},
      {{"-m", "extract", "--midi", "--program", "Kazoo", song}, "program"},
      {{"-m", "remove", "--midi", song}, "extract"},
      {{"--no-such-option", song}, "no-such-option"},
      {{(dir / "missing.wav").string()}, "missing.wav"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunCli(dir, args);
    EXPECT_EQ(r.Exit, 2) << c.message << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "song.wav" || name == "stderr.txt") << "unexpected output " << name;
  }
}

TEST(Cli, SeveralFilesGoThroughEveryStageAtOnce) {
  TTempDir dir;
  const auto l = Tone(30000, 0.3, 0.02), r = Tone(30000, 0.2, 0.03);
  WriteWave(dir / "one.wav", 44100, 16, 2, l, r);
  WriteWave(dir / "two.v1.wav", 44100, 24, 2, r, l);
  fs::create_directory(dir / "out");

  const auto run = RunCli(dir, {"-q", "-m", "extract", "--midi", "-k", "2", "--frame", "2048", "-j", "2", "-o",
                                (dir / "out").string(), (dir / "one.wav").string(), (dir / "two.v1.wav").string()});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  for (const char* stem : {"one", "two.v1"}) {
    SCOPED_TRACE(stem);
    TWaveRead out;
    ASSERT_TRUE(out.Open(dir / "out" / (std::string(stem) + "_ext_s2.wav")));
    EXPECT_EQ(out.Format.wBitsPerSample, 16);  // the cancel pass writes 16-bit stereo
    EXPECT_EQ(out.Format.nChannels, 2);
    EXPECT_EQ(out.SampleCount, 30720u);        // whole frames of 2048; the key change keeps the length
    const auto midi = ReadBytes(dir / "out" / (std::string(stem) + ".mid"));
    ASSERT_GE(midi.size(), 14u);
    EXPECT_EQ(std::string(midi.begin(), midi.begin() + 4), "MThd");
  }
  // Nothing but the results is left in the output folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 4);
}
