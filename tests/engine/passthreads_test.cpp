// The spectral pass on two threads: the same bytes as on one, whatever the mode, frame size and
// length of the song, and the stop request still ends it.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "recordinghost.h"
#include "testfiles.h"

namespace {

// A centred tone over wide noise: every bin rule (centre, side, edge of a tolerance) gets work.
void MakeMix(const std::filesystem::path& path, std::size_t frames) {
  std::vector<double> left(frames), right(frames);
  std::uint32_t seed = 2024;
  for (std::size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.3;
    const double voice = 0.4 * std::sin(0.031 * static_cast<double>(i));
    left[i] = voice + noise;
    right[i] = voice - 0.5 * noise;
  }
  WriteWave(path, 44100, 16, 2, left, right);
}

std::vector<std::uint8_t> Pass(const std::filesystem::path& song, const std::filesystem::path& out, TSettings settings,
                               int threads) {
  TRecordingHost host;
  TEngine engine(host);
  engine.Settings = settings;
  engine.PassThreads = threads;
  EXPECT_EQ(engine.VocalCancel(song, out).FailureIfAny(), std::nullopt);
  return ReadBytes(out);
}

}  // namespace

TEST(PassThreads, TwoThreadsWriteTheBytesOfOne) {
  TTempDir dir;
  struct TCase {
    TMode mode;
    int n;
    std::size_t frames;
  };
  const TCase cases[] = {
      {TMode::RemoveVocal, 2048, 2048 * 9 + 17},  // an odd number of calls, the last one short
      {TMode::RemoveVocal, 4096, 4096 * 8},       // an even number, the last one full
      {TMode::ExtractVocal, 2048, 2048 * 6 + 1}, {TMode::RemoveBand, 8192, 8192 * 3 + 100},
      {TMode::ExtractBand, 2048, 1000},  // shorter than one frame: one call and the tail
      {TMode::KeyOnly, 2048, 2048 * 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SCOPED_TRACE(c.n);
    const auto song = dir / "song.wav";
    MakeMix(song, c.frames);
    TSettings settings;
    settings.Mode = c.mode;
    settings.FrameLength = c.n;
    const auto one = Pass(song, dir / "one.wav", settings, 1);
    const auto two = Pass(song, dir / "two.wav", settings, 2);
    ASSERT_GT(one.size(), 46u);
    EXPECT_EQ(one, two);
  }
}

TEST(PassThreads, TheStopRequestEndsATwoThreadPass) {
  TTempDir dir;
  MakeMix(dir / "song.wav", 2048 * 40);
  TRecordingHost host;
  host.OnProgress = [&](int position) { host.Break = position > 0; };
  TEngine engine(host);
  engine.Settings.FrameLength = 2048;
  engine.PassThreads = 2;
  EXPECT_EQ(engine.VocalCancel(dir / "song.wav", dir / "out.wav").FailureIfAny(), Stopped(dir / "song.wav"));
  ASSERT_FALSE(host.Progress.empty());
  EXPECT_EQ(host.Progress.back(), 0);
  EXPECT_LT(ReadBytes(dir / "out.wav").size(), 46u + 4u * 2048 * 40);
}
