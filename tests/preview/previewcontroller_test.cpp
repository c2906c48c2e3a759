#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "preview/previewmessages.h"
#include "previewtesting.h"

// The transport and the device layer, played through SDL's disk driver: it is paced like a
// sound card and writes exactly the bytes the device was given to a file.
namespace {

using namespace std::chrono_literals;
using TKind = TPreviewMessage::TKind;

class PreviewDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Capture.c_str(), 1);
    View.Controller = Controller.get();
  }

  TPreviewStart StartOf(const std::filesystem::path& source, int frameIndex, const TTestControls& controls = {}) {
    TPreviewStart start;
    start.ListCount = 1;
    start.FirstSource = source;
    start.FrameLength = FrameLengthFromIndex(frameIndex);
    start.Controls = Preview(controls);
    return start;
  }
  bool PlayToEnd() {
    return View.PumpUntil([&] { return !Controller->IsPlaying(); });
  }
  // Waits without running posted calls, as a window busy elsewhere would.
  template <typename Pred>
  static bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  std::vector<std::uint8_t> Captured() const { return ReadBytes(Capture); }
  // The capture holds the expected stream whole, with no more silence inside it than the device's
  // underruns account for: none on a machine that keeps up.
  bool PlayedWhole(const std::vector<std::uint8_t>& expected) const {
    const auto skipped = FindPlay(Captured(), expected);
    const std::uint64_t underruns = Controller->Device().Underruns();
    return skipped && *skipped <= underruns * 4 * static_cast<std::uint64_t>(Controller->Device().DeviceFrames());
  }

  TTempDir Dir;
  std::filesystem::path Capture = Dir / "capture.raw";
  TFakeView View;
  std::unique_ptr<TPreviewController> Controller = std::make_unique<TPreviewController>(View);
};

struct TPlayCase {
  const char* Name;
  int Frames;      // of the source
  int FrameIndex;  // FrameSizeBox
  int Rate;
  int Bits;
  TTestControls Controls;
};

void PrintTo(const TPlayCase& c, std::ostream* os) { *os << c.Name; }

class PreviewPlayTest : public PreviewDeviceTest, public ::testing::WithParamInterface<TPlayCase> {};

// Every block is found in the capture, in order and whole: the processed lead-in first, the
// block with the file's last frames last, silence around them, and nothing lost in between.
TEST_P(PreviewPlayTest, PlaysEveryBlockOfTheFileInOrderThenEnds) {
  const TPlayCase& p = GetParam();
  const auto song = Dir / "song.wav";
  MakeSong(song, p.Frames, p.Rate, p.Bits);
  ASSERT_TRUE(Controller->Start(StartOf(song, p.FrameIndex, p.Controls)));
  EXPECT_EQ(Controller->Device().DeviceRate(), p.Rate);
  ASSERT_TRUE(PlayToEnd());

  const int n = FrameLengthFromIndex(p.FrameIndex);
  const auto expected = ExpectedPlay(song, n, p.Controls);
  EXPECT_EQ(expected.size(), 4u * n * ((p.Frames + n - 1) / n + 1));
  const auto capture = Captured();
  if (p.Controls.VolumeBar == 0) {
    EXPECT_TRUE(std::all_of(capture.begin(), capture.end(), [](auto b) { return b == 0; }));
    EXPECT_GE(capture.size(), expected.size());
  } else {
    EXPECT_TRUE(PlayedWhole(expected)) << "captured " << capture.size() << " bytes";
  }
  EXPECT_EQ(View.Enables, (std::vector<bool>{false, true}));
  ASSERT_FALSE(View.Positions.empty());
  EXPECT_EQ(View.Positions.back(), 0);
  EXPECT_EQ(*std::max_element(View.Positions.begin(), View.Positions.end()), 400);
  EXPECT_TRUE(std::is_sorted(View.Positions.begin(), View.Positions.end() - 1));
}

