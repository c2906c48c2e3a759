/*
 * Drives one batch run from the window's list. Start calls Prepare, which puts the questions in
 * the order the user meets them, then hands the planned jobs to the TBatchRun it owns. The batch's
 * SongFinished marks each song's row as soon as the song ends. Its Finished lands in Finish, which
 * keeps the summary line, emits Ended and shows the summary unless the controller has been
 * silenced. BoxQuestions builds the default questions from the window's boxes, each answered
 * through ModalSeam's hooks when they are set. ConflictText, SummaryLine and SummaryDetails only
 * put texts together.
 */
#include "ui/runcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <utility>

#include "ui/controls/messages.h"
#include "ui/language.h"
#include "ui/sourcelistmodel.h"

namespace {

// Maps each of the batch's four outcomes onto the list's outcome of the same name; a value outside
// the switch falls through to None.
TSourceListModel::TOutcome ListOutcome(TBatchRun::TOutcome outcome) {
  switch (outcome) {
    case TBatchRun::TOutcome::Done: return TSourceListModel::TOutcome::Done;
    case TBatchRun::TOutcome::Failed: return TSourceListModel::TOutcome::Failed;
    case TBatchRun::TOutcome::Cancelled: return TSourceListModel::TOutcome::Cancelled;
    case TBatchRun::TOutcome::Skipped: return TSourceListModel::TOutcome::Skipped;
  }
  return TSourceListModel::TOutcome::None;
}

// Where the output-folder chooser opens: the last folder used while it exists, else the user's
// music folder, else home. A folder that is gone would leave the chooser with nothing to confirm.
QString OutputChooserStart(const QString& last) {
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (!music.isEmpty() && QFileInfo(music).isDir()) return music;
  return QDir::homePath();
}

// Turns the path's native bytes back into text with Qt's file-name decoding, so a name is shown as
// the system reads it.
QString ShownPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::optional<QString> ChooseFolderIn(QWidget* owner, const QString& title, const QString& lastFolder) {
  const QString initial = OutputChooserStart(lastFolder);
  // When the seam has a folder hook, it answers instead of any dialog, and its false return counts
  // as a cancel.
  if (ModalSeam().Folder) {
    QString folder;
    if (!ModalSeam().Folder(folder, title, owner, initial)) return std::nullopt;
    return folder;
  }
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  // The native chooser is used only when it speaks the UI's language; otherwise Qt's own dialog is
  // asked for.
  if (!NativeDialogsSpeakUiLanguage()) options |= QFileDialog::DontUseNativeDialog;
  const QString chosen = QFileDialog::getExistingDirectory(owner, title, initial, options);
  // getExistingDirectory gives an empty string when the user cancels, which is read as no choice.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

TExistingAnswer AskExistingIn(QWidget* owner, const QString& question) {
  // The seam's answer maps as the box's buttons do: Yes to Replace, No to Skip, anything else to
  // Cancel.
  if (ModalSeam().Message) {
    const TConfirmResult answer = ModalSeam().Message(TMessageKind::Confirm, question, owner, true);
    return answer == TConfirmResult::Yes  ? TExistingAnswer::Replace
           : answer == TConfirmResult::No ? TExistingAnswer::Skip
                                          : TExistingAnswer::Cancel;
  }
  QMessageBox box(QMessageBox::Question, MessageCaption(TMessageKind::Confirm), question,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
  box.button(QMessageBox::Yes)->setText(TRunController::tr("置き換える"));
  box.button(QMessageBox::No)->setText(TRunController::tr("その曲を飛ばす"));
  // With Cancel as the default, pressing Enter without choosing replaces nothing and skips
  // nothing.
  box.setDefaultButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return TExistingAnswer::Replace;
    case QMessageBox::No: return TExistingAnswer::Skip;
    default: return TExistingAnswer::Cancel;
  }
}

// The summary's box does not wait for an answer; it carries the songs' lines and a button that
// opens the output folder.
void ShowSummaryIn(QWidget* owner, const std::function<void(const QString&)>& openFolder, const QString& folder,
                   bool warns, const QString& line, const QString& details) {
  // The box lives on the heap with `owner` as its parent, because this function returns before the
  // user answers. WA_DeleteOnClose frees it once it is closed.
  auto* box = new QMessageBox(warns ? QMessageBox::Warning : QMessageBox::Information,
                              MessageCaption(warns ? TMessageKind::Warning : TMessageKind::Info), line, QMessageBox::Ok,
                              owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The fixed object name lets the summary box be looked up among the owner's children.
  box->setObjectName(QStringLiteral("RunSummary"));
  if (!details.isEmpty()) box->setDetailedText(details);
  QPushButton* open = box->addButton(TRunController::tr("出力フォルダーを開く"), QMessageBox::ActionRole);
  // `openFolder` and `folder` are captured by value, and the box is the connection's context, so
  // the connection ends with the box.
  QObject::connect(open, &QPushButton::clicked, box, [openFolder, folder] { openFolder(folder); });
  box->setModal(false);
  box->show();
}

}  // namespace

TRunController::TQuestions TRunController::BoxQuestions(QWidget* owner,
                                                        std::function<void(const QString&)> openFolder) {
  TQuestions questions;
  // Error goes to ErrorDialog, and every other kind goes to InfoDialog.
  questions.Tell = [owner](TMessageKind kind, const QString& text) {
    if (kind == TMessageKind::Error) {
      ErrorDialog(text, owner);
    } else {
      InfoDialog(text, owner);
    }
  };
  questions.ChooseFolder = [owner](const QString& title, const QString& lastFolder) {
    return ChooseFolderIn(owner, title, lastFolder);
  };
  questions.AskExisting = [owner](const QString& question) { return AskExistingIn(owner, question); };
  questions.Summary = [owner, openFolder = std::move(openFolder)](const QString& folder, bool warns,
                                                                  const QString& line, const QString& details) {
    ShowSummaryIn(owner, openFolder, folder, warns, line, details);
  };
  return questions;
}

// The controller owns its TBatchRun. Both connections take the controller as their context, so the
// batch's signals stop reaching it once it is destroyed.
TRunController::TRunController(TSourceListModel& songs, TSources sources, TQuestions questions, QObject* parent)
    : QObject(parent),
      Songs(songs),
      Sources(std::move(sources)),
      Questions(std::move(questions)),
      BatchRun(std::make_unique<TBatchRun>()) {
  connect(BatchRun.get(), &TBatchRun::SongFinished, this,
          [this](quint64 entryId, TBatchRun::TOutcome outcome, const QString& detail) {
            // The row is found by the song's entry id, not by a row number.
            Songs.SetOutcome(entryId, ListOutcome(outcome), detail);
          });
  connect(BatchRun.get(), &TBatchRun::Finished, this, &TRunController::Finish);
}

TRunController::~TRunController() = default;

bool TRunController::Running() const { return BatchRun->Running(); }
bool TRunController::BreakRaised() const { return BatchRun->BreakRaised(); }
// Stop only raises the batch's break request; the run ends later, through Finished.
void TRunController::Stop() { BatchRun->RequestBreak(); }

// Walks every row in order and keeps the checked ones, each with its path, key shift, entry id and
// the list entry's own settings, if it has any.
std::vector<TRunSong> TRunController::CheckedSongs() const {
  std::vector<TRunSong> songs;
  for (int row = 0; row < Songs.rowCount(); ++row) {
    if (Songs.Checked(row))
      songs.push_back({Songs.Path(row), Songs.KeyShift(row), Songs.Id(row), Sources.OwnSettings(row)});
  }
  return songs;
}

// The questions in the order the user meets them: nothing to run, the band, the folder, a
// conflict among the songs' results, then the results that exist.
std::optional<TRunController::TStart> TRunController::Prepare(const QString& lastFolder) {
  // The refusals before the folder question only tell the user and do not emit Ended. An empty
  // list and nothing checked are told as information, and a reversed band as an error.
  if (Songs.rowCount() == 0) {
    Questions.Tell(TMessageKind::Info, InUiLanguage(Messages::EmptyList));
    return std::nullopt;
  }
  std::vector<TRunSong> songs = CheckedSongs();
  if (songs.empty()) {
    Questions.Tell(TMessageKind::Info, tr("処理するソースファイルにチェックを付けて下さい。"));
    return std::nullopt;
  }
  if (Sources.BandReversed()) {
    Questions.Tell(TMessageKind::Error, InUiLanguage(Messages::ReversedBand));
    return std::nullopt;
  }
  const std::optional<QString> folder = Questions.ChooseFolder(tr("出力先フォルダを選択して下さい。"), lastFolder);
  // Every refusal from the folder question on goes through giveUp, which emits Ended with an empty
  // folder and `confirmed` false before Prepare returns nothing.
  const auto giveUp = [this] {
    emit Ended(QString(), false);
    return std::nullopt;
  };
  if (!folder) return giveUp();
  // Songs with their own settings carry them; the others take the panel's.
  TRunPlan plan = PlanRun(std::move(songs), QFile::encodeName(*folder).toStdString(), Sources.PanelSettings(),
                          Sources.Result());
  // Two songs whose results share a name (song.wav from two folders), or a result that would
  // replace a song of the run: refused before anything is written, as the command-line tool does.
  if (plan.Conflict) {
    // A conflict is refused before any question about existing results, so no file is looked at or
    // written for such a plan.
    Questions.Tell(TMessageKind::Error, ConflictText(plan));
    return giveUp();
  }
  // Results of an earlier run in the way: one question for all of them.
  std::optional<std::vector<std::uint64_t>> skip = std::vector<std::uint64_t>{};
  // `skip` starts as an empty list, so a plan without existing results skips nothing. With some,
  // SkippedAfter turns the single answer into the entries to skip, or into nothing, which stops
  // the run.
  if (plan.Existing > 0) {
    skip = SkippedAfter(
        plan,
        Questions.AskExisting(
            tr("出力フォルダーに同じ名前のファイルが%1個あります。\n"
               "置き換える場合は「はい」、その曲を飛ばす場合は「いいえ」、やめる場合は「キャンセル」を選んで下さい。")
                .arg(plan.Existing)));
  }
  if (!skip) return giveUp();
  // The entry ids are copied from std::uint64_t into the quint64 list the batch takes.
  return TStart{*folder, std::move(plan), std::vector<quint64>(skip->begin(), skip->end())};
}

void TRunController::Start(const QString& lastFolder, const QString& tempFolder, int jobsAtOnce) {
  // A start while a run works is ignored without a question.
  if (BatchRun->Running()) return;
  std::optional<TStart> start = Prepare(lastFolder);
  if (!start) return;
  // Started comes only after every question has been answered; the old outcomes are cleared after
  // it and before any job starts.
  emit Started();
  Songs.ClearOutcomes();
  std::vector<TBatchRun::TJob> jobs;
  jobs.reserve(start->Plan.Songs.size());
  for (const TRunSong& song : start->Plan.Songs) jobs.push_back({song.Path, song.KeyShift, song.EntryId, song.Own});
  // Whether each song is analysed for its own settings is read once, as the run starts.
  BatchRun->SetSuggestedSettingsPerSong(Sources.SuggestPerSong());
  BatchRun->Start(std::move(jobs), start->Folder, start->Plan.Settings, tempFolder, jobsAtOnce, std::move(start->Skip),
                  start->Plan.Result);
}

void TRunController::Finish(const QString& folder, const TBatchRun::TSummary& summary) {
  // LastLine is set before Ended, so handlers of Ended already see the new LastSummary.
  LastLine = SummaryLine(summary);  // the status line shows it once the window has settled
  // The window may close for good at the run's end and take this controller with it.
  const QPointer<TRunController> alive(this);
  emit Ended(folder, true);
  // Silent is read after Ended, so a window that silences the controller in its handler gets no
  // summary box.
  if (alive && !Silent) Questions.Summary(folder, summary.Warns(), LastLine, SummaryDetails(summary));
}

// Writer and Other are indices into plan.Songs. With ReplacesSource, the writer's result would
// overwrite the other song itself; otherwise both results would go to conflict.Result.
QString TRunController::ConflictText(const TRunPlan& plan) {
  if (!plan.Conflict) return {};
  const TOutputConflict& conflict = *plan.Conflict;
  const QString writer = ShownPath(plan.Songs[conflict.Writer].Path);
  const QString other = ShownPath(plan.Songs[conflict.Other].Path);
  if (conflict.ReplacesSource)
    return tr("%1 の結果が処理する曲 %2 を上書きしてしまうため、処理を開始できません。\n"
              "別の出力フォルダーを選んで下さい。")
        .arg(writer, other);
  return tr("次の2曲の結果が同じファイルに書き出されるため、処理を開始できません。\n%1\n%2\n書き出し先: %3\n"
            "どちらかの曲のチェックを外すか、別の出力フォルダーで処理して下さい。")
      .arg(other, writer, ShownPath(conflict.Result));
}

// The counts fill the placeholders in the order done, failed, stopped, skipped: counts of 3, 1, 0
// and 2 give "完了 3、失敗 1、中止 0、スキップ 2".
QString TRunController::SummaryLine(const TRunCounts& counts) {
  return tr("処理が終わりました。完了 %1、失敗 %2、中止 %3、スキップ %4。")
      .arg(counts.Done)
      .arg(counts.Failed)
      .arg(counts.Stopped)
      .arg(counts.Skipped);
}

// A section appears only when it has lines, and sections are parted by a blank line. No failures
// and two warnings A and B give "注意:\nA\nB".
QString TRunController::SummaryDetails(const TBatchRun::TSummary& summary) {
  QString details;
  const auto add = [&details](const QString& heading, const QStringList& lines) {
    if (lines.isEmpty()) return;
    if (!details.isEmpty()) details += QStringLiteral("\n\n");
    details += heading + QStringLiteral("\n") + lines.join(QStringLiteral("\n"));
  };
  add(tr("失敗した曲:"), summary.Failures);
  add(tr("注意:"), summary.Warnings);
  add(tr("曲ごとのおすすめ設定:"), summary.Suggested);
  return details;
}
