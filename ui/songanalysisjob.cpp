/*
 * Runs one analysis per Start on a jthread of its own and tags every message the worker posts back
 * with the run number taken at Start. Stop raises that number and Deliver compares it, so only the
 * current run's progress and result ever reach the signals.
 */
#include "ui/songanalysisjob.h"

#include <QMetaObject>
#include <cmath>

#include "song/analysesong.h"
#include "ui/queuedcall.h"

TSongAnalysisJob::TSongAnalysisJob(QObject* parent) : QObject(parent) {
  qRegisterMetaType<std::shared_ptr<const TSongAnalysisResult>>();
}

TSongAnalysisJob::~TSongAnalysisJob() { Stop(); }

void TSongAnalysisJob::Stop() {
  if (Worker.joinable()) {
    Worker.request_stop();
    Worker.join();
  }
  // The number goes up after the join, so even messages the joined worker queued just before
  // ending carry an old number and Deliver drops them.
  ++Run;  // whatever the old run posted and is still queued is now stale
  Running = false;
}

void TSongAnalysisJob::Start(const std::filesystem::path& song, const TAnalysisOptions& options,
                             const std::filesystem::path& tempParent) {
  Stop();
  CurrentSong = song;
  Running = true;
  const unsigned run = Run;
  Worker = std::jthread([this, run, song, options, tempParent, copies = Copies](const std::stop_token& stop) {
    int lastPercent = -1;
    const auto progress = [&](double fraction) {
      // Progress posts only on a new whole percent: 0.123 and 0.129 both floor to 12, so only the
      // first of them posts.
      const int percent = static_cast<int>(std::floor(fraction * 100.0));
      if (percent == lastPercent) return;
      lastPercent = percent;
      PostQueued(this, [this, run, fraction] { Deliver(run, fraction, nullptr); });
    };
    auto result = std::make_shared<TSongAnalysisResult>();
    result->Analysis = AnalyseAnySong(song, options, stop, progress, tempParent, copies.get());
    // A stop between the analysis and the suggestion posts nothing, so a stopped run never emits
    // Finished.
    if (stop.stop_requested()) return;
    if (result->Analysis.Outcome == TAnalysisOutcome::Done)
      result->Suggestion = SuggestVoiceSettings(result->Analysis.Histograms);
    if (stop.stop_requested()) return;
    std::shared_ptr<const TSongAnalysisResult> done = std::move(result);
    PostQueued(this, [this, run, done] { Deliver(run, 1.0, done); });
  });
}

void TSongAnalysisJob::Deliver(unsigned run, double fraction, std::shared_ptr<const TSongAnalysisResult> result) {
  if (run != Run || !Running) return;
  if (!result) {
    emit Progress(fraction);
    return;
  }
  Running = false;
  // The worker has posted its last message and is ending; joining it here costs nothing and
  // leaves the object ready for the next Start.
  if (Worker.joinable()) Worker.join();
  emit Finished(std::move(result));
}