TTestControls Volume(int v) {
  TTestControls c;
  c.VolumeBar = v;
  return c;
}
TTestControls KeyOnly() {
  TTestControls c;
  c.ModeIndex = 4;
  return c;
}

INSTANTIATE_TEST_SUITE_P(Sources, PreviewPlayTest,
                         ::testing::Values(TPlayCase{"SongAt2048", 10 * 2048 + 700, 0, 44100, 16, {}},
                                           TPlayCase{"ShorterThanOneBlock", 3000, 2, 44100, 16, {}},
                                           TPlayCase{"EightBitAtItsOwnRate", 6 * 4096, 1, 22050, 8, {}},
                                           TPlayCase{"TwentyFourBitAtItsOwnRate", 3 * 8192 + 5, 2, 48000, 24, {}},
                                           TPlayCase{"SilentAtVolume0", 5 * 2048, 0, 44100, 16, Volume(0)},
                                           TPlayCase{"UnitGainAtVolume200", 5 * 2048, 0, 44100, 16, Volume(200)},
                                           TPlayCase{"KeyOnlyPlaysTheSourceThroughTheCore", 5 * 2048, 0, 44100, 16,
                                                     KeyOnly()}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The checks of the start in their order, each with what it shows.
struct TStartCase {
  const char* Name;
  std::function<void(const std::filesystem::path& dir, TPreviewStart&)> Arrange;
  std::vector<TPreviewMessage> Shown;
  bool Starts;
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << c.Name; }

class PreviewStartTest : public PreviewDeviceTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(PreviewStartTest, ShowsItsMessagesInOrder) {
  const auto song = Dir / "song.wav";
  MakeSong(song, 4 * 8192);
  TPreviewStart start = StartOf(song, 3);
  GetParam().Arrange(Dir.Path(), start);
  EXPECT_EQ(Controller->Start(start), GetParam().Starts);
  EXPECT_EQ(Controller->IsPlaying(), GetParam().Starts);
  ASSERT_EQ(View.Messages.size(), GetParam().Shown.size());
  for (std::size_t i = 0; i < View.Messages.size(); ++i) {
    EXPECT_EQ(View.Messages[i].Kind, GetParam().Shown[i].Kind) << i;
    EXPECT_EQ(View.Messages[i].Notice, GetParam().Shown[i].Notice) << i;
  }
  EXPECT_EQ(View.Enables, GetParam().Starts ? std::vector<bool>{false} : std::vector<bool>{});
  Controller->Stop();
  EXPECT_FALSE(Controller->IsPlaying());
}

void MakeMono(const std::filesystem::path& path) { WriteWave(path, 44100, 16, 1, std::vector<double>(5000, 0.25), {}); }

INSTANTIATE_TEST_SUITE_P(
    Checks, PreviewStartTest,
    ::testing::Values(
        TStartCase{
            "EmptyList", [](auto&, auto& s) { s.ListCount = 0; }, {{TKind::Info, TPreviewNotice::EmptyList}}, false},
        TStartCase{
            "KeyOnlyPlaysWithoutANotice", [](auto&, auto& s) { s.Controls.Settings.Mode = TMode::KeyOnly; }, {}, true},
        TStartCase{"NoticesThenReversedBand",
                   [](auto&, auto& s) {
                     s.Controls.Settings.Mode = TMode::KeyOnly;
                     s.FrameLength = 4096;
                     s.Controls.Settings.Band = {BarPositionToFreq(301), BarPositionToFreq(300)};
                   },
                   {{TKind::Warning, TPreviewNotice::SmallFrameWarning}, {TKind::Error, TPreviewNotice::ReversedBand}},
                   false},
        TStartCase{"EqualEdgesPlay",
                   [](auto&, auto& s) {
                     s.Controls.Settings.Band = {BarPositionToFreq(300), BarPositionToFreq(300)};
                   },
                   {},
                   true},
        TStartCase{"UnreadableFile",
                   [](auto& t, auto& s) { s.FirstSource = t / "missing.wav"; },
                   {{TKind::Error, TPreviewNotice::UnreadableFile}},
                   false},
        TStartCase{"Mono",
                   [](auto& t, auto& s) {
                     MakeMono(t / "mono.wav");
                     s.FirstSource = t / "mono.wav";
                   },
                   {{TKind::Error, TPreviewNotice::MonoSource}},
                   false},
        TStartCase{"TheSelectedEntryRatherThanTheFirst",
                   [](auto& t, auto& s) {
                     MakeMono(t / "mono.wav");
                     s.ListCount = 2;
                     s.SelectedSource = t / "mono.wav";
                   },
                   {{TKind::Error, TPreviewNotice::MonoSource}},
                   false},
        TStartCase{
            "RateNotPlayable",
            [](auto& t, auto& s) {
              TRiffBuilder riff;
              riff.Chunk("fmt ", TRiffBuilder::PcmFormat(2, 0, 16)).Chunk("data", std::vector<std::uint8_t>(400, 1));
              WriteBytes(t / "rate0.wav", riff.Bytes());
              s.FirstSource = t / "rate0.wav";
            },
            {{TKind::Error, TPreviewNotice::FormatNotPlayable}},
            false},
        TStartCase{"DeviceUnusable",
                   [](auto&, auto&) { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); },
                   {{TKind::Error, TPreviewNotice::DeviceUnusable}},
                   false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PreviewDeviceTest, ASecondStartWhileOnePlaysChangesNothing) {
  const auto song = Dir / "song.wav";
  MakeSong(song, 6 * 8192);
  ASSERT_TRUE(Controller->Start(StartOf(song, 2)));
  EXPECT_FALSE(Controller->Start(StartOf(song, 3)));
  EXPECT_TRUE(View.Messages.empty());
  EXPECT_EQ(View.Enables, std::vector<bool>{false});
  EXPECT_EQ(Controller->FrameLength(), 8192);
  Controller->Stop();
}

// Stop with three blocks queued: the device falls silent at once, the controls come back, the
// slider is at 0, and the news the preview thread had posted changes nothing when it arrives.
TEST_F(PreviewDeviceTest, StopWithThreeBlocksQueuedEndsAtOnceAndLateNewsChangesNothing) {
  const auto song = Dir / "song.wav";
  MakeSong(song, 4 * 32768);
  ASSERT_TRUE(Controller->Start(StartOf(song, 4)));
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().QueuedCount() == 3 && View.Pending() >= 3; }));
  Controller->Stop();
  EXPECT_FALSE(Controller->IsPlaying());
  EXPECT_EQ(View.Enables, (std::vector<bool>{false, true}));
  EXPECT_EQ(View.Positions, std::vector<int>{0});
  const auto stoppedAt = Captured().size();

  EXPECT_GE(View.Pending(), 3u);
  View.PumpFor(300ms);
  EXPECT_EQ(View.Pending(), 0u);
  EXPECT_EQ(View.Enables, (std::vector<bool>{false, true}));
  EXPECT_EQ(View.Positions, std::vector<int>{0});
  EXPECT_EQ(Captured().size(), stoppedAt);

  // The next start plays from the beginning: its first block reads the first quarter.
  ASSERT_TRUE(Controller->Start(StartOf(song, 4)));
  ASSERT_TRUE(View.PumpUntil([&] { return View.Positions.size() >= 2; }));
  EXPECT_EQ(View.Positions[1], 100);
  Controller->Stop();
}

