#include "ui/batchrun.h"

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <chrono>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "decode/sourcefile.h"
#include "engine/engine.h"
#include "ui/dialogs.h"

namespace {
constexpr int WorkerNice = 5;
}  // namespace

// The engine's host on the worker thread: everything it shows goes to the GUI thread as a queued
// call, so the window repaints and takes clicks while a file is processed.
class TBatchRun::THost final : public TProcessHost {
public:
  explicit THost(TBatchRun& run) : Run(run) {}

  void SetProgress(int position) override {
    if (position == LastProgress) return;
    LastProgress = position;
    QMetaObject::invokeMethod(Run.ProgressBar, "setValue", Qt::QueuedConnection, Q_ARG(int, position));
  }
  void SetStatus(const std::string& text) override {
    QMetaObject::invokeMethod(Run.StatusLabel, "setText", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(text)));
  }
  void PumpMessages() override {}   // the GUI thread runs its own loop
  bool BreakRequested() const override { return Run.Break.load(); }
  void ErrorDialog(const std::string& text) override { Run.ShowError(text); }
  void Wait(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
  TBatchRun& Run;
  int LastProgress = -1;
};

TBatchRun::TBatchRun(QWidget* owner, QProgressBar* progressBar, QLabel* statusLabel, QProgressBar* batchProgressBar)
    : Owner(owner), ProgressBar(progressBar), StatusLabel(statusLabel), BatchProgressBar(batchProgressBar) {
  qRegisterMetaType<TBatchRun::TOutcome>("TBatchRun::TOutcome");
}

TBatchRun::~TBatchRun() {
  Closing.store(true);
  Break.store(true);
  if (Worker.joinable()) Worker.join();
}

void TBatchRun::Start(std::vector<TJob> jobs, const QString& folder, const TProcessParams& params,
                      const TWaveToMidiParam& midiParam, const QString& processTempPath) {
  if (Worker.joinable()) Worker.join();   // a previous run that has already signalled its end
  Worker = std::thread(&TBatchRun::Work, this, std::move(jobs), folder, params, midiParam, processTempPath);
}

void TBatchRun::Work(std::vector<TJob> jobs, QString folder, TProcessParams params, TWaveToMidiParam midiParam,
                     QString processTempPath) {
  // The run yields to the window: on a busy machine the GUI thread is served first, so the
  // window repaints and takes the stop command however hard the stages work. The key change's
  // workers inherit this from the thread that starts them.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WorkerNice);

  THost host(*this);
  TEngine engine(host);
  engine.Params = params;
  engine.MidiParam = midiParam;
  engine.ProcessTempPath = processTempPath.toStdString();
  const std::filesystem::path destination = folder.toStdString();

  for (size_t i = 0; i < jobs.size(); ++i) {
    if (Break.load()) break;   // after the stop command no further file is started
    const bool ok = ProcessSourceFile(engine, jobs[i].Path.toStdString(), destination, jobs[i].KeyShift);
    const TOutcome outcome = ok ? TOutcome::Done : (Break.load() ? TOutcome::Cancelled : TOutcome::Failed);
    emit FileFinished(jobs[i].EntryId, outcome);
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

void TBatchRun::ShowError(const std::string& text) {
  if (Closing.load()) return;
  // Shared with the queued call, which may outlive this wait when the window closes meanwhile.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> answer = closed->get_future();
  QPointer<QWidget> owner(Owner);
  QMetaObject::invokeMethod(
      this,
      [this, owner, closed, message = QString::fromStdString(text)] {
        if (!Closing.load() && owner) ::ErrorDialog(message, owner);
        closed->set_value();
      },
      Qt::QueuedConnection);
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (Closing.load()) return;
  }
}
