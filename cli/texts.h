#pragma once

#include <string>
#include <system_error>

// The languages hushwave-cli speaks: under a Japanese locale the system's own Japanese texts as
// they stand, under any other the English renderings of the same texts. The desktop program
// always shows the Japanese texts; only the command-line tool goes through this table.

enum class TLanguage { Japanese, English };

// The language of a locale as POSIX picks it for messages: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty decides; a value starting with "ja" means Japanese. Null
// pointers stand for unset variables.
TLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language of this process: from the environment on first use, or as set for a test.
TLanguage CurrentLanguage();
void SetLanguage(TLanguage language);

// The tool's own texts. Entries with %1, %2 … take arguments through Format.
enum class TText {
  Description,
  FilesOption,
  ModeOption,
  OutputDirOption,
  KeyOption,
  AmpToleranceOption,
  PhaseToleranceOption,
  BandOption,
  FullRangeOption,
  BalanceOption,
  PhaseCorrectionOption,
  FrameOption,
  NoNormalizeOption,
  MidiOption,
  TranscriptionGroup,
  TempoOption,
  QuantizeOption,
  ThresholdOption,
  BeatsOption,
  BaseOption,
  ProgramOption,
  VelocityOption,
  JobsOption,
  QuietOption,
  HelpOption,
  HelpHint,
  UsageLabel,
  OptionsLabel,
  OptionsGroup,
  PositionalsLabel,
  RequiredLabel,
  BandFormat,          // --band LOW:HIGH
  MidiNeedsExtract,
  ProgramFormat,
  OutputFolderMissing, // %1 the folder
  OutputCollision,     // %1 and %2 the inputs, %3 the output both would write
  OutputIsInput,       // %1 the input whose output is %2, another input
  NotRegularFile,
  ProcessingFailed,
  Cancelled,
  Done,
  Failed,
  TimeLeft,            // %1 minutes, %2 seconds (two digits)
  TempFolderFailed,    // %1 the reason
  Count
};

// The text in the current language.
const char* Text(TText id);
// `pattern` with %1 … %9 replaced by the arguments.
std::string Format(const std::string& pattern, std::initializer_list<std::string> arguments);

// A message or stage text of the engine in the current language: under Japanese the text as it
// stands, under English its rendering; a text the table does not know is returned unchanged.
// A status line "<file>：<stage>" keeps its file name and has its stage text rendered.
std::string Translate(const std::string& engineText);

// The system's reason for a failed file operation, as a few words for the end of a line.
std::string ReasonText(const std::error_code& reason);
