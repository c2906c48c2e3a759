#include "engine/keyshift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "audio/waveformat.h"
#include "engine/keychangethread.h"
#include "engine/periodsearch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HUSHWAVE_X86 1
// GCC 12 flags the deliberately undefined vectors inside its own AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Input read per call of the source beyond what the next splice needs (64 KiB a channel).
constexpr std::uint64_t ReadAhead = 16384;
// Stretched samples kept beyond one splice's, so that the window slides seldom.
constexpr std::uint64_t StretchedSlack = 16384;
// Windows beyond this many samples are refused as a lack of memory (as TKeyChangeThread does).
constexpr std::uint64_t LargestWindow = std::uint64_t{1} << 20;

std::vector<float> Window(std::uint64_t samples) {
  if (samples > LargestWindow) throw std::bad_alloc();
  return std::vector<float>(static_cast<std::size_t>(samples), 0.0f);
}

// c(lag) of one channel as TPeriodSearch defines it: single-precision products added in double
// precision in rising j.
double Correlation(const float* a, const float* b, std::uint32_t count) {
  double c = 0.0;
  for (std::uint32_t j = 0; j < count; ++j) c += a[j] * b[j];
  return c;
}

// The resampling kernel: zero crossings of the sinc on either side of the centre, in units of the
// cut-off, and the Kaiser window's β. 24 crossings and β = 7 pass up to 0.9 of the cut-off within
// 0.1 dB and stop from 1.08 times it on by more than 70 dB (a 16 kHz partial read 1.5 times faster at
// 44.1 kHz lies 8.7 % above the cut-off), in 80 taps at +7, 48 below the source's rate.
constexpr double ZeroCrossings = 24.0;
constexpr double KaiserBeta = 7.0;
// Phases of the table; the weights between two phases are interpolated linearly.
constexpr std::uint32_t Phases = 256;
// Taps are a multiple of this, so that the sums run in whole vectors.
constexpr std::uint32_t TapGroup = 16;
// Stretched samples pulled at a time beyond what the next output needs.
constexpr std::uint64_t StretchedPiece = 2048;

constexpr double Pi = 3.141592653589793;

// I0, the modified Bessel function of the first kind, by its power series (converges for all x).
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double quarter = x * x / 4.0;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= quarter / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

// A run of output frames whose taps all lie in the windows: frame k is output frame First + k, at
// position r (First + k) in y; y[j] is Left[j − Base], Right[j − Base].
struct TFrameRun {
  const float* Weights;
  const float* Steps;
  const float* Left;
  const float* Right;
  std::int64_t Base;
  std::uint64_t First;
  double Ratio;
  std::uint32_t Before, Taps, Count;  // Taps a multiple of TapGroup
  float* OutLeft;
  float* OutRight;
};

// Frame k's weights (its phase's row and the next one's steps, mixed by Frac) and its taps.
struct TFramePlace {
  const float *Weights, *Steps;
  float Frac;
  const float *Left, *Right;
};

inline TFramePlace Place(const TFrameRun& run, std::uint32_t k) {
  const double position = run.Ratio * double(run.First + k);
  const auto t = static_cast<std::int64_t>(position);
  const double phase = (position - double(t)) * Phases;
  const auto p = std::min(static_cast<std::uint32_t>(phase), Phases - 1);
  const std::size_t row = std::size_t{p} * run.Taps;
  const auto at = static_cast<std::size_t>(t - std::int64_t(run.Before) - run.Base);
  return {run.Weights + row, run.Steps + row, static_cast<float>(phase - double(p)), run.Left + at, run.Right + at};
}

