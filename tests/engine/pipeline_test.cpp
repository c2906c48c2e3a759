#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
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

  TStageResult Run(TMode mode, int shift, bool normalize, bool midi) {
    return RunOn(Dir / "song.wav", mode, shift, normalize, midi);
  }
  TStageResult RunOn(const fs::path& source, TMode mode, int shift, bool normalize, bool midi) {
    TEngine engine(Host);
    engine.Settings.Mode = mode;
    engine.Settings.FrameLength = 2048;
    engine.Settings.Normalize = normalize;
    engine.Settings.WriteMidi = midi;
    TStageResult result = engine.ProcessSingleFile(source, Dir / "out", shift);
    for (const std::string& name : FolderNames(Dir / "out"))
      EXPECT_FALSE(name.starts_with('.')) << "a temporary file was left behind: " << name;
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
    const TStageResult done = Run(c.mode, c.shift, c.normalize, c.midi);
    EXPECT_TRUE(done) << testing::PrintToString(done);
    EXPECT_EQ(Host.Begun, c.stages);
    EXPECT_EQ(Host.Ended, static_cast<int>(c.stages.size()));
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

// The transcription reads the extracted voice before its key change, and the MIDI file follows
// the result's key: at +2 and -3 every note of the file written at 0 moves by exactly that, and
// nothing else in the file changes.
TEST_F(PipelineTest, TheMidiFileIsInTheResultsKey) {
  // After a rest, a sung C4, E4, G4, E4 in the centre, 0.3 s each (two steps at the default
  // tempo) with 20 ms fades, over a part on each side that the extraction takes away.
  const int melody[] = {-1, 60, 64, 67, 64};
  const std::size_t noteFrames = 13230, fade = 882;
  std::vector<double> l(std::size(melody) * noteFrames), r(l.size());
  for (std::size_t i = 0; i < l.size(); ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    const std::size_t at = i % noteFrames;
    const int note = melody[i / noteFrames];
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const double level = static_cast<double>(std::min({at, noteFrames - at, fade})) / fade;
    double voice = 0.0;
    for (int h = 1; h <= 4 && note >= 0; ++h) voice += 0.25 / h * level * std::sin(2 * M_PI * h * hz * t);
    l[i] = voice + 0.1 * std::sin(2 * M_PI * 300.0 * t);
    r[i] = voice + 0.1 * std::sin(2 * M_PI * 500.0 * t);
  }
  WriteWave(Dir / "melody.wav", 44100, 16, 2, l, r);

  std::vector<std::vector<TMidiTrackEvent>> files;
  for (const int shift : {0, 2, -3}) {
    ASSERT_TRUE(RunOn(Dir / "melody.wav", TMode::ExtractVocal, shift, false, true));
    files.push_back(MidiTrackEvents(ReadBytes(Dir / "out" / "melody.mid")));
  }
  // At 0 the melody is written as it was sung.
  std::vector<int> sung;
  for (const TMidiTrackEvent& e : files[0])
    if (e.Bytes[0] == 0x90) sung.push_back(e.Bytes[1]);
  ASSERT_EQ(sung, (std::vector<int>{60, 64, 67, 64}));

  for (const auto& [index, shift] : {std::pair{1, 2}, std::pair{2, -3}}) {
    SCOPED_TRACE(shift);
    const std::vector<TMidiTrackEvent>& moved = files[static_cast<std::size_t>(index)];
    ASSERT_EQ(moved.size(), files[0].size());
    for (std::size_t k = 0; k < moved.size(); ++k) {
      const TMidiTrackEvent& before = files[0][k];
      EXPECT_EQ(moved[k].Tick, before.Tick);
      std::vector<std::uint8_t> expected = before.Bytes;
      if ((expected[0] & 0xE0) == 0x80) expected[1] = static_cast<std::uint8_t>(expected[1] + shift);
      EXPECT_EQ(moved[k].Bytes, expected) << "event " << k;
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
  const TStageResult done = Run(TMode::ExtractVocal, 3, true, true);
  EXPECT_EQ(done.FailureIfAny(), Stopped(Dir / "song.wav")) << "a stop is no failure";
  EXPECT_EQ(Host.Begun, std::vector<TStage>{TStage::SpectralPass});
  EXPECT_EQ(FolderNames(Dir / "out"), (std::vector<std::string>{"song.mid", "song_ext_s3.wav"}));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song_ext_s3.wav"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song.mid").size(), 7u);
}

TEST_F(PipelineTest, AFailedStageEndsTheFileWithoutAResult) {
  // A mono source cannot go through the vocal modes: the pass refuses it and nothing follows.
  std::vector<double> mono(5000, 0.1);
  WriteWave(Dir / "song.wav", 44100, 16, 1, mono, mono);
  EXPECT_EQ(Run(TMode::RemoveVocal, 2, true, false).FailureIfAny(),
            (TFailure{TFailureKind::MonoSource, Dir / "song.wav", {}}));
  EXPECT_EQ(Host.Begun, std::vector<TStage>{TStage::SpectralPass});
  EXPECT_EQ(Host.Ended, 1);
  EXPECT_TRUE(fs::is_empty(Dir / "out"));
}

TEST_F(PipelineTest, ANameTakenByWhatIsNoFileIsRefusedBeforeAnyStage) {
  fs::create_directory(Dir / "out" / "song_rem.wav");
  EXPECT_EQ(Run(TMode::RemoveVocal, 0, true, false).FailureIfAny(),
            (TFailure{TFailureKind::OutputNotWritable, Dir / "out" / "song_rem.wav",
                      std::make_error_code(std::errc::is_a_directory)}));
  EXPECT_TRUE(Host.Begun.empty());
  EXPECT_EQ(FolderNames(Dir / "out"), std::vector<std::string>{"song_rem.wav"});
  EXPECT_TRUE(fs::is_empty(Dir / "out" / "song_rem.wav"));
}

// Someone who may write to the output folder swaps a link to a file of theirs in for the result's
// temporary name while a stage writes it. The stages write through the descriptor the file was
// made with, so the victim keeps every byte, and the link never becomes the result.
TEST_F(PipelineTest, ALinkSwappedInForTheTemporaryNameIsNeverWrittenThroughNorBecomesTheResult) {
  const struct {
    TMode mode;
    int shift;
    bool normalize, midi;
    TStage swapIn;
    std::string result;
  } cases[] = {
      {TMode::RemoveVocal, 0, false, false, TStage::SpectralPass, "song_rem.wav"},
      {TMode::ExtractVocal, 2, true, true, TStage::KeyChange, "song_ext_s2.wav"},
      {TMode::ExtractVocal, 0, true, true, TStage::Normalize, "song_ext.wav"},
      {TMode::KeyOnly, 0, true, false, TStage::Normalize, "song_trs.wav"},
      {TMode::KeyOnly, -3, false, false, TStage::KeyChange, "song_trs_f3.wav"},
  };
  const std::vector<std::uint8_t> secret = {'s', 'e', 'c', 'r', 'e', 't'};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    WriteBytes(Dir / "victim.txt", secret);
    Host = TRecordingHost();
    bool swapped = false;
    Host.OnProgress = [&](int) {
      if (swapped || Host.Begun.back() != c.swapIn) return;
      for (const std::string& name : FolderNames(Dir / "out")) {
        if (!name.starts_with('.')) continue;
        fs::remove(Dir / "out" / name);
        fs::create_symlink(Dir / "victim.txt", Dir / "out" / name);
        swapped = true;
      }
    };
    TEngine engine(Host);
    engine.Settings.Mode = c.mode;
    engine.Settings.FrameLength = 2048;
    engine.Settings.Normalize = c.normalize;
    engine.Settings.WriteMidi = c.midi;
    const auto failure = engine.ProcessSingleFile(Dir / "song.wav", Dir / "out", c.shift).FailureIfAny();
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Path.parent_path(), Dir / "out");
    EXPECT_FALSE(failure->Path.filename().string().starts_with('.')) << "names the result, not our own file";
    EXPECT_EQ(ReadBytes(Dir / "victim.txt"), secret);
    for (const std::string& name : FolderNames(Dir / "out")) {
      EXPECT_FALSE(fs::is_symlink(Dir / "out" / name) && !name.starts_with('.')) << name << " is the link";
      EXPECT_TRUE(name.starts_with('.')) << name << " was committed";
      fs::remove(Dir / "out" / name);
    }
  }
}

