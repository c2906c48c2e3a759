#include "ui/batchrun.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/outputnames.h"
#include "engine/progress.h"
#include "engine/tempfolder.h"
#include "song/analysesong.h"
#include "song/processsong.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "ui/failuretext.h"
#include "ui/language.h"
#include "ui/queuedcall.h"
#include "ui/statuslabel.h"

namespace {
constexpr int WorkerNice = 5;

QString ShownName(const std::filesystem::path& song) { return QFile::decodeName(song.filename().c_str()); }
}  // namespace

// A song's progress on its worker thread, handed to the GUI thread as queued signals; only a
// change of the percentage or of the stage is sent.
class TBatchRun::TProgress final : public TProgressSink {
public:
  TProgress(TBatchRun& run, const TJob& job, TMode mode, bool pause)
      : Run(run), Id(job.EntryId), Name(DisplayName(job.Path)), Mode(mode), Pause(pause) {}

  void Progress(TStage stage, double fraction) override {
    const int percent = PercentOf(fraction);
    if (stage == Stage && percent == Percent) return;
    Stage = stage;
    Percent = percent;
    // The key change's writing step names only itself.
    const QString text = InUiLanguage(StageText(stage, Mode));
    const QString status = stage == TStage::WritingWave ? text : TStatusLabel::SongLine(Name, text);
    PostQueued(&Run, [run = &Run, id = Id, percent, status] { emit run->SongProgress(id, percent, status); });
  }
  // After a pass over the whole song a one-at-a-time run pauses briefly, so that the full bar can
  // be seen; songs processed side by side do not wait for each other's eyes.
  void StageEnded(TStage stage) override {
    if (Pause && (stage == TStage::SpectralPass || stage == TStage::Normalize))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

private:
  TBatchRun& Run;
  quint64 Id;
  std::string Name;
  TMode Mode;
  bool Pause;
  TStage Stage = TStage::Decode;
  int Percent = -1;
};

TBatchRun::TBatchRun(QObject* parent) : QObject(parent) {
  qRegisterMetaType<TBatchRun::TOutcome>("TBatchRun::TOutcome");
  qRegisterMetaType<TBatchRun::TSummary>("TBatchRun::TSummary");
}

TBatchRun::~TBatchRun() {
  Stop.request_stop();
  for (std::thread& worker : Workers)
    if (worker.joinable()) worker.join();
}

int TBatchRun::DefaultJobs() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void TBatchRun::Start(std::vector<TJob> jobs, const QString& folder, const TSettings& settings,
                      const QString& tempFolder, int jobsAtOnce, std::vector<quint64> skip,
                      const TResultOptions& result) {
  for (std::thread& worker : Workers)
    if (worker.joinable()) worker.join();  // a previous run that has already signalled its end
  Workers.clear();
  Stop = std::stop_source();
  Jobs = std::move(jobs);
  Skip = std::move(skip);
  Next.store(0);
  Folder = folder;
  Summary = {};
  Finished_ = 0;

  const int workers = std::clamp(jobsAtOnce, 1, std::max<int>(1, static_cast<int>(Jobs.size())));
  Pause = workers == 1;
  // The cores the songs running side by side leave over go to each song's own pass.
  const int threadsPerSong = std::clamp(DefaultJobs() / workers, 1, 2);
  const std::filesystem::path out = QFile::encodeName(folder).toStdString();
  const std::filesystem::path temp = QFile::encodeName(tempFolder).toStdString();
  WorkersLeft = workers;
  for (int w = 0; w < workers; ++w)
    Workers.emplace_back([this, out, settings, result, temp, threadsPerSong] {
      Work(Jobs, out, settings, result, temp, threadsPerSong);
    });
}

void TBatchRun::Work(const std::vector<TJob>& jobs, const std::filesystem::path& folder, const TSettings& settings,
                     const TResultOptions& result, const std::filesystem::path& tempFolder, int threadsPerSong) {
  // The run yields to the window: on a busy machine the GUI thread is served first, so the
  // window repaints and takes the stop command however hard the stages work. The key change's
  // workers inherit this from the thread that starts them.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WorkerNice);
  SweepLeftovers(folder);  // what ended runs of this host left in the output folder

  const std::stop_token stop = Stop.get_token();
  const bool suggest = SuggestPerSong && IsVocalMode(settings.Mode);
  for (;;) {
    const std::size_t i = Next.fetch_add(1);
    if (i >= jobs.size()) break;
    const TJob& job = jobs[i];
    if (std::find(Skip.begin(), Skip.end(), job.EntryId) != Skip.end()) {
      PostQueued(this, [this, job] { Record(job, TOutcome::Skipped, {}); });
      continue;
    }
    // After the stop command no further song is started; those left count as stopped.
    if (stop.stop_requested()) {
      PostQueued(this, [this, job] { Record(job, TOutcome::Cancelled, {}); });
      continue;
    }
    PostQueued(this, [this, id = job.EntryId] { emit SongStarted(id); });
    TSettings songSettings = job.Settings.value_or(settings);
    QString got;  // the settings the song's own suggestion gave it
    if (suggest && !job.Settings) {
      std::optional<TFailure> failure;
      const auto suggestion = SuggestFor(job, tempFolder, stop, failure);
      if (!suggestion) {
        const TOutcome result = failure->Kind == TFailureKind::Cancelled ? TOutcome::Cancelled : TOutcome::Failed;
        const QString why = result == TOutcome::Failed ? FailureText(*failure, job.Path) : QString();
        PostQueued(this, [this, job, result, why] { Record(job, result, why); });
        continue;
      }
      songSettings = ApplySuggestion(settings, *suggestion);
      got = SuggestedText(songSettings);
    }
    TSongOutcome outcome;
    {
      TProgress progress(*this, job, songSettings.Mode, Pause);
      outcome = ProcessSong({job.Path, folder, job.KeyShift, tempFolder, threadsPerSong, TKeyMethod::Linked, result},
                            songSettings, progress, stop);
    }
    TOutcome result = TOutcome::Done;
    QString detail;
    if (outcome.Failure) {
      result = outcome.Failure->Kind == TFailureKind::Cancelled ? TOutcome::Cancelled : TOutcome::Failed;
      if (result == TOutcome::Failed) detail = FailureText(*outcome.Failure, job.Path);
    }
    for (const TWarning& warning : outcome.Warnings)
      detail += (detail.isEmpty() ? QString() : QStringLiteral("\n")) + InUiLanguage(WarningMessage(warning));
    PostQueued(this, [this, job, result, detail, got] { Record(job, result, detail, got); });
  }
  PostQueued(this, [this] { FinishIfLast(); });
}

// The song's own suggestion, from its analysis as the command-line tool makes it; nothing, with
// `failure` set, when the song cannot be analysed or the run was stopped meanwhile.
std::optional<TVoiceSuggestion> TBatchRun::SuggestFor(const TJob& job, const std::filesystem::path& tempFolder,
                                                      const std::stop_token& stop, std::optional<TFailure>& failure) {
  const QString status = TStatusLabel::SongLine(DisplayName(job.Path), tr("曲を分析しています…"));
  const TSongAnalysis analysis = AnalyseAnySong(
      job.Path, TAnalysisOptions{}, stop,
      [this, id = job.EntryId, status, last = -1](double fraction) mutable {
        const int percent = PercentOf(fraction);
        if (percent == last) return;
        last = percent;
        PostQueued(this, [this, id, percent, status] { emit SongProgress(id, percent, status); });
      },
      tempFolder);
  switch (analysis.Outcome) {
    case TAnalysisOutcome::Done: return SuggestVoiceSettings(analysis.Histograms);
    case TAnalysisOutcome::Stopped: failure = TFailure{TFailureKind::Cancelled, job.Path, {}}; break;
    case TAnalysisOutcome::MonoSource: failure = TFailure{TFailureKind::MonoSource, job.Path, {}}; break;
    case TAnalysisOutcome::Unreadable:
      failure = TFailure{analysis.Reason ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, job.Path,
                         analysis.Reason};
      break;
  }
  return std::nullopt;
}

// What a song's suggestion set, for its row and the summary: balance and phase correction, and in
// vocal removal the tolerances and the frame size.
QString TBatchRun::SuggestedText(const TSettings& s) {
  const TControlPositions p = PositionsFromSettings(s);
  QString text = tr("おすすめ設定: 定位補正 %1、位相補正 %2°").arg(p.BalanceBar).arg(p.PhaseCorrectionBar);
  if (s.Mode == TMode::RemoveVocal)
    text += tr("、振幅許容度 %1dB、位相許容度 %2°、フレーム %3")
                .arg(p.AmpBar / 10.0, 0, 'f', 1)
                .arg(p.PhaseBar)
                .arg(s.FrameLength);
  return text;
}

void TBatchRun::Record(const TJob& job, TOutcome outcome, const QString& detail, const QString& suggested) {
  const QString line = ShownName(job.Path) + QStringLiteral(": ") + QString(detail).replace('\n', ' ');
  if (!suggested.isEmpty()) Summary.Suggested << ShownName(job.Path) + QStringLiteral(": ") + suggested;
  switch (outcome) {
    case TOutcome::Done:
      Summary.Add(TSongEnd::Done);
      if (!detail.isEmpty()) Summary.Warnings << line;
      break;
    case TOutcome::Failed:
      Summary.Add(TSongEnd::Failed);
      Summary.Failures << line;
      break;
    case TOutcome::Cancelled: Summary.Add(TSongEnd::Stopped); break;
    case TOutcome::Skipped: Summary.Add(TSongEnd::Skipped); break;
  }
  // The row's tooltip tells what the song's own suggestion gave it, after anything else.
  emit SongFinished(
      job.EntryId, outcome,
      suggested.isEmpty() ? detail : (detail.isEmpty() ? suggested : detail + QStringLiteral("\n") + suggested));
  emit RunProgress(++Finished_, static_cast<int>(Jobs.size()));
}

void TBatchRun::FinishIfLast() {
  if (--WorkersLeft > 0) return;
  for (std::thread& worker : Workers)
    if (worker.joinable()) worker.join();
  Workers.clear();
  // A slot may end the run's owner and with it this object (the window closing once a stopped run
  // is over), while later slots still read the arguments; they are copies that outlive it.
  const QString folder = Folder;
  const TSummary summary = Summary;
  emit Finished(folder, summary);
}
