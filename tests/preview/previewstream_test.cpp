#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "preview/previewstream.h"
#include "previewtesting.h"

// The stream the device's buffers are filled from, without a device: pieces of any size, the key.
namespace {

// Hands every block the same controls, a seek when asked, and counts the blocks.
class TFixedFeed : public TStreamFeed {
public:
  explicit TFixedFeed(const TTestControls& controls) : Controls(Preview(controls)) {}
  TBlockOrders NextBlock(std::uint64_t block, std::uint64_t /*at*/) override {
    TBlockOrders orders;
    orders.Controls = Controls;
    orders.Loop = Loop;
    Blocks = block + 1;
    return orders;
  }
  TPreviewControls Controls;
  TLoopFrames Loop;
  std::uint64_t Blocks = 0;
};

struct TPlayed {
  std::vector<std::uint8_t> Processed, Original;
};

// Renders the stream to its end in pieces cycling through `pieces`, at the controls' volume and the
// key `keyAt(frame)` gives for the piece starting at that frame.
TPlayed RenderAll(TPreviewStream& stream, const std::vector<std::uint32_t>& pieces, double volume,
                  const std::function<int(std::uint64_t)>& keyAt, std::uint64_t limit = ~std::uint64_t{0}) {
  TPlayed played;
  for (std::size_t k = 0; stream.Position() < limit; ++k) {
    const std::uint32_t frames = pieces[k % pieces.size()];
    std::vector<std::uint8_t> processed(4 * std::size_t{frames}), original(processed.size());
    const std::uint32_t made = stream.Render(processed.data(), original.data(), frames, volume,
                                             keyAt(stream.Position()));
    played.Processed.insert(played.Processed.end(), processed.begin(), processed.begin() + 4 * made);
    played.Original.insert(played.Original.end(), original.begin(), original.begin() + 4 * made);
    if (made < frames) break;
  }
  return played;
}

// Cut into pieces that do not divide N, the stream is the blocks and their originals, whole and in
// order; it asks for a block only when a piece needs it.
TEST(PreviewStream, AtKey0ItIsTheBlocksInPiecesOfAnySize) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  const int n = 4096;
  MakeSong(path, 6 * n + 100);
  TTestControls c;
  c.ModeIndex = 1;
  for (const std::vector<std::uint32_t>& pieces :
       {std::vector<std::uint32_t>{4096}, {1000, 333, 7000}, {TPreviewStream::MaxPiece}}) {
    auto block = std::make_unique<TPreviewBlock>(n);
    ASSERT_TRUE(block->Open(path));
    TFixedFeed feed(c);
    TPreviewStream stream(std::move(block), feed);
    std::vector<std::uint8_t> first(4 * 1000), original(first.size());
    ASSERT_EQ(stream.Render(first.data(), original.data(), 1000, 0.2, 0), 1000u);
    EXPECT_EQ(feed.Blocks, 1u);  // the lead-in alone
    TPlayed played = RenderAll(stream, pieces, 0.2, [](std::uint64_t) { return 0; });
    played.Processed.insert(played.Processed.begin(), first.begin(), first.end());
    played.Original.insert(played.Original.begin(), original.begin(), original.end());
    EXPECT_EQ(played.Processed, ExpectedPlay(path, n, c)) << pieces.size() << " sizes";
    EXPECT_EQ(played.Original, ExpectedOriginal(path, n, c.VolumeBar));
    EXPECT_EQ(stream.Render(first.data(), original.data(), 1000, 0.2, 0), 0u);
  }
}

struct TKeyCase {
  const char* Name;
  int N;
  int Key;
  TTestControls Controls;
};

void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name; }

TTestControls Mode(int index) {
  TTestControls c;
  c.ModeIndex = index;
  return c;
}

class PreviewKeyTest : public ::testing::TestWithParam<TKeyCase> {};

// With the key set from the start, the song (after the silent lead-in) is at unit gain what the file
// pass writes for it at that key, sample for sample, cut into pieces however the device asks.
TEST_P(PreviewKeyTest, TheSongAtAKeyIsWhatTheFilePassWritesAtThatKey) {
  const TKeyCase& p = GetParam();
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 7 * p.N + 1234);
  TTestControls c = p.Controls;
  c.VolumeBar = 200;
  const auto written = FilePassBytes(path, dir.Path(), c, p.N, p.Key);
  ASSERT_FALSE(written.empty());

  auto block = std::make_unique<TPreviewBlock>(p.N);
  ASSERT_TRUE(block->Open(path));
  TFixedFeed feed(c);
  TPreviewStream stream(std::move(block), feed);
  const TPlayed played = RenderAll(stream, {4096, 999}, 1.0, [&](std::uint64_t) { return p.Key; });
  const std::ptrdiff_t leadIn = 4 * std::ptrdiff_t{p.N};
  ASSERT_GE(played.Processed.size(), static_cast<std::size_t>(leadIn) + written.size());
  EXPECT_TRUE(std::all_of(played.Processed.begin(), played.Processed.begin() + leadIn, [](auto b) { return b == 0; }));
  const auto differ = std::mismatch(written.begin(), written.end(), played.Processed.begin() + leadIn);
  EXPECT_EQ(differ.first, written.end()) << "differs from frame " << (differ.first - written.begin()) / 4 << " of "
                                         << written.size() / 4;
  // The original stays the unshifted source, in step.
  EXPECT_EQ(played.Original, ExpectedOriginal(path, p.N, 200));
}

