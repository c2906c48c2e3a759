#pragma once

#include <atomic>
#include <string>

#include "cli/progressboard.h"
#include "engine/processhost.h"

// The host of one file's run in the command-line tool: progress and status go to the shared
// board, errors to stderr with the file name; the cancel flag is the process-wide Ctrl-C flag.
// Waits return at once: there is no window to keep alive.
class TTerminalHost : public TProcessHost {
public:
  TTerminalHost(TProgressBoard& board, int line, std::string fileName, const std::atomic<bool>& breakFlag);

  void SetProgress(int position) override;
  void SetStatus(const std::string& text) override;
  void PumpMessages() override {}
  bool BreakRequested() const override { return Break.load(std::memory_order_relaxed); }
  void ErrorDialog(const std::string& text) override;
  void Wait(int) override {}

  bool ShowedError() const { return Errors > 0; }

private:
  TProgressBoard& Board;
  int Line;
  std::string FileName;
  const std::atomic<bool>& Break;
  std::string Stage;
  int Errors = 0;
};
