#pragma once

#include <cstdio>
#include <string>

#include "engine/processhost.h"

// A host for benchmarks: no progress, no pauses, never cancelled; errors go to stderr.
class TSilentHost : public TProcessHost {
public:
  void SetProgress(int) override {}
  void SetStatus(const std::string&) override {}
  void PumpMessages() override {}
  bool BreakRequested() const override { return false; }
  void ErrorDialog(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void Wait(int) override {}
};
