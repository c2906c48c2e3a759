// Results in every format: decoded back and compared with the WAV result, their tags and cover
// read back with FFmpeg's own reader, and the whole-file check each format's results get.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/audiodecode.h"
#include "decode/songtags.h"
#include "recordinghost.h"
#include "recordingsink.h"
#include "song/completeresult.h"
#include "song/processsong.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

const std::vector<std::pair<std::string, std::string>> SongFields = {{"title", "Harbour Lights"},
                                                                     {"artist", "Quay Singers"},
                                                                     {"album", "Night Ferry"},
                                                                     {"album_artist", "Various"},
                                                                     {"track", "3/12"},
                                                                     {"disc", "1/2"},
                                                                     {"date", "2019"},
                                                                     {"genre", "Ballad"}};

class ResultFormatsTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(Dir / "out");
    fs::create_directory(Dir / "tmp");
    WriteSong(Dir / "song.wav", MakeSong(44100, 2, 2.0));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=red:s=16x16 -frames:v 1 " + Quote(Dir / "cover.png")));
    std::string metadata;
    for (const auto& [key, value] : SongFields) metadata += " -metadata " + key + "=" + ShellQuote(value);
    Tagged = Dir / "Harbour Lights.mp3";
    ASSERT_TRUE(Ffmpeg("-i " + Quote(Dir / "song.wav") + " -i " + Quote(Dir / "cover.png") +
                       " -map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic -id3v2_version 3" +
                       metadata + " " + Quote(Tagged)));
    const std::vector<std::uint8_t> cover = ReadBytes(Dir / "cover.png");
    Cover.assign(cover.begin(), cover.end());
  }

  // The one result of `source` in `options.Format`, with the settings of a plain vocal removal.
  fs::path Run(const fs::path& source, TResultOptions options, int shift = 0, TMode mode = TMode::RemoveVocal) {
    TSettings settings;
    settings.Mode = mode;
    settings.FrameLength = 2048;
    settings.Normalize = false;
    TSongJob job{source, Dir / "out", shift, Dir / "tmp"};
    job.Result = options;
    TRecordingSink sink;
    const TSongOutcome outcome = ProcessSong(job, settings, sink);
    EXPECT_TRUE(outcome.Ok()) << testing::PrintToString(outcome.Failure);
    EXPECT_EQ(outcome.Outputs.size(), 1u);
    return outcome.Outputs.empty() ? fs::path() : outcome.Outputs.front();
  }

  // `file` decoded as the program decodes a song: encoder delay and padding dropped.
  TDecoded Decode(const fs::path& file) {
    const fs::path wave = Dir / "tmp" / (file.filename().string() + ".wav");
    TRecordingHost host;
    EXPECT_TRUE(DecodeToWave(file, wave, host)) << file;
    TDecoded decoded = ReadDecoded(wave);
    fs::remove(wave);
    return decoded;
  }

  TTempDir Dir;
  fs::path Tagged;
  std::string Cover;
};

TResultOptions Options(TResultFormat format, TTagging tagging = TTagging::Default) {
  TResultOptions options;
  options.Format = format;
  options.Tagging = tagging;
  return options;
}

// The amplitude of the sine at `hz` in `samples` at `rate`, over the middle of the file.
double SineAmplitude(const std::vector<double>& samples, double hz, int rate) {
  const std::size_t from = samples.size() / 4, span = samples.size() / 2;
  double re = 0.0, im = 0.0, window = 0.0;
  for (std::size_t i = 0; i < span; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(span));
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / rate;
    re += w * samples[from + i] * std::cos(phase);
    im += w * samples[from + i] * std::sin(phase);
    window += w;
  }
  return 2.0 * std::hypot(re, im) / window;
}

}  // namespace

// Every format from one tagged MP3: the length and the start of the WAV result, the song's tags
// with a title that says what was done, and its cover.
TEST_F(ResultFormatsTest, EachFormatLinesUpAndCarriesTheTagsAndCover) {
  const TDecoded reference = ReadDecoded(Run(Tagged, Options(TResultFormat::Wav24)));
  ASSERT_TRUE(reference.Opened);
  struct TCase {
    TResultFormat format;
    const char* name;
    int rate;  // the result's own
    int lagSlack;
  };
  const TCase cases[] = {
      {TResultFormat::Flac, "Harbour Lights_rem.flac", 44100, 0},
      {TResultFormat::Mp3, "Harbour Lights_rem.mp3", 44100, 0},
      {TResultFormat::Ogg, "Harbour Lights_rem.ogg", 44100, 0},
      {TResultFormat::Opus, "Harbour Lights_rem.opus", 48000, 1},
      {TResultFormat::M4a, "Harbour Lights_rem.m4a", 44100, 0},
  };
  std::vector<std::pair<std::string, std::string>> expected = SongFields;
  expected[0].second = "Harbour Lights (off vocal)";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path result = Run(Tagged, Options(c.format));
    EXPECT_EQ(result, Dir / "out" / c.name);
    EXPECT_TRUE(CompleteResult(result));
    const TDecoded back = Decode(result);
    ASSERT_TRUE(back.Opened);
    EXPECT_EQ(static_cast<int>(back.Rate), c.rate);
    const auto length = static_cast<double>(reference.Left.size()) * c.rate / 44100.0;
    EXPECT_NEAR(static_cast<double>(back.Left.size()), length, c.rate == 44100 ? 0.0 : 1.0);
    if (c.rate == 44100) {
      EXPECT_EQ(BestLag(reference.Left, back.Left, 64), 0);
    }

    const TSongTags tags = ReadSongTags(result);
    EXPECT_EQ(tags.Fields, expected);
    EXPECT_EQ(tags.Picture, Cover);
    EXPECT_EQ(tags.PictureMime, "image/png");
  }
}

