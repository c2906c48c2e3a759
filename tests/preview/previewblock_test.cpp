#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <new>

#include <gtest/gtest.h>

#include "preview/previewblock.h"
#include "previewtesting.h"

// Every allocation in this program is counted, so a test can show that producing blocks
// allocates nothing. The replacements pair malloc with free throughout; GCC, seeing the library's
// new inlined next to this delete, would warn of a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> Allocations{0};
}
void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int N = 2048;

// Plays the file through the block processing alone, as the preview thread does: blocks until
// the refill after the first one that reads nothing.
std::vector<std::uint8_t> PlayBlocks(TPreviewBlock& block, const std::function<TTestControls(int)>& controlsFrom,
                                     std::vector<int>* positions = nullptr,
                                     std::optional<std::pair<int, int>> seekAt = {}) {
  std::vector<std::uint8_t> stream;
  std::vector<std::uint8_t> pcm(4 * block.FrameLength());
  bool previous = false;
  for (int k = 0;; ++k) {
    if (seekAt && seekAt->first == k) block.Seek(seekAt->second / 400.0);
    const bool got = block.SetWaveOutData(pcm.data(), Preview(controlsFrom(k)));
    if (positions) positions->push_back(static_cast<int>(block.PlayPosition() * 400));
    if (!got && !previous) break;
    previous = got;
    stream.insert(stream.end(), pcm.begin(), pcm.end());
  }
  return stream;
}

struct TControlsCase {
  const char* Name;
  TTestControls Controls;
};

TTestControls With(const std::function<void(TTestControls&)>& change) {
  TTestControls c;
  change(c);
  return c;
}

void PrintTo(const TControlsCase& c, std::ostream* os) { *os << c.Name; }

class PreviewBlockTest : public ::testing::TestWithParam<TControlsCase> {};

// Each block follows the recipe: controls to parameters, read into the upper halves, the
// spectral core, the volume, 16-bit packing and the slide; one block late, the last one included.
TEST_P(PreviewBlockTest, PlaysTheProcessedBlocksOfTheFile) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 5 * N + 300);
  TPreviewBlock block(N);
  ASSERT_TRUE(block.Open(path));
  const TTestControls c = GetParam().Controls;
  const auto played = PlayBlocks(block, [&](int) { return c; });
  EXPECT_EQ(played.size(), 7u * 4 * N);  // lead-in, five whole blocks, the partial one
  EXPECT_EQ(played, ExpectedPlay(path, N, c));
}

INSTANTIATE_TEST_SUITE_P(Controls, PreviewBlockTest,
                         ::testing::Values(TControlsCase{"Defaults", {}}, TControlsCase{"Extraction", With([](auto& c) {
                                                                                          c.ModeIndex = 1;
                                                                                          c.LevelToleranceBar = 3;
                                                                                          c.PhaseToleranceBar = 5;
                                                                                        })},
                                           TControlsCase{"BandRemoval", With([](auto& c) {
                                                           c.ModeIndex = 2;
                                                           c.LowFreqBar = 250;
                                                           c.HighFreqBar = 300;
                                                         })},
                                           TControlsCase{"BandExtraction", With([](auto& c) { c.ModeIndex = 3; })},
                                           TControlsCase{"KeyOnly", With([](auto& c) { c.ModeIndex = 4; })},
                                           TControlsCase{"NoBandLimit",
                                                         With([](auto& c) { c.BandLimitBoxChecked = false; })},
                                           TControlsCase{"BalanceAndPhase", With([](auto& c) {
                                                           c.BalanceBar = 30;
                                                           c.PhaseBar = -20;
                                                         })},
                                           TControlsCase{"EqualEdges", With([](auto& c) {
                                                           c.LowFreqBar = 300;
                                                           c.HighFreqBar = 300;
                                                         })},
                                           TControlsCase{"FullVolume", With([](auto& c) { c.VolumeBar = 200; })}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PreviewBlock, ControlsChangedBetweenBlocksTakeEffectInTheNextBlock) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 6 * N);
  TTestControls removal, extraction;
  extraction.ModeIndex = 1;
  auto from = [&](int k) { return k < 3 ? removal : extraction; };
  TPreviewBlock block(N);
  ASSERT_TRUE(block.Open(path));
  const auto played = PlayBlocks(block, from);
  EXPECT_EQ(played, ExpectedPlay(path, N, from));
  EXPECT_NE(played, ExpectedPlay(path, N, removal));
}

