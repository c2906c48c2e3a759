#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "audio/filefailure.h"
#include "decode/audiodecode.h"
#include "decode/decodemessages.h"
#include "decode/sourcefile.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "recordinghost.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

class SourceFileTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(Dir / "out");
    fs::create_directory(Dir / "tmp");
    Song = MakeSong(44100, 2, 1.0);
    WriteSong(Dir / "song.wav", Song);
  }

  // Encodes the song as `name` with the ffmpeg output options `encode`.
  fs::path Encode(const std::string& name, const std::string& encode) {
    const fs::path file = Dir / name;
    EXPECT_TRUE(Ffmpeg("-i " + Quote(Dir / "song.wav") + " " + encode + " " + Quote(file)));
    return file;
  }

  bool Run(TRecordingHost& host, const fs::path& source, unsigned mode, int shift, bool normalize = false,
           bool smf = false) {
    TEngine engine(host);
    engine.Params.ProcessMode = mode;
    engine.Params.FrameLength = 2048;
    engine.Params.NormalizeOn = normalize;
    engine.Params.OutputSMF = smf;
    engine.ProcessTempPath = Dir / "tmp" / "__Hushwave_process.wav";
    const bool ok = ProcessSourceFile(engine, source, Dir / "out", shift);
    EXPECT_TRUE(FolderEntries(Dir / "tmp").empty()) << "the decoded copy must not outlive its file";
    return ok;
  }

  TTempDir Dir;
  TSong Song;
};

// Outputs and status lines carry the original's name; decoding comes first, with its own line.
TEST_F(SourceFileTest, CompressedSourceIsDecodedAndNamedAfterTheOriginal) {
  const fs::path mp3 = Encode("my song.mp3", "-c:a libmp3lame");
  TRecordingHost host;
  ASSERT_TRUE(Run(host, mp3, 1, 2, true, true));
  EXPECT_TRUE(host.Errors.empty());
  const std::string n = "my song.mp3：";
  const std::vector<std::string> expected = {n + "デコード中...",        n + "ボーカル抽出処理中...",
                                             n + "MIDIファイル出力中...", n + "キーチェンジ処理中...",
                                             "WAVファイル書き出し中...", "",
                                             n + "ノーマライズ処理中...", ""};
  EXPECT_EQ(host.Status, expected);
  std::vector<std::string> outputs = FolderEntries(Dir / "out");
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"my song.mid", "my song_ext_s2.wav"}));
}

// Key change only without a shift hands out the decoded sound, not the compressed bytes.
TEST_F(SourceFileTest, KeyOnlyWithoutShiftOutputsTheDecodedAudio) {
  const fs::path flac = Encode("song.flac", "-c:a flac");
  TRecordingHost host;
  ASSERT_TRUE(Run(host, flac, 4, 0));
  TRecordingHost direct;
  ASSERT_TRUE(DecodeToWave(flac, Dir / "direct.wav", direct));
  EXPECT_EQ(ReadBytes(Dir / "out" / "song_trs.wav"), ReadBytes(Dir / "direct.wav"));
  const TDecoded d = ReadDecoded(Dir / "out" / "song_trs.wav");
  EXPECT_EQ(d.Bits, 24u);
  EXPECT_EQ(d.Left, ReadDecoded(Dir / "song.wav").Left);  // a 16-bit code read at 24 bits keeps its value
}

// A file the WAV reader takes goes to the engine as it is: no decoding, and key change only
// without a shift copies it byte for byte, in its own format.
TEST_F(SourceFileTest, PlainWaveGoesStraightToTheEngine) {
  WriteWave(Dir / "eight.wav", 22050, 8, 1, Song.Left, Song.Left);
  for (const char* name : {"song.wav", "eight.wav"}) {
    SCOPED_TRACE(name);
    TRecordingHost host;
    ASSERT_TRUE(Run(host, Dir / name, 4, 0));
    EXPECT_EQ(host.Status, std::vector<std::string>{""});
    const std::string out = fs::path(name).stem().string() + "_trs.wav";
    EXPECT_EQ(ReadBytes(Dir / "out" / out), ReadBytes(Dir / name));
  }
}

