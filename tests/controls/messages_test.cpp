// The texts the desktop program and the command-line tool share: every one the engine, the
// decoder or the preview can report carries both languages, and the English says it with the same
// shape (its lines and its arguments).
#include "ui/controls/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Every message the lookups can give, with the failures whose message depends on the file or the
// reason.
std::vector<const TMessage*> EveryReportedMessage() {
  std::vector<const TMessage*> messages;
  for (int kind = 0; kind <= static_cast<int>(TFailureKind::Cancelled); ++kind)
    messages.push_back(&FailureMessage({static_cast<TFailureKind>(kind), "song.mp3", {}}));
  messages.push_back(&FailureMessage({TFailureKind::SourceUnsupported, "song.WAV", {}}));
  messages.push_back(
      &FailureMessage({TFailureKind::OutputNotWritable, "out.wav", std::make_error_code(std::errc::text_file_busy)}));
  messages.push_back(&WarningMessage({TWarningKind::CutShort, "song.wav"}));
  for (int stage = 0; stage <= static_cast<int>(TStage::Encode); ++stage) {
    for (int mode = 0; mode <= static_cast<int>(TMode::ExtractBand); ++mode)
      messages.push_back(&StageText(static_cast<TStage>(stage), static_cast<TMode>(mode)));
  }
  for (const auto problem : {TTranscriptionProblem::NumberFormat, TTranscriptionProblem::ThresholdRange,
                             TTranscriptionProblem::TempoRange, TTranscriptionProblem::VelocityRange})
    messages.push_back(&TranscriptionProblemText(problem));
  for (int notice = 0; notice <= static_cast<int>(TPreviewNotice::DeviceUnusable); ++notice)
    messages.push_back(&PreviewNoticeText(static_cast<TPreviewNotice>(notice)));
  messages.push_back(&Messages::NotRegularFile);
  messages.push_back(&Messages::ReplacedWhileWritten);
  return messages;
}

bool HasJapanese(const std::string& text) {
  // Every Japanese character is three bytes or more in UTF-8; an English text has none of them.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
}

std::multiset<std::string> Arguments(const std::string& text) {
  static const std::regex argument("%[1-9]");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), argument); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

}  // namespace

TEST(SharedMessages, EveryReportedTextHasBothLanguagesInTheSameShape) {
  for (const TMessage* message : EveryReportedMessage()) {
    const std::string japanese = message->Japanese, english = message->English;
    SCOPED_TRACE(japanese);
    EXPECT_TRUE(HasJapanese(japanese));
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(HasJapanese(english)) << english;
    EXPECT_EQ(std::count(english.begin(), english.end(), '\n'), std::count(japanese.begin(), japanese.end(), '\n'))
        << english;
    EXPECT_EQ(Arguments(english), Arguments(japanese)) << english;
    EXPECT_EQ(message->In(TLanguage::Japanese), message->Japanese);
    EXPECT_EQ(message->In(TLanguage::English), message->English);
  }
}

// A song with no spectral pass shows no text for it, and a settings check that found nothing has
// no message.
TEST(SharedMessages, NothingToSayIsEmptyInBothLanguages) {
  for (const TMessage* message :
       {&StageText(TStage::SpectralPass, TMode::KeyOnly), &TranscriptionProblemText(TTranscriptionProblem::None)}) {
    EXPECT_STREQ(message->Japanese, "");
    EXPECT_STREQ(message->English, "");
  }
}
