#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/settings.h"

// The scales of the desktop program's parameter controls: which value each slider position and list
// item stands for, and back. The command-line tool goes through the same scales, so that a setting
// given there and the same setting made with the controls produce identical files.
//
// Qt-free; pure functions.

// Slider ranges.
inline constexpr int FreqBarMin = 100;      // 20 Hz
inline constexpr int FreqBarMax = 404;      // 21929.6 Hz
inline constexpr int ToleranceBarMin = 1;   // 0.1 dB, or 1 degree
inline constexpr int ToleranceBarMax = 60;  // 6.0 dB, or 60 degrees
inline constexpr int BalanceBarMin = 1;
inline constexpr int BalanceBarMax = 99;
inline constexpr int BalanceBarCentre = 50;  // balance 1.0
inline constexpr int PhaseBarMin = -45;      // degrees
inline constexpr int PhaseBarMax = 45;
inline constexpr int FrameIndexMin = 0;      // 2048 samples
inline constexpr int FrameIndexMax = 4;      // 32768 samples
inline constexpr int FrameIndexDefault = 3;  // 16384 samples
inline constexpr int VolumeBarMin = 0;
inline constexpr int VolumeBarMax = 200;  // gain = position / 200, so 40 plays at 0.2
inline constexpr int VolumeBarInitial = 40;
inline constexpr int PlayPosBarMin = 0;
inline constexpr int PlayPosBarMax = 400;

// Frequency bar position to Hz: 2 × 10^(p / 100), so 100 → 20 Hz, 200 → 200 Hz, 404 → 21929.6 Hz.
double BarPositionToFreq(int position);
// Hz to the nearest bar position, 100 × log10(f / 2) rounded half up and kept within 100 … 404.
// A frequency of 0 Hz or less (and NaN) lands on 100, the low end of the scale.
int FreqToBarPosition(double freq);
// A frequency as the bars can show it: the nearest bar position's frequency.
double SnapToFreqScale(double freq);

// Amplitude tolerance bar (tenths of a dB) to dB: p × 0.1.
double AmpBarToDb(int position);
// dB to the nearest bar position, kept within 1 … 60; NaN lands on 1.
int DbToAmpBar(double db);

// Balance bar position p (1 … 99) to the level ratio (100 − p) / p: 50 → 1.0, 25 → 3.0, 99 → 1/99.
// Positions outside the bar's range are taken as its nearer end.
double GetBalance(int position);
// The balance bar position whose ratio is nearest to `balance` (kept within 1 … 99).
int BalanceToBar(double balance);

// Frame size box index to N: 2048 << index (0 → 2048, 4 → 32768); kept within 0 … 4.
int FrameLengthFromIndex(int index);
// The box index of N, or nothing when N is not in the list.
std::optional<int> FrameIndexOf(int frameLength);

// Volume bar position to gain: p / 200.
double VolumeGain(int position);

// A song's key shift as the window shows it beside the key bar and in the list: "0" for none,
// otherwise the number of semitones put into the language's pattern for a key below or above the
// song's own, at its "%1" ("♭%1" and "＃%1" give "♭3" and "＃2"; "−%1" and "+%1" give "−3" and
// "+2"). A pattern without "%1" is shown as it stands.
std::string KeyShiftText(int semitones, std::string_view below, std::string_view above);

struct TFreqPreset {
  double Low;  // Hz, before the round trip through the bar positions
  double High;
};
// The band presets in the order of the preset box (their names belong to the window).
extern const std::array<TFreqPreset, 7> FreqRange;

// The positions of the parameter controls. Mode is the radio group's index (the order of TMode).
struct TControlPositions {
  int Mode = 0;
  int AmpBar = 30;
  int PhaseBar = 24;             // phase tolerance, degrees
  bool BandLimitChecked = true;  // the band-limit box: checked = the band applies
  int LowFreqBar = 188;
  int HighFreqBar = 370;
  int BalanceBar = BalanceBarCentre;
  int PhaseCorrectionBar = 0;  // degrees
  int FrameIndex = FrameIndexDefault;
  friend bool operator==(const TControlPositions&, const TControlPositions&) = default;
};

// The settings the positions stand for. Normalise, MIDI and the transcription settings are not
// sliders; they are taken from `rest` as they stand.
TSettings SettingsFromPositions(const TControlPositions& positions, const TSettings& rest = {});
// The positions nearest to the settings (each value through its scale's inverse).
TControlPositions PositionsFromSettings(const TSettings& settings);
// The settings snapped onto the scales: what the controls would make of them.
TSettings SnapToControls(const TSettings& settings);

// What choosing a mode resets: the two tolerance bars and the band preset (whose edges then go
// through the bars). Only the two vocal modes have defaults; the others leave everything alone.
struct TModeDefaults {
  int AmpBar;
  int PhaseBar;
  int PresetIndex;
};
std::optional<TModeDefaults> ModeDefaults(TMode mode);
// Applies the defaults of positions.Mode. False (nothing changed) for a mode without defaults.
bool ApplyModeDefaults(TControlPositions& positions);
