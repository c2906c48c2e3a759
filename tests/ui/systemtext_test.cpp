// The system's texts as the window shows them: as written under Japanese; under English each one
// has its English, the same words the command-line tool prints.
#include "ui/systemtext.h"

#include <gtest/gtest.h>

#include "cli/texts.h"
#include "decode/decodemessages.h"
#include "engine/keychangemessages.h"
#include "engine/messages.h"
#include "engine/outputnames.h"
#include "midi/wavetomidiparam.h"
#include "preview/previewmessages.h"
#include "ui/language.h"
#include "ui/mainformtexts.h"
#include "uitesting.h"

namespace {

// Every text a module outside the window reports, taken from where it is defined.
QStringList ReportedTexts() {
  QStringList texts;
  for (const char* text :
       {Messages::BrokenWave, Messages::MonoSource, Messages::OutputLocked, Messages::KeyChangeNoMemory,
        Messages::ReversedBand, KeyChangeMessages::RateTooLow, DecodeMessages::StageText, DecodeMessages::Unreadable,
        DecodeMessages::NoAudio, DecodeMessages::TooManyChannels, DecodeMessages::Truncated, DecodeMessages::TooLong,
        DecodeMessages::TempWriteFailed, WaveToMidiMessages::ThresholdRange, WaveToMidiMessages::TempoRange,
        WaveToMidiMessages::VelocityRange, WaveToMidiMessages::NumberFormat, PreviewMessages::EmptyList,
        PreviewMessages::KeyOnlyNotice, PreviewMessages::SmallFrameWarning, PreviewMessages::FormatNotPlayable,
        PreviewMessages::DeviceUnusable, StageText::Transcription, StageText::KeyChange, StageText::Normalize,
        StageText::WritingWave}) {
    texts << QString::fromUtf8(text);
  }
  for (unsigned mode = 0; mode < 4; ++mode) texts << QString::fromUtf8(CancelPassText(mode));
  return texts;
}

// The window's own messages.
QStringList WindowTexts() {
  QStringList texts;
  for (const char* text :
       {MainFormTexts::AddSourceFirst, MainFormTexts::CheckSourceFirst, MainFormTexts::ReversedBand,
        MainFormTexts::ChooseOutputFolder, MainFormTexts::NewVersion, MainFormTexts::CannotStoreInitial,
        MainFormTexts::IniLocked, MainFormTexts::KeyChangeNotPreviewed, MainFormTexts::FormatNotPlayable,
        MainFormTexts::DeviceUnusable, MainFormTexts::SmallFrameWarning, MainFormTexts::AnotherCopyRunning,
        MainFormTexts::ManualMissing, MainFormTexts::LanguageAtNextStart}) {
    texts << QString::fromUtf8(text);
  }
  return texts;
}

}  // namespace

TEST(SystemText, TheListForTheTranslationsHoldsEveryReportedText) {
  const QStringList known = KnownSystemTexts();
  for (const QString& text : ReportedTexts()) EXPECT_TRUE(known.contains(text)) << text.toStdString();
}

TEST(SystemText, EveryTextIsShownInTheWindowsLanguage) {
  const bool japanese = UiLanguage() == TUiLanguage::Japanese;
  SetLanguage(japanese ? TLanguage::Japanese : TLanguage::English);
  for (const QString& text : ReportedTexts() + WindowTexts()) {
    SCOPED_TRACE(text.toStdString());
    const QString shown = SystemText(text);
    if (japanese) {
      EXPECT_EQ(shown, text);
      continue;
    }
    EXPECT_NE(shown, text);
    // Where the command-line tool has English for the text, it is the same English.
    const std::string cli = Translate(text.toStdString());
    if (cli != text.toStdString()) EXPECT_EQ(shown.toStdString(), cli);
  }
}

TEST(SystemText, AStatusLineKeepsItsFileNameAndRendersItsStage) {
  const QString line = QStringLiteral("歌 1.mp3：") + QString::fromUtf8(DecodeMessages::StageText);
  const QString shown = SystemText(line);
  if (UiLanguage() == TUiLanguage::Japanese) {
    EXPECT_EQ(shown, line);
  } else {
    EXPECT_EQ(shown, QStringLiteral("歌 1.mp3: Decoding..."));
  }
  // Neither a text it does not know nor a file name that merely holds the colon is touched.
  for (const QString& other : {QStringLiteral("ほかの文"), QStringLiteral("a：b.wav")}) EXPECT_EQ(SystemText(other), other);
}