// A seek moves the reader only: the next block joins the new position to the old window.
TEST(PreviewBlock, SeekContinuesAtThatFractionOfTheFile) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  const int frames = 8 * N;
  MakeSong(path, frames);
  TPreviewBlock block(N);
  ASSERT_TRUE(block.Open(path));
  std::vector<int> positions;
  TTestControls c;
  const auto played = PlayBlocks(
      block, [&](int) { return c; }, &positions, std::pair{2, 200});
  EXPECT_EQ(played, ExpectedPlay(path, N, c, std::pair{2, 200}));
  // Blocks 0 and 1 read to 2N of 8N; the seek puts block 2's read at the middle, 4N … 5N.
  ASSERT_GE(positions.size(), 4u);
  EXPECT_EQ(positions[0], 50);
  EXPECT_EQ(positions[1], 100);
  EXPECT_EQ(positions[2], 250);
  EXPECT_EQ(positions[3], 300);
  EXPECT_EQ(played.size(), (2u + 4u + 1u) * 4 * N);
}

// With or without the original form and the histogram.
TEST(PreviewBlock, ProducingBlocksAllocatesNothing) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 4 * N);
  std::vector<std::uint8_t> pcm(4 * N), original(4 * N);
  TStereoHistogram histogram(N);
  TTestControls c;
  c.ModeIndex = 1;
  const TPreviewControls controls = Preview(c);
  for (const TPreviewBlock::TOutput& output :
       {TPreviewBlock::TOutput{pcm.data()}, TPreviewBlock::TOutput{pcm.data(), original.data(), &histogram}}) {
    TPreviewBlock block(N);
    ASSERT_TRUE(block.Open(path));
    const long before = Allocations.load();
    int blocks = 0;
    while (block.SetWaveOutData(output, controls)) {
      block.Seek(blocks == 1 ? 0.25 : -1.0);
      ++blocks;
    }
    EXPECT_EQ(Allocations.load() - before, 0) << (output.Original ? "with" : "without") << " the original";
    EXPECT_GE(blocks, 4);
  }
}

struct TOriginalCase {
  const char* Name;
  int VolumeBar;
  int ModeIndex;
};

void PrintTo(const TOriginalCase& c, std::ostream* os) { *os << c.Name; }

class PreviewOriginalTest : public ::testing::TestWithParam<TOriginalCase> {};

