#include "ui/batchrun.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/outputnames.h"
#include "song/processsong.h"
#include "ui/controls/messages.h"
#include "ui/dialogs.h"
#include "ui/failuretext.h"

namespace {
constexpr int WorkerNice = 5;
}  // namespace

// A song's progress on the worker thread: everything it shows goes to the GUI thread as a queued
// call, so the window repaints and takes clicks while a file is processed.
class TBatchRun::TProgress final : public TProgressSink {
public:
  TProgress(TBatchRun& run, const std::filesystem::path& song, TMode mode)
      : Run(run), Name(QString::fromStdString(DisplayName(song))), Mode(mode) {}
  ~TProgress() override { Show(0, QString()); }

  void Progress(TStage stage, double fraction) override {
    // The key change's writing step names only itself, as it always has.
    const QString text = QCoreApplication::translate("Messages", StageText(stage, Mode));
    Show(static_cast<int>(std::lround(fraction * 100.0)),
         stage == TStage::WritingWave ? text : Name + QStringLiteral("：") + text);
  }
  // After a pass over the whole song the window pauses briefly, so that its full bar can be seen.
  void StageEnded(TStage stage) override {
    Show(0, Status);
    if (stage == TStage::SpectralPass || stage == TStage::Normalize)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

private:
  void Show(int position, const QString& status) {
    if (position != LastProgress) {
      LastProgress = position;
      QMetaObject::invokeMethod(Run.ProgressBar, "setValue", Qt::QueuedConnection, Q_ARG(int, position));
    }
    if (status != Status) {
      Status = status;
      QMetaObject::invokeMethod(Run.StatusLabel, "setText", Qt::QueuedConnection, Q_ARG(QString, status));
    }
  }

  TBatchRun& Run;
  QString Name;
  TMode Mode;
  int LastProgress = -1;
  QString Status;
};

TBatchRun::TBatchRun(QWidget* owner, QProgressBar* progressBar, QLabel* statusLabel, QProgressBar* batchProgressBar)
    : Owner(owner), ProgressBar(progressBar), StatusLabel(statusLabel), BatchProgressBar(batchProgressBar) {
  qRegisterMetaType<TBatchRun::TOutcome>("TBatchRun::TOutcome");
}

TBatchRun::~TBatchRun() {
  Closing.store(true);
  Break.request_stop();
  if (Worker.joinable()) Worker.join();
}

void TBatchRun::Start(std::vector<TJob> jobs, const QString& folder, const TSettings& settings,
                      const QString& tempFolder) {
  if (Worker.joinable()) Worker.join();   // a previous run that has already signalled its end
  Worker = std::thread(&TBatchRun::Work, this, std::move(jobs), folder, settings, tempFolder);
}

void TBatchRun::Work(std::vector<TJob> jobs, QString folder, TSettings settings, QString tempFolder) {
  // The run yields to the window: on a busy machine the GUI thread is served first, so the
  // window repaints and takes the stop command however hard the stages work. The key change's
  // workers inherit this from the thread that starts them.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WorkerNice);

  const std::filesystem::path destination = QFile::encodeName(folder).toStdString();
  const std::filesystem::path temp = QFile::encodeName(tempFolder).toStdString();
  const std::stop_token stop = Break.get_token();
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (stop.stop_requested()) break;   // after the stop command no further file is started
    const std::filesystem::path song = QFile::encodeName(jobs[i].Path).toStdString();
    TSongOutcome outcome;
    {
      TProgress progress(*this, song, settings.Mode);
      outcome = ProcessSong({song, destination, jobs[i].KeyShift, temp}, settings, progress, stop);
    }
    TOutcome result = TOutcome::Done;
    QString detail;
    if (outcome.Failure) {
      result = outcome.Failure->Kind == TFailureKind::Cancelled ? TOutcome::Cancelled : TOutcome::Failed;
      if (result == TOutcome::Failed) {
        detail = FailureText(*outcome.Failure, song);
        ShowError(detail);
      }
    }
    for (const TWarning& warning : outcome.Warnings)
      detail += (detail.isEmpty() ? QString() : QStringLiteral("\n")) +
                QCoreApplication::translate("Messages", WarningMessage(warning));
    emit FileFinished(jobs[i].EntryId, result, detail);
    const int share = static_cast<int>((i + 1) * 100 / jobs.size());
    QMetaObject::invokeMethod(BatchProgressBar, "setValue", Qt::QueuedConnection, Q_ARG(int, share));
  }

  // The window joins this thread when it handles the end of the run.
  QMetaObject::invokeMethod(
      this,
      [this, folder] {
        if (Worker.joinable()) Worker.join();
        emit Finished(folder);
      },
      Qt::QueuedConnection);
}

void TBatchRun::ShowError(const QString& message) {
  if (Closing.load()) return;
  // Shared with the queued call, which may outlive this wait when the window closes meanwhile.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> answer = closed->get_future();
  QPointer<QWidget> owner(Owner);
  QMetaObject::invokeMethod(
      this,
      [this, owner, closed, message] {
        if (!Closing.load() && owner) ::ErrorDialog(message, owner);
        closed->set_value();
      },
      Qt::QueuedConnection);
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (Closing.load()) return;
  }
}
