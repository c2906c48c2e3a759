#include "song/processsong.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "audio/filefailure.h"
#include "decode/audiodecode.h"
#include "recordinghost.h"
#include "recordingsink.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

// Songs as users have them, through the one call per song: decoded where they are no plain WAV
// file, the results named after the file the user chose, the temporary folder gone afterwards.
class ProcessSongDecodeTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(Dir / "out");
    fs::create_directory(Dir / "tmp");
    Song = MakeSong(44100, 2, 1.0);
    WriteSong(Dir / "song.wav", Song);
  }

  // Encodes the song as `name` with the ffmpeg output options `encode`.
  fs::path Encode(const std::string& name, const std::string& encode) {
    fs::path file = Dir / name;
    EXPECT_TRUE(Ffmpeg("-i " + Quote(Dir / "song.wav") + " " + encode + " " + Quote(file)));
    return file;
  }

  TSongOutcome Run(const fs::path& source, TMode mode, int shift, bool normalize = false, bool midi = false,
                   const std::stop_token& stop = {}) {
    TSettings settings;
    settings.Mode = mode;
    settings.FrameLength = 2048;
    settings.Normalize = normalize;
    settings.WriteMidi = midi;
    const TSongJob job{source, Dir / "out", shift, Dir / "tmp"};
    Sink = TRecordingSink();
    TSongOutcome outcome = ProcessSong(job, settings, Sink, stop);
    EXPECT_TRUE(FolderNames(Dir / "tmp").empty()) << "the song's temporary folder must not outlive it";
    EXPECT_EQ(Sink.Begun, Sink.Ended) << "every stage that began ends";
    for (const double first : Sink.FirstFractions) EXPECT_EQ(first, 0.0);
    return outcome;
  }

  TTempDir Dir;
  TSong Song;
  TRecordingSink Sink;
};

// Outputs carry the original's name; decoding comes first, as a stage of its own.
TEST_F(ProcessSongDecodeTest, CompressedSourceIsDecodedAndNamedAfterTheOriginal) {
  const fs::path mp3 = Encode("my song.mp3", "-c:a libmp3lame");
  const TSongOutcome outcome = Run(mp3, TMode::ExtractVocal, 2, true, true);
  ASSERT_TRUE(outcome.Ok()) << testing::PrintToString(*outcome.Failure);
  using enum TStage;
  EXPECT_EQ(Sink.Begun, (std::vector<TStage>{Decode, SpectralPass, Transcription, KeyChange, WritingWave, Normalize}));
  EXPECT_EQ(FolderNames(Dir / "out"), (std::vector<std::string>{"my song.mid", "my song_ext_s2.wav"}));
  EXPECT_EQ(outcome.Outputs, (std::vector<fs::path>{Dir / "out" / "my song_ext_s2.wav", Dir / "out" / "my song.mid"}));
}

// Key change only without a shift hands out the decoded sound, not the compressed bytes.
TEST_F(ProcessSongDecodeTest, KeyOnlyWithoutShiftOutputsTheDecodedAudio) {
  const fs::path flac = Encode("song.flac", "-c:a flac");
  ASSERT_TRUE(Run(flac, TMode::KeyOnly, 0).Ok());
  EXPECT_EQ(Sink.Begun, std::vector<TStage>{TStage::Decode});
  TRecordingHost direct;
  ASSERT_TRUE(DecodeToWave(flac, Dir / "direct.wav", direct));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song_trs.wav"), ReadBytes(Dir / "direct.wav"));
  const TDecoded d = ReadDecoded(Dir / "out" / "song_trs.wav");
  EXPECT_EQ(d.Bits, 24u);
  EXPECT_EQ(d.Left, ReadDecoded(Dir / "song.wav").Left);  // a 16-bit code read at 24 bits keeps its value
}