// Each frame: the weights of its phase mixed with the next phase's, applied to both channels'
// taps. Each level forms its sums in a fixed order, so a level gives the same bits on every call;
// the levels differ from each other only by roundings (the vector ones fuse the multiply-adds).
void FilterPlain(const TFrameRun& run) {
  for (std::uint32_t k = 0; k < run.Count; ++k) {
    const auto [w, d, frac, x, y] = Place(run, k);
    float l[TapGroup] = {}, r[TapGroup] = {};
    for (std::uint32_t j = 0; j < run.Taps; j += TapGroup) {
      for (std::uint32_t g = 0; g < TapGroup; ++g) {
        const float weight = w[j + g] + frac * d[j + g];
        l[g] += weight * x[j + g];
        r[g] += weight * y[j + g];
      }
    }
    for (std::uint32_t width = TapGroup / 2; width > 0; width /= 2) {
      for (std::uint32_t g = 0; g < width; ++g) {
        l[g] += l[g + width];
        r[g] += r[g + width];
      }
    }
    run.OutLeft[k] = l[0];
    run.OutRight[k] = r[0];
  }
}

#ifdef HUSHWAVE_X86
__attribute__((target("avx2,fma"))) inline float SumAvx2(__m256 v) {
  const __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}

__attribute__((target("avx2,fma"))) void FilterAvx2(const TFrameRun& run) {
  for (std::uint32_t k = 0; k < run.Count; ++k) {
    const auto [w, d, phase, x, y] = Place(run, k);
    const __m256 frac = _mm256_set1_ps(phase);
    __m256 l0 = _mm256_setzero_ps(), l1 = l0, r0 = l0, r1 = l0;
    for (std::uint32_t j = 0; j < run.Taps; j += 16) {
      const __m256 w0 = _mm256_fmadd_ps(frac, _mm256_loadu_ps(d + j), _mm256_loadu_ps(w + j));
      const __m256 w1 = _mm256_fmadd_ps(frac, _mm256_loadu_ps(d + j + 8), _mm256_loadu_ps(w + j + 8));
      l0 = _mm256_fmadd_ps(w0, _mm256_loadu_ps(x + j), l0);
      l1 = _mm256_fmadd_ps(w1, _mm256_loadu_ps(x + j + 8), l1);
      r0 = _mm256_fmadd_ps(w0, _mm256_loadu_ps(y + j), r0);
      r1 = _mm256_fmadd_ps(w1, _mm256_loadu_ps(y + j + 8), r1);
    }
    run.OutLeft[k] = SumAvx2(_mm256_add_ps(l0, l1));
    run.OutRight[k] = SumAvx2(_mm256_add_ps(r0, r1));
  }
}

__attribute__((target("avx512f,avx2,fma"))) void FilterAvx512(const TFrameRun& run) {
  for (std::uint32_t k = 0; k < run.Count; ++k) {
    const auto [w, d, phase, x, y] = Place(run, k);
    const __m512 frac = _mm512_set1_ps(phase);
    __m512 l = _mm512_setzero_ps(), r = l;
    for (std::uint32_t j = 0; j < run.Taps; j += 16) {
      const __m512 weight = _mm512_fmadd_ps(frac, _mm512_loadu_ps(d + j), _mm512_loadu_ps(w + j));
      l = _mm512_fmadd_ps(weight, _mm512_loadu_ps(x + j), l);
      r = _mm512_fmadd_ps(weight, _mm512_loadu_ps(y + j), r);
    }
    run.OutLeft[k] = _mm512_reduce_add_ps(l);
    run.OutRight[k] = _mm512_reduce_add_ps(r);
  }
}
#endif

using TFilter = void (*)(const TFrameRun&);

TFilter FilterFor(TSimdLevel level) {
#ifdef HUSHWAVE_X86
  if (level == TSimdLevel::Avx512) return FilterAvx512;
  if (level == TSimdLevel::Avx2) return FilterAvx2;
#else
  (void)level;
#endif
  return FilterPlain;
}

// Output frames filtered per run: the windows hold the taps of this many frames and more.
constexpr std::uint32_t RunFrames = 256;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The linked splicing.

