#pragma once

#include <array>
#include <optional>

// The values that steer processing. The front ends fill them from their controls (or options);
// the engine reads only these. The conversions between control positions and values live beside
// this struct so that the desktop program, the preview and the command-line tool always agree.
struct TProcessParams {
  unsigned ProcessMode = 0;      // 0 remove, 1 extract, 2 band remove, 3 band extract, 4 key only
  int FrameLength = 16384;       // N, samples
  int AmpTolerance = 30;         // tenths of a dB, 1 … 60
  int PhaseTolerance = 24;       // degrees, 1 … 60
  bool FullRange = false;        // true: band limit off (modes 0 and 1 process bins 1 … N/2)
  // The vocal-removal band as the engine receives it from bar positions 188 and 370: 2 × 10^1.88
  // and 2 × 10^3.70 Hz, that is 151.7 Hz to 10023.7 Hz.
  double LowFreq = 151.71551500583672;   // Hz
  double HighFreq = 10023.74467254545;   // Hz
  double Balance = 1.0;          // left/right amplitude ratio correction
  double PhaseCorrection = 0.0;  // radians, -π/4 … π/4
  bool NormalizeOn = true;
  bool OutputSMF = false;
  int LowBin = 0;                // derived per pass from LowFreq, N and the file's rate
  int HighBin = 0;
};

// Control ranges shared by the desktop program's controls and the command-line tool's checks.
inline constexpr int FreqBarMin = 100;         // 20 Hz
inline constexpr int FreqBarMax = 404;         // 21929.6 Hz
inline constexpr int ToleranceMin = 1;         // tenths of a dB, or degrees
inline constexpr int ToleranceMax = 60;
inline constexpr int BalanceBarMin = 1;
inline constexpr int BalanceBarMax = 99;
inline constexpr int BalanceBarCentre = 50;    // balance 1.0
inline constexpr int PhaseBarMin = -45;        // degrees
inline constexpr int PhaseBarMax = 45;
inline constexpr int FrameIndexMin = 0;        // 2048 samples
inline constexpr int FrameIndexMax = 4;        // 32768 samples
inline constexpr int FrameIndexDefault = 3;    // 16384 samples
inline constexpr int FallbackSampleRate = 44100;  // for a header whose rate is 0 or negative

// Frequency bar position to Hz: 2 × 10^(p / 100), so 100 → 20 Hz, 200 → 200 Hz, 404 → 21929.6 Hz.
double BarPositionToFreq(int position);
// Hz to the nearest bar position, 100 × log10(f / 2) rounded half up and kept within 100 … 404.
// A frequency of 0 Hz or less (and NaN) lands on 100, the low end of the scale.
int FreqToBarPosition(double freq);
// Balance bar position p (1 … 99) to the factor (100 − p) / p: 50 → 1.0, 25 → 3.0, 99 → 1/99.
// Positions outside the bar's range are taken as its nearer end.
double GetBalance(int position);
// Phase bar position in degrees to radians: -45 → -π/4.
double GetPhase(int position);
// Frame size box index to N: 2048 << index (0 → 2048, 4 → 32768); kept within 0 … 4.
int FrameLengthFromIndex(int index);

struct TFreqPreset {
  double Low;   // Hz, before the round trip through the bar positions
  double High;
  const char* Name;
};
// The band presets in the order of the preset box.
extern const std::array<TFreqPreset, 7> FreqRange;

// What choosing a mode resets: the two tolerance bars and the band preset (whose edges then go
// through the bars). Only the two vocal modes have defaults; the others leave everything alone.
struct TModeDefaults {
  int AmpBar;
  int PhaseBar;
  int PresetIndex;
};
std::optional<TModeDefaults> ModeDefaults(unsigned mode);
// Applies the defaults of params.ProcessMode to the tolerances and the band, the edges rounded
// through their bar positions as the desktop program's bars do. False (nothing changed) for a
// mode without defaults.
bool ApplyModeDefaults(TProcessParams& params);

// Derives LowBin and HighBin for one pass over audio at sampleRate (44100 when it is 0 or
// negative): each edge becomes the nearest bin of N = FrameLength, kept within 1 … N/2; with the
// band limit off, modes 0 and 1 take the whole range 1 … N/2. Bin 0, DC, is never in the band.
void SetBandBins(TProcessParams& params, int sampleRate);
