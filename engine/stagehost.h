#pragma once

#include "engine/failure.h"
#include "engine/logger.h"
#include "engine/progress.h"

// What a processing stage needs of whoever runs it: somewhere to put its progress, the stop
// request, somewhere to put what the user should know, and a log. A stage's failure is not told
// to the host: the stage returns it (engine/result.h). ProcessSong supplies a host that forwards
// to the caller's progress sink and stop token; tests supply recorders.
//
// All calls come from the thread that runs the stage.
class TStageHost {
public:
  virtual ~TStageHost() = default;

  virtual void BeginStage(TStage stage) = 0;
  virtual void EndStage() = 0;
  // The running stage's progress, 0 … 1. A stage sets 0 when its work starts, moves it after
  // each block by its own rule and sets it back to 0 when it ends, however it ends.
  virtual void SetProgress(double fraction) = 0;
  virtual bool BreakRequested() const = 0;
  // Something the user should know though the stage goes on (a song cut short, say).
  virtual void Warn(const TWarning& warning) { (void)warning; }
  // Where a stage tells what is neither a failure nor for the user: standard error unless the
  // host was given another log.
  virtual TLogger& Log() { return StandardErrorLog(); }
};
