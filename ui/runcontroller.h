#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/resultformat.h"
#include "engine/settings.h"
#include "ui/batchrun.h"
#include "ui/controls/runplan.h"
#include "ui/dialogs.h"

class QWidget;
class TSourceListModel;

// One run of the window's list: it takes the checked songs with the settings each has, asks for the
// output folder, refuses a run whose songs would write the same result, asks once about results
// that exist, starts the workers, marks each song's row with how it ended and tells how the run
// went. What it decides is Qt-free (ui/controls/runplan.h); this class asks and starts.
//
// Threading contract: GUI thread only. The workers are TBatchRun's, whose news arrives here as
// queued calls.
class TRunController : public QObject {
  Q_OBJECT

public:
  // Where a run takes what it needs when it starts.
  struct TSources {
    std::function<TSettings()> PanelSettings;                      // for the songs without their own
    std::function<std::optional<TSettings>(int row)> OwnSettings;  // the list entry's own, if any
    std::function<TResultOptions()> Result;
    std::function<bool()> BandReversed;    // the band's low end above its high end
    std::function<bool()> SuggestPerSong;  // each song analysed for settings of its own
  };
  // How a run speaks to the user. Each member but Summary blocks until it is answered.
  struct TQuestions {
    std::function<void(TMessageKind kind, const QString& text)> Tell;
    // The chosen folder, or nothing when the user cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& lastFolder)> ChooseFolder;
    std::function<TExistingAnswer(const QString& question)> AskExisting;
    // How the run into `folder` went: `line` for the status line, `details` the songs' own lines.
    std::function<void(const QString& folder, bool warns, const QString& line, const QString& details)> Summary;
  };
  // The window's boxes and choosers, modal to `owner` (the seam's answers in tests); the summary's
  // box offers to open the output folder through `openFolder`.
  static TQuestions BoxQuestions(QWidget* owner, std::function<void(const QString& folder)> openFolder);

  TRunController(TSourceListModel& songs, TSources sources, TQuestions questions, QObject* parent = nullptr);
  ~TRunController() override;  // joins workers that may still be on their last block

  // Starts a run of the checked songs unless one works. `lastFolder` is where the folder chooser
  // opens; the songs' temporary files go inside `tempFolder`; `jobsAtOnce` songs are processed at
  // once.
  void Start(const QString& lastFolder, const QString& tempFolder, int jobsAtOnce);
  void Stop();  // no stage goes past its next block and no further song starts
  bool Running() const;
  bool BreakRaised() const;
  // From now on nothing is shown at a run's end (the window is closing).
  void Silence() { Silent = true; }

  const TBatchRun& Batch() const { return *BatchRun; }
  // The status line's account of the last run that finished ("" before the first).
  const QString& LastSummary() const { return LastLine; }

  // Why `plan` cannot start, or "" when nothing conflicts.
  static QString ConflictText(const TRunPlan& plan);
  static QString SummaryLine(const TRunCounts& counts);
  static QString SummaryDetails(const TBatchRun::TSummary& summary);

signals:
  // The songs are on their way; the window locks what a run locks.
  void Started();
  // A run that started has finished (`confirmed`), or one that did not start gave up; the folder is
  // the run's.
  void Ended(const QString& folder, bool confirmed);

private:
  struct TStart {
    QString Folder;  // as the chooser gave it
    TRunPlan Plan;
    std::vector<quint64> Skip;
  };
  // What the run does, once every question has been answered, or nothing when it does not start.
  std::optional<TStart> Prepare(const QString& lastFolder);
  std::vector<TRunSong> CheckedSongs() const;
  void Finish(const QString& folder, const TBatchRun::TSummary& summary);

  TSourceListModel& Songs;
  TSources Sources;
  TQuestions Questions;
  std::unique_ptr<TBatchRun> BatchRun;
  QString LastLine;
  bool Silent = false;
};
