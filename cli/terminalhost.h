#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "cli/progressboard.h"
#include "engine/processhost.h"

// The host of one file's run in the command-line tool: progress and status go to the shared
// board in the user's language; the cancel flag is the process-wide flag that SIGINT and SIGTERM
// raise. Waits return at once: there is no window to keep alive.
//
// A failed file gets one error line, written by ReportFailure when the file has ended: the
// stage's message (or "processing failed" when the stage showed none) followed by the reason
// the system gave, which the pipeline passes only after the stage's message.
class TTerminalHost : public TProcessHost {
public:
  TTerminalHost(TProgressBoard& board, int line, const std::filesystem::path& file,
                const std::atomic<bool>& breakFlag);

  void SetProgress(int position) override;
  void SetStatus(const std::string& text) override;
  void PumpMessages() override {}
  bool BreakRequested() const override { return Break.load(std::memory_order_relaxed); }
  void ErrorDialog(const std::string& text) override;
  void Wait(int) override {}
  void FailureReason(const std::error_code& reason) override { Reason = reason; }

  // Prints the error line of a file that failed; a cancelled file without a message says so.
  void ReportFailure();

private:
  TProgressBoard& Board;
  int Line;
  std::string FileName;     // as the user named it, heading the error line
  std::string DisplayName;  // as the status line shows it
  const std::atomic<bool>& Break;
  std::string Stage;
  std::optional<std::string> Message;
  std::error_code Reason;
};
