#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include "preview/overviewreader.h"
#include "previewtesting.h"

namespace {

// Column c of the coarsest level spans the song's frames c·T/256 … (c + 1)·T/256 − 1; its extremes
// are worked out here from the samples as written (16-bit, so the file's values are compared).
TEST(OverviewReader, TheColumnsHoldTheExtremesOfTheirFrames) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  const int frames = 3 * 65536 + 1234;  // more than one read, the last one short
  MakeSong(path, frames);
  const auto overview = ReadWaveformOverview(path);
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->TotalFrames(), static_cast<std::uint64_t>(frames));
  EXPECT_EQ(overview->FramesAdded(), static_cast<std::uint64_t>(frames));

  TWaveRead reader;
  ASSERT_TRUE(reader.Open(path));
  std::vector<double> left(frames), right(frames);
  reader.ReadAsDoubleStereo(left.data(), right.data(), frames);
  const auto& level = overview->Level(0);
  for (int c : {0, 1, 100, 255}) {
    const auto from = static_cast<std::ptrdiff_t>(overview->ColumnStart(level.Width, c));
    const auto to = static_cast<std::ptrdiff_t>(overview->ColumnStart(level.Width, c + 1));
    const auto [minL, maxL] = std::minmax_element(left.begin() + from, left.begin() + to);
    const auto [minR, maxR] = std::minmax_element(right.begin() + from, right.begin() + to);
    const auto k = static_cast<std::size_t>(c);
    EXPECT_FLOAT_EQ(level.MinLeft[k], static_cast<float>(*minL)) << c;
    EXPECT_FLOAT_EQ(level.MaxLeft[k], static_cast<float>(*maxL)) << c;
    EXPECT_FLOAT_EQ(level.MinRight[k], static_cast<float>(*minR)) << c;
    EXPECT_FLOAT_EQ(level.MaxRight[k], static_cast<float>(*maxR)) << c;
  }
}

TEST(OverviewReader, NothingForAFileThatIsNoWaveOrAStoppedRead) {
  TTempDir dir;
  WriteBytes(dir / "text.wav", std::vector<std::uint8_t>(100, 'x'));
  EXPECT_EQ(ReadWaveformOverview(dir / "text.wav"), nullptr);
  EXPECT_EQ(ReadWaveformOverview(dir / "missing.wav"), nullptr);
  MakeSong(dir / "song.wav", 70000);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(ReadWaveformOverview(dir / "song.wav", stop.get_token()), nullptr);
}

// The worker hands over the overview of the song it was last started on, last; the run it replaced
// hands over nothing unless it had finished before it was replaced.
TEST(OverviewReader, AWorkerHandsOverTheLastSongsOverviewLast) {
  TTempDir dir;
  MakeSong(dir / "long.wav", 40 * 65536);
  MakeSong(dir / "short.wav", 5000);
  std::mutex mutex;
  std::vector<std::uint64_t> delivered;
  std::promise<void> last;
  TOverviewReader reader;
  reader.Start(dir / "long.wav", [&](auto overview) {
    std::lock_guard lock(mutex);
    delivered.push_back(overview ? overview->TotalFrames() : 0);
  });
  reader.Start(dir / "short.wav", [&](auto overview) {
    {
      std::lock_guard lock(mutex);
      delivered.push_back(overview ? overview->TotalFrames() : 0);
    }
    last.set_value();
  });
  ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  reader.Stop();
  std::lock_guard lock(mutex);
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.back(), 5000u);
  EXPECT_TRUE(delivered.size() == 1 || delivered == (std::vector<std::uint64_t>{40 * 65536, 5000}));
}

}  // namespace
