// The analysis of where the voice sits.
//
//   analysis_bench [benchmark options]   one frame added to a histogram per frame length, as the
//                                        live preview would per block
//   analysis_bench --analyse IN          one AnalyseSong of IN with the default views, for timing
//                                        from outside against a removal pass (bench/run-analysis.sh)
//   analysis_bench --suggest IN          the same and SuggestVoiceSettings, printing the suggestion
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/songanalysis.h"
#include "analysis/voicesettings.h"
#include "dsp/complexfft.h"

namespace {

void BM_AddFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<double> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    left[static_cast<std::size_t>(i)] = noise(rng);
    right[static_cast<std::size_t>(i)] = 0.7 * left[static_cast<std::size_t>(i)] + noise(rng);
  }
  TComplexFFT frame(n);
  frame.MakeHanningWindow();
  TStereoHistogram histogram(n);
  const TBinRange band = BandBins(151.71551500583672, 10023.74467254545, n, 44100);
  for (auto _ : state) {
    AddFrame(histogram, frame, left.data(), right.data(), band);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AddFrame)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(32768);

}  // namespace

int main(int argc, char** argv) {
  const bool suggest = argc == 3 && std::strcmp(argv[1], "--suggest") == 0;
  if (suggest || (argc == 3 && std::strcmp(argv[1], "--analyse") == 0)) {
    const TSongAnalysis analysis = AnalyseSong(argv[2], TAnalysisOptions{});
    if (analysis.Outcome != TAnalysisOutcome::Done) return 1;
    if (!suggest) return 0;
    const TVoiceSuggestion s = SuggestVoiceSettings(analysis.Histograms);
    std::printf("voice at %+.2f dB %+.1f deg; p%d c%+d A%.1f P%d N%d\n", s.Voice.LevelDb, s.Voice.PhaseDegrees,
                s.Settings.BalancePosition, s.Settings.PhaseCorrectionDegrees, s.Settings.AmpToleranceDb,
                s.Settings.PhaseToleranceDegrees, s.Settings.FrameLength);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
