/*
 * Checks that the waveform overview, fed a song's samples in blocks of any size, holds at each
 * level the smallest and largest sample of each channel for every column, exactly as Direct
 * recomputes them from the whole song. Columns split the announced frame total evenly by integer
 * division. Frames beyond that total are dropped. A song delivered short shows what came once
 * Flush is called and zeros after it, and an empty song leaves every column at zero.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/waveformoverview.h"

namespace {

// The overview as its contract defines it, column by column from the samples.
struct TExpected {
  // Kept as float and compared with EXPECT_EQ, so every value must equal the overview's column bit
  // for bit.
  std::vector<float> MinL, MaxL, MinR, MaxR;
};
// Column c covers frames [c × total / width, (c + 1) × total / width). For 10000 frames at width
// 256, column 1 starts at 39. A column with no frames, as happens when the song is shorter than
// the width, reads 0 in all four values.
TExpected Direct(const std::vector<double>& l, const std::vector<double>& r, int width) {
  TExpected e;
  const std::uint64_t total = l.size();
  for (int c = 0; c < width; ++c) {
    // Multiplying before dividing spreads the remainder over the columns, and doing it in 64 bits
    // keeps c × total from overflowing on long songs.
    const std::uint64_t from = c * total / width, to = (c + 1) * total / width;
    float minL = 0, maxL = 0, minR = 0, maxR = 0;
    if (from < to) {
      // Seeding with the column's first frame rather than 0 keeps true extremes for one-signed
      // columns: a constant −0.25 gives a maximum of −0.25, not 0.
      minL = maxL = static_cast<float>(l[from]);
      minR = maxR = static_cast<float>(r[from]);
      for (std::uint64_t i = from; i < to; ++i) {
        minL = std::min(minL, static_cast<float>(l[i]));
        maxL = std::max(maxL, static_cast<float>(l[i]));
        minR = std::min(minR, static_cast<float>(r[i]));
        maxR = std::max(maxR, static_cast<float>(r[i]));
      }
    }
    e.MinL.push_back(minL);
    e.MaxL.push_back(maxL);
    e.MinR.push_back(minR);
    e.MaxR.push_back(maxR);
  }
  return e;
}

void ExpectLevelsMatch(const TWaveformOverview& o, const std::vector<double>& l, const std::vector<double>& r) {
  // Each level must carry the width listed in Widths and match the direct computation at that
  // width.
  for (int level = 0; level < TWaveformOverview::Levels; ++level) {
    const auto& got = o.Level(level);
    SCOPED_TRACE(testing::Message() << "width " << got.Width);
    ASSERT_EQ(got.Width, TWaveformOverview::Widths[static_cast<std::size_t>(level)]);
    const TExpected want = Direct(l, r, got.Width);
    EXPECT_EQ(got.MinLeft, want.MinL);
    EXPECT_EQ(got.MaxLeft, want.MaxL);
    EXPECT_EQ(got.MinRight, want.MinR);
    EXPECT_EQ(got.MaxRight, want.MaxR);
  }
}

TEST(WaveformOverview, ColumnsHoldTheExtremesOfTheirFrames) {
  // A rising sine on the left and a falling ramp with a spike on the right, in lengths that do
  // and do not divide into the columns, one shorter than the finest level, delivered in blocks
  // of different sizes.
  const struct {
    std::size_t frames, block;
  } cases[] = {{4096 * 30, 16384}, {123457, 1000}, {100000, 1}, {4097, 4097}, {3000, 7}, {255, 64}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames in blocks of " << c.block);
    std::vector<double> l(c.frames), r(c.frames);
    for (std::size_t i = 0; i < c.frames; ++i) {
      const double t = static_cast<double>(i) / c.frames;
      l[i] = t * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0);
      r[i] = 0.5 - t;
    }
    // A single extreme that must show up in exactly one column at each level.
    r[c.frames / 3] = -0.99;
    TWaveformOverview o(c.frames);
    for (std::size_t at = 0; at < c.frames; at += c.block) {
      // The last block is cut to what remains, so Add never reads past the song's end.
      o.Add(l.data() + at, r.data() + at, std::min(c.block, c.frames - at));
    }
    EXPECT_EQ(o.FramesAdded(), c.frames);
    ExpectLevelsMatch(o, l, r);
  }
}

TEST(WaveformOverview, ASineFillsEveryColumnToItsAmplitude) {
  // 0.8 sin at 1 kHz for 10 s: every column of 107 frames or more spans whole periods.
  const std::size_t frames = 441000;
  std::vector<double> l(frames), r(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    l[i] = 0.8 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0);
    r[i] = -0.25;
  }
  TWaveformOverview o(frames);
  o.Add(l.data(), r.data(), frames);
  for (int level = 0; level < TWaveformOverview::Levels; ++level) {
    const auto& c = o.Level(level);
    for (int k = 0; k < c.Width; ++k) {
      EXPECT_NEAR(c.MaxLeft[static_cast<std::size_t>(k)], 0.8, 0.01);
      EXPECT_NEAR(c.MinLeft[static_cast<std::size_t>(k)], -0.8, 0.01);
      // −0.25 is exact in float, so the constant channel is compared without tolerance.
      EXPECT_EQ(c.MinRight[static_cast<std::size_t>(k)], -0.25f);
      EXPECT_EQ(c.MaxRight[static_cast<std::size_t>(k)], -0.25f);
    }
  }
}

TEST(WaveformOverview, ColumnStartsSplitTheSongEvenly) {
  const TWaveformOverview o(10000);
  EXPECT_EQ(o.ColumnStart(256, 0), 0u);
  EXPECT_EQ(o.ColumnStart(256, 1), 39u);  // 10000 / 256 = 39.06
  EXPECT_EQ(o.ColumnStart(256, 256), 10000u);
  EXPECT_EQ(o.ColumnStart(4096, 4 * 7), o.ColumnStart(1024, 7));  // four fine columns make one
}

TEST(WaveformOverview, FramesBeyondTheTotalAreIgnoredAndATruncatedSongShowsWhatCame) {
  const std::vector<double> l(5000, 0.5), r(5000, -0.5);
  TWaveformOverview over(4000);
  // Only the first 4000 of the 5000 frames offered count toward the song.
  over.Add(l.data(), r.data(), 5000);
  EXPECT_EQ(over.FramesAdded(), 4000u);
  ExpectLevelsMatch(over, std::vector<double>(4000, 0.5), std::vector<double>(4000, -0.5));

  // Announced 8192 frames, delivered 3000: the columns up to frame 3000 show them (the last one
  // only after Flush), the rest read 0.
  TWaveformOverview cut(8192);
  cut.Add(l.data(), r.data(), 3000);
  cut.Flush();
  const auto& fine = cut.Level(TWaveformOverview::Levels - 1);
  const int lastTouched = static_cast<int>(2999 * 4096 / 8192);  // column of frame 2999
  EXPECT_EQ(fine.MaxLeft[static_cast<std::size_t>(lastTouched)], 0.5f);
  EXPECT_EQ(fine.MaxLeft[static_cast<std::size_t>(lastTouched + 1)], 0.0f);
  const auto& coarse = cut.Level(0);
  // Frame 2999 falls in fine column 1499 and coarse column 1499 / 16 = 93. Column 255, the last
  // coarse one, saw no frames and reads 0.
  EXPECT_EQ(coarse.MinRight[static_cast<std::size_t>(lastTouched / 16)], -0.5f);
  EXPECT_EQ(coarse.MinRight[255], 0.0f);
}

TEST(WaveformOverview, AnEmptySongHasEmptyColumns) {
  TWaveformOverview o(0);
  const double x = 1.0;
  // Nothing is taken by a song announced at zero frames, even when a frame is offered.
  o.Add(&x, &x, 1);
  o.Flush();
  EXPECT_EQ(o.FramesAdded(), 0u);
  for (int level = 0; level < TWaveformOverview::Levels; ++level) {
    const auto& c = o.Level(level);
    EXPECT_TRUE(std::all_of(c.MaxLeft.begin(), c.MaxLeft.end(), [](float v) { return v == 0.0f; }));
  }
}

}  // namespace
