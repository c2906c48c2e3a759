#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/progress.h"

// A progress sink that remembers what a song's processing reported. `OnProgress` lets a test act
// between blocks, for example request a stop once a stage is under way.
class TRecordingSink : public TProgressSink {
public:
  void Progress(TStage stage, double fraction) override {
    // The first report after a stage ended, or of another stage, opens a stage.
    if (!Open || stage != Begun.back()) {
      Begun.push_back(stage);
      FirstFractions.push_back(fraction);
      Open = true;
    }
    Reports.emplace_back(stage, fraction);
    if (OnProgress) OnProgress(stage, fraction);
  }
  void StageEnded(TStage stage) override {
    Ended.push_back(stage);
    Open = false;
  }

  std::vector<TStage> Begun;           // the stages in the order they began
  std::vector<double> FirstFractions;  // the first report of each of them
  std::vector<TStage> Ended;
  std::vector<std::pair<TStage, double>> Reports;
  std::function<void(TStage stage, double fraction)> OnProgress;

private:
  bool Open = false;
};