struct TLinkedSplicer::TState {
  std::uint64_t Frames = 0;  // n
  std::uint64_t End = 0;     // samples of y: trunc(n × r) + 1
  double Ratio = 1.0;
  std::uint32_t MinPeriod = 0, MaxPeriod = 0, CorrLength = 0;
  TStereoSource Source;
  TPeriodDetector Detector = TPeriodDetector::ChannelMean;
  std::unique_ptr<TPeriodSearch> Search;

  // Input windows: x[InputBase … InputBase + InputFill − 1] in In*[0 …]; Mean only for ChannelMean.
  std::vector<float> InLeft, InRight, Mean;
  std::uint64_t InputBase = 0, InputFill = 0, Reach = 0;
  // Stretched windows: y[StretchedBase …]; zeros from Written on, as a whole-channel array holds.
  std::vector<float> OutLeft, OutRight;
  std::uint64_t StretchedBase = 0;
  std::uint64_t SpliceOut = 0;  // the most one splice writes

  std::uint64_t F = 0;        // read position in x
  std::uint64_t O = 0;        // write position in y
  std::uint64_t Written = 0;  // y[0 … Written − 1] are final
  std::uint64_t Handed = 0;   // y handed out so far
  bool Splicing = false;
  bool SourceFailed = false;

  bool ReadInput(std::uint64_t from, std::uint64_t to);
  void SlideStretched(std::uint64_t keep);
  std::uint32_t FindPeriod(std::uint64_t at);
  void SpliceOnce(const std::function<void(const TSpliceRecord&)>& observer);
};

TLinkedSplicer::TLinkedSplicer(int shift, std::uint32_t sampleRate, std::uint64_t inputFrames, TStereoSource source,
                               TPeriodDetector detector, TSimdLevel level)
    : State(std::make_unique<TState>()) {
  TState& s = *State;
  const TKeyChangeSetup setup = KeyChangeSetup(shift, sampleRate);
  s.Frames = inputFrames;
  s.Ratio = setup.Ratio;
  s.End = static_cast<std::uint64_t>(std::trunc(double(inputFrames) * setup.Ratio)) + 1;
  s.MinPeriod = setup.MinPeriod;
  s.MaxPeriod = setup.MaxPeriod;
  s.CorrLength = setup.CorrLength;
  s.Source = std::move(source);
  s.Detector = detector;
  if (std::uint64_t{s.MaxPeriod} + s.CorrLength > LargestWindow) throw std::bad_alloc();
  if (!SimdLevelSupported(level)) level = TSimdLevel::Plain;
  s.Search = std::make_unique<TPeriodSearch>(s.MinPeriod, s.MaxPeriod, s.CorrLength, level);

  // As TKeyChangeThread: a splice at f reads as far as the period search, the test for another
  // splice and the splice itself reach, and writes at most MaxPeriod + L stretched samples.
  const std::uint64_t period = s.MaxPeriod;
  const std::uint64_t longest = TKeyChangeThread::SpliceLength(s.MaxPeriod, s.Ratio);
  s.Reach = std::max({period + s.CorrLength, 2 * period + 1, period + longest});
  s.SpliceOut = period + longest;
  s.InLeft = Window(s.Reach + ReadAhead);
  s.InRight = Window(s.Reach + ReadAhead);
  if (detector == TPeriodDetector::ChannelMean) s.Mean = Window(s.Reach + ReadAhead);
  s.OutLeft = Window(s.SpliceOut + StretchedSlack);
  s.OutRight = Window(s.SpliceOut + StretchedSlack);
  // A rate without periods (MinPeriod 0) would never advance; it is never spliced.
  s.Splicing = s.MinPeriod != 0 && s.MaxPeriod >= s.MinPeriod;
}

TLinkedSplicer::~TLinkedSplicer() = default;

bool TLinkedSplicer::Failed() const { return State->SourceFailed; }

std::uint64_t TLinkedSplicer::Reach() const { return State->Reach; }

