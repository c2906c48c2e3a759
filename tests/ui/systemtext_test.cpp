// The system's texts as the window shows them: as written under Japanese; under English each one
// has its English, the same words the command-line tool prints where it has the same message.
#include "ui/systemtext.h"

#include <gtest/gtest.h>

#include "cli/texts.h"
#include "ui/controls/messages.h"
#include "ui/language.h"
#include "ui/mainformtexts.h"
#include "ui/runtexts.h"
#include "uitesting.h"

namespace {

// One failure of every kind, and the kinds whose message depends on the file or the reason.
std::vector<TFailure> EveryFailure() {
  std::vector<TFailure> failures;
  for (int kind = 0; kind <= static_cast<int>(TFailureKind::Cancelled); ++kind)
    failures.push_back({static_cast<TFailureKind>(kind), "song.mp3", {}});
  failures.push_back({TFailureKind::SourceUnsupported, "song.wav", {}});
  failures.push_back({TFailureKind::OutputNotWritable, "out.wav", std::make_error_code(std::errc::text_file_busy)});
  return failures;
}

// Every text the modules outside the window report, with the CLI's English where it has the same
// message ("" where it words it its own way).
std::vector<std::pair<QString, std::string>> ReportedTexts() {
  std::vector<std::pair<QString, std::string>> texts;
  SetLanguage(TLanguage::English);
  // A stop is "cancelled" on the tool's progress line, a sentence in the window.
  for (const TFailure& f : EveryFailure())
    texts.emplace_back(QString::fromUtf8(FailureMessage(f)), f.Kind == TFailureKind::Cancelled ? "" : FailureText(f));
  for (int stage = 0; stage <= static_cast<int>(TStage::Encode); ++stage) {
    for (int mode = 0; mode <= static_cast<int>(TMode::ExtractBand); ++mode) {
      const auto s = static_cast<TStage>(stage);
      const auto m = static_cast<TMode>(mode);
      texts.emplace_back(QString::fromUtf8(StageText(s, m)), StageName(s, m));
    }
  }
  const TWarning cut{TWarningKind::CutShort, "song.wav"};
  texts.emplace_back(QString::fromUtf8(WarningMessage(cut)), "");
  for (const auto p : {TTranscriptionProblem::NumberFormat, TTranscriptionProblem::ThresholdRange,
                       TTranscriptionProblem::TempoRange, TTranscriptionProblem::VelocityRange})
    texts.emplace_back(QString::fromUtf8(TranscriptionProblemText(p)), TranscriptionText(p));
  for (int notice = 0; notice <= static_cast<int>(TPreviewNotice::DeviceUnusable); ++notice)
    texts.emplace_back(QString::fromUtf8(PreviewNoticeText(static_cast<TPreviewNotice>(notice))), "");
  for (const char* text :
       {RunTexts::ExistingResults, RunTexts::Replace, RunTexts::SkipThose, RunTexts::Summary, RunTexts::FailuresHeading,
        RunTexts::WarningsHeading, RunTexts::OpenFolder, RunTexts::StopAndClose, RunTexts::OutcomeSkipped})
    texts.emplace_back(QString::fromUtf8(text), "");
  return texts;
}

// The window's own messages.
QStringList WindowTexts() {
  QStringList texts;
  for (const char* text :
       {MainFormTexts::AddSourceFirst,     MainFormTexts::CheckSourceFirst, MainFormTexts::ReversedBand,
        MainFormTexts::ChooseOutputFolder, MainFormTexts::NewVersion,       MainFormTexts::CannotStoreInitial,
        MainFormTexts::FormatNotPlayable,  MainFormTexts::DeviceUnusable,   MainFormTexts::SmallFrameWarning,
        MainFormTexts::AnotherCopyRunning, MainFormTexts::ManualMissing,    MainFormTexts::LanguageAtNextStart,
        MainFormTexts::UpdateConsent,      MainFormTexts::IniUnreadable,    MainFormTexts::IniNotSaved,
        MainFormTexts::NoSuchFolder,       MainFormTexts::AccessDenied,     MainFormTexts::ReadOnly,
        MainFormTexts::DiskFull,           MainFormTexts::HandOverRefused,  MainFormTexts::LinkNotOpened,
        MainFormTexts::NoOpener,           MainFormTexts::DesktopRefused,   MainFormTexts::HelpTitle}) {
    texts << QString::fromUtf8(text);
  }
  return texts;
}

}  // namespace

TEST(SystemText, TheListForTheTranslationsHoldsEveryReportedText) {
  const QStringList known = KnownSystemTexts();
  for (const auto& [text, cli] : ReportedTexts()) EXPECT_TRUE(known.contains(text)) << text.toStdString();
}

TEST(SystemText, EveryTextIsShownInTheWindowsLanguage) {
  const bool japanese = UiLanguage() == TUiLanguage::Japanese;
  auto texts = ReportedTexts();
  for (const QString& text : WindowTexts()) texts.emplace_back(text, "");
  for (const auto& [text, cli] : texts) {
    SCOPED_TRACE(text.toStdString());
    const QString shown = SystemText(text);
    if (japanese) {
      EXPECT_EQ(shown, text);
      continue;
    }
    EXPECT_NE(shown, text);
    if (!cli.empty()) {
      EXPECT_EQ(shown.toStdString(), cli);
    }
  }
}

TEST(SystemText, AStatusLineIsPutTogetherFromRenderedPieces) {
  const QString shown = StatusText("歌 1.mp3", StageText(TStage::Decode, TMode::RemoveVocal));
  if (UiLanguage() == TUiLanguage::Japanese) {
    EXPECT_EQ(shown, QStringLiteral("歌 1.mp3：デコード中..."));
  } else {
    EXPECT_EQ(shown, QStringLiteral("歌 1.mp3: Decoding..."));
  }
  // A text it does not know is shown as it stands.
  for (const QString& other : {QStringLiteral("ほかの文"), QStringLiteral("a：b.wav")})
    EXPECT_EQ(SystemText(other), other);
}
