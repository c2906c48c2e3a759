#pragma once

#include <string_view>

// Where the engine tells what is neither a failure nor a warning for the user: a note of what it
// did, or a warning about something that went wrong without costing a result (a temporary file
// that could not be removed, say). Front ends pass theirs in; the default writes to standard
// error. Calls may come from any thread that runs a song, so a log serialises its own output.
class TLogger {
public:
  virtual ~TLogger() = default;
  virtual void Note(std::string_view text) = 0;
  virtual void Warning(std::string_view text) = 0;
};

// The default log: one line per call on standard error, "hushwave: note: …" or
// "hushwave: warning: …".
TLogger& StandardErrorLog();
