#pragma once

// Songs made in the test: a noise "song" written by our own writer, encoded by the ffmpeg tool
// into the format under test, and ffmpeg's own decode of it for comparison.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "testfiles.h"

namespace songfiles {

// Runs the ffmpeg tool with `args` (paths already quoted); true when it succeeded.
inline bool Ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -nostdin -v error -y " + args).c_str()) == 0;
}

inline std::string Quote(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// Per-channel samples of noise with a fixed seed, different in each channel, well inside full
// scale: lossy encoders keep enough of it for a cross-correlation to find the lag.
struct TSong {
  int Rate = 44100;
  int Channels = 2;
  std::vector<double> Left, Right;
};

inline TSong MakeSong(int rate, int channels, double seconds) {
  TSong song{rate, channels, {}, {}};
  std::mt19937 gen(12345u + static_cast<unsigned>(rate) + static_cast<unsigned>(channels));
  std::normal_distribution<double> noise(0.0, 0.15);
  const auto n = static_cast<std::size_t>(rate * seconds);
  song.Left.resize(n);
  song.Right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    song.Left[i] = std::clamp(noise(gen), -0.9, 0.9);
    song.Right[i] = channels == 1 ? song.Left[i] : std::clamp(noise(gen), -0.9, 0.9);
  }
  return song;
}

inline void WriteSong(const std::filesystem::path& path, const TSong& song, int bits = 16) {
  WriteWave(path, song.Rate, bits, song.Channels, song.Left, song.Right);
}

// Interleaved 32-bit samples of ffmpeg's own decode of `file`.
inline std::vector<std::int32_t> FfmpegDecode(const std::filesystem::path& file, const std::filesystem::path& raw) {
  std::vector<std::int32_t> samples;
  if (!Ffmpeg("-i " + Quote(file) + " -f s32le -c:a pcm_s32le " + Quote(raw))) return samples;
  const std::vector<std::uint8_t> bytes = ReadBytes(raw);
  samples.resize(bytes.size() / 4);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int32_t>(bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                                           (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24));
  return samples;
}

// A decoded WAV file read whole, as both channels at full scale.
struct TDecoded {
  bool Opened = false;
  // Copied out of the packed format record, whose fields are not aligned for references.
  unsigned Bits = 0, Channels = 0, Rate = 0;
  std::vector<double> Left, Right;
};

inline TDecoded ReadDecoded(const std::filesystem::path& path) {
  TDecoded d;
  TWaveRead reader;
  d.Opened = reader.Open(path);
  if (!d.Opened) return d;
  d.Bits = reader.Format.wBitsPerSample;
  d.Channels = reader.Format.nChannels;
  d.Rate = reader.Format.nSamplesPerSec;
  d.Left.resize(reader.SampleCount);
  d.Right.resize(reader.SampleCount);
  const std::uint32_t n = reader.ReadAsDoubleStereo(d.Left.data(), d.Right.data(), reader.SampleCount);
  d.Left.resize(n);
  d.Right.resize(n);
  return d;
}

// The lag (in frames, within ±maxLag) at which `decoded` best matches `original`: positive when
// the decoded sound comes late (leading priming), negative when it comes early.
inline int BestLag(const std::vector<double>& original, const std::vector<double>& decoded, int maxLag) {
  const std::size_t from = static_cast<std::size_t>(maxLag), span = 8192;
  double best = -1e300;
  int bestLag = 0;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + span && i < original.size(); ++i) {
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + lag;
      if (j >= 0 && static_cast<std::size_t>(j) < decoded.size())
        sum += original[i] * decoded[static_cast<std::size_t>(j)];
    }
    if (sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  return bestLag;
}

}  // namespace songfiles
