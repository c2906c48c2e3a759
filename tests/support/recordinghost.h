#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/stagehost.h"

// A log that keeps what it is told, "note: …" and "warning: …" in the order they came.
class TCapturingLog final : public TLogger {
public:
  void Note(std::string_view text) override { Lines.push_back("note: " + std::string(text)); }
  void Warning(std::string_view text) override { Lines.push_back("warning: " + std::string(text)); }
  std::vector<std::string> Lines;
};

// A stage host that remembers everything a stage told it, its progress as the whole percents a
// bar would show. `OnProgress` lets a test act between blocks, for example raise the stop flag
// after the n-th progress report.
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
  void SetProgress(double fraction) override {
    Fractions.push_back(fraction);
    const int position = PercentOf(fraction);
    Progress.push_back(position);
    Timeline.push_back(std::to_string(position));
    if (OnProgress) OnProgress(position);
  }
  bool BreakRequested() const override {
    ++Polls;
    return Break;
  }
  void Warn(const TWarning& warning) override { Warnings.push_back(warning); }
  TLogger& Log() override { return Logged; }

  static std::string StageName(TStage stage);

  std::vector<int> Progress;
  std::vector<double> Fractions;  // as the stage gave them
  std::vector<TStage> Begun;
  int Ended = 0;
  std::vector<TWarning> Warnings;
  TCapturingLog Logged;
  // "begin <stage>", progress positions and "end" in the order they came.
  std::vector<std::string> Timeline;
  bool Break = false;
  mutable int Polls = 0;  // how often a stage looked at the stop request
  std::function<void(int position)> OnProgress;
};

// Readable names in test failure messages.
void PrintTo(const TStageResult& result, std::ostream* out);
std::string FailureKindName(TFailureKind kind);
void PrintTo(TFailureKind kind, std::ostream* out);
void PrintTo(const TFailure& failure, std::ostream* out);
void PrintTo(TStage stage, std::ostream* out);