// The user's move of the slider seeks; the transport's own moves do not.
TEST_F(PreviewDeviceTest, SeekTo200Of400ContinuesInTheMiddle) {
  const auto song = Dir / "song.wav";
  const int n = 4096;
  MakeSong(song, 16 * n);
  ASSERT_TRUE(Controller->Start(StartOf(song, 1)));
  ASSERT_TRUE(View.PumpUntil([&] { return View.Positions.size() >= 3; }));
  Controller->SeekTo(0.5);
  ASSERT_TRUE(PlayToEnd());

  const auto capture = Captured();
  std::optional<int> seekBlock;
  for (int k = 3; k < 16 && !seekBlock; ++k) {
    if (PlayedWhole(ExpectedPlay(song, n, TTestControls{}, std::pair{k, 200}))) seekBlock = k;
  }
  ASSERT_TRUE(seekBlock.has_value());
  // Blocks before the seek read k quarters of 16; the block after reads the ninth sixteenth.
  EXPECT_NE(std::find(View.Positions.begin(), View.Positions.end(), 225), View.Positions.end());
}

// A mode switched during playback reaches the device in the block made after the playing one
// finishes, behind the two queued: no later than the fourth block after the change.
TEST_F(PreviewDeviceTest, AControlChangeIsHeardWithinFourBlocks) {
  const auto song = Dir / "song.wav";
  const int n = 2048;
  MakeSong(song, 30 * n);
  TTestControls removal, extraction;
  extraction.ModeIndex = 1;
  ASSERT_TRUE(Controller->Start(StartOf(song, 0, removal)));
  ASSERT_TRUE(View.PumpUntil([&] { return Controller->Device().PlayedBlocks() >= 5; }));
  const auto playedAtChange = static_cast<int>(Controller->Device().PlayedBlocks());
  Controller->PublishControls(Preview(extraction));
  ASSERT_TRUE(PlayToEnd());

  const auto capture = Captured();
  std::optional<int> firstChanged;
  for (int j = playedAtChange; j <= playedAtChange + 4 && !firstChanged; ++j) {
    if (PlayedWhole(ExpectedPlay(song, n, [&](int k) { return k < j ? removal : extraction; }))) firstChanged = j;
  }
  ASSERT_TRUE(firstChanged.has_value()) << "played " << playedAtChange << " blocks at the change";
  EXPECT_GT(*firstChanged, playedAtChange);
}

