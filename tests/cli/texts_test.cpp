// The two languages of the command-line tool: which one a locale picks, and that every text the
// engine can show has a rendering in each.

#include "cli/texts.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/decodemessages.h"
#include "engine/keychangemessages.h"
#include "engine/messages.h"
#include "engine/outputnames.h"
#include "midi/wavetomidiparam.h"

namespace {

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every message and stage text the engine hands its host.
std::vector<std::string> EngineTexts() {
  std::vector<std::string> texts = {
      Messages::BrokenWave,           Messages::MonoSource,             Messages::OutputLocked,
      Messages::KeyChangeNoMemory,    Messages::ReversedBand,           KeyChangeMessages::RateTooLow,
      WaveToMidiMessages::ThresholdRange, WaveToMidiMessages::TempoRange, WaveToMidiMessages::VelocityRange,
      WaveToMidiMessages::NumberFormat, StageText::Transcription,       StageText::KeyChange,
      StageText::Normalize,           StageText::WritingWave,
      DecodeMessages::StageText,      DecodeMessages::Unreadable,       DecodeMessages::NoAudio,
      DecodeMessages::TooManyChannels, DecodeMessages::Truncated,       DecodeMessages::TooLong,
      DecodeMessages::TempWriteFailed,
  };
  for (unsigned mode = 0; mode < 4; ++mode) texts.emplace_back(CancelPassText(mode));
  return texts;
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

TEST_F(TextsTest, EveryEngineTextHasAnEnglishRenderingAndStaysJapaneseUnderJapanese) {
  for (const std::string& text : EngineTexts()) {
    SetLanguage(TLanguage::Japanese);
    EXPECT_EQ(Translate(text), text);
    SetLanguage(TLanguage::English);
    const std::string english = Translate(text);
    EXPECT_FALSE(english.empty()) << text;
    EXPECT_TRUE(IsAscii(english)) << text << " → " << english;
    // Line breaks stay where the message has them.
    EXPECT_EQ(std::count(english.begin(), english.end(), '\n'), std::count(text.begin(), text.end(), '\n')) << text;
  }
}

TEST_F(TextsTest, StatusLinesKeepTheFileNameAndRenderTheStage) {
  const std::string line = std::string("曲：1.wav") + "：" + StageText::KeyChange;
  SetLanguage(TLanguage::Japanese);
  EXPECT_EQ(Translate(line), line);
  SetLanguage(TLanguage::English);
  EXPECT_EQ(Translate(line), "曲：1.wav: Changing the key...");
  EXPECT_EQ(Translate("曲.wav：unknown"), "曲.wav: unknown");  // unknown stage text passes through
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
