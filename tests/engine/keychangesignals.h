#pragma once

// Test signals and measurements shared by the key change's tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"

namespace keychangetesting {

inline constexpr double Pi = 3.141592653589793;

inline std::vector<float> Noise(std::size_t n, unsigned seed, double level) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, level);
  std::vector<float> v(n);
  for (auto& s : v) s = static_cast<float>(normal(random));
  return v;
}

// Three harmonic voices with vibrato, the middle one in half-second notes, over a little noise.
inline std::vector<float> Music(std::size_t n, double rate, unsigned seed) {
  std::vector<float> v = Noise(n, seed, 0.003);
  const double bases[] = {110.0, 247.0, 392.0};
  for (int voice = 0; voice < 3; ++voice) {
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / rate;
      const double note = voice == 1 ? std::pow(2.0, double((i / std::size_t(rate / 2)) % 5) / 12.0) : 1.0;
      phase += 2.0 * Pi * bases[voice] * note * (1.0 + 0.005 * std::sin(2.0 * Pi * 5.5 * t + voice)) / rate;
      double s = 0.0;
      for (int h = 1; h <= 6; ++h) s += std::sin(h * phase) / h;
      v[i] += static_cast<float>(0.12 * s);
    }
  }
  return v;
}

// A random pattern of `period` samples, repeated exactly: lags that are multiples of the period
// see the very same products, so their correlations tie to the last bit.
inline std::vector<float> Periodic(std::size_t n, std::size_t period, unsigned seed) {
  const std::vector<float> pattern = Noise(period, seed, 0.3);
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = pattern[i % period];
  return v;
}

inline std::vector<double> Sine(std::size_t n, double hz, double rate, double amplitude) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * std::sin(2.0 * Pi * hz * double(i) / rate);
  return v;
}

inline std::vector<double> ToDouble(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

struct TWave {
  TWaveFormat Format;
  std::uint32_t SampleCount = 0;
  std::vector<double> L, R;
};

inline TWave ReadWave(const std::filesystem::path& path) {
  TWave w;
  TWaveRead reader;
  EXPECT_TRUE(reader.Open(path)) << path;
  w.Format = reader.Format;
  w.SampleCount = reader.SampleCount;
  w.L.resize(reader.SampleCount);
  w.R.resize(reader.SampleCount);
  const auto n = reader.ReadAsDoubleStereo(w.L.data(), w.R.data(), reader.SampleCount);
  w.L.resize(n);
  w.R.resize(n);
  return w;
}

// Frequency from rising zero crossings, interpolated, over [begin, end).
inline double MeasureFrequency(const std::vector<double>& v, double rate, std::size_t begin, std::size_t end) {
  double first = -1.0, last = 0.0;
  int crossings = 0;
  for (std::size_t i = begin; i + 1 < end; ++i) {
    if (v[i] <= 0.0 && v[i + 1] > 0.0) {
      last = double(i) + v[i] / (v[i] - v[i + 1]);
      if (first < 0.0) first = last;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

inline double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

inline double Rms(const std::vector<double>& v, std::size_t begin, std::size_t end) {
  double s = 0.0;
  for (std::size_t i = begin; i < end; ++i) s += v[i] * v[i];
  return std::sqrt(s / double(end - begin));
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  // memcmp may not be handed the null data of an empty vector, even for zero bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace keychangetesting
