#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "analysis/waveformoverview.h"

// The waveform overview of a plain PCM WAV file, read in blocks of 65536 frames; nullptr when the
// file cannot be read as one or has no frames, or when `stop` was raised (tested after each block).
// Reads on the calling thread, which must not be the GUI thread: a 4-minute song is 40 MB.
std::shared_ptr<TWaveformOverview> ReadWaveformOverview(const std::filesystem::path& source,
                                                        const std::stop_token& stop = {});

// Reads one song's overview at a time on a worker thread of its own, for the preview's waveform.
//
// Threading contract: Start, Stop and the destructor on the owner's thread. `done` runs on the
// worker, once per run that was not stopped or replaced, with the overview or nullptr; it hands the
// value on (the window posts it to its own thread) and returns. Start stops the run in progress
// first; Stop and the destructor wait for the worker, one block of reading at most.
class TOverviewReader {
public:
  using TDone = std::function<void(std::shared_ptr<const TWaveformOverview>)>;

  TOverviewReader() = default;
  ~TOverviewReader() { Stop(); }
  TOverviewReader(const TOverviewReader&) = delete;
  TOverviewReader& operator=(const TOverviewReader&) = delete;

  void Start(const std::filesystem::path& source, TDone done);
  void Stop();

private:
  std::jthread Worker;
};
