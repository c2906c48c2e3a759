#pragma once

#include <array>

#include "midi/wavetomidiparam.h"

// What one run (or the live preview) is asked to do, in the units of the sound: decibels, degrees,
// hertz, a level ratio and samples. Every front end fills one of these; the engine reads nothing
// else. How a front end's controls map onto these values is its own business.

enum class TMode {
  RemoveVocal,   // attenuate the bins whose channels agree (the centre)
  ExtractVocal,  // keep the centre of the band, attenuate the rest, silence outside the band
  RemoveBand,    // silence the band
  ExtractBand,   // silence everything outside the band
  KeyOnly,       // no spectral pass: key shift and normalisation only
};

inline constexpr bool IsVocalMode(TMode mode) { return mode == TMode::RemoveVocal || mode == TMode::ExtractVocal; }
inline constexpr bool IsSpectralMode(TMode mode) { return mode != TMode::KeyOnly; }

struct TBand {
  double LowHz;
  double HighHz;
  friend bool operator==(const TBand&, const TBand&) = default;
};

struct TSettings {
  TMode Mode = TMode::RemoveVocal;
  int FrameLength = 16384;  // N, samples: 0.37 s at 44.1 kHz
  // A bin is centre material when its channels differ by less than both tolerances. The default
  // 3 dB is written as 30 × 0.1 because that is the double the desktop program's 0.1 dB scale
  // produces, and results must not depend on which front end a setting came from.
  double AmpToleranceDb = 30 * 0.1;
  double PhaseToleranceDeg = 24.0;
  // The band the spectral modes work in. The vocal modes ignore it when FullRange is set; the
  // band modes always use it. The default is the standard vocal band, 2 × 10^1.88 to 2 × 10^3.70 Hz.
  TBand Band{151.71551500583672, 10023.74467254545};
  bool FullRange = false;
  // The core multiplies |left| / |right| by this before comparing with the tolerance, so a balance
  // b aims at a voice whose left channel is 1/b of its right: 3.0 at one three times louder on the
  // right, 1/3 at one three times louder on the left, 1.0 at the middle.
  double Balance = 1.0;
  // Half the phase angle between the channels that counts as centred, in degrees: the core adds
  // twice this to arg(left) − arg(right), so +20 aims at a voice whose right channel leads its
  // left by 40°.
  double PhaseCorrectionDeg = 0.0;
  bool Normalize = true;
  bool WriteMidi = false;  // vocal extraction only: also transcribe the result into a MIDI file
  TWaveToMidiParam Transcription;

  friend bool operator==(const TSettings&, const TSettings&) = default;
};

// The ranges the engine accepts. Front ends refuse values outside them before a run starts.
namespace SettingLimits {
inline constexpr double AmpToleranceMinDb = 0.1;
inline constexpr double AmpToleranceMaxDb = 6.0;
inline constexpr double PhaseToleranceMinDeg = 1.0;
inline constexpr double PhaseToleranceMaxDeg = 60.0;
inline constexpr double PhaseCorrectionMaxDeg = 45.0;  // either way
inline constexpr double BalanceMin = 1.0 / 99.0;
inline constexpr double BalanceMax = 99.0;
inline constexpr double BandMinHz = 20.0;                // 2 × 10^1
inline constexpr double BandMaxHz = 21929.621171937283;  // 2 × 10^4.04
inline constexpr std::array<int, 5> FrameLengths{2048, 4096, 8192, 16384, 32768};
inline constexpr int FallbackSampleRate = 44100;  // for a header whose rate is 0 or negative
}  // namespace SettingLimits

// The FFT bins a pass works on, 1 … N/2 inclusive; Low > High is an empty band.
struct TBinRange {
  int Low;
  int High;
};

// The bins of the band for audio at sampleRate (44100 when it is 0 or negative): each edge becomes
// the nearest bin of N = FrameLength, kept within 1 … N/2; the vocal modes with FullRange take
// 1 … N/2. Bin 0, DC, is never in the band. At N = 16384 and 44.1 kHz one bin is 2.69 Hz wide,
// and the default band is bins 56 … 3724.
TBinRange BandBins(const TSettings& settings, int sampleRate);
