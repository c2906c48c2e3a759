/*
 * Turns the checked songs into a run plan and reads the user's answer about results that already
 * exist. PlanRun builds one job per song in the songs' order. It asks FindOutputConflict about the
 * whole set first. Only when nothing conflicts does it ask ExistingOutputs about each job, so jobs
 * and Songs share indexes and WithResults keeps the run's order. SkippedAfter maps the answer onto
 * that list, and TRunCounts tallies how each song ended.
 */
#include "ui/controls/runplan.h"

#include <utility>

namespace {

// Each job carries the run's folder and result options with the song's own path and key shift.
TSongJob JobOf(const TRunSong& song, const std::filesystem::path& folder, const TResultOptions& result) {
  return {song.Path, folder, song.KeyShift, {}, 1, TKeyMethod::Linked, result};
}

}  // namespace

TRunPlan PlanRun(std::vector<TRunSong> songs, const std::filesystem::path& folder, const TSettings& settings,
                 const TResultOptions& result) {
  TRunPlan plan{std::move(songs), folder, settings, result, std::nullopt, 0, {}};
  std::vector<TSongJob> jobs;
  jobs.reserve(plan.Songs.size());
  for (const TRunSong& song : plan.Songs) jobs.push_back(JobOf(song, folder, result));
  plan.Conflict = FindOutputConflict(jobs, settings);
  // A conflict returns at once, so Existing stays 0 and WithResults stays empty.
  if (plan.Conflict) return plan;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto found = ExistingOutputs(jobs[i], settings);
    plan.Existing += static_cast<int>(found.size());
    // Example: two files found for one song add 2 to Existing but list its entry id only once.
    if (!found.empty()) plan.WithResults.push_back(plan.Songs[i].EntryId);
  }
  return plan;
}

std::optional<std::vector<std::uint64_t>> SkippedAfter(const TRunPlan& plan, TExistingAnswer answer) {
  switch (answer) {
    case TExistingAnswer::Replace: return std::vector<std::uint64_t>{};
    case TExistingAnswer::Skip: return plan.WithResults;
    case TExistingAnswer::Cancel: break;
  }
  return std::nullopt;
}

void TRunCounts::Add(TSongEnd end) {
  switch (end) {
    case TSongEnd::Done: ++Done; break;
    case TSongEnd::Failed: ++Failed; break;
    case TSongEnd::Stopped: ++Stopped; break;
    case TSongEnd::Skipped: ++Skipped; break;
  }
}
