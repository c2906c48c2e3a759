/*
 * Tests result formats: their lowercase names in both directions, the output path built from a
 * source name, mode and key shift, which quality or bit-rate option each format accepts, when tags
 * are written, and the title given to a result. CheckResultOptions is the shared check, and the
 * last test feeds it what WithWindowSetting makes for every format, so the window can never
 * produce a rejected setting.
 */
#include <gtest/gtest.h>

#include "engine/outputnames.h"
#include "engine/resultformat.h"

namespace fs = std::filesystem;

TEST(ResultFormat, NamesAndExtensionsRoundTrip) {
  struct TCase {
    TResultFormat format;
    const char* name;
    const char* result;
  };
  const TCase cases[] = {
      {TResultFormat::Wav, "wav", "/out/song_rem.wav"},    {TResultFormat::Wav24, "wav24", "/out/song_rem.wav"},
      {TResultFormat::Flac, "flac", "/out/song_rem.flac"}, {TResultFormat::Mp3, "mp3", "/out/song_rem.mp3"},
      {TResultFormat::Ogg, "ogg", "/out/song_rem.ogg"},    {TResultFormat::Opus, "opus", "/out/song_rem.opus"},
      {TResultFormat::M4a, "m4a", "/out/song_rem.m4a"},
  };
  for (const TCase& c : cases) {
    EXPECT_STREQ(ResultFormatName(c.format), c.name);
    EXPECT_EQ(ResultFormatNamed(c.name), c.format) << c.name;
    // The extension follows the format, with Wav24 still writing .wav, and the source's own
    // extension is dropped; removal with no shift adds _rem.
    EXPECT_EQ(OutputPath("/music/song.mp3", "/out", TMode::RemoveVocal, 0, c.format), fs::path(c.result));
  }
  // Only the last extension is replaced, so the stem a.b keeps its dot, and extraction shifted by
  // −2 adds _ext_f2.
  EXPECT_EQ(OutputPath("/music/a.b.flac", "/out", TMode::ExtractVocal, -2, TResultFormat::Flac),
            fs::path("/out/a.b_ext_f2.flac"));
  // Name lookup is exact: upper case, the empty string and names not in the list are all rejected.
  for (const char* unknown : {"", "WAV", "aac", "mp4", "wav16"}) EXPECT_FALSE(ResultFormatNamed(unknown)) << unknown;
}

TEST(ResultFormat, OptionsAreCheckedAgainstTheFormat) {
  struct TCase {
    TResultFormat format;
    std::optional<int> quality, bitrate;
    TResultOptionProblem problem;
  };
  const TCase cases[] = {
      {TResultFormat::Wav, {}, {}, TResultOptionProblem::None},
      {TResultFormat::Wav, 5, {}, TResultOptionProblem::NoQuality},
      {TResultFormat::Wav24, {}, 128, TResultOptionProblem::NoBitrate},
      {TResultFormat::Flac, 0, {}, TResultOptionProblem::None},
      {TResultFormat::Flac, 8, {}, TResultOptionProblem::None},
      {TResultFormat::Flac, 9, {}, TResultOptionProblem::QualityRange},
      {TResultFormat::Flac, {}, 700, TResultOptionProblem::NoBitrate},
      {TResultFormat::Mp3, 0, {}, TResultOptionProblem::None},
      {TResultFormat::Mp3, 10, {}, TResultOptionProblem::QualityRange},
      {TResultFormat::Mp3, {}, 320, TResultOptionProblem::None},
      {TResultFormat::Mp3, {}, 321, TResultOptionProblem::BitrateRange},
      {TResultFormat::Mp3, 2, 192, TResultOptionProblem::BothQualityAndBitrate},
      {TResultFormat::Ogg, -1, {}, TResultOptionProblem::None},
      {TResultFormat::Ogg, -2, {}, TResultOptionProblem::QualityRange},
      {TResultFormat::Ogg, {}, 192, TResultOptionProblem::NoBitrate},
      {TResultFormat::Opus, {}, 6, TResultOptionProblem::None},
      {TResultFormat::Opus, {}, 5, TResultOptionProblem::BitrateRange},
      {TResultFormat::Opus, 5, {}, TResultOptionProblem::NoQuality},
      {TResultFormat::M4a, {}, 512, TResultOptionProblem::None},
      {TResultFormat::M4a, {}, 513, TResultOptionProblem::BitrateRange},
  };
  for (const TCase& c : cases) {
    TResultOptions options;
    options.Format = c.format;
    options.Quality = c.quality;
    options.Bitrate = c.bitrate;
    // The cases fix the rules. WAV takes neither option. FLAC and Ogg take only a quality: FLAC
    // 0..8, and Ogg down to −1 but not −2. Opus and M4a take only a bit rate: Opus from 6, M4a up
    // to 512. MP3 takes a quality below 10 or a bit rate up to 320, but not both; value_or(−99)
    // marks an unset option in the message.
    EXPECT_EQ(CheckResultOptions(options), c.problem)
        << ResultFormatName(c.format) << " " << c.quality.value_or(-99) << " " << c.bitrate.value_or(-99);
  }
}

