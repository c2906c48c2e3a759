#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "song/processsong.h"
#include "testfiles.h"

namespace songtesting {

// A small song with something for every control: a centre melody of two notes with overtones (the
// "voice"), a tone on the left only, a quieter one on the right only, a bass a quarter period
// apart, and noise shared by both channels and of each channel alone. The noise comes straight
// from std::mt19937, whose sequence the standard fixes, so the file is the same byte for byte on
// every machine. 16-bit stereo.
inline void WriteMix(const std::filesystem::path& path, int rate, std::size_t frames) {
  std::mt19937 rng(20261213);
  const auto noise = [&] { return static_cast<double>(rng()) / 4294967296.0 - 0.5; };
  constexpr double TwoPi = 6.283185307179586;
  std::vector<double> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double note = i < frames / 2 ? 440.0 : 330.0;
    double voice = 0.0;
    for (int h = 1; h <= 4; ++h) voice += 0.3 / h * std::sin(TwoPi * note * h * t);
    const double shared = 0.05 * noise();
    left[i] = voice + shared + 0.12 * std::sin(TwoPi * 1250.0 * t) + 0.1 * std::sin(TwoPi * 82.4 * t) + 0.04 * noise();
    right[i] = voice + shared + 0.06 * std::sin(TwoPi * 3100.0 * t) + 0.1 * std::cos(TwoPi * 82.4 * t) + 0.04 * noise();
  }
  WriteWave(path, rate, 16, 2, left, right);
}

// FNV-1a, 64 bits, of a file's bytes: a fingerprint to compare whole files by.
inline std::uint64_t Fnv1a64(const std::filesystem::path& path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint8_t byte : ReadBytes(path)) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A sink for songs whose progress does not matter to the test.
class TQuietSink : public TProgressSink {
public:
  void Progress(TStage, double) override {}
};

}  // namespace songtesting