// FLAC holds exactly the samples of the WAV result at the song's precision: 16 bits from a 16-bit
// song, 24 from a 24-bit one.
TEST_F(ResultFormatsTest, FlacHoldsTheWaveResultsSamples) {
  const TSong song = MakeSong(44100, 2, 1.0);
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const fs::path source = Dir / ("deep" + std::to_string(bits) + ".wav");
    WriteSong(source, song, bits);
    const TDecoded wave = ReadDecoded(Run(source, Options(bits == 16 ? TResultFormat::Wav : TResultFormat::Wav24)));
    const fs::path flac = Run(source, Options(TResultFormat::Flac));
    EXPECT_EQ(SourcePrecision(flac), bits);
    const TDecoded back = Decode(flac);
    ASSERT_TRUE(wave.Opened && back.Opened);
    EXPECT_EQ(wave.Bits, static_cast<unsigned>(bits));
    EXPECT_EQ(back.Left, wave.Left);
    EXPECT_EQ(back.Right, wave.Right);
  }
}

// A WAV result stays a plain file unless its tags are asked for; then the chunk carries them and
// the sound is the same.
TEST_F(ResultFormatsTest, WaveTagsOnlyWhenAskedFor) {
  const fs::path plain = Run(Tagged, Options(TResultFormat::Wav));
  const std::vector<std::uint8_t> plainBytes = ReadBytes(plain);
  EXPECT_TRUE(ReadSongTags(plain).Fields.empty());
  const fs::path tagged = Run(Tagged, Options(TResultFormat::Wav, TTagging::Always), 2);
  const TSongTags tags = ReadSongTags(tagged);
  EXPECT_EQ(tags.Get("title"), "Harbour Lights (off vocal, key +2)");
  EXPECT_EQ(tags.Get("artist"), "Quay Singers");
  EXPECT_EQ(tags.Get("genre"), "Ballad");
  EXPECT_TRUE(CompleteResult(tagged));
  EXPECT_TRUE(ReadDecoded(tagged).Opened);

  // Without tags the song's name is the title; --no-tags writes none.
  const fs::path untitled = Dir / "Quiet Harbour.wav";
  fs::copy_file(Dir / "song.wav", untitled);
  EXPECT_EQ(ReadSongTags(Run(untitled, Options(TResultFormat::Mp3), 0, TMode::ExtractVocal)).Get("title"),
            "Quiet Harbour (vocal)");
  EXPECT_TRUE(ReadSongTags(Run(Tagged, Options(TResultFormat::Ogg, TTagging::None))).Fields.empty());
  // The plain WAV result was written before any of these, byte for byte as it stays.
  EXPECT_EQ(ReadBytes(plain), plainBytes);
}

// A partial at -110 dBFS lies below the last bit of 16-bit samples: a 24-bit result keeps it through
// the vocal removal and the key change, a 16-bit one loses it on the way.
TEST_F(ResultFormatsTest, QuietPartialSurvivesRemovalAndKeyChangeAt24Bits) {
  const double amplitude = std::pow(10.0, -110.0 / 20.0);
  const int rate = 44100;
  std::vector<double> left(static_cast<std::size_t>(rate) * 2), right(left.size(), 0.0);
  for (std::size_t i = 0; i < left.size(); ++i)
    left[i] = amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate);
  const fs::path source = Dir / "faint.wav";
  WriteWave(source, rate, 24, 2, left, right);
  const double shifted = 1000.0 * std::pow(2.0, 2.0 / 12.0);

  const TDecoded deep = ReadDecoded(Run(source, Options(TResultFormat::Wav24), 2));
  ASSERT_TRUE(deep.Opened);
  EXPECT_EQ(deep.Bits, 24u);
  EXPECT_NEAR(20.0 * std::log10(SineAmplitude(deep.Left, shifted, rate)), -110.0, 1.5);
  const TDecoded flac = Decode(Run(source, Options(TResultFormat::Flac), 2));
  EXPECT_EQ(flac.Left, deep.Left);

  const TDecoded shallow = ReadDecoded(Run(source, Options(TResultFormat::Wav), 2));
  ASSERT_TRUE(shallow.Opened);
  EXPECT_EQ(shallow.Bits, 16u);
  EXPECT_LT(SineAmplitude(shallow.Left, shifted, rate), amplitude / 10.0);
}

// A result of each format is whole, and the same file cut short is not: a resumed run redoes it.
TEST_F(ResultFormatsTest, ResultsCutShortAreNotComplete) {
  for (const char* ext : {".flac", ".mp3", ".ogg", ".opus", ".m4a"}) {
    SCOPED_TRACE(ext);
    const fs::path whole = Dir / (std::string("whole") + ext), cut = Dir / (std::string("cut") + ext);
    ASSERT_TRUE(Ffmpeg("-i " + Quote(Dir / "song.wav") + " " + Quote(whole)));
    EXPECT_TRUE(CompleteResult(whole));
    std::vector<std::uint8_t> bytes = ReadBytes(whole);
    bytes.resize(bytes.size() * 2 / 3);
    WriteBytes(cut, bytes);
    EXPECT_FALSE(CompleteResult(cut));
  }
}