// The device is fed by the preview's own thread: with the window running no posted call for the
// whole song, every buffer still plays, whole and in order. (Silence from underruns is allowed only
// as PlayedWhole allows it: a machine too loaded to keep up starves the thread, not the window.)
TEST_F(PreviewDeviceTest, TheDeviceIsFedWhileTheWindowRunsNothing) {
  const auto song = Dir / "song.wav";
  const int frames = 40 * 2048;
  MakeSong(song, frames);
  ASSERT_TRUE(Controller->Start(StartOf(song, 0)));
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().PlayedFrames() >= static_cast<std::uint64_t>(frames); }, 60s));
  EXPECT_GT(View.Pending(), 0u);  // the news of the played blocks waits, unread
  ASSERT_TRUE(PlayToEnd());
  EXPECT_TRUE(PlayedWhole(ExpectedPlay(song, 2048, TTestControls{})));
}

struct TABCase {
  const char* Name;
  int FrameIndex;
  bool ToOriginal;  // else from the original back to the processed sound
};

void PrintTo(const TABCase& c, std::ostream* os) { *os << c.Name; }

class PreviewABTest : public PreviewDeviceTest, public ::testing::WithParamInterface<TABCase> {};

// The switch is made halfway through the third block, with the blocks after it queued already in
// the other form; the capture starts to change over no sooner than after the frames the device had
// been given by then, and has changed over, fade included, no later than 50 ms of audio after them.
TEST_P(PreviewABTest, ASwitchIsHeardWithin50ms) {
  const TABCase& p = GetParam();
  const int n = FrameLengthFromIndex(p.FrameIndex);
  const auto song = Dir / "song.wav";
  MakeSong(song, 6 * n + 100);
  const TTestControls controls;
  Controller->SetPlayOriginal(!p.ToOriginal);
  ASSERT_TRUE(Controller->Start(StartOf(song, p.FrameIndex, controls)));
  const std::uint64_t frames = static_cast<std::uint64_t>(n), switchAt = 2 * frames + frames / 2;
  // Polled: the posted news comes at block boundaries only.
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().PlayedFrames() >= switchAt; }));
  const std::uint64_t given = Controller->Device().PlayedFrames();
  Controller->SetPlayOriginal(p.ToOriginal);
  EXPECT_EQ(Controller->PlaysOriginal(), p.ToOriginal);
  ASSERT_TRUE(PlayToEnd());

  const auto processed = ExpectedPlay(song, n, controls);
  const auto original = ExpectedOriginal(song, n, controls.VolumeBar);
  ASSERT_EQ(processed.size(), original.size());
  constexpr std::size_t fade = TWaveOut::SwitchFadeFrames;
  const auto found = p.ToOriginal ? FindSwitch(Captured(), processed, original, fade)
                                  : FindSwitch(Captured(), original, processed, fade);
  ASSERT_TRUE(found.has_value());
  const int rate = Controller->Device().DeviceRate();
  RecordProperty("HeardAfterFrames",
                 std::to_string(static_cast<std::int64_t>(found->Frame) - static_cast<std::int64_t>(given)));
  EXPECT_GE(found->Frame, given);
  EXPECT_LE(found->Frame + fade, given + static_cast<std::uint64_t>(rate / 20))
      << "heard " << 1000.0 * static_cast<double>(found->Frame - given) / rate << " ms after";
  EXPECT_LE(found->Skipped,
            Controller->Device().Underruns() * static_cast<std::uint64_t>(Controller->Device().DeviceFrames()));
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, PreviewABTest,
                         ::testing::Values(TABCase{"ToTheOriginalAt2048", 0, true},
                                           TABCase{"ToTheOriginalAt32768", 4, true},
                                           TABCase{"BackToTheProcessedAt32768", 4, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A tone 6 dB louder on the left: the histogram handed over while it plays is the playing block's,
// each one handed over once, none once the preview has stopped.
TEST_F(PreviewDeviceTest, ThePlayingBlocksHistogramIsHandedOverWhilePlaying) {
  const int n = 8192;
  const auto song = Dir / "tone.wav";
  MakeLeftLeaningTone(song, 8 * n);
  Controller->SetBlockHistograms(true);
  ASSERT_TRUE(Controller->Start(StartOf(song, 2)));
  // The lead-in before the source's first frame comes first, empty.
  const TStereoHistogram* histogram = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    histogram = Controller->TakeBlockHistogram();
    return histogram && histogram->CellEnergy() > 0.0;
  }));
  EXPECT_EQ(FullestCell(*histogram), LeftLeaningToneCell());
  // The next comes with a later block, not again.
  const std::uint64_t block = Controller->Device().PlayedBlocks();
  EXPECT_TRUE(Controller->TakeBlockHistogram() == nullptr || Controller->Device().PlayedBlocks() > block);
  Controller->Stop();
  EXPECT_EQ(Controller->TakeBlockHistogram(), nullptr);
}

