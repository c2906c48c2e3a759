#include "song/outputconflict.h"

#include <map>

namespace fs = std::filesystem;

std::optional<TOutputConflict> FindOutputConflict(const std::vector<TSongJob>& jobs, const TSettings& settings) {
  std::error_code ec;
  std::map<fs::path, std::size_t> writers;  // every result's file → the job that writes it
  std::map<fs::path, std::size_t> sources;
  for (std::size_t i = 0; i < jobs.size(); ++i) sources.emplace(fs::weakly_canonical(jobs[i].Source, ec), i);

  for (std::size_t i = 0; i < jobs.size(); ++i) {
    for (const fs::path& result : SongOutputs(jobs[i], settings)) {
      // A result name may already exist as a link; the file it leads to is what gets written.
      const fs::path target = fs::weakly_canonical(result, ec);
      const auto [at, added] = writers.emplace(target, i);
      if (!added) return TOutputConflict{i, at->second, result, false};
      if (const auto source = sources.find(target); source != sources.end())
        return TOutputConflict{i, source->second, result, true};
    }
  }
  return std::nullopt;
}
