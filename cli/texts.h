#pragma once

#include <string>
#include <system_error>

#include "engine/failure.h"
#include "engine/progress.h"
#include "analysis/voicesettings.h"
#include "engine/settings.h"
#include "midi/wavetomidiparam.h"
#include "ui/controls/messages.h"

// The languages hushwave-cli speaks: under a Japanese locale the system's own Japanese texts, under
// any other their English. The texts the desktop program shows too come from the shared table
// (ui/controls/messages.h); the tool's own are below.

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
  ClassicKeyOption,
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
  SkipExistingOption,
  SuggestOption,
  AutoOption,
  SuggestNeedsVocal,
  SuggestionNote,  // %1 the confidence, %2 why
  ConfidenceLow,
  ConfidenceMedium,
  ConfidenceHigh,
  NoVoiceDefaults,
  CentredDefaults,
  VoiceLeft,   // %1 dB
  VoiceRight,  // %1 dB
  VoiceMiddle,
  VoicePhase,  // %1 degrees
  VoiceNarrow,
  VoiceBroad,
  Analysing,
  Skipped,  // %1 the song
  HelpOption,
  HelpHint,
  UsageLabel,
  OptionsLabel,
  OptionsGroup,
  PositionalsLabel,
  RequiredLabel,
  BandFormat,  // --band LOW:HIGH
  BandRange,   // --band: %1 the lowest, %2 the highest edge in Hz
  NotFinite,   // %1 the option
  MidiNeedsExtract,
  ProgramFormat,
  OutputFolderMissing,  // %1 the folder
  OutputCollision,      // %1 and %2 the inputs, %3 the output both would write
  OutputIsInput,        // %1 the input whose output is %2, another input
  ProcessingFailed,
  Cancelled,
  Done,
  Failed,
  Warning,
  TimeLeft,          // %1 minutes, %2 seconds (two digits)
  TempFolderFailed,  // %1 the reason
  FormatOption,
  QualityOption,
  BitrateOption,
  TagsOption,
  NoTagsOption,
  NoQuality,     // %1 the format
  QualityRange,  // %1 the format, %2 the lowest, %3 the highest quality
  NoBitrate,     // %1 the format
  BitrateRange,  // %1 the format, %2 the lowest, %3 the highest rate
  QualityAndBitrate,
  Count
};

// The text in the current language.
const char* Text(TText id);
// `pattern` with %1 … %9 replaced by the arguments.
std::string Format(const std::string& pattern, std::initializer_list<std::string> arguments);

// A shared text in the current language.
const char* Say(const TMessage& message);
// What went wrong, in the current language, without the file's name or the system's reason.
std::string FailureText(const TFailure& failure);
// A warning about a song that was processed all the same, in the current language.
std::string WarningText(const TWarning& warning);
// The running stage, in the current language ("Removing the vocal...").
std::string StageName(TStage stage, TMode mode);
// A problem of the transcription settings, in the current language.
std::string TranscriptionText(TTranscriptionProblem problem);
// The lower band edge above the upper one.
std::string ReversedBandText();

// How sure a suggestion is and why, in the current language, as a comment a shell ignores
// ("# confidence high: voice 2.1 dB left, narrow").
std::string SuggestionNoteText(const TSuggestionSummary& summary);

// The system's reason for a failed file operation, as a few words for the end of a line.
std::string ReasonText(const std::error_code& reason);