// What the device is playing lies behind what has been read: the block after the playing one is
// read (the processing's one block of delay), no more than that, since the device's buffers are
// short and blocks are made as they need them.
TEST_F(PreviewDeviceTest, TheHeardPositionTrailsTheReadOne) {
  const auto song = Dir / "song.wav";
  MakeSong(song, 8 * 32768);
  ASSERT_TRUE(Controller->Start(StartOf(song, 4)));
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().PlayedFrames() >= 2 * 32768 + 16384; }));
  const double heard = Controller->HeardPosition();
  View.PumpFor(1ms);
  ASSERT_FALSE(View.Positions.empty());
  const double read = View.Positions.back() / 400.0;
  EXPECT_GT(heard, 1.0 / 8);  // block 2 plays: the source's second eighth
  EXPECT_LT(heard, 2.0 / 8);
  EXPECT_GE(read, heard);
  EXPECT_LE(read, 3.0 / 8);  // block 2 is made once the read of the third eighth is done, not later
  EXPECT_DOUBLE_EQ(Controller->SourceSeconds(), 8.0 * 32768 / 44100);
  Controller->Stop();
  EXPECT_EQ(Controller->HeardPosition(), 0.0);
}

// Where the capture first departs from the expected stream, in frames of that stream: both lined up
// by their first sounding frame; silent frames in the capture (underruns) are skipped.
std::optional<std::size_t> Departure(const std::vector<std::uint8_t>& capture,
                                     const std::vector<std::uint8_t>& expected) {
  auto frame = [](const std::vector<std::uint8_t>& v, std::size_t i) {
    std::uint32_t f = 0;
    std::memcpy(&f, &v[4 * i], 4);
    return f;
  };
  const std::size_t c0 = capture.size() / 4, e0 = expected.size() / 4;
  std::size_t c = 0, e = 0;
  while (c < c0 && frame(capture, c) == 0) ++c;
  while (e < e0 && frame(expected, e) == 0) ++e;
  for (; c < c0 && e < e0; ++c) {
    if (frame(capture, c) == frame(expected, e)) {
      ++e;
    } else if (frame(capture, c) != 0) {
      return e;
    }
  }
  return std::nullopt;
}

