#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "analysis/voicesettings.h"
#include "engine/failure.h"
#include "engine/resultformat.h"
#include "engine/settings.h"
#include "ui/controls/runplan.h"

// One batch run: the checked songs, processed by up to `jobs` worker threads at once, each song
// through ProcessSong. A song that fails is recorded with its reason and the run goes on.
//
// Threading contract: Start, RequestBreak, Running and the destructor are called on the GUI
// thread; every signal arrives there as a queued call. The stop request is the one value both
// sides touch directly.
class TBatchRun : public QObject {
  Q_OBJECT

public:
  enum class TOutcome { Done, Failed, Cancelled, Skipped };
  struct TJob {
    std::filesystem::path Path;
    int KeyShift = 0;
    quint64 EntryId = 0;  // which list entry the news belongs to
    // The song's own settings; without them it takes the run's (or, with suggested settings per
    // song, its suggestion).
    std::optional<TSettings> Settings;
  };
  // How the run went, for the summary at its end: the counts, and the songs' lines.
  struct TSummary : TRunCounts {
    QStringList Failures;   // "<song>: <why>", in the order they failed
    QStringList Warnings;   // "<song>: <what>"
    QStringList Suggested;  // "<song>: <the settings its own suggestion gave it>"
  };

  explicit TBatchRun(QObject* parent = nullptr);
  ~TBatchRun() override;  // raises the stop request and joins the workers

  // Starts the run of `jobs` into `folder` with the settings snapshot taken for it; the songs'
  // temporary files go inside tempFolder (the window's private folder). `skip` lists entries whose
  // results exist and are to be kept: they are reported as Skipped without being processed.
  // jobsAtOnce = 1 processes the songs one after another in their order. The results are written
  // in the format `result` says.
  void Start(std::vector<TJob> jobs, const QString& folder, const TSettings& settings, const QString& tempFolder,
             int jobsAtOnce, std::vector<quint64> skip = {}, const TResultOptions& result = {});
  bool Running() const { return !Workers.empty(); }
  // For the runs started from now on: in the vocal modes each song is first analysed and processed
  // with the settings suggested for it (as the command-line tool's --auto does), and its summary
  // line says what it got.
  void SetSuggestedSettingsPerSong(bool perSong) { SuggestPerSong = perSong; }

  // The stop command: no stage goes past its next block and no further song starts.
  void RequestBreak() { Stop.request_stop(); }
  bool BreakRaised() const { return Stop.stop_requested(); }

  // The number of songs a run processes at once by default: one per core.
  static int DefaultJobs();

signals:
  void SongStarted(quint64 entryId);
  // The song's running stage in the window's words ("song.mp3：ボーカル除去処理中...") and the
  // share of it done, 0 … 100.
  void SongProgress(quint64 entryId, int percent, const QString& status);
  // detail: why a song failed, or what the user should know of one that was done ("" if nothing).
  void SongFinished(quint64 entryId, TBatchRun::TOutcome outcome, const QString& detail);
  // Songs finished so far, of all in the run.
  void RunProgress(int finished, int total);
  // The last song is done or the run was stopped; the workers have been joined.
  void Finished(const QString& folder, const TBatchRun::TSummary& summary);

private:
  class TProgress;
  void Work(const std::vector<TJob>& jobs, const std::filesystem::path& folder, const TSettings& settings,
            const TResultOptions& result, const std::filesystem::path& tempFolder, int threadsPerSong);
  void Record(const TJob& job, TOutcome outcome, const QString& detail, const QString& suggested = {});
  std::optional<TVoiceSuggestion> SuggestFor(const TJob& job, const std::filesystem::path& tempFolder,
                                             const std::stop_token& stop, std::optional<TFailure>& failure);
  static QString SuggestedText(const TSettings& settings);
  void FinishIfLast();

  std::stop_source Stop;
  std::vector<std::thread> Workers;
  std::vector<TJob> Jobs;
  std::vector<quint64> Skip;
  bool SuggestPerSong = false;
  std::atomic<std::size_t> Next{0};
  QString Folder;
  bool Pause = false;  // one song at a time: the window's short pause after each pass
  // GUI thread only: the run's tally and how many workers have not yet ended.
  TSummary Summary;
  int Finished_ = 0;
  int WorkersLeft = 0;
};

Q_DECLARE_METATYPE(TBatchRun::TOutcome)
Q_DECLARE_METATYPE(TBatchRun::TSummary)
