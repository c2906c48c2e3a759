// Forward + backward transform of one frame, ours against FFTW, for the frame sizes the system
// uses. Both start every iteration from the same copy of the input, so FFTW's unscaled round
// trip cannot let the values grow, and both find the data in cache as the real callers do
// (a frame is filled right before it is transformed). Only the two transforms are timed.
// bench/run-fft.sh prints our time divided by FFTW's for each size.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <random>
#include <vector>

#include "dsp/complexfft.h"

namespace {

using TClock = std::chrono::steady_clock;

std::vector<TComplex> RandomFrame(int points) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<TComplex> frame(points);
  for (TComplex& value : frame) {
    value = TComplex(dist(rng), dist(rng));
  }
  return frame;
}

void BM_Hushwave(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const std::vector<TComplex> input = RandomFrame(points);
  TComplexFFT frame(points);
  frame.FFT();  // builds the twiddle table, as the first use in the program does
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), frame.Data.begin());
    const auto start = TClock::now();
    frame.FFT();
    frame.IFFT();
    const auto stop = TClock::now();
    benchmark::DoNotOptimize(frame.Data.data());
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void BM_Fftw(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const std::vector<TComplex> input = RandomFrame(points);
  auto* data = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * points));
  const fftw_plan forward = fftw_plan_dft_1d(points, data, data, FFTW_FORWARD, FFTW_MEASURE);
  const fftw_plan backward = fftw_plan_dft_1d(points, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  for (auto _ : state) {
    for (int i = 0; i < points; ++i) {
      data[i][0] = input[i].re;
      data[i][1] = input[i].im;
    }
    const auto start = TClock::now();
    fftw_execute(forward);
    fftw_execute(backward);
    const auto stop = TClock::now();
    benchmark::DoNotOptimize(data);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(backward);
  fftw_free(data);
}

void FrameSizes(benchmark::internal::Benchmark* bench) {
  for (int points = 2048; points <= 32768; points *= 2) {
    bench->Arg(points);
  }
  bench->UseManualTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Hushwave)->Apply(FrameSizes);
BENCHMARK(BM_Fftw)->Apply(FrameSizes);

BENCHMARK_MAIN();
