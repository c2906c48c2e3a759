/*
 * Supplies the default log, writing each note or warning as one prefixed line to standard error.
 */
#include "engine/logger.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

class TStandardErrorLog final : public TLogger {
public:
  void Note(std::string_view text) override { Write("note", text); }
  void Warning(std::string_view text) override { Write("warning", text); }

private:
  void Write(const char* level, std::string_view text) {
    std::string line = "hushwave: ";
    line.append(level).append(": ").append(text).append("\n");
    // The lock covers only the single fwrite of a line built beforehand, so lines from concurrent
    // calls through this log do not interleave.
    const std::lock_guard lock(Mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  std::mutex Mutex;
};

}  // namespace

TLogger& StandardErrorLog() {
  static TStandardErrorLog log;
  return log;
}
