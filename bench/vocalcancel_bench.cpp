// The vocal-cancel core and file pass.
//
//   vocalcancel_bench [benchmark options]   one ProcessTwoFrames call per frame size and mode; the
//                                           counter audio_share is the time of one call divided by
//                                           the N samples of 44.1 kHz audio it completes
//   vocalcancel_bench --pass IN OUT MODE N [THREADS]  one VocalCancel over IN (on 1 or 2 threads), for
//                                                    timing and peak memory
//                                           from outside (bench/run-vocalcancel.sh)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/silenthost.h"
#include "dsp/complexfft.h"
#include "engine/engine.h"
#include "engine/vocalcore.h"
#include "ui/controls/controlscale.h"

namespace {

// Two blocks of a song-like mix: centre harmonics, an instrument on each side, noise.
void MakeMix(int frames, std::vector<double>& left, std::vector<double>& right) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.02);
  left.resize(frames);
  right.resize(frames);
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    double centre = 0;
    for (int h = 1; h <= 3; ++h) centre += 0.25 / h * std::sin(2 * std::numbers::pi * 330 * h * t);
    const double shared = noise(rng);
    left[i] = centre + shared + 0.15 * std::sin(2 * std::numbers::pi * 110 * t) + noise(rng);
    right[i] = centre + shared + 0.1 * std::sin(2 * std::numbers::pi * 220 * t + 0.3) + noise(rng);
  }
}

// The settings a mode starts with in the desktop program, at frame length N.
TSettings ModeSettings(int mode, int frameLength) {
  TControlPositions positions;
  positions.Mode = mode;
  ApplyModeDefaults(positions);
  positions.FrameIndex = FrameIndexOf(frameLength).value_or(FrameIndexDefault);
  return SettingsFromPositions(positions);
}

void BM_ProcessTwoFrames(benchmark::State& state) {
  const TSettings settings = ModeSettings(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
  const TBinRange bins = BandBins(settings, 44100);
  const int n = settings.FrameLength;
  std::vector<double> inL, inR, outL(2 * n), outR(2 * n);
  MakeMix(2 * n, inL, inR);
  TComplexFFT fftL(n), fftR(n);
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();
  for (auto _ : state) {
    ProcessTwoFrames(settings, bins, fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  state.counters["audio_share"] = benchmark::Counter(
      n / 44100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessTwoFrames)
    ->ArgsProduct({{2048, 4096, 8192, 16384, 32768}, {0, 1, 2, 3}})
    ->ArgNames({"N", "mode"})
    ->Unit(benchmark::kMicrosecond);

int RunPass(const char* in, const char* out, const char* mode, const char* frameLength, int threads) {
  TSilentHost host;
  TEngine engine(host);
  engine.Settings = ModeSettings(std::atoi(mode), std::atoi(frameLength));
  engine.PassThreads = threads;
  return Succeeded(engine.VocalCancel(in, out)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--pass") == 0) return RunPass(argv[2], argv[3], argv[4], argv[5], 1);
  if (argc == 7 && std::strcmp(argv[1], "--pass") == 0)
    return RunPass(argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