// Each bad input shows one message, leaves nothing in the output folder, and the next file of the
// run is processed as usual.
TEST_F(SourceFileTest, BadInputsShowOneMessageAndLeaveNothing) {
  const fs::path mp3 = Encode("whole.mp3", "-c:a libmp3lame");
  std::vector<std::uint8_t> cut = ReadBytes(mp3);
  cut.resize(cut.size() * 2 / 5);
  WriteBytes(Dir / "cut.mp3", cut);
  const std::string text = "This is not a song.\nJust a few lines of text.\n";
  WriteBytes(Dir / "text.mp3", std::vector<std::uint8_t>(text.begin(), text.end()));
  WriteBytes(Dir / "empty.mp3", {});
  WriteBytes(Dir / "text.wav", std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=duration=1:size=64x48:rate=10 -c:v mpeg4 " + Quote(Dir / "video.mp4")));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=red:size=32x32 -frames:v 1 " + Quote(Dir / "cover.png")));
  ASSERT_TRUE(Ffmpeg("-i " + Quote(Dir / "cover.png") + " -c:v png -disposition:v attached_pic -f mp4 " +
                     Quote(Dir / "cover.m4a")));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=duration=0.5 -ac 6 -c:a flac " + Quote(Dir / "six.flac")));
  TRiffBuilder noData;
  noData.Chunk("fmt ", TRiffBuilder::PcmFormat(2, 44100, 16));
  WriteBytes(Dir / "nodata.wav", noData.Bytes());
  std::vector<std::uint8_t> unknownFormat = TRiffBuilder::PcmFormat(2, 44100, 16);
  unknownFormat[0] = 0x34;  // format tag 0x1234: no decoder knows it
  unknownFormat[1] = 0x12;
  TRiffBuilder unknown;
  unknown.Chunk("fmt ", unknownFormat).Chunk("data", std::vector<std::uint8_t>(64, 0));
  WriteBytes(Dir / "unknown.wav", unknown.Bytes());

  struct TCase {
    const char* File;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"cut.mp3", DecodeMessages::Truncated},       {"text.mp3", DecodeMessages::Unreadable},
      {"empty.mp3", DecodeMessages::Unreadable},    {"video.mp4", DecodeMessages::NoAudio},
      {"cover.m4a", DecodeMessages::NoAudio},       {"six.flac", DecodeMessages::TooManyChannels},
      {"missing.mp3", DecodeMessages::Unreadable},  {"nodata.wav", Messages::BrokenWave},
      {"unknown.wav", Messages::BrokenWave},        {"text.wav", Messages::BrokenWave},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    for (const unsigned mode : {0u, 4u}) {
      TRecordingHost host;
      EXPECT_FALSE(Run(host, Dir / c.File, mode, 0));
      EXPECT_EQ(host.Errors, std::vector<std::string>{c.Message});
      EXPECT_TRUE(FolderEntries(Dir / "out").empty());
      EXPECT_EQ(host.Status.back(), "");
    }
  }
  TRecordingHost host;
  EXPECT_TRUE(Run(host, mp3, 0, 0));
  EXPECT_TRUE(fs::exists(Dir / "out" / "whole_rem.wav"));
}

// A FIFO or a folder is refused at once, with the system's reason: no decoder waits for a writer.
TEST_F(SourceFileTest, NonRegularFilesAreRefusedWithTheirReason) {
  class TReasonHost : public TRecordingHost {
  public:
    void FailureReason(const std::error_code& reason) override { Reasons.push_back(reason); }
    std::vector<std::error_code> Reasons;
  };
  ASSERT_EQ(::mkfifo((Dir / "pipe.mp3").c_str(), 0600), 0);
  fs::create_directory(Dir / "folder.flac");
  struct TCase {
    const char* File;
    std::error_code Reason;
  };
  for (const TCase& c : {TCase{"pipe.mp3", make_error_code(TFileFailure::NotRegularFile)},
                         TCase{"folder.flac", std::error_code(EISDIR, std::generic_category())}}) {
    SCOPED_TRACE(c.File);
    TReasonHost host;
    EXPECT_FALSE(Run(host, Dir / c.File, 0, 0));
    EXPECT_EQ(host.Errors, std::vector<std::string>{DecodeMessages::Unreadable});
    EXPECT_EQ(host.Reasons, std::vector<std::error_code>{c.Reason});
    EXPECT_TRUE(FolderEntries(Dir / "out").empty());
  }
}

// The decoded copy goes when the file is done: after success (checked by every Run), after a
// failing stage and after a cancel during decoding or during the engine's stages.
TEST_F(SourceFileTest, DecodedCopyIsRemovedAfterFailureAndCancel) {
  const fs::path mono = Encode("mono.m4a", "-ac 1 -c:a aac");
  TRecordingHost failing;
  EXPECT_FALSE(Run(failing, mono, 0, 0));  // the vocal pass needs two channels
  EXPECT_EQ(failing.Errors, std::vector<std::string>{Messages::MonoSource});

  const fs::path ogg = Encode("song.ogg", "-c:a libvorbis");
  for (const int cancelAt : {2, 40}) {
    SCOPED_TRACE(cancelAt);
    TRecordingHost host;
    host.OnPump = [&](int pumps) { host.Break = pumps >= cancelAt; };
    EXPECT_FALSE(Run(host, ogg, 0, 0));
    EXPECT_TRUE(host.Errors.empty());
  }
}