// Normalising rewrites the result's own temporary file in place (or, for the key change alone
// without a shift, reads the source): the bytes are those of normalising a separate copy, for
// every kind of source the modes take.
TEST_F(PipelineTest, NormalisingInPlaceGivesTheBytesOfNormalisingACopy) {
  const struct {
    TMode mode;
    int shift;
    int bits, channels;
    std::string result;
  } cases[] = {
      {TMode::RemoveVocal, 0, 16, 2, "s_rem.wav"},     {TMode::ExtractVocal, 4, 16, 2, "s_ext_s4.wav"},
      {TMode::ExtractBand, -2, 24, 2, "s_BPF_f2.wav"}, {TMode::KeyOnly, 3, 8, 1, "s_trs_s3.wav"},
      {TMode::KeyOnly, -5, 24, 2, "s_trs_f5.wav"},     {TMode::KeyOnly, 2, 16, 1, "s_trs_s2.wav"},
      {TMode::KeyOnly, 0, 8, 1, "s_trs.wav"},          {TMode::KeyOnly, 0, 24, 1, "s_trs.wav"},
      {TMode::KeyOnly, 0, 16, 2, "s_trs.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result + " " + std::to_string(c.bits) + " bits");
    // Quieter than full scale and with an odd number of 8-bit mono bytes, so the pad byte counts.
    std::vector<double> l(15001), r(15001);
    for (std::size_t i = 0; i < l.size(); ++i) {
      l[i] = 0.3 * std::sin(0.031 * static_cast<double>(i)) + 0.05 * std::sin(0.2 * static_cast<double>(i));
      r[i] = 0.2 * std::sin(0.017 * static_cast<double>(i));
    }
    WriteWave(Dir / "s.wav", 44100, c.bits, c.channels, l, r);

    Host = TRecordingHost();
    ASSERT_TRUE(RunOn(Dir / "s.wav", c.mode, c.shift, false, false));
    fs::rename(Dir / "out" / c.result, Dir / "plain.wav");
    TEngine reference(Host);
    ASSERT_TRUE(reference.Normalize(Dir / "plain.wav", Dir / "expected.wav"));

    ASSERT_TRUE(RunOn(Dir / "s.wav", c.mode, c.shift, true, false));
    EXPECT_EQ(ReadBytes(Dir / "out" / c.result), ReadBytes(Dir / "expected.wav"));
    fs::remove(Dir / "out" / c.result);
  }
}

// A source whose name is as long as a name may be, less the suffix: the result's name is legal,
// the usual temporary name (a dot and the process's tag more) would not be, and a shorter one
// stands in for it.
TEST_F(PipelineTest, ALongSourceNameStillGivesItsResult) {
  const std::string stem(244, 'x');
  fs::copy_file(Dir / "song.wav", Dir / (stem + ".wav"));
  for (const bool normalize : {false, true}) {
    const TStageResult done = RunOn(Dir / (stem + ".wav"), TMode::RemoveVocal, 2, normalize, false);
    ASSERT_TRUE(done) << testing::PrintToString(done);
    EXPECT_EQ(FolderNames(Dir / "out"), std::vector<std::string>{stem + "_rem_s2.wav"});
    fs::remove(Dir / "out" / (stem + "_rem_s2.wav"));
  }
}