// Each block's original is the stretch of the source its processed form stands for, at the same
// volume, and the processed form is what it is without asking for the original.
TEST_P(PreviewOriginalTest, EachBlockCarriesTheSourceFramesItStandsFor) {
  const TOriginalCase& p = GetParam();
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 5 * N + 300);
  TTestControls c;
  c.VolumeBar = p.VolumeBar;
  c.ModeIndex = p.ModeIndex;
  TPreviewBlock block(N);
  ASSERT_TRUE(block.Open(path));
  std::vector<std::uint8_t> pcm(4 * N), original(4 * N), processedStream, originalStream;
  std::vector<std::int64_t> origins;
  bool previous = false;
  for (;;) {
    const bool got = block.SetWaveOutData({pcm.data(), original.data(), nullptr}, Preview(c));
    if (!got && !previous) break;
    previous = got;
    processedStream.insert(processedStream.end(), pcm.begin(), pcm.end());
    originalStream.insert(originalStream.end(), original.begin(), original.end());
    origins.push_back(block.EmittedOrigin());
  }
  EXPECT_EQ(processedStream, ExpectedPlay(path, N, c));
  EXPECT_EQ(originalStream, ExpectedOriginal(path, N, p.VolumeBar));
  EXPECT_EQ(origins, (std::vector<std::int64_t>{-N, 0, N, 2 * N, 3 * N, 4 * N, 5 * N}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, PreviewOriginalTest,
                         ::testing::Values(TOriginalCase{"RemovalAtDefaultVolume", 40, 0},
                                           TOriginalCase{"ExtractionAtUnitGain", 200, 1},
                                           TOriginalCase{"SilentAtVolume0", 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// After a seek the block emitted next is still the read before it; the one after starts where the
// seek put the reader.
TEST(PreviewBlock, TheOriginOfEachBlockFollowsASeek) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 8 * N);
  TPreviewBlock block(N);
  ASSERT_TRUE(block.Open(path));
  std::vector<std::uint8_t> pcm(4 * N);
  std::vector<std::int64_t> origins;
  for (int k = 0; k < 4; ++k) {
    if (k == 2) block.Seek(0.5);
    block.SetWaveOutData(pcm.data(), Preview({}));
    origins.push_back(block.EmittedOrigin());
  }
  EXPECT_EQ(origins, (std::vector<std::int64_t>{-N, 0, N, 4 * N}));
}

// The histogram is the block's source, not its processed form: a tone 6 dB louder on the left and in
// phase lands in the cell of +6 dB and 0°, even in a mode that removes it; the lead-in is silent.
TEST(PreviewBlock, TheHistogramOfABlockIsThatOfItsSourceFrames) {
  TTempDir dir;
  const auto path = dir / "tone.wav";
  MakeLeftLeaningTone(path, 3 * N);
  TPreviewBlock block(N);
  ASSERT_TRUE(block.Open(path));
  std::vector<std::uint8_t> pcm(4 * N);
  TStereoHistogram histogram(N);
  TTestControls extraction;
  extraction.ModeIndex = 1;

  block.SetWaveOutData({pcm.data(), nullptr, &histogram}, Preview(extraction));
  EXPECT_EQ(histogram.TotalEnergy(), 0.0);
  block.SetWaveOutData({pcm.data(), nullptr, &histogram}, Preview(extraction));
  ASSERT_GT(histogram.CellEnergy(), 0.0);
  EXPECT_EQ(FullestCell(histogram), LeftLeaningToneCell());
  EXPECT_EQ(histogram.Spectra, 1);
}

struct TFilePassCase {
  const char* Name;
  int N;
  TTestControls Controls;
};

void PrintTo(const TFilePassCase& c, std::ostream* os) { *os << c.Name; }

class PreviewFilePassTest : public ::testing::TestWithParam<TFilePassCase> {};

// After the silent lead-in the preview plays, at unit gain, what the file pass writes for the song
// with the same settings, sample for sample from the song's first frame to its last block (in the
// key-change-only mode, the source itself), then nothing.
TEST_P(PreviewFilePassTest, AfterTheLeadInTheBlocksAreWhatTheFilePassWrites) {
  const TFilePassCase& p = GetParam();
  TTempDir dir;
  const auto path = dir / "song.wav";
  MakeSong(path, 5 * p.N + 300);
  TTestControls c = p.Controls;
  c.VolumeBar = 200;
  TPreviewBlock block(p.N);
  ASSERT_TRUE(block.Open(path));
  const auto played = PlayBlocks(block, [&](int) { return c; });
  const auto written = FilePassBytes(path, dir.Path(), c, p.N);
  const std::size_t leadIn = 4 * std::size_t(p.N);
  ASSERT_FALSE(written.empty());
  ASSERT_GE(played.size(), leadIn + written.size());
  EXPECT_TRUE(std::all_of(played.begin(), played.begin() + leadIn, [](auto b) { return b == 0; }));
  EXPECT_TRUE(std::equal(written.begin(), written.end(), played.begin() + leadIn));
  EXPECT_TRUE(std::all_of(played.begin() + leadIn + written.size(), played.end(), [](auto b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Modes, PreviewFilePassTest,
                         ::testing::Values(TFilePassCase{"RemovalAt2048", 2048, {}},
                                           TFilePassCase{"ExtractionAt4096", 4096, With([](auto& c) {
                                                           c.ModeIndex = 1;
                                                           c.LevelToleranceBar = 12;
                                                         })},
                                           TFilePassCase{"BandRemovalAt2048", 2048, With([](auto& c) {
                                                           c.ModeIndex = 2;
                                                           c.BandLimitBoxChecked = false;
                                                         })},
                                           TFilePassCase{"KeyOnlyAt2048", 2048,
                                                         With([](auto& c) { c.ModeIndex = 4; })}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A loop takes the read from its end back to its beginning within a block: every frame stands for
// the source frame it says it does, the stretch repeats, and the first frames after each wrap
// cross-fade from the frames past the end into those at the beginning. A loop behind the reader
// takes it back at once.
TEST(PreviewBlock, ALoopRepeatsItsStretchWithTheWrapCrossFaded) {
  TTempDir dir;
  const auto path = dir / "song.wav";
  const int frames = 20 * N;
  MakeSong(path, frames);
  TWaveRead source;
  ASSERT_TRUE(source.Open(path));
  std::vector<double> left(frames), right(frames);
  ASSERT_EQ(source.ReadAsDoubleStereo(left.data(), right.data(), frames), static_cast<std::uint32_t>(frames));

  for (const std::int64_t startAt : {std::int64_t{0}, std::int64_t{12 * N}}) {
    const TLoopFrames loop{3000, 5500};
    TPreviewBlock block(N);
    ASSERT_TRUE(block.Open(path));
    block.Seek((static_cast<double>(startAt) + 0.5) / frames);
    block.SetLoop(loop);
    std::int64_t expected = startAt, wraps = 0, sinceWrap = TPreviewBlock::LoopFadeFrames, fadeFrom = 0;
    for (int k = 0; k < 12; ++k) {
      ASSERT_TRUE(block.Next(Preview({})));
      if (k == 0) continue;  // the lead-in
      for (int i = 0; i < N; ++i) {
        if (expected >= loop.End) {
          fadeFrom = expected;
          expected = loop.Begin;
          sinceWrap = 0;
          ++wraps;
        }
        ASSERT_EQ(block.SourceFrames()[i], expected) << "block " << k << " frame " << i;
        const double heard = block.OriginalLeft()[i];
        const auto at = static_cast<std::size_t>(expected);
        if (sinceWrap >= TPreviewBlock::LoopFadeFrames) {
          ASSERT_EQ(heard, left[at]);
        } else {
          // Between the frame past the end it fades from and the one it fades into.
          const double from = left[static_cast<std::size_t>(fadeFrom + sinceWrap)];
          EXPECT_LE(heard, std::max(from, left[at]) + 1e-12);
          EXPECT_GE(heard, std::min(from, left[at]) - 1e-12);
        }
        ++expected;
        ++sinceWrap;
      }
    }
    EXPECT_GE(wraps, 7) << "from frame " << startAt;
  }
}

TEST(PreviewBlock, BandBinsOfAHeaderWithoutRateAreThoseOf44100Hz) {
  const TSettings settings = BlockSettings(Preview(TTestControls{}), 16384);
  const TBinRange atZero = BandBins(settings, 0), at44100 = BandBins(settings, 44100);
  EXPECT_EQ(atZero.Low, at44100.Low);
  EXPECT_EQ(atZero.High, at44100.High);
  EXPECT_EQ(at44100.Low, 56);     // 151.7 Hz × 16384 / 44100 = 56.4
  EXPECT_EQ(at44100.High, 3724);  // 10023.7 Hz → 3723.9
}

}  // namespace
