#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "engine/engine.h"
#include "engine/outputnames.h"
#include "recordinghost.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// 20000 frames of a quiet stereo mix: long enough for several blocks of N = 2048.
void WriteSource(const fs::path& path) {
  std::vector<double> l(20000), r(20000);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    const double centre = 0.2 * std::sin(2 * M_PI * 440.0 * t);
    l[i] = centre + 0.1 * std::sin(2 * M_PI * 300.0 * t);
    r[i] = centre + 0.1 * std::sin(2 * M_PI * 500.0 * t);
  }
  WriteWave(path, 44100, 16, 2, l, r);
}

struct TRun {
  TRecordingHost Host;
  bool Result = false;
};

}  // namespace

class PipelineTest : public testing::Test {
protected:
  void SetUp() override {
    WriteSource(Dir / "song.wav");
    fs::create_directory(Dir / "out");
    fs::create_directory(Dir / "tmp");
  }

  void Run(TRun& run, unsigned mode, int shift, bool normalize, bool smf) {
    TEngine engine(run.Host);
    engine.Params.ProcessMode = mode;
    engine.Params.FrameLength = 2048;
    engine.Params.NormalizeOn = normalize;
    engine.Params.OutputSMF = smf;
    engine.ProcessTempPath = Dir / "tmp" / "__Hushwave_process.wav";
    run.Result = engine.ProcessSingleFile(Dir / "song.wav", Dir / "out", shift);
    EXPECT_FALSE(fs::exists(engine.ProcessTempPath)) << "the temporary file must never be left behind";
  }

  TTempDir Dir;
};

TEST_F(PipelineTest, StagesAndStatusTextsPerMode) {
  const std::string n = "song.wav：";
  struct TCase {
    unsigned mode;
    int shift;
    bool normalize, smf;
    std::vector<std::string> status;
    const char* output;
    bool midi;
  };
  const std::vector<TCase> cases = {
      {0, 0, true, true, {n + "ボーカル除去処理中...", n + "ノーマライズ処理中...", ""}, "song_rem.wav", false},
      {1, 2, true, true,
       {n + "ボーカル抽出処理中...", n + "MIDIファイル出力中...", n + "キーチェンジ処理中...",
        "WAVファイル書き出し中...", "", n + "ノーマライズ処理中...", ""},
       "song_ext_s2.wav", true},
      {2, -3, false, false, {n + "帯域除去処理中...", n + "キーチェンジ処理中...", "WAVファイル書き出し中...", "", ""},
       "song_BRF_f3.wav", false},
      {3, 0, false, false, {n + "帯域抽出処理中...", ""}, "song_BPF.wav", false},
      {4, 0, false, false, {""}, "song_trs.wav", false},
      {4, 0, true, false, {n + "ノーマライズ処理中...", ""}, "song_trs.wav", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.output);
    for (const auto& entry : fs::directory_iterator(Dir / "out")) fs::remove(entry.path());
    TRun run;
    Run(run, c.mode, c.shift, c.normalize, c.smf);
    EXPECT_TRUE(run.Result);
    EXPECT_EQ(run.Host.Status, c.status);
    EXPECT_TRUE(run.Host.Errors.empty());
    EXPECT_TRUE(fs::exists(Dir / "out" / c.output));
    EXPECT_EQ(fs::exists(Dir / "out" / "song.mid"), c.midi);
    // Every stage hands the progress bar back at 0 before the next status text appears.
    std::string last = "0";
    for (const std::string& event : run.Host.Timeline) {
      if (event.starts_with("status ")) {
        EXPECT_EQ(last, "0") << "before " << event;
      } else {
        last = event;
      }
    }
  }
}

TEST_F(PipelineTest, KeyOnlyWithoutShiftIsAByteCopy) {
  TRun run;
  Run(run, 4, 0, false, false);
  ASSERT_TRUE(run.Result);
  EXPECT_EQ(ReadBytes(Dir / "out" / "song_trs.wav"), ReadBytes(Dir / "song.wav"));
}

TEST_F(PipelineTest, CancelDuringTheCancelPassSkipsEveryLaterStage) {
  TRun run;
  run.Host.OnPump = [&](int) { run.Host.Break = true; };
  Run(run, 1, 3, true, true);
  EXPECT_FALSE(run.Result);
  EXPECT_EQ(run.Host.Status, (std::vector<std::string>{"song.wav：ボーカル抽出処理中...", ""}));
  EXPECT_FALSE(fs::exists(Dir / "out" / "song.mid"));
  TWaveRead out;
  ASSERT_TRUE(out.Open(Dir / "out" / "song_ext_s3.wav"));
  EXPECT_GE(out.SampleCount, 2048u);  // the flag is first tested after the first block is written
  EXPECT_LT(out.SampleCount, 20000u);
}

TEST_F(PipelineTest, AFailedStageEndsTheFile) {
  // A mono source cannot go through the vocal modes: the pass refuses it and nothing follows.
  std::vector<double> mono(5000, 0.1);
  WriteWave(Dir / "song.wav", 44100, 16, 1, mono, mono);
  TRun run;
  Run(run, 0, 2, true, false);
  EXPECT_FALSE(run.Result);
  EXPECT_EQ(run.Host.Errors.size(), 1u);
  EXPECT_EQ(run.Host.Status, (std::vector<std::string>{"song.wav：ボーカル除去処理中...", ""}));
  EXPECT_FALSE(fs::exists(Dir / "out" / "song_rem_s2.wav"));
}