struct TKeyLatencyCase {
  const char* Name;
  int FrameIndex;
};

void PrintTo(const TKeyLatencyCase& c, std::ostream* os) { *os << c.Name; }

class PreviewKeyLatencyTest : public PreviewDeviceTest, public ::testing::WithParamInterface<TKeyLatencyCase> {};

// A key published while the song plays departs from the unshifted song no sooner than after the
// frames the device had been given by then, and no later than half a second of audio after them,
// at the smallest and the largest frame size.
TEST_P(PreviewKeyLatencyTest, AKeyChangeIsHeardWithinHalfASecond) {
  const int n = FrameLengthFromIndex(GetParam().FrameIndex);
  const auto song = Dir / "song.wav";
  MakeSong(song, std::max(6 * n, 6 * 44100));
  TTestControls controls;
  controls.VolumeBar = 200;
  ASSERT_TRUE(Controller->Start(StartOf(song, GetParam().FrameIndex, controls)));
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().PlayedFrames() >= static_cast<std::uint64_t>(n) + 44100; }));
  TPreviewControls shifted = Preview(controls);
  shifted.KeyShift = 3;
  const std::uint64_t given = Controller->Device().PlayedFrames();
  Controller->PublishControls(shifted);
  ASSERT_TRUE(PlayToEnd());

  const auto departed = Departure(Captured(), ExpectedPlay(song, n, controls));
  ASSERT_TRUE(departed.has_value());
  const int rate = Controller->Device().DeviceRate();
  RecordProperty("HeardAfterMs",
                 std::to_string(1000.0 * (static_cast<double>(*departed) - static_cast<double>(given)) / rate));
  EXPECT_GE(*departed, given);
  EXPECT_LE(*departed, given + static_cast<std::uint64_t>(rate / 2))
      << "heard " << 1000.0 * (static_cast<double>(*departed) - static_cast<double>(given)) / rate << " ms after";
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, PreviewKeyLatencyTest,
                         ::testing::Values(TKeyLatencyCase{"At2048", 0}, TKeyLatencyCase{"At32768", 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Paused, the device takes nothing more (the driver writes silence meanwhile); resumed, the song goes
// on from the frame it held at, nothing lost or played twice.
TEST_F(PreviewDeviceTest, PauseHoldsThePlaceAndResumeGoesOnFromIt) {
  const auto song = Dir / "song.wav";
  const int n = 4096;
  MakeSong(song, 24 * n);
  ASSERT_TRUE(Controller->Start(StartOf(song, 1)));
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().PlayedFrames() >= 3 * n; }));
  Controller->SetPaused(true);
  EXPECT_TRUE(Controller->IsPaused());
  const std::uint64_t held = Controller->Device().PlayedFrames();
  const auto before = Captured().size();
  const std::size_t quarter = 4 * 44100 / 4;
  ASSERT_TRUE(WaitFor([&] { return Captured().size() >= before + quarter; }));
  EXPECT_EQ(Controller->Device().PlayedFrames(), held);
  EXPECT_TRUE(Controller->IsPlaying());
  Controller->SetPaused(false);
  EXPECT_FALSE(Controller->IsPaused());
  ASSERT_TRUE(PlayToEnd());

  const auto skipped = FindPlay(Captured(), ExpectedPlay(song, n, TTestControls{}));
  ASSERT_TRUE(skipped.has_value());
  EXPECT_GE(*skipped, quarter);
  EXPECT_FALSE(Controller->IsPaused());
}