void TLinkedSplicer::Restart() {
  TState& s = *State;
  s.InputBase = s.InputFill = 0;
  s.StretchedBase = 0;
  s.F = s.O = s.Written = s.Handed = 0;
  s.SourceFailed = false;
  s.Splicing = s.MinPeriod != 0 && s.MaxPeriod >= s.MinPeriod;
  // The stretched windows hold zeros wherever the splices have not written, as at the start.
  std::fill(s.OutLeft.begin(), s.OutLeft.end(), 0.0f);
  std::fill(s.OutRight.begin(), s.OutRight.end(), 0.0f);
}

bool TLinkedSplicer::TState::ReadInput(std::uint64_t from, std::uint64_t to) {
  const std::uint64_t capacity = InLeft.size();
  const bool mean = !Mean.empty();
  while (InputBase + InputFill < to) {
    if (InputBase + capacity < to) {
      // Input before `from` is never read again.
      const std::uint64_t drop = std::min(from - InputBase, InputFill);
      const std::size_t bytes = (InputFill - drop) * sizeof(float);
      std::memmove(InLeft.data(), InLeft.data() + drop, bytes);
      std::memmove(InRight.data(), InRight.data() + drop, bytes);
      if (mean) std::memmove(Mean.data(), Mean.data() + drop, bytes);
      InputBase += drop;
      InputFill -= drop;
    }
    const std::uint64_t at = InputBase + InputFill;
    const auto want = static_cast<std::uint32_t>(std::min(capacity - InputFill, Frames - at));
    const std::uint32_t got = Source(InLeft.data() + InputFill, InRight.data() + InputFill, want);
    if (got == 0) return false;
    // Identical channels give x itself: x + x and the halving are exact.
    if (mean)
      for (std::uint64_t k = InputFill; k < InputFill + got; ++k) Mean[k] = (InLeft[k] + InRight[k]) * 0.5f;
    InputFill += got;
  }
  return true;
}

void TLinkedSplicer::TState::SlideStretched(std::uint64_t keep) {
  const std::uint64_t filled = Written > StretchedBase ? Written - StretchedBase : 0;
  const std::uint64_t skip = std::min(keep - StretchedBase, filled);
  const std::uint64_t kept = filled - skip;
  for (std::vector<float>* y : {&OutLeft, &OutRight}) {
    float* w = y->data();
    std::memmove(w, w + skip, kept * sizeof(float));
    std::fill(w + kept, w + filled, 0.0f);
  }
  StretchedBase = keep;
}

std::uint32_t TLinkedSplicer::TState::FindPeriod(std::uint64_t at) {
  const std::uint64_t k = at - InputBase;
  if (Detector == TPeriodDetector::ChannelMean) return Search->Find(Mean.data() + k);
  // Both channels' correlations added; for identical channels that is twice one channel's, exactly,
  // so the same lag wins with the same ties.
  const float* l = InLeft.data() + k;
  const float* r = InRight.data() + k;
  std::uint32_t period = MinPeriod;
  double best = 0.0;
  for (std::uint32_t lag = MinPeriod; lag <= MaxPeriod; ++lag) {
    const double c = Correlation(l, l + lag, CorrLength) + Correlation(r, r + lag, CorrLength);
    if (c > best) {
      best = c;
      period = lag;
    }
  }
  return period;
}

void TLinkedSplicer::TState::SpliceOnce(const std::function<void(const TSpliceRecord&)>& observer) {
  if (2 * std::uint64_t{MaxPeriod} + F >= Frames || O >= End) {
    Splicing = false;
    return;
  }
  if (!ReadInput(F, std::min(Frames, F + Reach))) {
    SourceFailed = true;
    Splicing = false;
    return;
  }
  if (StretchedBase + OutLeft.size() < std::min(End, O + SpliceOut)) SlideStretched(Handed);
  const std::uint32_t p = FindPeriod(F);
  const std::uint32_t length = TKeyChangeThread::SpliceLength(p, Ratio);
  const std::uint64_t k = F - InputBase, at = O - StretchedBase;
  TKeyChangeThread::Splice(InLeft.data() + k, Frames - F, OutLeft.data() + at, End - O, p, length, Ratio);
  const TKeyChangeThread::TStep step = TKeyChangeThread::Splice(InRight.data() + k, Frames - F, OutRight.data() + at,
                                                                End - O, p, length, Ratio);
  if (observer) observer({F, p, length});
  F += step.Consumed;
  O += step.Produced;
  Written = std::min(O, End);
  // Rounded splice lengths let o drift from r × f; what splices beyond the end of y would write is
  // never read.
  if (O >= End) Splicing = false;
}

