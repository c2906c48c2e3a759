#pragma once

#include <array>
#include <string>
#include <string_view>

// The seven transcription settings. They live for one run of the program and start from these
// defaults every time; the dialog and the command line check them the same way.
struct TWaveToMidiParam {
  double threshold = -45.0;  // dB, -100 … 0: frames quieter than this are silent
  double tempo = 100.0;      // quarter notes per minute, 24 … 240
  int quantize = 4;          // grid steps per quarter note: 1, 2, 3, 4, 6, 8
  int beats = 4;             // time-signature numerator, 1 … 16
  int base = 2;              // denominator as a power of two: 1 = 2, 2 = 4, 3 = 8, 4 = 16
  int program = 48;          // General MIDI programme, 0 … 127 (48 = "Strings")
  int velocity = 96;         // 0 … 127
  friend bool operator==(const TWaveToMidiParam&, const TWaveToMidiParam&) = default;
};

// Inclusive bounds of the settings, for the checks below, the dialog and the command line.
namespace WaveToMidiLimits {
inline constexpr double ThresholdMin = -100.0;
inline constexpr double ThresholdMax = 0.0;
inline constexpr double TempoMin = 24.0;
inline constexpr double TempoMax = 240.0;
inline constexpr int VelocityMax = 127;
inline constexpr int BeatsMax = 16;
inline constexpr int BaseMax = 4;
inline constexpr int ProgramCount = 128;
// QuantizeBox order: quarter, eighth, sixteenth, thirty-second, eighth triplet, sixteenth triplet.
inline constexpr std::array<int, 6> QuantizeByIndex{1, 2, 4, 8, 3, 6};
}  // namespace WaveToMidiLimits

// What is wrong with a set of transcription settings, in the order the dialog checks them.
enum class TTranscriptionProblem { None, NumberFormat, ThresholdRange, TempoRange, VelocityRange };

// The first setting outside its range (quantize, beats, base and program outside their lists count
// as NumberFormat, since no entry can produce them), or None.
TTranscriptionProblem CheckTranscription(const TWaveToMidiParam& param);

// General MIDI programme names, indexed by programme number, in the system's own short forms; the
// instrument name of a MIDI file, and the names the dialog lists under Japanese.
extern const std::array<const char*, 128> ProgramNames;
// The same programmes by the names the General MIDI standard gives them ("String Ensemble 1" for
// 48), which the dialog lists under English.
extern const std::array<const char*, 128> GeneralMidiNames;

// The programme whose name is `name` in either list: an exact match first, then one that differs
// only in the case of ASCII letters ("strings" and "string ensemble 1" find 48). -1 when there is
// none.
int FindProgramByName(std::string_view name);

// What the settings dialog's controls hold.
struct TWaveToMidiEntries {
  std::string threshold;   // ThresholdBox text
  std::string tempo;       // TempoBox text
  int quantizeIndex = -1;  // QuantizeBox index, -1 = no selection
  int beatsIndex = 3;      // BeatsBox index
  int baseIndex = 1;       // BaseBox index
  int programIndex = 48;   // ProgramBox index
  std::string velocity;    // VelocityBox text
};

// Checks the entries in the dialog's order and fills `param` as it goes: threshold and tempo are
// written before their range checks, then quantize, beats, base and program, then velocity before
// its check. Returns None when every value is valid, else the one problem to show.
//
// A number is the whole text, optionally with spaces around it and a leading '+'; the decimal
// point is always '.', whatever the locale. A text that is not a number, or is not finite, gives
// the number-format message. A list index outside its list (-1 = no selection) leaves that value
// as it was.
TTranscriptionProblem GetProperty(const TWaveToMidiEntries& entries, TWaveToMidiParam& param);

// The dialog's entries for `param`: the numbers as their shortest text ("-45", "96.5"), a quantize
// value the dialog cannot produce (5, 7, …) as the sixteenth-note entry.
TWaveToMidiEntries SetProperty(const TWaveToMidiParam& param);