// A file the WAV reader takes goes to the engine as it is: no decoding, and key change only
// without a shift copies it byte for byte, in its own format.
TEST_F(ProcessSongDecodeTest, PlainWaveGoesStraightToTheEngine) {
  WriteWave(Dir / "eight.wav", 22050, 8, 1, Song.Left, Song.Left);
  for (const char* name : {"song.wav", "eight.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Run(Dir / name, TMode::KeyOnly, 0).Ok());
    EXPECT_TRUE(Sink.Begun.empty());
    const std::string out = fs::path(name).stem().string() + "_trs.wav";
    EXPECT_EQ(ReadBytes(Dir / "out" / out), ReadBytes(Dir / name));
  }
}

// Each bad input gives one failure of its kind, named after the file the user chose, leaves
// nothing in the output folder, and the next song is processed as usual.
TEST_F(ProcessSongDecodeTest, BadInputsFailWithTheirKindAndLeaveNothing) {
  const fs::path mp3 = Encode("whole.mp3", "-c:a libmp3lame");
  const std::string text = "This is not a song.\nJust a few lines of text.\n";
  WriteBytes(Dir / "text.mp3", std::vector<std::uint8_t>(text.begin(), text.end()));
  WriteBytes(Dir / "empty.mp3", {});
  WriteBytes(Dir / "text.wav", std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=duration=1:size=64x48:rate=10 -c:v mpeg4 " + Quote(Dir / "video.mp4")));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=red:size=32x32 -frames:v 1 " + Quote(Dir / "cover.png")));
  ASSERT_TRUE(Ffmpeg("-i " + Quote(Dir / "cover.png") + " -c:v png -disposition:v attached_pic -f mp4 " +
                     Quote(Dir / "cover.m4a")));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=duration=0.5 -ac 6 -c:a flac " + Quote(Dir / "six.flac")));
  const fs::path mono = Encode("mono.m4a", "-ac 1 -c:a aac");
  TRiffBuilder noData;
  noData.Chunk("fmt ", TRiffBuilder::PcmFormat(2, 44100, 16));
  WriteBytes(Dir / "nodata.wav", noData.Bytes());
  std::vector<std::uint8_t> unknownFormat = TRiffBuilder::PcmFormat(2, 44100, 16);
  unknownFormat[0] = 0x34;  // format tag 0x1234: no decoder knows it
  unknownFormat[1] = 0x12;
  TRiffBuilder unknown;
  unknown.Chunk("fmt ", unknownFormat).Chunk("data", std::vector<std::uint8_t>(64, 0));
  WriteBytes(Dir / "unknown.wav", unknown.Bytes());
  ASSERT_EQ(::mkfifo((Dir / "pipe.mp3").c_str(), 0600), 0);
  fs::create_directory(Dir / "folder.flac");

  using enum TFailureKind;
  struct TCase {
    const char* File;
    TFailureKind Kind;
    std::error_code Reason;
    bool KeyOnlyToo;  // the failure does not depend on the mode
  };
  const std::vector<TCase> cases = {
      {"text.mp3", SourceUnsupported, {}, true},
      {"empty.mp3", SourceUnsupported, {}, true},
      {"video.mp4", NoAudio, {}, true},
      {"cover.m4a", NoAudio, {}, true},
      {"six.flac", TooManyChannels, {}, true},
      {"missing.mp3", SourceUnreadable, std::make_error_code(std::errc::no_such_file_or_directory), true},
      {"nodata.wav", SourceUnsupported, {}, true},
      {"unknown.wav", SourceUnsupported, {}, true},
      {"text.wav", SourceUnsupported, {}, true},
      // A FIFO or a folder is refused at once, with the system's reason: nothing waits for a writer.
      {"pipe.mp3", SourceUnreadable, make_error_code(TFileFailure::NotRegularFile), true},
      {"folder.flac", SourceUnreadable, std::make_error_code(std::errc::is_a_directory), true},
      // The vocal pass needs two channels; the failure names the song, not its decoded copy.
      {"mono.m4a", MonoSource, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    for (const TMode mode : {TMode::RemoveVocal, TMode::KeyOnly}) {
      if (mode == TMode::KeyOnly && !c.KeyOnlyToo) continue;
      const TSongOutcome outcome = Run(Dir / c.File, mode, 0);
      ASSERT_FALSE(outcome.Ok());
      EXPECT_EQ(*outcome.Failure, (TFailure{c.Kind, Dir / c.File, c.Reason}));
      EXPECT_TRUE(outcome.Outputs.empty());
      EXPECT_TRUE(FolderNames(Dir / "out").empty());
    }
  }
  EXPECT_TRUE(Run(mp3, TMode::RemoveVocal, 0).Ok());
  EXPECT_TRUE(fs::exists(Dir / "out" / "whole_rem.wav"));
}

// A song that ends before its header or container says is processed as far as it goes, with a
// warning that names it; a whole song comes without one.
TEST_F(ProcessSongDecodeTest, ASongCutShortIsProcessedWithAWarning) {
  const fs::path mp3 = Encode("whole.mp3", "-c:a libmp3lame");
  std::vector<std::uint8_t> bytes = ReadBytes(mp3);
  bytes.resize(bytes.size() * 2 / 5);
  WriteBytes(Dir / "cut.mp3", bytes);
  bytes = ReadBytes(Dir / "song.wav");
  bytes.resize(bytes.size() / 2);
  WriteBytes(Dir / "cut.wav", bytes);
  const struct {
    const char* file;
    bool cutShort;
    const char* result;
  } cases[] = {
      {"cut.mp3", true, "cut_rem.wav"},
      {"cut.wav", true, "cut_rem.wav"},
      {"whole.mp3", false, "whole_rem.wav"},
      {"song.wav", false, "song_rem.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TSongOutcome outcome = Run(Dir / c.file, TMode::RemoveVocal, 0);
    ASSERT_TRUE(outcome.Ok()) << testing::PrintToString(*outcome.Failure);
    EXPECT_EQ(outcome.Outputs, std::vector<fs::path>{Dir / "out" / c.result});
    if (c.cutShort) {
      EXPECT_EQ(outcome.Warnings, (std::vector<TWarning>{{TWarningKind::CutShort, Dir / c.file}}));
    } else {
      EXPECT_TRUE(outcome.Warnings.empty());
    }
    fs::remove(Dir / "out" / c.result);
  }
}

// A stop during the decoding or during the engine's stages ends the song as stopped, with no
// result and no temporary file.
TEST_F(ProcessSongDecodeTest, AStopInAnyStageLeavesNothing) {
  const fs::path ogg = Encode("song.ogg", "-c:a libvorbis");
  for (const TStage at : {TStage::Decode, TStage::SpectralPass, TStage::Normalize}) {
    SCOPED_TRACE(testing::PrintToString(at));
    std::stop_source stop;
    std::vector<TStage> begun;
    TSongOutcome outcome;
    {
      const auto watch = [&](TStage stage, double fraction) {
        if (stage == at && fraction > 0.0) stop.request_stop();
      };
      TSettings settings;
      settings.FrameLength = 2048;
      settings.Normalize = true;
      Sink = TRecordingSink();
      Sink.OnProgress = watch;
      const TSongJob job{ogg, Dir / "out", 3, Dir / "tmp"};
      outcome = ProcessSong(job, settings, Sink, stop.get_token());
      begun = Sink.Begun;
    }
    ASSERT_FALSE(outcome.Ok());
    EXPECT_EQ(*outcome.Failure, (TFailure{TFailureKind::Cancelled, ogg, {}}));
    ASSERT_FALSE(begun.empty());
    EXPECT_EQ(begun.back(), at) << "later stages were skipped";
    EXPECT_TRUE(FolderNames(Dir / "out").empty());
    EXPECT_TRUE(FolderNames(Dir / "tmp").empty());
  }
}

// A song cut by someone else while it is read ends like any song cut short: processed as far as
// it was read, exit 0 with the warning, its result as long as the frames that were there. The file
// is cut once the stage that reads it reports progress, well past what that stage has read (the
// spectral pass reads a few blocks ahead, the key change a queue and its windows).
TEST_F(ProcessSongDecodeTest, ASongCutWhileItIsReadEndsWithTheWarning) {
  const TSong long_ = MakeSong(44100, 2, 40.0);
  const auto frames = static_cast<std::uint64_t>(long_.Left.size());
  const struct {
    const char* Name;
    TMode Mode;
    int Shift;
    TStage Reader;
    const char* Result;
  } cases[] = {
      {"spectral pass", TMode::RemoveVocal, 0, TStage::SpectralPass, "long_rem.wav"},
      {"key change", TMode::KeyOnly, 3, TStage::KeyChange, "long_trs_s3.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path source = Dir / "long.wav";
    WriteSong(source, long_);
    TWaveRead layout;
    ASSERT_TRUE(layout.Open(source));
    const auto dataOffset = static_cast<std::uintmax_t>(layout.DataOffset);
    layout.Close();
    std::uint64_t kept = 0;  // frames the file holds after the cut
    TSettings settings;
    settings.Mode = c.Mode;
    settings.FrameLength = 2048;
    settings.Normalize = false;
    Sink = TRecordingSink();
    Sink.OnProgress = [&](TStage stage, double fraction) {
      if (stage != c.Reader || fraction == 0.0 || kept != 0) return;
      kept = static_cast<std::uint64_t>(fraction * static_cast<double>(frames)) + 400000;
      ASSERT_LT(kept, frames);
      fs::resize_file(source, dataOffset + 4 * kept);
    };
    const TSongOutcome outcome = ProcessSong({source, Dir / "out", c.Shift, Dir / "tmp"}, settings, Sink);
    ASSERT_NE(kept, 0u);
    ASSERT_TRUE(outcome.Ok()) << testing::PrintToString(*outcome.Failure);
    EXPECT_EQ(outcome.Warnings, (std::vector<TWarning>{{TWarningKind::CutShort, source}}));
    TWaveRead result;
    ASSERT_TRUE(result.Open(Dir / "out" / c.Result));
    // The spectral pass completes its last block of 2048 frames, as for every song.
    const std::uint64_t expected = c.Mode == TMode::KeyOnly ? kept : (kept + 2047) / 2048 * 2048;
    EXPECT_EQ(result.SampleCount, expected);
    EXPECT_TRUE(FolderNames(Dir / "tmp").empty());
    fs::remove(Dir / "out" / c.Result);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space, so an address-space limit cannot be set
// under them; this test runs in the plain builds only.

// Headers of a few hundred bytes that declare a rate of 4.3 GHz (in the only "fmt " chunk or in a
// second one), 100 MHz, or a tag of 1.5 GB: each is refused with its reason, or processed where
// only the tag is bogus, within 512 MiB of address space more than the test holds. (Unbounded, the
// key change took 20 GB for the first and the demuxer 1.5 GB for the tag.)
TEST_F(ProcessSongDecodeTest, HeadersThatDeclareGigabytesAreHandledWithinBoundedMemory) {
  const struct {
    const char* File;
    std::vector<std::uint8_t> Bytes;
    std::optional<TFailureKind> Refused;
  } cases[] = {
      {"rate.wav", PcmDeclaring({4294967271u}), TFailureKind::RateUnsupported},
      {"secondfmt.wav", PcmDeclaring({44100, 4294967271u}), TFailureKind::RateUnsupported},
      {"ext100mhz.wav", ExtensibleDeclaring(100000000, TList::None), TFailureKind::RateUnsupported},
      {"list.wav", ExtensibleDeclaring(44100, TList::BeforeData), TFailureKind::SourceUnsupported},
      {"list_after.wav", ExtensibleDeclaring(44100, TList::AfterData), std::nullopt},
  };
  for (const auto& c : cases) WriteBytes(Dir / c.File, c.Bytes);
  ASSERT_EQ(fs::file_size(Dir / "rate.wav"), 52u);

  const auto runAll = [&] {
    CapAddressSpaceAt(std::size_t{512} << 20);
    bool ok = true;
    for (const auto& c : cases) {
      for (const auto& [mode, shift] : {std::pair{TMode::KeyOnly, 7}, std::pair{TMode::RemoveVocal, 0}}) {
        TSettings settings;
        settings.Mode = mode;
        TRecordingSink sink;
        const TSongOutcome outcome = ProcessSong({Dir / c.File, Dir / "out", shift, Dir / "tmp"}, settings, sink);
        const std::optional<TFailureKind> kind = outcome.Failure ? std::optional(outcome.Failure->Kind) : std::nullopt;
        if (kind != c.Refused || (outcome.Failure && outcome.Failure->Path != Dir / c.File)) {
          std::fprintf(stderr, "%s, mode %d: %s\n", c.File, static_cast<int>(mode),
                       outcome.Failure ? testing::PrintToString(*outcome.Failure).c_str() : "processed");
          ok = false;
        }
      }
    }
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(runAll(), testing::ExitedWithCode(0), "");
}
#endif