std::uint32_t TLinkedSplicer::Produce(float* left, float* right, std::uint32_t count) {
  TState& s = *State;
  std::uint32_t done = 0;
  // Once the input has failed, y ends where the splices stopped.
  while (done < count && !s.SourceFailed) {
    // While the splicing runs, y is handed out only as far as it is final; it writes on at Handed.
    if (s.Splicing && s.Handed >= s.Written) {
      s.SpliceOnce(OnSplice);
      continue;
    }
    const std::uint64_t want = count - done;
    const std::uint64_t take = s.Splicing ? std::min(want, s.Written - s.Handed) : want;
    // What lies in the window (below Written), then the zeros beyond.
    const std::uint64_t stored = s.Written > s.Handed ? std::min(take, s.Written - s.Handed) : 0;
    const std::uint64_t from = s.Handed - s.StretchedBase;
    std::copy_n(s.OutLeft.data() + from, stored, left + done);
    std::copy_n(s.OutRight.data() + from, stored, right + done);
    std::fill(left + done + stored, left + done + take, 0.0f);
    std::fill(right + done + stored, right + done + take, 0.0f);
    s.Handed += take;
    done += static_cast<std::uint32_t>(take);
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// The filtered resampling.

struct TKeyResampler::TState {
  double Ratio = 1.0;
  std::uint64_t Frames = 0;  // output frames in all
  std::uint64_t Next = 0;    // the next output frame
  TStereoSource Source;
  bool SourceEnded = false;

  std::uint32_t Taps = 0;    // 2K
  std::uint32_t Before = 0;  // K − 1: taps before the one at trunc(r i)
  TFilter Filter = FilterPlain;
  // Weights[p][k] for phase p / Phases, p = 0 … Phases − 1, and Steps[p][k] = Weights[p + 1][k] −
  // Weights[p][k]: the weight of y[trunc(r i) − Before + k] at φ = r i − trunc(r i).
  std::vector<float> Weights, Steps;

  // Stretched windows: y[Base + k] in Left[k], Right[k] for k < Fill; Base starts at −Before with
  // zeros standing in for y before 0.
  std::vector<float> Left, Right;
  std::int64_t Base = 0;
  std::uint64_t Fill = 0;

  bool Need(std::int64_t first, std::int64_t end);
};

TKeyResampler::TKeyResampler(double ratio, std::uint64_t outputFrames, TStereoSource stretched, TSimdLevel level)
    : State(std::make_unique<TState>()) {
  TState& s = *State;
  s.Filter = FilterFor(SimdLevelSupported(level) ? level : TSimdLevel::Plain);
  s.Ratio = ratio;
  s.Frames = outputFrames;
  s.Source = std::move(stretched);

  // The cut-off, as a fraction of the source's Nyquist frequency: reading r times faster moves
  // every frequency r times higher, so above r = 1 only what lies below Nyquist / r may stay.
  const double cutoff = std::min(1.0, 1.0 / ratio);
  auto half = static_cast<std::uint32_t>(std::ceil(ZeroCrossings / cutoff));
  half = (half + TapGroup / 2 - 1) / (TapGroup / 2) * (TapGroup / 2);  // 2K a multiple of TapGroup
  s.Taps = 2 * half;
  s.Before = half - 1;

  // h(d) = c sinc(c d) × w(d / K) with sinc(x) = sin(π x) / (π x) and the Kaiser window w; every
  // phase's weights scaled to add up to 1, so that a constant stays itself.
  const double norm = BesselI0(KaiserBeta);
  auto kernel = [&](double d) {
    const double u = d / double(half);
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double x = cutoff * d;
    const double sinc = x == 0.0 ? 1.0 : std::sin(Pi * x) / (Pi * x);
    return cutoff * sinc * BesselI0(KaiserBeta * std::sqrt(1.0 - u * u)) / norm;
  };
  std::vector<double> rows(std::size_t{Phases + 1} * s.Taps);
  for (std::uint32_t p = 0; p <= Phases; ++p) {
    double* row = rows.data() + std::size_t{p} * s.Taps;
    double sum = 0.0;
    for (std::uint32_t k = 0; k < s.Taps; ++k) {
      row[k] = kernel(double(p) / Phases + double(s.Before) - double(k));
      sum += row[k];
    }
    for (std::uint32_t k = 0; k < s.Taps; ++k) row[k] /= sum;
  }
  s.Weights.assign(std::size_t{Phases} * s.Taps, 0.0f);
  s.Steps.assign(std::size_t{Phases} * s.Taps, 0.0f);
  for (std::size_t k = 0; k < s.Weights.size(); ++k) {
    s.Weights[k] = static_cast<float>(rows[k]);
    s.Steps[k] = static_cast<float>(rows[k + s.Taps] - rows[k]);
  }

  // One run of output reads Taps + r × RunFrames stretched samples; the window holds that and a
  // piece of input more.
  const std::uint64_t capacity = s.Taps + static_cast<std::uint64_t>(std::ceil(ratio * RunFrames)) + 2 * StretchedPiece;
  s.Left = Window(capacity);
  s.Right = Window(capacity);
  s.Base = -static_cast<std::int64_t>(s.Before);
  s.Fill = s.Before;  // the zeros before y[0]
}

TKeyResampler::~TKeyResampler() = default;

void TKeyResampler::Restart() {
  TState& s = *State;
  s.Next = 0;
  s.SourceEnded = false;
  s.Base = -static_cast<std::int64_t>(s.Before);
  s.Fill = s.Before;
  std::fill_n(s.Left.begin(), s.Before, 0.0f);
  std::fill_n(s.Right.begin(), s.Before, 0.0f);
}

std::uint64_t TKeyResampler::PullAhead() const {
  const TState& s = *State;
  // A run of RunFrames output frames reads Taps past the first one's position and pulls at least
  // StretchedPiece samples at a time.
  const auto run = static_cast<std::uint64_t>(std::ceil(s.Ratio * RunFrames));
  return s.Taps + std::max(run + s.Taps, StretchedPiece);
}

std::uint32_t TKeyResampler::Taps() const { return State->Taps; }

std::uint64_t TKeyResampler::Reach() const {
  const TState& s = *State;
  if (s.Frames == 0) return 0;
  const auto last = static_cast<std::int64_t>(s.Ratio * double(s.Frames - 1)) - std::int64_t(s.Before) + s.Taps;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, last));
}

