#include "engine/keychangethread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/sincresample.h"

namespace {
// Input read per call of the source beyond what the next splice needs: 16384 samples (64 KiB)
// keep the calls few; the window slides once per that many samples.
constexpr std::uint64_t ReadAhead = 16384;
// Stretched samples beyond what one splice and one output block need, for the same reason.
constexpr std::uint64_t StretchedSlack = 16384;
// The vector resampling levels load up to 27 samples past the first tap of a run (sincresample.h).
constexpr std::uint64_t VectorReach = 28;
// Windows beyond this many samples (4 MiB) are refused as a lack of memory. The longest a taken
// rate asks for is about 291 000 samples: 384 kHz, one semitone, where a splice is 17 periods of
// 40 ms. Anything longer comes from a rate no file may have.
constexpr std::uint64_t LargestWindow = std::uint64_t{1} << 20;

// Cross-fade weight of the sample d of a period of P samples: falls from 1 at d = 0 to 1/P.
double FadeOut(std::uint32_t d, std::uint32_t period) { return double(period - d) / double(period); }
double FadeIn(std::uint32_t d, std::uint32_t period) { return double(d) / double(period); }

std::vector<float> Window(std::uint64_t samples) {
  if (samples > LargestWindow) throw std::bad_alloc();
  return std::vector<float>(static_cast<std::size_t>(samples), 0.0f);
}
}  // namespace

TKeyChangeSetup KeyChangeSetup(int shift, std::uint32_t sampleRate) {
  const double rate = sampleRate;
  return {std::pow(2.0, shift / 12.0), static_cast<std::uint32_t>(rate * 0.002),
          static_cast<std::uint32_t>(rate * 0.04), static_cast<std::uint32_t>(rate * 0.01)};
}

std::uint64_t StretchedCountFor(std::uint32_t headerFrames, double ratio) {
  return static_cast<std::uint64_t>(std::trunc(double(headerFrames) * ratio)) + 1;
}

TKeyChangeThread::~TKeyChangeThread() {
  Terminate();
  WaitFor();
}

void TKeyChangeThread::SetParam(TSource source, TSink sink, std::uint32_t inputCount, std::uint64_t stretchedCount,
                                std::uint32_t minPeriod, std::uint32_t maxPeriod, std::uint32_t corrLength,
                                double ratio, TSimdLevel level) {
  Source = std::move(source);
  Sink = std::move(sink);
  InputCount = inputCount;
  StretchedCount = stretchedCount;
  MinPeriod = minPeriod;
  MaxPeriod = maxPeriod;
  CorrLength = corrLength;
  Ratio = ratio;
  Level = SimdLevelSupported(level) ? level : TSimdLevel::Plain;
  if (std::uint64_t{MaxPeriod} + CorrLength > LargestWindow) throw std::bad_alloc();
  Search = std::make_unique<TPeriodSearch>(MinPeriod, MaxPeriod, CorrLength, Level);

  // A splice at f reads x[f …] as far as the period search (MaxPeriod + CorrLength), the test for
  // another splice (2 × MaxPeriod + 1) and the splice itself (at most MaxPeriod + L) reach, and
  // writes at most MaxPeriod + L stretched samples. An output block reads r × OutputBlock + 9 of
  // them, behind the write position by at most that much.
  const std::uint64_t longest = SpliceLength(MaxPeriod, Ratio);
  const std::uint64_t period = MaxPeriod;
  const std::uint64_t reach = std::max({period + CorrLength, 2 * period + 1, period + longest});
  const auto block = static_cast<std::uint64_t>(std::ceil(Ratio * OutputBlock)) + 9 + VectorReach;
  Input = Window(reach + ReadAhead);
  Stretched = Window(period + longest + block + StretchedSlack);
  Output = Window(OutputBlock);
}

