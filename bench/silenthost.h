#pragma once

#include <cstdio>

#include "engine/stagehost.h"

// A host for benchmarks: no progress, never stopped; a failure goes to stderr as its kind and path.
class TSilentHost : public TStageHost {
public:
  void BeginStage(TStage) override {}
  void EndStage() override {}
  void SetProgress(int) override {}
  bool BreakRequested() const override { return false; }
  void Fail(const TFailure& failure) override {
    std::fprintf(stderr, "failure %d: %s %s\n", static_cast<int>(failure.Kind), failure.Path.c_str(),
                 failure.Reason.message().c_str());
  }
};
