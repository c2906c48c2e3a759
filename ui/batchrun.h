#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/processhost.h"
#include "engine/processparams.h"
#include "midi/wavetomidiparam.h"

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

  // Starts the worker on `jobs` into `folder`; the params are the snapshot taken for the run.
  void Start(std::vector<TJob> jobs, const QString& folder, const TProcessParams& params,
             const TWaveToMidiParam& midiParam, const QString& processTempPath);
  bool Running() const { return Worker.joinable(); }

  // The stop command: no stage goes past its next block and no further file starts.
  void RequestBreak() { Break.store(true); }
  void ClearBreak() { Break.store(false); }
  bool BreakRaised() const { return Break.load(); }
  // While the window closes, error messages are no longer shown.
  void SetClosing() { Closing.store(true); }

signals:
  void FileFinished(quint64 entryId, TBatchRun::TOutcome outcome);
  // The last file is done (or the run was stopped); the worker has been joined.
  void Finished(const QString& folder);

private:
  class THost;
  void Work(std::vector<TJob> jobs, QString folder, TProcessParams params, TWaveToMidiParam midiParam,
            QString processTempPath);
  void ShowError(const std::string& text);

  QWidget* Owner;
  QProgressBar* ProgressBar;
  QLabel* StatusLabel;
  QProgressBar* BatchProgressBar;
  std::atomic<bool> Break{false};
  std::atomic<bool> Closing{false};
  std::thread Worker;
};
