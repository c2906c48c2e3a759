// The two languages of the command-line tool: which one a locale picks, and that every text the
// engine can show has a rendering in each.

#include "cli/texts.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls/messages.h"

namespace {

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// One failure of every kind, and the kinds whose message depends on the file or the reason.
std::vector<TFailure> EveryFailure() {
  std::vector<TFailure> failures;
  for (int kind = 0; kind <= static_cast<int>(TFailureKind::Cancelled); ++kind)
    failures.push_back({static_cast<TFailureKind>(kind), "song.mp3", {}});
  failures.push_back({TFailureKind::SourceUnsupported, "song.WAV", {}});
  failures.push_back({TFailureKind::OutputNotWritable, "out.wav", std::make_error_code(std::errc::text_file_busy)});
  return failures;
}

class TextsTest : public testing::Test {
protected:
  void TearDown() override { SetLanguage(TLanguage::English); }
};

}  // namespace

TEST(Language, FirstSetVariableOfLcAllLcMessagesLangDecides) {
  struct TCase {
    const char *lcAll, *lcMessages, *lang;
    TLanguage expected;
  };
  const TCase cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", TLanguage::Japanese},
      {nullptr, nullptr, "ja", TLanguage::Japanese},
      {nullptr, nullptr, "en_US.UTF-8", TLanguage::English},
      {nullptr, nullptr, nullptr, TLanguage::English},
      {"C", nullptr, "ja_JP.UTF-8", TLanguage::English},
      {"", "", "ja_JP.eucJP", TLanguage::Japanese},  // empty counts as unset
      {nullptr, "ja_JP.UTF-8", "C", TLanguage::Japanese},
      {"ja_JP.UTF-8", "C", "C", TLanguage::Japanese},
      {nullptr, nullptr, "jv_ID", TLanguage::English},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// Under Japanese the tool prints the system's own texts, those of the desktop program; under any
// other language an English rendering with its lines broken where the Japanese has them.
TEST_F(TextsTest, EveryFailureStageAndSettingsProblemHasBothLanguages) {
  for (const TFailure& failure : EveryFailure()) {
    SetLanguage(TLanguage::Japanese);
    const std::string japanese = FailureText(failure);
    EXPECT_EQ(japanese, FailureMessage(failure).Japanese);
    SetLanguage(TLanguage::English);
    const std::string english = FailureText(failure);
    EXPECT_FALSE(english.empty());
    EXPECT_TRUE(IsAscii(english)) << english;
    EXPECT_EQ(Lines(english), Lines(japanese)) << english;
  }
  // A .wav file we cannot read keeps the WAV message; other songs get the one listing the formats.
  EXPECT_EQ(&FailureMessage({TFailureKind::SourceUnsupported, "a.wav", {}}), &Messages::BrokenWave);
  EXPECT_EQ(&FailureMessage({TFailureKind::SourceUnsupported, "a.mp3", {}}), &Messages::AudioUnreadable);
  EXPECT_EQ(&FailureMessage({TFailureKind::OutputNotWritable, "a", std::make_error_code(std::errc::permission_denied)}),
            &Messages::OutputNotWritable);
  EXPECT_EQ(&FailureMessage({TFailureKind::OutputNotWritable, "a", std::make_error_code(std::errc::text_file_busy)}),
            &Messages::OutputLocked);

  for (int stage = 0; stage <= static_cast<int>(TStage::Encode); ++stage) {
    for (int mode = 0; mode <= static_cast<int>(TMode::ExtractBand); ++mode) {
      SetLanguage(TLanguage::Japanese);
      const std::string japanese = StageName(static_cast<TStage>(stage), static_cast<TMode>(mode));
      EXPECT_FALSE(japanese.empty());
      SetLanguage(TLanguage::English);
      const std::string english = StageName(static_cast<TStage>(stage), static_cast<TMode>(mode));
      EXPECT_FALSE(english.empty());
      EXPECT_TRUE(IsAscii(english)) << english;
    }
  }
  for (const auto problem : {TTranscriptionProblem::NumberFormat, TTranscriptionProblem::ThresholdRange,
                             TTranscriptionProblem::TempoRange, TTranscriptionProblem::VelocityRange}) {
    SetLanguage(TLanguage::Japanese);
    EXPECT_EQ(TranscriptionText(problem), TranscriptionProblemText(problem).Japanese);
    SetLanguage(TLanguage::English);
    EXPECT_TRUE(IsAscii(TranscriptionText(problem)));
    EXPECT_FALSE(TranscriptionText(problem).empty());
  }
}

TEST_F(TextsTest, EveryOwnTextExistsInBothLanguages) {
  for (int id = 0; id < static_cast<int>(TText::Count); ++id) {
    SetLanguage(TLanguage::Japanese);
    const std::string japanese = Text(static_cast<TText>(id));
    SetLanguage(TLanguage::English);
    const std::string english = Text(static_cast<TText>(id));
    EXPECT_FALSE(japanese.empty()) << id;
    EXPECT_FALSE(english.empty()) << id;
    EXPECT_TRUE(IsAscii(english)) << english;
  }
  EXPECT_EQ(Format("%1 and %2 → %3, 100%", {"a", "b", "c"}), "a and b → c, 100%");
}