INSTANTIATE_TEST_SUITE_P(Keys, PreviewKeyTest,
                         ::testing::Values(TKeyCase{"RemovalUp3At4096", 4096, 3, Mode(0)},
                                           TKeyCase{"ExtractionDown5At8192", 8192, -5, Mode(1)},
                                           TKeyCase{"KeyOnlyUp7At2048", 2048, 7, Mode(4)},
                                           TKeyCase{"KeyOnlyDown2At32768", 32768, -2, Mode(4)}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Left-channel samples of a 16-bit stereo stream.
std::vector<double> LeftOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<double> left(bytes.size() / 4);
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::int16_t s = 0;
    std::memcpy(&s, &bytes[4 * i], 2);
    left[i] = s / 32768.0;
  }
  return left;
}

double Rms(const std::vector<double>& v, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += v[i] * v[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// Upward crossings of zero per frame.
double CrossingRate(const std::vector<double>& v, std::size_t from, std::size_t count) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < from + count; ++i) crossings += v[i - 1] < 0 && v[i] >= 0;
  return crossings / static_cast<double>(count);
}

// A key moved while the song plays is heard from the frame of the piece it was moved for: until
// then the stream is what it was, from then on the new shifter's, faded in over a few milliseconds
// with no gap (no 100-frame stretch of a steady tone falls below a third of its level or rises
// far above it, though the two pitches beat against each other while they fade) and at the new
// pitch; moving it back to 0 returns to the unshifted song the same way. At every frame size.
TEST(PreviewStream, AKeyMovedWhilePlayingIsHeardFromThatFrameWithoutAGap) {
  for (const int n : {2048, 32768}) {
    TTempDir dir;
    const auto path = dir / "tone.wav";
    const int frames = 4 * 32768;
    std::vector<double> tone(frames);
    for (int i = 0; i < frames; ++i) tone[i] = 0.5 * std::sin(2 * std::numbers::pi * 441.0 * i / 44100.0);
    WriteWave(path, 44100, 16, 2, tone, tone);
    TTestControls c = Mode(4);
    c.VolumeBar = 200;

    // On the device's buffers' boundaries, as the key is read per buffer.
    const std::uint64_t up = 10 * 4096, back = up + 10 * 4096;
    auto keyAt = [&](std::uint64_t at) { return at >= up && at < back ? 4 : 0; };
    auto block = std::make_unique<TPreviewBlock>(n);
    ASSERT_TRUE(block->Open(path));
    TFixedFeed feed(c);
    TPreviewStream stream(std::move(block), feed);
    const auto played = LeftOf(RenderAll(stream, {4096}, 1.0, keyAt).Processed);
    const auto unshifted = LeftOf(ExpectedPlay(path, n, c));
    ASSERT_GE(played.size(), back + 20000);

    const auto fade = static_cast<std::size_t>(TPreviewStream::KeyFadeFrames);
    EXPECT_TRUE(std::equal(unshifted.begin(), unshifted.begin() + static_cast<std::ptrdiff_t>(up), played.begin()))
        << "N = " << n;
    EXPECT_FALSE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(up),
                            played.begin() + static_cast<std::ptrdiff_t>(up + fade),
                            unshifted.begin() + static_cast<std::ptrdiff_t>(up)));
    const double steady = Rms(unshifted, up - 10000, 10000);
    for (const std::uint64_t at : {up, back}) {
      for (std::size_t from = at - 2000; from < at + 2000; from += 50) {
        const double level = Rms(played, from, 100);
        EXPECT_GT(level, steady / 3) << "N = " << n << ", frame " << from;
        EXPECT_LT(level, 1.5 * steady) << "N = " << n << ", frame " << from;
      }
    }
    const double ratio = CrossingRate(played, up + fade, 8192) / CrossingRate(unshifted, up + fade, 8192);
    EXPECT_NEAR(ratio, std::pow(2.0, 4.0 / 12), 0.02) << "N = " << n;
    EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(back + fade),
                           played.begin() + static_cast<std::ptrdiff_t>(back + 20000),
                           unshifted.begin() + static_cast<std::ptrdiff_t>(back + fade)))
        << "N = " << n;
  }
}

}  // namespace
