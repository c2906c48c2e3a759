#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
}

#include "audio/waveread.h"
#include "decode/audiodecode.h"
#include "recordinghost.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

struct TCase {
  const char* Name;
  int Rate;
  int Channels;
  int SourceBits;
  const char* Encode;  // ffmpeg output options
  const char* Ext;
};

// Encodes a 1.5-second song in the case's format; `song` keeps the samples that went in.
fs::path MakeFile(const TTempDir& dir, const TCase& c, TSong& song) {
  song = MakeSong(c.Rate, c.Channels, 1.5);
  const fs::path src = dir / "source.wav";
  WriteSong(src, song, c.SourceBits);
  fs::path file = dir / (std::string("song.") + c.Ext);
  EXPECT_TRUE(Ffmpeg("-i " + Quote(src) + " " + c.Encode + " " + Quote(file))) << c.Name;
  return file;
}

// Decodes `file` into dir/decoded.wav and reads the result back.
TDecoded Decode(const TTempDir& dir, const fs::path& file, TRecordingHost& host) {
  EXPECT_EQ(DecodeToWave(file, dir / "decoded.wav", host).FailureIfAny(), std::nullopt);
  return ReadDecoded(dir / "decoded.wav");
}

}  // namespace

// Lossless sources come out as ffmpeg itself decodes them, within one 24-bit step (ffmpeg cuts
// to 24 bits, we round), at their own rate and channel count.
TEST(DecodeToWaveTest, LosslessFormatsMatchFfmpegWithinOneStep) {
  const std::vector<TCase> cases = {
      {"FLAC 16-bit mono 44.1 kHz", 44100, 1, 16, "-c:a flac", "flac"},
      {"FLAC 24-bit stereo 48 kHz", 48000, 2, 24, "-c:a flac", "flac"},
      {"ALAC stereo 44.1 kHz in M4A", 44100, 2, 16, "-c:a alac", "m4a"},
      {"extensible 24-bit stereo WAV", 44100, 2, 24, "-c:a pcm_s24le", "wav"},
      {"32-bit float stereo WAV", 44100, 2, 16, "-af aformat=sample_fmts=flt,volume=0.737 -c:a pcm_f32le", "wav"},
      {"64-bit float mono WAV", 48000, 1, 16, "-af aformat=sample_fmts=flt,volume=0.737 -c:a pcm_f64le", "wav"},
      {"32-bit integer stereo WAV", 48000, 2, 16, "-af aformat=sample_fmts=flt,volume=0.737 -c:a pcm_s32le", "wav"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TSong song;
    const fs::path file = MakeFile(dir, c, song);
    if (std::string(c.Ext) == "wav") {
      TWaveRead plain;
      ASSERT_FALSE(plain.Open(file)) << "the WAV reader itself must refuse this file, or the case tests nothing";
    }

    TRecordingHost host;
    const TDecoded d = Decode(dir, file, host);
    ASSERT_TRUE(d.Opened);
    EXPECT_EQ(d.Bits, 24u);
    EXPECT_EQ(d.Channels, static_cast<unsigned>(c.Channels));
    EXPECT_EQ(d.Rate, static_cast<unsigned>(c.Rate));

    const std::vector<std::int32_t> ref = FfmpegDecode(file, dir / "ref.raw");
    ASSERT_EQ(d.Left.size() * static_cast<std::size_t>(c.Channels), ref.size());
    ASSERT_EQ(d.Left.size(), song.Left.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < d.Left.size(); ++i) {
      for (int ch = 0; ch < c.Channels; ++ch) {
        const double ours = (ch == 0 ? d.Left[i] : d.Right[i]) * 8388608.0;
        const double theirs = ref[i * static_cast<std::size_t>(c.Channels) + static_cast<std::size_t>(ch)] / 256.0;
        worst = std::max(worst, std::fabs(ours - theirs));
      }
    }
    EXPECT_LE(worst, 1.0);
  }
}

// Lossy sources start where the original started (no encoder priming in front) and run to its
// end (no lost tail, and in the containers that record the length no padding either).
TEST(DecodeToWaveTest, LossyFormatsAreAlignedWithTheOriginal) {
  struct TLossy {
    TCase Case;
    int DecodedRate;
    std::size_t ExtraTail;  // frames of encoder padding the container cannot tell us about
  };
  const std::vector<TLossy> cases = {
      {{"MP3 stereo 44.1 kHz", 44100, 2, 16, "-c:a libmp3lame -b:a 192k", "mp3"}, 44100, 0},
      {{"MP3 mono 48 kHz", 48000, 1, 16, "-c:a libmp3lame -b:a 128k", "mp3"}, 48000, 0},
      {{"AAC stereo 44.1 kHz in M4A", 44100, 2, 16, "-c:a aac -b:a 192k", "m4a"}, 44100, 0},
      {{"AAC mono 48 kHz in M4A", 48000, 1, 16, "-c:a aac -b:a 128k", "m4a"}, 48000, 0},
      {{"AAC stereo 44.1 kHz, ADTS", 44100, 2, 16, "-c:a aac -b:a 192k", "aac"}, 44100, 2048},
      {{"Vorbis stereo 44.1 kHz", 44100, 2, 16, "-c:a libvorbis -q:a 6", "ogg"}, 44100, 0},
      {{"Vorbis mono 48 kHz", 48000, 1, 16, "-c:a libvorbis -q:a 6", "oga"}, 48000, 0},
      {{"Opus stereo 48 kHz", 48000, 2, 16, "-c:a libopus -b:a 160k", "opus"}, 48000, 0},
      {{"Opus mono 48 kHz", 48000, 1, 16, "-c:a libopus -b:a 96k", "opus"}, 48000, 0},
  };
  for (const TLossy& l : cases) {
    const TCase& c = l.Case;
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TSong song;
    const fs::path file = MakeFile(dir, c, song);

    TRecordingHost host;
    const TDecoded d = Decode(dir, file, host);
    ASSERT_TRUE(d.Opened);
    EXPECT_EQ(d.Channels, static_cast<unsigned>(c.Channels));
    EXPECT_EQ(d.Rate, static_cast<unsigned>(l.DecodedRate));
    EXPECT_GE(d.Left.size(), song.Left.size());
    EXPECT_LE(d.Left.size(), song.Left.size() + l.ExtraTail);
    EXPECT_EQ(BestLag(song.Left, d.Left, 3000), 0);
    if (c.Channels == 2) {
      EXPECT_EQ(BestLag(song.Right, d.Right, 3000), 0);
    }
  }
}

// Opus always decodes at 48 kHz; a 44.1 kHz original comes back at 48 kHz with its length kept.
TEST(DecodeToWaveTest, OpusFromA441SourceDecodesAt48kHzWithTheSameDuration) {
  TTempDir dir;
  TSong song;
  const fs::path file = MakeFile(dir, {"Opus from 44.1 kHz", 44100, 2, 16, "-c:a libopus", "opus"}, song);
  TRecordingHost host;
  const TDecoded d = Decode(dir, file, host);
  EXPECT_EQ(d.Rate, 48000u);
  EXPECT_NEAR(static_cast<double>(d.Left.size()), song.Left.size() * 48000.0 / 44100.0, 2.0);
}

TEST(DecodeToWaveTest, ProgressClimbsToTheEndAndReturnsToZero) {
  TTempDir dir;
  TSong song;
  const fs::path file = MakeFile(dir, {"MP3", 44100, 2, 16, "-c:a libmp3lame", "mp3"}, song);
  TRecordingHost host;
  ASSERT_TRUE(Decode(dir, file, host).Opened);
  ASSERT_GE(host.Progress.size(), 3u);
  EXPECT_EQ(host.Progress.front(), 0);
  EXPECT_EQ(host.Progress.back(), 0);
  EXPECT_TRUE(std::is_sorted(host.Progress.begin(), host.Progress.end() - 1));
  EXPECT_EQ(host.Progress[host.Progress.size() - 2], 100);
  EXPECT_GT(host.Polls, 10);  // the stop request is looked at after every packet
}

// A stop ends the decoding at the next packet, is no failure and leaves no file, not even one that
// was there before.
TEST(DecodeToWaveTest, AStopLeavesNoFileAndIsNoFailure) {
  TTempDir dir;
  TSong song;
  const fs::path file = MakeFile(dir, {"FLAC", 44100, 2, 16, "-c:a flac", "flac"}, song);
  const fs::path out = dir / "decoded.wav";
  WriteBytes(out, {1, 2, 3});
  TRecordingHost host;
  int pollsAtStop = -1;
  host.OnProgress = [&](int) {
    if (host.Progress.size() == 3) {
      host.Break = true;
      pollsAtStop = host.Polls;
    }
  };
  EXPECT_EQ(DecodeToWave(file, out, host).FailureIfAny(), Stopped(file));
  ASSERT_GE(pollsAtStop, 0) << "the decoding never got going";
  EXPECT_EQ(host.Polls, pollsAtStop + 1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(host.Progress.back(), 0);
}

// What is neither a failure nor for the user goes to the host's log: here, a copy that failed and
// could not be removed after it (a folder holding a file stands at its name).
TEST(DecodeToWaveTest, ACopyThatCannotBeRemovedIsToldToTheLog) {
  TTempDir dir;
  TSong song;
  const fs::path file = MakeFile(dir, {"FLAC", 44100, 2, 16, "-c:a flac", "flac"}, song);
  const fs::path out = dir / "taken.wav";
  fs::create_directory(out);
  WriteBytes(out / "inside", {1});
  TRecordingHost host;
  const TStageResult done = DecodeToWave(file, out, host);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.Failure().Path, out);
  EXPECT_EQ(host.Logged.Lines,
            std::vector<std::string>{"warning: cannot remove the decoded copy " + out.string() + ": " +
                                     std::make_error_code(std::errc::directory_not_empty).message()});
}

// A name that looks like another protocol's address is still a local file.
TEST(DecodeToWaveTest, NamesThatLookLikeAddressesAreLocalFiles) {
  TTempDir dir;
  TSong song;
  const fs::path made = MakeFile(dir, {"MP3", 44100, 1, 16, "-c:a libmp3lame", "mp3"}, song);
  const fs::path odd = dir / "concat:song.mp3|song.mp3";
  fs::rename(made, odd);
  TRecordingHost host;
  EXPECT_TRUE(DecodeToWave(odd, dir / "decoded.wav", host));
  EXPECT_EQ(ReadDecoded(dir / "decoded.wav").Left.size(), song.Left.size());
}

// Once the decoder has run, the library allocates at most 256 MiB at once, whatever a file makes
// it ask for (a tag's declared length, a table's declared size); songs decode within that bound.
TEST(DecodeToWaveTest, TheLibraryAllocatesAtMost256MiBAtOnce) {
  TTempDir dir;
  const TSong song = MakeSong(44100, 2, 0.5);
  WriteSong(dir / "source.wav", song, 24);
  ASSERT_TRUE(Ffmpeg("-i " + Quote(dir / "source.wav") + " -c:a flac " + Quote(dir / "song.flac")));
  TRecordingHost host;
  const TDecoded d = Decode(dir, dir / "song.flac", host);
  EXPECT_EQ(d.Left.size(), song.Left.size());

  void* above = av_malloc((std::size_t{256} << 20) + 1);
  EXPECT_EQ(above, nullptr);
  av_free(above);
  void* within = av_malloc(std::size_t{1} << 20);
  EXPECT_NE(within, nullptr);
  av_free(within);
}

// The decoder refuses a stream whose rate no song has before it sizes anything from it, and
// decodes one whose only oddity is a tag that declares 1.5 GB.
TEST(DecodeToWaveTest, RefusesRatesOutside1kHzTo384kHzAndSurvivesBogusTags) {
  TTempDir dir;
  const struct {
    const char* File;
    std::uint32_t Rate;
    TList List;
    bool Decodes;
  } cases[] = {
      {"100mhz.wav", 100000000, TList::None, false},
      {"500hz.wav", 500, TList::None, false},
      {"384khz.wav", 384000, TList::None, true},
      {"list.wav", 44100, TList::AfterData, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    WriteBytes(dir / c.File, ExtensibleDeclaring(c.Rate, c.List));
    TRecordingHost host;
    const TStageResult done = DecodeToWave(dir / c.File, dir / "decoded.wav", host);
    if (c.Decodes) {
      EXPECT_EQ(done.FailureIfAny(), std::nullopt);
      const TDecoded d = ReadDecoded(dir / "decoded.wav");
      EXPECT_EQ(d.Rate, c.Rate);
      EXPECT_EQ(d.Left.size(), 36u);
    } else {
      EXPECT_EQ(done.FailureIfAny(), (TFailure{TFailureKind::RateUnsupported, dir / c.File, {}}));
      EXPECT_FALSE(fs::exists(dir / "decoded.wav"));
    }
    fs::remove(dir / "decoded.wav");
  }
}