// A loop set by its marks repeats its stretch, the position staying inside it, until it is cleared;
// the key and the A/B switch are heard while it loops (a 441 Hz tone: up 4 semitones, then the
// original, unshifted). Cleared, the song plays on to its end.
TEST_F(PreviewDeviceTest, ALoopRepeatsWithTheKeyAndTheSwitchLiveUntilCleared) {
  const auto song = Dir / "tone.wav";
  MakeTone(song, 20 * 4096);
  TTestControls controls;
  controls.ModeIndex = 4;
  controls.VolumeBar = 200;
  ASSERT_TRUE(Controller->Start(StartOf(song, 1, controls)));
  ASSERT_TRUE(WaitFor([&] { return Controller->HeardPosition() > 0.05; }));
  Controller->SetLoop(0.5, 0.3);  // either order
  ASSERT_EQ(Controller->Loop(), std::optional(std::pair(0.3, 0.5)));
  // Went to A at once: it played before the loop.
  int wraps = 0;
  bool nearEnd = false, outside = false;
  const auto follow = [&](int until) {
    return WaitFor([&] {
      const double heard = Controller->HeardPosition();
      if (wraps > 0 && (heard < 0.29 || heard > 0.51)) outside = true;
      if (heard > 0.45) nearEnd = true;
      if (nearEnd && heard < 0.35) {
        ++wraps;
        nearEnd = false;
      }
      return wraps >= until;
    });
  };
  ASSERT_TRUE(follow(1));
  // Past the buffers queued (half a second of sound), the pitch of the next half second.
  auto pitchOfTheNext = [&]() {
    const std::size_t from = Captured().size() / 4;
    std::optional<double> pitch;
    EXPECT_TRUE(WaitFor([&] { return (pitch = PitchAgainst441(Captured(), from, 22050, 22050)).has_value(); }));
    return pitch.value_or(0.0);
  };
  TPreviewControls up = Preview(controls);
  up.KeyShift = 4;
  Controller->PublishControls(up);
  EXPECT_NEAR(pitchOfTheNext(), std::pow(2.0, 4.0 / 12), 0.03);
  Controller->SetPlayOriginal(true);
  EXPECT_NEAR(pitchOfTheNext(), 1.0, 0.03);
  Controller->SetPlayOriginal(false);
  ASSERT_TRUE(follow(wraps + 2));
  EXPECT_FALSE(outside);
  EXPECT_TRUE(Controller->IsPlaying());

  Controller->ClearLoop();
  EXPECT_EQ(Controller->Loop(), std::nullopt);
  ASSERT_TRUE(PlayToEnd());
}

// Destroying the transport while it plays (the window closing) stops the device for good.
TEST_F(PreviewDeviceTest, DestroyedWhilePlayingNothingIsHeardAfterwards) {
  const auto song = Dir / "song.wav";
  MakeSong(song, 20 * 8192);
  ASSERT_TRUE(Controller->Start(StartOf(song, 2)));
  ASSERT_TRUE(WaitFor([&] { return Controller->Device().PlayedBlocks() >= 1; }));
  Controller.reset();
  View.DropPending();
  const auto closedAt = Captured().size();
  EXPECT_GT(closedAt, 0u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Captured().size(), closedAt);
  EXPECT_EQ(View.Enables, (std::vector<bool>{false, true}));
}

}  // namespace
