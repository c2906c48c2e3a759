#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/processhost.h"

// A host that remembers everything a stage told it. `OnPump` lets a test act between blocks,
// for example raise the cancel flag after the n-th block.
class TRecordingHost : public TProcessHost {
public:
  void SetProgress(int position) override {
    Progress.push_back(position);
    Timeline.push_back(std::to_string(position));
  }
  void SetStatus(const std::string& text) override {
    Status.push_back(text);
    Timeline.push_back("status " + text);
  }
  void PumpMessages() override {
    ++Pumps;
    if (OnPump) OnPump(Pumps);
  }
  bool BreakRequested() const override { return Break; }
  void ErrorDialog(const std::string& text) override { Errors.push_back(text); }
  void Wait(int milliseconds) override { Waits.push_back(milliseconds); }

  std::vector<int> Progress;
  std::vector<std::string> Status;
  std::vector<std::string> Errors;
  std::vector<std::string> Timeline;  // progress positions and "status <text>" in the order they came
  std::vector<int> Waits;
  int Pumps = 0;
  bool Break = false;
  std::function<void(int pumps)> OnPump;
};
