#pragma once

#include <cstdio>

#include "engine/result.h"
#include "engine/stagehost.h"

// A host for benchmarks: no progress, never stopped.
class TSilentHost : public TStageHost {
public:
  void BeginStage(TStage) override {}
  void EndStage() override {}
  void SetProgress(double) override {}
  bool BreakRequested() const override { return false; }
};

// True for a stage that succeeded; a failure goes to stderr as its kind, path and reason.
inline bool Succeeded(const TStageResult& result) {
  if (result) return true;
  const TFailure& failure = result.Failure();
  std::fprintf(stderr, "failure %d: %s %s\n", static_cast<int>(failure.Kind), failure.Path.c_str(),
               failure.Reason.message().c_str());
  return false;
}
