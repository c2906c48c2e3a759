#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "engine/settings.h"

class QLabel;
class QProgressBar;
class QWidget;

// One batch run: the per-file pipeline over a copy of the checked entries, on a worker thread.
//
// Threading contract: Start, RequestBreak, Running and the destructor are called on the GUI
// thread. The worker reaches the window only through queued calls: the per-file progress bar,
// the status line, the batch bar, each file's outcome and the end of the run. An error message
// is shown modally on the GUI thread while the worker waits for it to be closed. The cancel flag
// is the one value both sides touch directly, and it is atomic.
class TBatchRun : public QObject {
  Q_OBJECT

public:
  enum class TOutcome { Done, Failed, Cancelled };
  struct TJob {
    QString Path;
    int KeyShift = 0;
    quint64 EntryId = 0;   // which list entry the outcome belongs to
  };

  TBatchRun(QWidget* owner, QProgressBar* progressBar, QLabel* statusLabel, QProgressBar* batchProgressBar);
  ~TBatchRun() override;   // raises the flag and joins a worker that still runs

  // Starts the worker on `jobs` into `folder`; the settings are the snapshot taken for the run,
  // and the songs' temporary files go inside tempFolder (the window's private folder).
  void Start(std::vector<TJob> jobs, const QString& folder, const TSettings& settings, const QString& tempFolder);
  bool Running() const { return Worker.joinable(); }

  // The stop command: no stage goes past its next block and no further file starts.
  void RequestBreak() { Break.request_stop(); }
  void ClearBreak() {
    if (Break.stop_requested()) Break = std::stop_source();
  }
  bool BreakRaised() const { return Break.stop_requested(); }
  // While the window closes, error messages are no longer shown.
  void SetClosing() { Closing.store(true); }

signals:
  // detail: why a file failed, in the window's words ("" when it did not).
  void FileFinished(quint64 entryId, TBatchRun::TOutcome outcome, const QString& detail);
  // The last file is done (or the run was stopped); the worker has been joined.
  void Finished(const QString& folder);

private:
  class TProgress;
  void Work(std::vector<TJob> jobs, QString folder, TSettings settings, QString tempFolder);
  void ShowError(const QString& message);

  QWidget* Owner;
  QProgressBar* ProgressBar;
  QLabel* StatusLabel;
  QProgressBar* BatchProgressBar;
  // The cancel flag. Replaced only by ClearBreak, before a run starts, while no worker runs.
  std::stop_source Break;
  std::atomic<bool> Closing{false};
  std::thread Worker;
};