void TKeyChangeThread::Start(std::function<void()> onFinished) {
  if (Worker.joinable()) return;
  OnFinished = std::move(onFinished);
  Worker = std::thread([this] {
    Execute();
    FinishedFlag.store(true, std::memory_order_release);
    if (OnFinished) OnFinished();
  });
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

TKeyChangeThread::TStep TKeyChangeThread::Splice(const float* xf, std::uint64_t remaining, float* yo,
                                                 std::uint64_t room, std::uint32_t period, std::uint32_t length,
                                                 double ratio) {
  const std::uint64_t p = period;
  // yo[at + k] = value(k) for k < count, cut at the end of y.
  auto put = [&](std::uint64_t at, std::uint64_t count, auto value) {
    const std::uint64_t stop = std::min(count, room > at ? room - at : 0);
    for (std::uint64_t k = 0; k < stop; ++k) yo[at + k] = value(k);
  };
  if (ratio > 1.0) {
    // One period, then the next one fading into a repeat of the first: the sample after the
    // fade, x[f + P], continues the waveform. L input samples become P + L output samples.
    put(0, p, [&](std::uint64_t d) { return xf[d]; });
    put(p, p, [&](std::uint64_t d) {
      return static_cast<float>(FadeOut(std::uint32_t(d), period) * xf[p + d] +
                                FadeIn(std::uint32_t(d), period) * xf[d]);
    });
    const std::uint64_t copyEnd = std::min<std::uint64_t>(length, remaining);
    if (copyEnd > p) put(2 * p, copyEnd - p, [&](std::uint64_t k) { return xf[p + k]; });
    return {length, p + length};
  }
  // Two periods fade into one. P + L input samples become L output samples.
  put(0, p, [&](std::uint64_t d) {
    return static_cast<float>(FadeOut(std::uint32_t(d), period) * xf[d] + FadeIn(std::uint32_t(d), period) * xf[p + d]);
  });
  const std::uint64_t copyEnd = std::min<std::uint64_t>(length, remaining - p);
  if (copyEnd > p) put(p, copyEnd - p, [&](std::uint64_t k) { return xf[2 * p + k]; });
  return {p + length, length};
}

void TKeyChangeThread::Execute() {
  const std::uint64_t n = InputCount;
  const std::uint64_t end = StretchedCount;
  const double r = Ratio;
  const std::uint64_t maxPeriod = MaxPeriod;
  const std::uint64_t reach = Input.size() - ReadAhead;
  const std::uint64_t spliceOut = maxPeriod + SpliceLength(MaxPeriod, r);
  // trunc(r k): the centre tap of output sample k.
  auto centre = [r](std::uint64_t k) { return static_cast<std::uint64_t>(r * double(k)); };

  // MinPeriod 0 would never advance; the caller refuses such rates, and an empty search is skipped.
  bool splicing = MinPeriod != 0 && MaxPeriod >= MinPeriod && Search && end > 0;
  std::uint64_t f = 0;  // read position in x
  std::uint64_t o = 0;  // write position in y
  std::uint64_t i = 0;  // next output sample
  while (i < n) {
    // The next output block, once every tap it uses is final: behind the write position of the
    // splicing, or anywhere once the splicing has ended (y keeps its zeros from there on).
    const std::uint64_t e = std::min<std::uint64_t>(i + OutputBlock, n);
    if (splicing && std::min(centre(e - 1) + 4, end - 1) >= Written) {
      if (2 * maxPeriod + f >= n) {
        splicing = false;
        continue;
      }
      if (!ReadInput(f, std::min(n, f + reach))) return;
      if (StretchedBase + Stretched.size() < std::min(end, o + spliceOut)) {
        const std::uint64_t t = centre(i);
        SlideStretched(t >= 4 ? t - 4 : 0);
      }
      const float* xf = Input.data() + (f - InputBase);
      const std::uint32_t p = Search->Find(xf);
      const TStep step = Splice(xf, n - f, Stretched.data() + (o - StretchedBase), end - o, p, SpliceLength(p, r), r);
      f += step.Consumed;
      o += step.Produced;
      Written = std::min(o, end);
      if (Terminated()) return;
      // Rounded splice lengths let o drift from r × f; once it reaches the end of y, whatever
      // further splices wrote would lie beyond what the resampling reads.
      if (o >= end) splicing = false;
      continue;
    }
    const std::uint64_t t = centre(i);
    const std::uint64_t low = t >= 4 ? t - 4 : 0;
    const std::uint64_t high = std::min(end, centre(e - 1) + VectorReach);
    if (high > StretchedBase + Stretched.size()) SlideStretched(low);
    SincResample(Stretched.data(), StretchedBase, end, Output.data(), std::uint32_t(i), std::uint32_t(e), r, Level);
    if (!Sink(Output.data(), std::uint32_t(e - i))) return;
    i = e;
    if (Terminated()) return;
  }
  CompleteFlag = true;
}

bool TKeyChangeThread::ReadInput(std::uint64_t from, std::uint64_t to) {
  const std::uint64_t capacity = Input.size();
  while (InputBase + InputFill < to) {
    if (InputBase + capacity < to) {
      // Input before `from` is never read again.
      const std::uint64_t drop = std::min(from - InputBase, InputFill);
      std::memmove(Input.data(), Input.data() + drop, (InputFill - drop) * sizeof(float));
      InputBase += drop;
      InputFill -= drop;
    }
    const std::uint64_t at = InputBase + InputFill;
    const auto want = static_cast<std::uint32_t>(std::min(capacity - InputFill, std::uint64_t{InputCount} - at));
    const std::uint32_t got = Source(Input.data() + InputFill, want);
    if (got == 0) return false;
    InputFill += got;
  }
  return true;
}

void TKeyChangeThread::SlideStretched(std::uint64_t keep) {
  // y before `keep` is never read again; from Written on it is zero.
  float* w = Stretched.data();
  const std::uint64_t filled = Written > StretchedBase ? Written - StretchedBase : 0;
  const std::uint64_t skip = std::min(keep - StretchedBase, filled);
  const std::uint64_t kept = filled - skip;
  std::memmove(w, w + skip, kept * sizeof(float));
  std::fill(w + kept, w + filled, 0.0f);
  StretchedBase = keep;
}
