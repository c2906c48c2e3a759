#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/stagehost.h"

// A stage host that remembers everything a stage told it. `OnProgress` lets a test act between
// blocks, for example raise the stop flag after the n-th progress report.
class TRecordingHost : public TStageHost {
public:
  void BeginStage(TStage stage) override {
    Begun.push_back(stage);
    Timeline.push_back("begin " + StageName(stage));
  }
  void EndStage() override {
    ++Ended;
    Timeline.push_back("end");
  }
  void SetProgress(int position) override {
    Progress.push_back(position);
    Timeline.push_back(std::to_string(position));
    if (OnProgress) OnProgress(position);
  }
  bool BreakRequested() const override {
    ++Polls;
    return Break;
  }
  void Fail(const TFailure& failure) override { Failures.push_back(failure); }

  // The one failure reported, or nothing when there was none (a second one fails the test).
  std::optional<TFailure> Failure() const;

  static std::string StageName(TStage stage);

  std::vector<int> Progress;
  std::vector<TStage> Begun;
  int Ended = 0;
  std::vector<TFailure> Failures;
  // "begin <stage>", progress positions and "end" in the order they came.
  std::vector<std::string> Timeline;
  bool Break = false;
  mutable int Polls = 0;  // how often a stage looked at the stop request
  std::function<void(int position)> OnProgress;
};

// Readable names in test failure messages.
std::string FailureKindName(TFailureKind kind);
void PrintTo(TFailureKind kind, std::ostream* out);
void PrintTo(const TFailure& failure, std::ostream* out);
void PrintTo(TStage stage, std::ostream* out);
