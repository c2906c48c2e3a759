#pragma once

// Songs made in the test: a noise "song" written by our own writer, encoded by the ffmpeg tool
// into the format under test, and ffmpeg's own decode of it for comparison.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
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

// Headers a fuzzer finds, of a few hundred bytes, that declare far more than their files hold.
// Their bytes are also seeds in fuzz/corpus and fuzz/decode_corpus.

// A "fmt " chunk of 16-bit mono PCM per rate, then four samples: 52 bytes for one rate.
inline std::vector<std::uint8_t> PcmDeclaring(std::initializer_list<std::uint32_t> rates) {
  TRiffBuilder riff;
  for (const std::uint32_t rate : rates) riff.Chunk("fmt ", TRiffBuilder::PcmFormat(1, static_cast<int>(rate), 16));
  return riff.Chunk("data", {0xE8, 0x03, 0x18, 0xFC, 0xD0, 0x07, 0x30, 0xF8}).Bytes();
}

// WAVE_EXTENSIBLE, 32-bit integer stereo at `rate`, 36 frames, and where `list` says a LIST chunk
// that declares 2 GiB and whose INFO text declares 1.5 GB: before the data (the file then has no
// data the demuxer can reach) or after it.
enum class TList { None, BeforeData, AfterData };
inline std::vector<std::uint8_t> ExtensibleDeclaring(std::uint32_t rate, TList list) {
  std::vector<std::uint8_t> fmt;
  PutU16(fmt, 0xFFFE);
  PutU16(fmt, 2);
  PutU32(fmt, rate);
  PutU32(fmt, rate * 8);
  PutU16(fmt, 8);
  PutU16(fmt, 32);
  PutU16(fmt, 22);
  PutU16(fmt, 32);
  PutU32(fmt, 3);
  for (const std::uint8_t b :
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
    fmt.push_back(b);
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < 36; ++i) {
    PutU32(data, i * 1000000u);
    PutU32(data, 0u - i * 1000000u);
  }
  std::vector<std::uint8_t> huge{'L', 'I', 'S', 'T'};
  PutU32(huge, 0x7FFFFFF0);
  for (const char ch : std::string("INFOINAM")) huge.push_back(static_cast<std::uint8_t>(ch));
  PutU32(huge, 1500000000);
  huge.resize(huge.size() + 8, 'x');

  std::vector<std::uint8_t> bytes = TRiffBuilder().Chunk("fmt ", fmt).Bytes();
  if (list == TList::BeforeData) bytes.insert(bytes.end(), huge.begin(), huge.end());
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  PutU32(bytes, static_cast<std::uint32_t>(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (list == TList::AfterData) bytes.insert(bytes.end(), huge.begin(), huge.end());
  const auto riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
  return bytes;
}

}  // namespace songfiles
