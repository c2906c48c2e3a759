#include <algorithm>
#include <cmath>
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
    const std::uint32_t made = stream.Render(processed.data(), original.data(), frames, volume, keyAt(stream.Position()));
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

}  // namespace
