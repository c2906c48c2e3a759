#pragma once

#include <optional>

#include "engine/failure.h"
#include "engine/progress.h"

// What a processing stage needs of whoever runs it: somewhere to put its progress, the stop
// request, and somewhere to put its failure. ProcessSong supplies one that forwards to the
// caller's progress sink and stop token; tests supply recorders.
//
// All calls come from the thread that runs the stage.
class TStageHost {
public:
  virtual ~TStageHost() = default;

  virtual void BeginStage(TStage stage) = 0;
  virtual void EndStage() = 0;
  // The running stage's progress, 0 … 100. A stage sets 0 when its work starts, moves it after
  // each block by its own rule and sets it back to 0 when it ends, however it ends.
  virtual void SetProgress(int position) = 0;
  virtual bool BreakRequested() const = 0;
  // Why the stage failed. A stage reports at most one failure; a stop is not a failure.
  virtual void Fail(const TFailure& failure) = 0;
  // Something the user should know though the stage goes on (a song cut short, say).
  virtual void Warn(const TWarning& warning) { (void)warning; }
};
