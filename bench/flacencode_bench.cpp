// The FLAC result's own stage over a 4-minute 44.1 kHz stereo WAV file: one encoder (the peer)
// against two encoding the song's two parts at once, the frames joined after. Wall time: the
// stage's share of a one-song run. (The processor time Google Benchmark shows is the calling
// thread's alone.)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "audio/wavewrite.h"
#include "decode/encoderesult.h"
#include "silenthost.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rate = 44100;
constexpr int Seconds = 240;

// A song with the spectrum of music rather than of silence: tones and a little noise.
const fs::path& Song() {
  static const fs::path path = [] {
    fs::path file = fs::temp_directory_path() / ("hushwave-flacbench-" + std::to_string(::getpid()) + ".wav");
    TWaveWrite writer;
    writer.Open(file, Rate, 16, 2);
    std::vector<double> left(Rate), right(Rate);
    std::uint32_t seed = 1;
    for (int second = 0; second < Seconds; ++second) {
      for (int i = 0; i < Rate; ++i) {
        const double t = static_cast<double>(second * Rate + i) / Rate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.05;
        left[i] = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 331 * t) + noise;
        right[i] = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 497 * t) - noise;
      }
      writer.WriteInDoubleStereo(left.data(), right.data(), Rate);
    }
    writer.Close();
    return file;
  }();
  return path;
}

struct TResultFile {
  TResultFile() : Path(fs::path(Song()).replace_extension(".flac")), Fd(::open(Path.c_str(), O_RDWR | O_CREAT, 0644)) {}
  ~TResultFile() {
    ::close(Fd);
    fs::remove(Path);
  }
  fs::path Path;
  int Fd;
};

void BM_FlacStage(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  TResultFile result;
  TSilentHost host;
  TResultOptions options;
  options.Format = TResultFormat::Flac;
  for (auto _ : state)
    if (!EncodeResult(Song(), TStageFile(result.Fd, result.Path), options, 16, nullptr, host, threads))
      state.SkipWithError("the encoding failed");
}
BENCHMARK(BM_FlacStage)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(Song(), ec);
  return 0;
}
