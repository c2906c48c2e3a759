#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/resultformat.h"
#include "engine/settings.h"
#include "song/outputconflict.h"

// What a run of the window decides before its first song starts, and how it accounts for its songs
// at the end: the songs it takes, the settings each takes, whether two of them would write the same
// result, which results exist already and what the answer to the question about them leaves to do.
//
// Qt-free; pure functions.

// One checked entry of the list, as the run takes it when it starts.
struct TRunSong {
  std::filesystem::path Path;
  int KeyShift = 0;
  std::uint64_t EntryId = 0;
  // The song's own settings; without them it takes the run's (the panel's).
  std::optional<TSettings> Own;
};

// The three answers to the question about results that exist.
enum class TExistingAnswer { Replace, Skip, Cancel };

struct TRunPlan {
  std::vector<TRunSong> Songs;
  std::filesystem::path Folder;
  TSettings Settings;  // the panel's, for the songs without their own
  TResultOptions Result;
  // Two songs that would write the same result, or one whose result would replace a song of the
  // run: the run does not start.
  std::optional<TOutputConflict> Conflict;
  int Existing = 0;                        // results in the folder that the run would replace
  std::vector<std::uint64_t> WithResults;  // the entries those results belong to, in the run's order
};

// The plan of a run of `songs` into `folder`. The existing results are looked for only when
// nothing conflicts.
TRunPlan PlanRun(std::vector<TRunSong> songs, const std::filesystem::path& folder, const TSettings& settings,
                 const TResultOptions& result);

// The entries the run leaves alone after `answer` to the question about existing results, or
// nothing when the run is cancelled.
std::optional<std::vector<std::uint64_t>> SkippedAfter(const TRunPlan& plan, TExistingAnswer answer);

// How a song of the run ended.
enum class TSongEnd { Done, Failed, Stopped, Skipped };

// A run's count of its songs by how they ended.
struct TRunCounts {
  int Done = 0;
  int Failed = 0;
  int Stopped = 0;  // stopped part way, or never started after the stop command
  int Skipped = 0;  // left alone because their results existed
  void Add(TSongEnd end);
  int Total() const { return Done + Failed + Stopped + Skipped; }
  // The summary is a warning when a song failed, news otherwise.
  bool Warns() const { return Failed > 0; }
  friend bool operator==(const TRunCounts&, const TRunCounts&) = default;
};