TEST(ResultFormat, TagsGoWhereTheFormatKeepsThem) {
  struct TCase {
    TResultFormat format;
    TTagging tagging;
    bool tags;
  };
  const TCase cases[] = {
      {TResultFormat::Wav, TTagging::Default, false}, {TResultFormat::Wav24, TTagging::Default, false},
      {TResultFormat::Wav, TTagging::Always, true},   {TResultFormat::Flac, TTagging::Default, true},
      {TResultFormat::Mp3, TTagging::Default, true},  {TResultFormat::Mp3, TTagging::None, false},
      {TResultFormat::M4a, TTagging::None, false},
  };
  for (const TCase& c : cases) {
    TResultOptions options;
    options.Format = c.format;
    options.Tagging = c.tagging;
    // WAV writes tags only with Always, FLAC and MP3 write them by default, and None turns tagging
    // off.
    EXPECT_EQ(WritesTags(options), c.tags) << ResultFormatName(c.format);
  }
}

TEST(ResultFormat, TitleSaysWhatWasDone) {
  struct TCase {
    TMode mode;
    int shift;
    TTitleLanguage language;
    const char* title;
  };
  const TCase cases[] = {
      {TMode::RemoveVocal, 0, TTitleLanguage::English, "Harbour Lights (off vocal)"},
      {TMode::ExtractVocal, 0, TTitleLanguage::English, "Harbour Lights (vocal)"},
      {TMode::RemoveBand, 0, TTitleLanguage::English, "Harbour Lights (band removed)"},
      {TMode::ExtractBand, 0, TTitleLanguage::English, "Harbour Lights (band)"},
      {TMode::RemoveVocal, 2, TTitleLanguage::English, "Harbour Lights (off vocal, key +2)"},
      {TMode::ExtractBand, -3, TTitleLanguage::English, "Harbour Lights (band, key -3)"},
      {TMode::KeyOnly, 5, TTitleLanguage::English, "Harbour Lights (key +5)"},
      {TMode::KeyOnly, 0, TTitleLanguage::English, "Harbour Lights"},
      {TMode::RemoveVocal, 0, TTitleLanguage::Japanese, "Harbour Lights (オフボーカル)"},
      {TMode::ExtractVocal, -1, TTitleLanguage::Japanese, "Harbour Lights (ボーカル、キー-1)"},
      {TMode::KeyOnly, 7, TTitleLanguage::Japanese, "Harbour Lights (キー+7)"},
  };
  // A suffix names the mode, and a nonzero shift adds the key with its sign; KeyOnly with no shift
  // leaves the title bare, and the Japanese form joins its parts without spaces.
  for (const TCase& c : cases) EXPECT_EQ(ResultTitle("Harbour Lights", c.mode, c.shift, c.language), c.title);
}

// The window's one setting per format: the quality where there is one, else the bit rate, kept
// within its range; WAV has none.
TEST(ResultFormat, WindowSettingIsTheQualityOrElseTheBitrate) {
  EXPECT_FALSE(WindowSettingRange(TResultFormat::Wav));
  EXPECT_FALSE(WithWindowSetting(TResultFormat::Wav24, 5).Quality);
  EXPECT_EQ(WithWindowSetting(TResultFormat::Flac, 8).Quality, 8);
  // Settings out of range are clamped: MP3 12 becomes quality 9, and M4a 1 rises to bit rate 32;
  // MP3 gets a quality and so no bit rate.
  EXPECT_EQ(WithWindowSetting(TResultFormat::Mp3, 12).Quality, 9);
  EXPECT_FALSE(WithWindowSetting(TResultFormat::Mp3, 2).Bitrate);
  EXPECT_EQ(WithWindowSetting(TResultFormat::Opus, 96).Bitrate, 96);
  EXPECT_EQ(WithWindowSetting(TResultFormat::M4a, 1).Bitrate, 32);
  for (const TResultFormat format : AllResultFormats)
    EXPECT_EQ(CheckResultOptions(WithWindowSetting(format, 0)), TResultOptionProblem::None) << ResultFormatName(format);
}