// Makes y[first … end − 1] available in the windows; false when the source ended first.
bool TKeyResampler::TState::Need(std::int64_t first, std::int64_t end) {
  while (Base + std::int64_t(Fill) < end) {
    if (SourceEnded) return false;
    const std::uint64_t capacity = Left.size();
    if (Fill == capacity || std::uint64_t(end - Base) > capacity) {
      const auto drop = static_cast<std::uint64_t>(std::max<std::int64_t>(0, first - Base));
      const std::uint64_t kept = Fill - std::min(drop, Fill);
      std::memmove(Left.data(), Left.data() + (Fill - kept), kept * sizeof(float));
      std::memmove(Right.data(), Right.data() + (Fill - kept), kept * sizeof(float));
      Base += std::int64_t(Fill - kept);
      Fill = kept;
    }
    const std::uint64_t missing = std::uint64_t(end - Base) - Fill;
    const auto want = static_cast<std::uint32_t>(std::min(capacity - Fill, std::max(missing, StretchedPiece)));
    std::uint32_t got = 0;
    while (got < missing) {
      const std::uint32_t piece = Source(Left.data() + Fill + got, Right.data() + Fill + got, want - got);
      if (piece == 0) break;
      got += piece;
    }
    Fill += got;
    if (got < missing) SourceEnded = true;
  }
  return true;
}

