#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/keyshift.h"
#include "engine/resultformat.h"
#include "engine/settings.h"

// What one invocation of hushwave-cli asks for, checked, with every value snapped to the scale of
// the desktop program's control for it, so that the same settings give the same files in both.
struct TCommandLine {
  TSettings Settings;
  std::vector<std::filesystem::path> Files;
  std::filesystem::path OutputDir = ".";
  int KeyShift = 0;
  TKeyMethod KeyMethod = TKeyMethod::Linked;  // Classic with --classic-key
  int Jobs = 1;
  bool Quiet = false;
  bool SkipExisting = false;  // a song whose results all exist is left alone and counts as done
  bool Suggest = false;       // print each song's suggested vocal settings as options, and stop
  bool Auto = false;          // process each song with its suggested vocal settings
  TResultOptions Result;      // the results' format and tags; the titles in the tool's language
};

// The outcome of reading argv: run with `Command`, or exit at once with `ExitCode` after `Text`
// (help on stdout when the code is 0, a usage error on stderr otherwise).
struct TParseResult {
  bool Run = false;
  int ExitCode = 0;
  std::string Text;
  TCommandLine Command;
};

TParseResult ParseCommandLine(int argc, char** argv);
