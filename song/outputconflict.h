#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/settings.h"
#include "song/processsong.h"

// Two songs of one run whose results would land on the same file (the later would replace the
// earlier, or with several songs at once both would write it together), or a result that would
// replace a song of the run. Found before anything is written, by the window and the command-line
// tool alike.
struct TOutputConflict {
  std::size_t Writer = 0;        // the job whose result it is (the later of two writers)
  std::size_t Other = 0;         // the job that writes it first, or whose source it would replace
  std::filesystem::path Result;  // the result's name as the job writes it
  bool ReplacesSource = false;
};

// The first conflict among `jobs`, in their order, or nothing. Names are compared as the files
// they lead to (links and "." or ".." followed as far as they exist).
std::optional<TOutputConflict> FindOutputConflict(const std::vector<TSongJob>& jobs, const TSettings& settings);
