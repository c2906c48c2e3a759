#pragma once

#include <cstdint>

#include "engine/settings.h"

// The plugins' ports as the bundle's Turtle lists them (hushwave.ttl), and how the vocal remover's
// control values become the engine's settings: through the scales of the desktop program's
// controls, as the command-line tool's options do, so that the same values give the same sound.

inline constexpr const char* VocalRemoverUri = "https://tallowmere.example/lv2/hushwave#vocal-remover";
inline constexpr const char* KeyChangeUri = "https://tallowmere.example/lv2/hushwave#key-change";

namespace VocalPorts {
enum : std::uint32_t {
  InLeft,
  InRight,
  OutLeft,
  OutRight,
  Mode,             // 0 remove vocal, 1 extract vocal, 2 remove band, 3 extract band
  AmpTolerance,     // dB, 0.1 … 6
  PhaseTolerance,   // degrees, 1 … 60
  Balance,          // the balance bar's position, 1 … 99, 50 = centre
  PhaseCorrection,  // degrees, −45 … 45
  BandLow,          // Hz
  BandHigh,         // Hz
  FullRange,        // 1: the vocal modes work on every bin
  FrameSize,        // N, 2048 … 32768
  Wet,              // %, 0 … 100
  Latency,          // output: frames
  Count
};
}

namespace KeyPorts {
enum : std::uint32_t { InLeft, InRight, OutLeft, OutRight, Key, Latency, Count };
}

// The vocal remover's control values as the host hands them over.
struct TVocalControls {
  float Mode, AmpTolerance, PhaseTolerance, Balance, PhaseCorrection, BandLow, BandHigh, FullRange, FrameSize;
};

// The defaults the Turtle declares: the desktop program's start in vocal removal.
struct TVocalDefaults : TVocalControls {
  float Wet;
};
inline constexpr TVocalDefaults VocalDefaults{{0.0f, 3.0f, 24.0f, 50.0f, 0.0f, 151.7155f, 10023.74f, 0.0f, 16384.0f},
                                              100.0f};

// The settings the values stand for: each value is clamped to its port's range and put on its
// control's scale (the band edges on the frequency bars, the tolerance on tenths of a dB, the
// frame size on the nearest of the list at or below it). Allocates nothing.
TSettings VocalSettings(const TVocalControls& controls);

// The key port's value as semitones, rounded and kept within −7 … +7.
int KeyOf(float value);
