// The live streams the LV2 plugins run, as hosts run them: periods of 256 frames at 48 kHz (a
// PipeWire graph) and of one frame (lv2apply). Each benchmark reports, beside its time per call,
// how many times faster than real time it runs on one core ("x_realtime": 10 or more is at most a
// tenth of a core); the file pass's spectral core over the same audio is the peer.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/complexfft.h"
#include "engine/vocalcore.h"
#include "lv2/livekey.h"
#include "lv2/livevocal.h"

namespace {

constexpr double Rate = 48000;
constexpr std::uint32_t Period = 256;

struct TSignal {
  explicit TSignal(std::size_t frames) : L(frames), R(frames) {
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < frames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.1;
      const double t = static_cast<double>(i) / Rate;
      const double voice = 0.3 * std::sin(2 * M_PI * 330 * t);
      L[i] = static_cast<float>(voice + 0.2 * std::sin(2 * M_PI * 110 * t) + noise);
      R[i] = static_cast<float>(voice + 0.2 * std::sin(2 * M_PI * 147 * t) - noise);
    }
  }
  std::vector<float> L, R;
};

const TSignal& Signal() {
  static const TSignal signal(static_cast<std::size_t>(Rate) * 8);
  return signal;
}

// Seconds of audio per second of the benchmark's CPU time.
void ReportSpeed(benchmark::State& state, double framesPerIteration) {
  state.counters["x_realtime"] = benchmark::Counter(framesPerIteration / Rate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LiveVocalRemover(benchmark::State& state) {
  TSettings settings;
  settings.Mode = static_cast<TMode>(state.range(1));
  settings.FrameLength = static_cast<int>(state.range(0));
  const auto period = static_cast<std::uint32_t>(state.range(2));
  TLiveVocalRemover live(Rate);
  const TSignal& s = Signal();
  std::vector<float> outL(period), outR(period);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + period > s.L.size()) at = 0;
    live.Process(s.L.data() + at, s.R.data() + at, outL.data(), outR.data(), period, settings, 1.0);
    benchmark::DoNotOptimize(outL.data());
    at += period;
  }
  ReportSpeed(state, period);
}
BENCHMARK(BM_LiveVocalRemover)
    ->ArgsProduct({{2048, 4096, 16384}, {0, 1}, {1, Period}})
    ->ArgNames({"N", "mode", "period"})
    ->Unit(benchmark::kMicrosecond);

// The peer: the file pass's two frames per N frames of audio, on the same signal.
void BM_FilePassFrames(benchmark::State& state) {
  TSettings settings;
  settings.Mode = static_cast<TMode>(state.range(1));
  settings.FrameLength = static_cast<int>(state.range(0));
  const int n = settings.FrameLength;
  TComplexFFT fftL(n), fftR(n);
  fftL.MakeHanningWindow();
  std::vector<double> inL(3 * n / 2), inR(3 * n / 2), outL(3 * n / 2), outR(3 * n / 2);
  const TSignal& s = Signal();
  for (int i = 0; i < 3 * n / 2; ++i) {
    inL[i] = s.L[i];
    inR[i] = s.R[i];
  }
  const TBinRange bins = BandBins(settings, static_cast<int>(Rate));
  for (auto _ : state) {
    ProcessTwoFrames(settings, bins, fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    benchmark::DoNotOptimize(outL.data());
  }
  ReportSpeed(state, n);
}
BENCHMARK(BM_FilePassFrames)
    ->ArgsProduct({{2048, 4096, 16384}, {0, 1}})
    ->ArgNames({"N", "mode"})
    ->Unit(benchmark::kMicrosecond);

void BM_LiveKeyShift(benchmark::State& state) {
  TLiveKeyShift live(Rate);
  const TSignal& s = Signal();
  const auto period = static_cast<std::uint32_t>(state.range(1));
  std::vector<float> outL(period), outR(period);
  std::size_t at = 0;
  const int key = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (at + period > s.L.size()) at = 0;
    live.Process(s.L.data() + at, s.R.data() + at, outL.data(), outR.data(), period, key);
    benchmark::DoNotOptimize(outL.data());
    at += period;
  }
  ReportSpeed(state, period);
}
BENCHMARK(BM_LiveKeyShift)
    ->ArgsProduct({{-7, 3, 7}, {1, Period}})
    ->ArgNames({"key", "period"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
