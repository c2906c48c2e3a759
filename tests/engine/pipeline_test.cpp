#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace

class PipelineTest : public testing::Test {
protected:
  void SetUp() override {
    WriteSource(Dir / "song.wav");
    fs::create_directory(Dir / "out");
    fs::create_directory(Dir / "tmp");
  }

  bool Run(TMode mode, int shift, bool normalize, bool midi) {
    TEngine engine(Host);
    engine.Settings.Mode = mode;
    engine.Settings.FrameLength = 2048;
    engine.Settings.Normalize = normalize;
    engine.Settings.WriteMidi = midi;
    engine.TempFolder = Dir / "tmp";
    const bool result = engine.ProcessSingleFile(Dir / "song.wav", Dir / "out", shift);
    EXPECT_TRUE(fs::is_empty(Dir / "tmp")) << "the temporary file must never be left behind";
    return result;
  }

  TTempDir Dir;
  TRecordingHost Host;
};

TEST_F(PipelineTest, StagesPerMode) {
  using enum TStage;
  struct TCase {
    TMode mode;
    int shift;
    bool normalize, midi;
    std::vector<TStage> stages;
    std::vector<std::string> outputs;
  };
  const std::vector<TCase> cases = {
      {TMode::RemoveVocal, 0, true, true, {SpectralPass, Normalize}, {"song_rem.wav"}},
      {TMode::ExtractVocal,
       2,
       true,
       true,
       {SpectralPass, Transcription, KeyChange, WritingWave, Normalize},
       {"song.mid", "song_ext_s2.wav"}},
      {TMode::ExtractVocal, 0, false, false, {SpectralPass}, {"song_ext.wav"}},
      {TMode::RemoveBand, -3, false, false, {SpectralPass, KeyChange, WritingWave}, {"song_BRF_f3.wav"}},
      {TMode::ExtractBand, 0, false, false, {SpectralPass}, {"song_BPF.wav"}},
      {TMode::KeyOnly, 0, false, false, {}, {"song_trs.wav"}},
      {TMode::KeyOnly, 0, true, false, {Normalize}, {"song_trs.wav"}},
      {TMode::KeyOnly, 5, false, false, {KeyChange, WritingWave}, {"song_trs_s5.wav"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.outputs.back());
    for (const auto& entry : fs::directory_iterator(Dir / "out")) fs::remove(entry.path());
    Host = TRecordingHost();
    EXPECT_TRUE(Run(c.mode, c.shift, c.normalize, c.midi));
    EXPECT_EQ(Host.Begun, c.stages);
    EXPECT_EQ(Host.Ended, static_cast<int>(c.stages.size()));
    EXPECT_TRUE(Host.Failures.empty());
    EXPECT_EQ(FolderNames(Dir / "out"), c.outputs);
    // Every stage hands the progress bar back at 0 before it ends.
    std::string last = "0";
    for (const std::string& event : Host.Timeline) {
      if (event.starts_with("begin ")) {
        last = "0";
      } else if (event == "end") {
        EXPECT_EQ(last, "0");
      } else {
        last = event;
      }
    }
  }
}

TEST_F(PipelineTest, KeyOnlyWithoutShiftIsAByteCopy) {
  ASSERT_TRUE(Run(TMode::KeyOnly, 0, false, false));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song_trs.wav"), ReadBytes(Dir / "song.wav"));
}

TEST_F(PipelineTest, AStopDuringTheSpectralPassSkipsEveryLaterStageAndLeavesNoResult) {
  // Earlier results of the same names stay as they were.
  WriteBytes(Dir / "out" / "song_ext_s3.wav", {'o', 'l', 'd'});
  WriteBytes(Dir / "out" / "song.mid", {'o', 'l', 'd', ' ', 'm', 'i', 'd'});
  Host.OnProgress = [&](int position) { Host.Break = Host.Break || position > 0; };
  EXPECT_FALSE(Run(TMode::ExtractVocal, 3, true, true));
  EXPECT_EQ(Host.Begun, std::vector<TStage>{TStage::SpectralPass});
  EXPECT_TRUE(Host.Failures.empty()) << "a stop is no failure";
  EXPECT_EQ(FolderNames(Dir / "out"), (std::vector<std::string>{"song.mid", "song_ext_s3.wav"}));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song_ext_s3.wav"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song.mid").size(), 7u);
}

TEST_F(PipelineTest, AFailedStageEndsTheFileWithoutAResult) {
  // A mono source cannot go through the vocal modes: the pass refuses it and nothing follows.
  std::vector<double> mono(5000, 0.1);
  WriteWave(Dir / "song.wav", 44100, 16, 1, mono, mono);
  EXPECT_FALSE(Run(TMode::RemoveVocal, 2, true, false));
  EXPECT_EQ(Host.Failure(), (TFailure{TFailureKind::MonoSource, Dir / "song.wav", {}}));
  EXPECT_EQ(Host.Begun, std::vector<TStage>{TStage::SpectralPass});
  EXPECT_EQ(Host.Ended, 1);
  EXPECT_TRUE(fs::is_empty(Dir / "out"));
}

TEST_F(PipelineTest, ANameTakenByWhatIsNoFileIsRefusedBeforeAnyStage) {
  fs::create_directory(Dir / "out" / "song_rem.wav");
  EXPECT_FALSE(Run(TMode::RemoveVocal, 0, true, false));
  EXPECT_EQ(Host.Failure(), (TFailure{TFailureKind::OutputNotWritable, Dir / "out" / "song_rem.wav",
                                      std::make_error_code(std::errc::is_a_directory)}));
  EXPECT_TRUE(Host.Begun.empty());
  EXPECT_EQ(FolderNames(Dir / "out"), std::vector<std::string>{"song_rem.wav"});
  EXPECT_TRUE(fs::is_empty(Dir / "out" / "song_rem.wav"));
}
