// WAV writing and reading speed on a 4-minute 44.1 kHz stereo song (10584000 frames).
//
// Peers measured in the same run:
// - PerSampleWrite: the plain way of writing PCM, one 2-byte fwrite per sample into a buffered
//   stream, with the same conversion. The writer packs blocks and writes each in one call.
// - RawRead: fread of the same bytes with no conversion at all, the floor for any reader.
// Files go to /dev/shm when it exists, so the disk does not set the pace.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/waveread.h"
#include "audio/wavewrite.h"

namespace {

constexpr std::uint32_t Frames = 44100 * 240;
constexpr std::uint32_t Block = 16384;  // the cancel pass writes one frame length per step

std::filesystem::path BenchFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                              : std::filesystem::temp_directory_path();
  return dir / ("hushwave-bench-" + name + ".wav");
}

struct TSong {
  std::vector<double> Left, Right;
  std::vector<float> LeftF, RightF;
  TSong() : Left(Frames), Right(Frames), LeftF(Frames), RightF(Frames) {
    for (std::uint32_t i = 0; i < Frames; ++i) {
      Left[i] = 0.6 * std::sin(i * 0.031);
      Right[i] = 0.6 * std::sin(i * 0.017 + 1.0);
      LeftF[i] = static_cast<float>(Left[i]);
      RightF[i] = static_cast<float>(Right[i]);
    }
  }
};

const TSong& Song() {
  static const TSong song;
  return song;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Frames * 4);
}

void WriterBlocks(benchmark::State& state) {
  const TSong& s = Song();
  const auto path = BenchFile("blocks");
  for (auto _ : state) {
    TWaveWrite writer;
    writer.Open(path, 44100, 16, 2);
    for (std::uint32_t at = 0; at < Frames; at += Block) {
      const std::uint32_t n = std::min(Block, Frames - at);
      benchmark::DoNotOptimize(writer.WriteInDoubleStereo(s.Left.data() + at, s.Right.data() + at, n));
    }
    writer.Close();
  }
  SetBytes(state);
  std::filesystem::remove(path);
}

void WriterWholeFileFloat(benchmark::State& state) {
  const TSong& s = Song();
  const auto path = BenchFile("float");
  for (auto _ : state) {
    TWaveWrite writer;
    writer.Open(path, 44100, 16, 2);
    benchmark::DoNotOptimize(writer.WriteInFloatStereo(s.LeftF.data(), s.RightF.data(), Frames));
    writer.Close();
  }
  SetBytes(state);
  std::filesystem::remove(path);
}

std::int16_t Code16(double x) {
  double v = (x + 1.0) * 32768.0;
  if (v > 65535.0) v = 65535.0;
  if (v < 0.0) v = 0.0;
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(v + 0.5) ^ 0x8000u);
}

void PerSampleWrite(benchmark::State& state) {
  const TSong& s = Song();
  const auto path = BenchFile("persample");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const char header[46] = {};
    std::fwrite(header, 1, sizeof header, f);
    for (std::uint32_t at = 0; at < Frames; at += Block) {
      const std::uint32_t n = std::min(Block, Frames - at);
      for (std::uint32_t i = at; i < at + n; ++i) {
        const std::int16_t l = Code16(s.Left[i]);
        const std::int16_t r = Code16(s.Right[i]);
        std::fwrite(&l, 2, 1, f);
        std::fwrite(&r, 2, 1, f);
      }
    }
    std::fclose(f);
  }
  SetBytes(state);
  std::filesystem::remove(path);
}

void WriteSongOnce(const std::filesystem::path& path) {
  const TSong& s = Song();
  TWaveWrite writer;
  writer.Open(path, 44100, 16, 2);
  writer.WriteInDoubleStereo(s.Left.data(), s.Right.data(), Frames);
  writer.Close();
}

void ReaderBlocks(benchmark::State& state) {
  const auto path = BenchFile("read");
  WriteSongOnce(path);
  std::vector<double> l(Block), r(Block);
  for (auto _ : state) {
    TWaveRead reader;
    reader.Open(path);
    while (reader.ReadAsDoubleStereo(l.data(), r.data(), Block) > 0) benchmark::DoNotOptimize(l.data());
  }
  SetBytes(state);
  std::filesystem::remove(path);
}

void RawRead(benchmark::State& state) {
  const auto path = BenchFile("raw");
  WriteSongOnce(path);
  std::vector<char> bytes(Block * 4);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 46, SEEK_SET);
    while (std::fread(bytes.data(), 1, bytes.size(), f) > 0) benchmark::DoNotOptimize(bytes.data());
    std::fclose(f);
  }
  SetBytes(state);
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(WriterBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WriterWholeFileFloat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PerSampleWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReaderBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