std::uint32_t TKeyResampler::Pull(float* left, float* right, std::uint32_t count) {
  TState& s = *State;
  auto firstTap = [&](std::uint64_t frame) {
    return static_cast<std::int64_t>(s.Ratio * double(frame)) - std::int64_t(s.Before);
  };
  std::uint32_t made = 0;
  while (made < count && s.Next < s.Frames) {
    auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>({count - made, s.Frames - s.Next, RunFrames}));
    // A stretched signal that ends early is read frame by frame up to its end.
    const std::int64_t first = firstTap(s.Next);
    if (!s.Need(first, firstTap(s.Next + frames - 1) + s.Taps)) {
      frames = 0;
      while (s.Base + std::int64_t(s.Fill) >= firstTap(s.Next + frames) + s.Taps && made + frames < count &&
             s.Next + frames < s.Frames)
        ++frames;
      if (frames == 0) break;
    }
    s.Filter({s.Weights.data(), s.Steps.data(), s.Left.data(), s.Right.data(), s.Base, s.Next, s.Ratio, s.Before,
              s.Taps, frames, left + made, right + made});
    made += frames;
    s.Next += frames;
  }
  return made;
}

// ---------------------------------------------------------------------------------------------
// Both halves on the caller's thread.

TStereoKeyShift::TStereoKeyShift(int shift, std::uint32_t sampleRate, std::uint64_t inputFrames, TSource source)
    : Frames(inputFrames), Shift(shift), Rate(sampleRate) {
  if (shift == 0 || !IsTakenSampleRate(sampleRate)) {
    Source = std::move(source);
    return;
  }
  Splicer = std::make_unique<TLinkedSplicer>(shift, sampleRate, inputFrames, std::move(source));
  Resampler = std::make_unique<TKeyResampler>(
      KeyChangeSetup(shift, sampleRate).Ratio, inputFrames,
      [splicer = Splicer.get()](float* left, float* right, std::uint32_t count) {
        return splicer->Produce(left, right, count);
      });
}

TStereoKeyShift::~TStereoKeyShift() = default;

void TStereoKeyShift::Restart() {
  Output = 0;
  Ended = false;
  if (Splicer) Splicer->Restart();
  if (Resampler) Resampler->Restart();
}

std::uint64_t TStereoKeyShift::InputLead() const {
  if (!Resampler) return 0;
  // Output frame i needs stretched samples up to about r × i + PullAhead; the splice that writes
  // the last of them starts at most one splice's output before it, and reads Reach input beyond.
  const double ratio = KeyChangeSetup(Shift, Rate).Ratio;
  const double stretched = static_cast<double>(Resampler->PullAhead());
  return Splicer->Reach() + static_cast<std::uint64_t>(std::ceil(stretched / ratio)) + 1;
}

bool TStereoKeyShift::SourceEnded() const { return Splicer ? Splicer->Failed() : Ended; }

std::uint32_t TStereoKeyShift::Pull(float* left, float* right, std::uint32_t count) {
  std::uint32_t made = 0;
  if (Resampler) {
    made = Resampler->Pull(left, right, count);
  } else {
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, Frames - Output));
    while (made < want && !Ended) {
      const std::uint32_t got = Source(left + made, right + made, want - made);
      if (got == 0) Ended = true;
      made += got;
    }
  }
  Output += made;
  return made;
}
