#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "recordinghost.h"  // how a failure prints
#include "song/processsong.h"
#include "songtesting.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songtesting;

namespace {

// A song of T frames comes out as N × ceil(T / N) frames, N = 16384 by default: every block the
// song starts is completed with silence, the first one too. A song without a frame has nothing to
// process and leaves no result, not even a bare header.
TEST(ShortSongs, EveryStartedBlockIsProcessedAndAnEmptySongFails) {
  constexpr std::size_t N = 16384;
  const struct {
    const char* what;
    int rate;
    std::size_t frames;
  } cases[] = {
      {"one frame", 44100, 1},
      {"100 frames", 44100, 100},
      {"one frame short of a block", 44100, N - 1},
      {"one block", 44100, N},
      {"a block and a frame", 44100, N + 1},
      {"1.5 s at 8 kHz", 8000, 12000},
  };
  TTempDir dir;
  fs::create_directory(dir / "out");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    WriteMix(dir / "song.wav", c.rate, c.frames);
    TQuietSink sink;
    const TSongOutcome outcome = ProcessSong({dir / "song.wav", dir / "out", 0, dir.Path()}, TSettings{}, sink);
    ASSERT_TRUE(outcome.Ok()) << testing::PrintToString(*outcome.Failure);
    ASSERT_EQ(outcome.Outputs, std::vector<fs::path>{dir / "out" / "song_rem.wav"});
    const std::size_t expected = N * ((c.frames + N - 1) / N);
    TWaveRead result;
    ASSERT_TRUE(result.Open(outcome.Outputs[0]));
    EXPECT_EQ(result.SampleCount, expected);
    EXPECT_EQ(result.Format.nSamplesPerSec, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(result.Format.nChannels, 2u);
    EXPECT_EQ(fs::file_size(outcome.Outputs[0]), 46 + 4 * expected);
    // A song of a block or more still sounds (what stands beside the centre stays).
    if (c.frames >= N - 1) {
      std::vector<double> left(expected), right(expected);
      ASSERT_EQ(result.ReadAsDoubleStereo(left.data(), right.data(), static_cast<std::uint32_t>(expected)), expected);
      double peak = 0.0;
      for (const double x : left) peak = std::max(peak, std::fabs(x));
      EXPECT_GT(peak, 0.5) << "normalised to full scale";
    }
  }

  WriteWave(dir / "empty.wav", 44100, 16, 2, {}, {});
  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  TQuietSink sink;
  const TSongOutcome outcome = ProcessSong({dir / "empty.wav", dir / "out", 0, dir.Path()}, TSettings{}, sink);
  ASSERT_FALSE(outcome.Ok());
  EXPECT_EQ(*outcome.Failure, (TFailure{TFailureKind::NoAudio, dir / "empty.wav", {}}));
  EXPECT_TRUE(outcome.Outputs.empty());
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  // Each song's temporary folder went with it.
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"empty.wav", "out", "song.wav"}));
}

}  // namespace
