#pragma once

#include <string>
#include <system_error>

// What a processing stage needs of whoever runs it. The desktop program implements it with its
// widgets, the command-line tool with a terminal progress line, the tests with a recorder.
// All calls come from the thread that runs the stage.
class TProcessHost {
public:
  virtual ~TProcessHost() = default;

  virtual void SetProgress(int position) = 0;               // the per-file bar, 0 … 100
  virtual void SetStatus(const std::string& text) = 0;      // the status line, UTF-8
  virtual void PumpMessages() = 0;                          // let the window repaint and take clicks
  virtual bool BreakRequested() const = 0;                  // the cancel flag
  virtual void ErrorDialog(const std::string& text) = 0;    // one message, UTF-8, "\n" breaks lines
  virtual void Wait(int milliseconds) = 0;                  // the short pauses the stages take

  // Why a file failed when a file operation was the cause, as the system reported it ("No space
  // left on device", "Permission denied"): the pipeline passes it once, at the end of a failed
  // file, after any message the stage showed. A host that shows only the messages ignores it.
  virtual void FailureReason(const std::error_code& reason) { (void)reason; }
};
