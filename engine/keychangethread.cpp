#include "engine/keychangethread.h"

#include <algorithm>
#include <cmath>

#include "engine/sincresample.h"

namespace {
// Output samples between two looks at the terminate flag: 1024 samples take a few microseconds.
constexpr std::uint32_t ResampleBlock = 1024;

// Cross-fade weight of the sample d of a period of P samples: falls from 1 at d = 0 to 1/P.
double FadeOut(std::uint32_t d, std::uint32_t period) { return double(period - d) / double(period); }
double FadeIn(std::uint32_t d, std::uint32_t period) { return double(d) / double(period); }
}  // namespace

TKeyChangeThread::~TKeyChangeThread() {
  Terminate();
  WaitFor();
}

void TKeyChangeThread::SetParam(float* input, float* stretched, std::uint32_t inputCount,
                                std::uint32_t stretchedCount, std::uint32_t minPeriod, std::uint32_t maxPeriod,
                                std::uint32_t corrLength, double ratio, TSimdLevel level) {
  Input = input;
  Stretched = stretched;
  InputCount = inputCount;
  StretchedCount = stretchedCount;
  MinPeriod = minPeriod;
  MaxPeriod = maxPeriod;
  CorrLength = corrLength;
  Ratio = ratio;
  Level = SimdLevelSupported(level) ? level : TSimdLevel::Plain;
  Search = std::make_unique<TPeriodSearch>(MinPeriod, MaxPeriod, CorrLength, Level);
}

void TKeyChangeThread::Start() {
  if (Worker.joinable()) return;
  Worker = std::thread([this] { Execute(); });
}

void TKeyChangeThread::Terminate() { TerminatedFlag.store(true, std::memory_order_relaxed); }

void TKeyChangeThread::WaitFor() {
  if (Worker.joinable()) Worker.join();
}

std::uint32_t TKeyChangeThread::SpliceLength(std::uint32_t period, double ratio) {
  const double q = 1.0 / ratio;
  const double p = period;
  const double length = ratio > 1.0 ? std::trunc(p * q / (1.0 - q) + 0.5) : std::trunc(p / (q - 1.0) + 0.5);
  // Beyond ±19 semitones L would round to 0 and a stretch would stop advancing; at r = 1 it is
  // infinite. Neither happens within ±7, where L > P always.
  if (!(length >= 1.0)) return 1;
  return length >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(length);
}

void TKeyChangeThread::Execute() {
  Splice();
  if (!Terminated()) Resample();
  FinishedFlag.store(true, std::memory_order_release);
}

void TKeyChangeThread::Splice() {
  const float* x = Input;
  float* y = Stretched;
  const std::uint64_t n = InputCount;
  const std::uint64_t end = StretchedCount;
  // MinPeriod 0 would never advance; the caller refuses such rates, and an empty search is skipped.
  if (MinPeriod == 0 || MaxPeriod < MinPeriod || !Search) return;

  std::uint64_t f = 0;  // read position in x
  std::uint64_t o = 0;  // write position in y
  // y[o + k] = value for k < count, cut at the end of y.
  auto put = [&](std::uint64_t at, std::uint64_t count, auto value) {
    const std::uint64_t stop = std::min(count, end > at ? end - at : 0);
    for (std::uint64_t k = 0; k < stop; ++k) y[at + k] = value(k);
  };

  while (2 * std::uint64_t{MaxPeriod} + f < n) {
    const std::uint32_t p = Search->Find(x + f);
    const std::uint32_t length = SpliceLength(p, Ratio);
    const float* xf = x + f;
    if (Ratio > 1.0) {
      // One period, then the next one fading into a repeat of the first: the sample after the
      // fade, x[f + P], continues the waveform. L input samples become P + L output samples.
      put(o, p, [&](std::uint64_t d) { return xf[d]; });
      put(o + p, p, [&](std::uint64_t d) {
        return static_cast<float>(FadeOut(std::uint32_t(d), p) * xf[p + d] + FadeIn(std::uint32_t(d), p) * xf[d]);
      });
      const std::uint64_t copyEnd = std::min<std::uint64_t>(length, n - f);
      if (copyEnd > p) put(o + 2 * std::uint64_t{p}, copyEnd - p, [&](std::uint64_t k) { return xf[p + k]; });
      f += length;
      o += std::uint64_t{p} + length;
    } else {
      // Two periods fade into one. P + L input samples become L output samples.
      put(o, p, [&](std::uint64_t d) {
        return static_cast<float>(FadeOut(std::uint32_t(d), p) * xf[d] + FadeIn(std::uint32_t(d), p) * xf[p + d]);
      });
      const std::uint64_t copyEnd = std::min<std::uint64_t>(length, n - f - p);
      if (copyEnd > p) put(o + p, copyEnd - p, [&](std::uint64_t k) { return xf[2 * std::uint64_t{p} + k]; });
      f += std::uint64_t{p} + length;
      o += length;
    }
    if (Terminated()) return;
    // The last splice may step past the end of the input; the bar should not then overshoot 50.
    Progress.store(double(std::min(f, n)) * 0.5 / double(n), std::memory_order_relaxed);
    // Rounded splice lengths let o drift from r × f; once it reaches the end of y, whatever
    // further splices wrote would lie beyond what the resampling reads.
    if (o >= end) return;
  }
}

void TKeyChangeThread::Resample() {
  const std::uint64_t n = InputCount;
  for (std::uint64_t i = 0; i < n; i += ResampleBlock) {
    const std::uint64_t stop = std::min<std::uint64_t>(n, i + ResampleBlock);
    SincResample(Stretched, StretchedCount, Input, std::uint32_t(i), std::uint32_t(stop), Ratio, Level);
    Progress.store(double(stop - 1) * 0.5 / double(n) + 0.5, std::memory_order_relaxed);
    if (Terminated()) return;
  }
}
