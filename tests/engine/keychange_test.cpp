#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "engine/engine.h"
#include "engine/keychangethread.h"
#include "engine/periodsearch.h"
#include "keychangesignals.h"
#include "keychangewholefile.h"
#include "recordinghost.h"
#include "testfiles.h"

using namespace keychangetesting;

namespace {

// ---------------------------------------------------------------------------------------------
// Test signals.

std::vector<float> Uniform(std::size_t n, unsigned seed, float level) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-level, level);
  std::vector<float> v(n);
  for (auto& s : v) s = uniform(random);
  return v;
}

// ---------------------------------------------------------------------------------------------
// The algorithm written plainly from its definition: every correlation summed in full, the
// stretched signal kept as long as the splices make it, one sine per tap, the sum in single
// precision. The engine must pick the very same periods and stay within one step of a 24-bit
// sample (2^-23), the finest format it writes.

struct TRates {
  std::uint32_t MinPeriod, MaxPeriod, CorrLength;
};

TRates RatesFor(double rate) {
  return {static_cast<std::uint32_t>(rate * 0.002), static_cast<std::uint32_t>(rate * 0.04),
          static_cast<std::uint32_t>(rate * 0.01)};
}

std::uint32_t ReferencePeriod(const float* x, const TRates& p) {
  std::uint32_t period = p.MinPeriod;
  double best = 0.0;
  for (std::uint32_t lag = p.MinPeriod; lag <= p.MaxPeriod; ++lag) {
    double c = 0.0;
    for (std::uint32_t j = 0; j < p.CorrLength; ++j) c += x[j] * x[lag + j];
    if (c > best) {
      best = c;
      period = lag;
    }
  }
  return period;
}

struct TReference {
  std::vector<float> Stretched;  // the first StretchedCount samples
  std::vector<float> Output;
};

TReference ReferenceShift(const std::vector<float>& x, double r, const TRates& p, std::uint32_t stretchedCount) {
  const std::size_t n = x.size();
  const double q = 1.0 / r;
  std::vector<float> y(stretchedCount, 0.0f);
  auto put = [&](std::size_t at, float v) {
    if (at >= y.size()) y.resize(at + 1, 0.0f);
    y[at] = v;
  };
  std::size_t f = 0, o = 0;
  while (2 * p.MaxPeriod + f < n) {
    const std::size_t P = ReferencePeriod(&x[f], p);
    if (r > 1.0) {
      for (std::size_t d = 0; d < P; ++d) put(o + d, x[f + d]);
      for (std::size_t d = 0; d < P; ++d)
        put(o + P + d, float(double(P - d) / double(P) * x[f + P + d] + double(d) / double(P) * x[f + d]));
      const auto L = static_cast<std::size_t>(P * q / (1.0 - q) + 0.5);
      for (std::size_t i = P; i < L && f + i < n; ++i) put(o + P + i, x[f + i]);
      f += L;
      o += P + L;
    } else {
      for (std::size_t d = 0; d < P; ++d)
        put(o + d, float(double(P - d) / double(P) * x[f + d] + double(d) / double(P) * x[f + P + d]));
      const auto L = static_cast<std::size_t>(P / (q - 1.0) + 0.5);
      for (std::size_t i = P; i < L && f + P + i < n; ++i) put(o + i, x[f + P + i]);
      f += P + L;
      o += L;
    }
  }
  y.resize(stretchedCount);
  std::vector<float> out(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const auto t = static_cast<std::int64_t>(r * double(i));
    for (std::int64_t j = t - 4; j <= t + 4; ++j) {
      if (j < 0 || j >= std::int64_t(stretchedCount)) continue;
      const double a = Pi * (r * double(i) - double(j));
      out[i] = static_cast<float>(out[i] + y[j] * (a == 0.0 ? 1.0 : std::sin(a) / a));
    }
  }
  return {y, out};
}

std::vector<TSimdLevel> Levels() {
  std::vector<TSimdLevel> levels;
  for (auto level : {TSimdLevel::Plain, TSimdLevel::Avx2, TSimdLevel::Avx512})
    if (SimdLevelSupported(level)) levels.push_back(level);
  return levels;
}

std::string Name(TSimdLevel level) {
  return level == TSimdLevel::Plain ? "plain" : level == TSimdLevel::Avx2 ? "avx2" : "avx512";
}

// ---------------------------------------------------------------------------------------------
// Files.

}  // namespace

// =============================================================================================
// Period search

TEST(PeriodSearch, EveryLevelPicksThePlainLag) {
  struct TCase {
    const char* Name;
    double Rate;
    std::vector<float> Signal;
  };
  const std::vector<TCase> cases = {
      {"music 44.1k", 44100, Music(60000, 44100, 1)},
      {"music 48k", 48000, Music(60000, 48000, 2)},
      {"music 8k", 8000, Music(30000, 8000, 3)},
      {"noise", 44100, Noise(60000, 4, 0.3)},
      {"24-bit floor noise", 44100, Noise(60000, 5, 2.0e-7)},
      {"loud then quiet", 44100,
       [] {
         auto v = Music(60000, 44100, 6);
         for (std::size_t i = 30000; i < v.size(); ++i) v[i] *= 1e-4f;
         return v;
       }()},
      {"periodic 50", 44100, Periodic(60000, 50, 7)},
      // Multiples of the period differ only far below single precision: the fast pass cannot
      // order them, the exact sums must.
      {"periodic 100, faint noise", 44100,
       [] {
         auto v = Periodic(60000, 100, 9);
         const auto faint = Noise(60000, 10, 1e-7);
         for (std::size_t i = 0; i < v.size(); ++i) v[i] += faint[i];
         return v;
       }()},
      {"periodic 137", 44100, Periodic(60000, 137, 8)},
  };
  for (const auto& c : cases) {
    const TRates p = RatesFor(c.Rate);
    const std::size_t window = p.MaxPeriod + p.CorrLength;
    for (auto level : Levels()) {
      TPeriodSearch search(p.MinPeriod, p.MaxPeriod, p.CorrLength, level);
      for (std::size_t f = 0; f + window <= c.Signal.size(); f += 613) {
        ASSERT_EQ(search.Find(&c.Signal[f]), ReferencePeriod(&c.Signal[f], p))
            << c.Name << ", " << Name(level) << ", at " << f;
      }
    }
  }
}

TEST(PeriodSearch, TiesGoToTheSmallestLagAndNoPositiveCorrelationGivesMinPeriod) {
  const TRates p = RatesFor(44100);  // lags 88 … 1764
  // A pattern of 50 samples: 100, 150, … 1750 tie exactly; 100 is the first within the range.
  // A pattern of 100: 100, 200, … 1700 tie.
  // No positive correlation: x[431 … 440] = 1 is all of the first 441 samples that is not 0, and
  // from 441 on the signal is −1 except for ten zeros at 1000, so every correlation is −10 or
  // more negative, except c(569) = 0. Neither a zero nor the largest negative value may win.
  std::vector<float> negative(4000, -1.0f);
  std::fill(negative.begin(), negative.begin() + 431, 0.0f);
  std::fill(negative.begin() + 431, negative.begin() + 441, 1.0f);
  std::fill(negative.begin() + 1000, negative.begin() + 1010, 0.0f);
  const struct {
    const char* Name;
    std::vector<float> Signal;
    std::uint32_t Expected;
  } cases[] = {
      {"period 50", Periodic(4000, 50, 11), 100},
      {"period 100", Periodic(4000, 100, 12), 100},
      {"silence", std::vector<float>(4000, 0.0f), 88},
      {"nothing positive", negative, 88},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ReferencePeriod(c.Signal.data(), p), c.Expected) << c.Name;
    for (auto level : Levels()) {
      TPeriodSearch search(p.MinPeriod, p.MaxPeriod, p.CorrLength, level);
      EXPECT_EQ(search.Find(c.Signal.data()), c.Expected) << c.Name << ", " << Name(level);
    }
  }
}

// =============================================================================================
// One channel

TEST(KeyChangeThread, SpliceLengthExceedsThePeriodOverTheWholeRange) {
  const double r7 = std::pow(2.0, 7 / 12.0), r1 = std::pow(2.0, 1 / 12.0);
  EXPECT_EQ(TKeyChangeThread::SpliceLength(88, r7), 177u);
  EXPECT_EQ(TKeyChangeThread::SpliceLength(88, 1.0 / r7), 177u);
  EXPECT_EQ(TKeyChangeThread::SpliceLength(88, r1), 1480u);
  for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0}) {
    const TRates p = RatesFor(rate);
    for (int shift = -7; shift <= 7; ++shift) {
      if (shift == 0) continue;
      const double r = std::pow(2.0, shift / 12.0);
      for (std::uint32_t period = p.MinPeriod; period <= p.MaxPeriod; ++period)
        ASSERT_GT(TKeyChangeThread::SpliceLength(period, r), period) << rate << " Hz, " << shift << ", P " << period;
    }
  }
}

TEST(KeyChangeWholeFile, MatchesThePlainAlgorithmAtEveryLevel) {
  struct TCase {
    double Rate;
    int Shift;
    std::vector<float> Signal;
  };
  const std::vector<TCase> cases = {
      {44100, 7, Music(44100, 44100, 21)},
      {44100, -7, Music(44100, 44100, 22)},
      {44100, 2, Music(44100, 44100, 23)},
      {8000, -3, Music(16000, 8000, 24)},
      {8000, 5, Noise(16000, 25, 0.2)},
      {48000, -1, Periodic(40000, 96, 26)},
      // Near full scale the single-precision sums carry their largest rounding steps.
      {44100, 3, Uniform(44100, 27, 1.0f)},
  };
  for (const auto& c : cases) {
    const double r = std::pow(2.0, c.Shift / 12.0);
    const TRates p = RatesFor(c.Rate);
    const auto n = static_cast<std::uint32_t>(c.Signal.size());
    const auto stretchedCount = static_cast<std::uint32_t>(StretchedCountFor(n, r));
    const TReference reference = ReferenceShift(c.Signal, r, p, stretchedCount);
    for (auto level : Levels()) {
      SCOPED_TRACE(std::to_string(int(c.Rate)) + " Hz, shift " + std::to_string(c.Shift) + ", " + Name(level));
      std::vector<float> input = c.Signal, stretched(stretchedCount, 0.0f);
      TKeyChangeWholeFile channel;
      channel.SetParam(input.data(), stretched.data(), n, stretchedCount, p.MinPeriod, p.MaxPeriod, p.CorrLength, r,
                       level);
      channel.Execute();
      // Identical splices: the same periods, the same cross-fades, bit for bit.
      ASSERT_TRUE(stretched == reference.Stretched);
      float worst = 0.0f;
      for (std::uint32_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(input[i] - reference.Output[i]));
      EXPECT_LE(worst, 1.0f / 8388608.0f);
    }
  }
}

TEST(KeyChangeWholeFile, NeverWritesPastTheStretchedArray) {
  // A stretched array far too short for the splices: they are cut where it ends, and what it
  // holds is what an unlimited array would hold there.
  const double r = std::pow(2.0, 7 / 12.0);
  const TRates p = RatesFor(44100);
  const std::vector<float> signal = Music(30000, 44100, 31);
  const auto n = static_cast<std::uint32_t>(signal.size());
  const std::uint32_t stretchedCount = 5000;
  const TReference reference = ReferenceShift(signal, r, p, stretchedCount);
  for (auto level : Levels()) {
    std::vector<float> input = signal, stretched(stretchedCount + 4096, 123.0f);
    std::fill(stretched.begin(), stretched.begin() + stretchedCount, 0.0f);
    TKeyChangeWholeFile channel;
    channel.SetParam(input.data(), stretched.data(), n, stretchedCount, p.MinPeriod, p.MaxPeriod, p.CorrLength, r,
                     level);
    channel.Execute();
    EXPECT_TRUE(std::equal(reference.Stretched.begin(), reference.Stretched.end(), stretched.begin())) << Name(level);
    EXPECT_TRUE(std::all_of(stretched.begin() + stretchedCount, stretched.end(), [](float v) { return v == 123.0f; }))
        << Name(level);
  }
}

TEST(KeyChangeWholeFile, ProgressIsHalfWhenSplicingEndsAndOneAfterResampling) {
  const TRates p = RatesFor(44100);
  struct TCase {
    const char* Name;
    int Shift;
    std::vector<float> Signal;
  } cases[] = {
      {"music up 7", 7, Music(5 * 44100, 44100, 41)},
      {"music down 5", -5, Music(5 * 44100, 44100, 42)},
      // A low tone (period 1700) one semitone up: a single splice consumes L = 28590 samples,
      // far more than the 5000 there are; the bar must still stop at 50.
      {"one long splice", 1, Periodic(5000, 1700, 43)},
  };
  for (auto& c : cases) {
    const double r = std::pow(2.0, c.Shift / 12.0);
    const auto n = static_cast<std::uint32_t>(c.Signal.size());
    const auto stretchedCount = static_cast<std::uint32_t>(StretchedCountFor(n, r));
    std::vector<float> stretched(stretchedCount, 0.0f);
    TKeyChangeWholeFile channel;
    EXPECT_EQ(channel.Progress.load(), 0.0);
    channel.SetParam(c.Signal.data(), stretched.data(), n, stretchedCount, p.MinPeriod, p.MaxPeriod, p.CorrLength, r);
    channel.Splice();
    // The splicing stops once fewer than 2 × MaxPeriod samples are left: at least 0.5 − 3528 / 2n.
    EXPECT_LE(channel.Progress.load(), 0.5) << c.Name;
    EXPECT_GE(channel.Progress.load(), 0.5 - double(p.MaxPeriod) / n) << c.Name;
    channel.Resample();
    EXPECT_DOUBLE_EQ(channel.Progress.load(), double(n - 1) * 0.5 / n + 0.5) << c.Name;
  }
}

TEST(KeyChangeWholeFile, InputTheSplicingNeverReachedComesOutSilent) {
  // 3529 samples at 44.1 kHz, one more than 2 × MaxPeriod: exactly one splice, at the start. With
  // a pattern of 100 samples the period is 100; seven semitones down L = 201, so the splice
  // fills y[0 … 200] and consumes x[0 … 300]. Output sample i reads y[trunc(r i) − 4 …], which
  // is beyond 200 from i = 308 on: everything after that is silence, although the input is not.
  const TRates p = RatesFor(44100);
  const double r = std::pow(2.0, -7 / 12.0);
  std::vector<float> input = Periodic(3529, 100, 51);
  const auto n = static_cast<std::uint32_t>(input.size());
  const auto stretchedCount = static_cast<std::uint32_t>(StretchedCountFor(n, r));
  std::vector<float> stretched(stretchedCount, 0.0f);
  TKeyChangeWholeFile channel;
  channel.SetParam(input.data(), stretched.data(), n, stretchedCount, p.MinPeriod, p.MaxPeriod, p.CorrLength, r);
  channel.Execute();
  EXPECT_TRUE(std::all_of(input.begin() + 308, input.end(), [](float v) { return v == 0.0f; }));
  EXPECT_GT(Rms(ToDouble(input), 0, 300), 0.1);
}

// =============================================================================================
// Streaming against the whole channel

namespace {

constexpr std::uint32_t Unlimited = 0xFFFFFFFFu;

struct TStreamed {
  std::vector<float> Output;
  bool Complete = false;
  std::size_t LargestBlock = 0;
};

// Streams `x` through a worker on this thread; the source hands out at most `piece` samples per
// call and stops after `available` samples, the sink refuses after `accepted` samples.
TStreamed Stream(const std::vector<float>& x, std::uint64_t stretchedCount, double r, const TRates& p, TSimdLevel level,
                 std::uint32_t piece = Unlimited, std::size_t available = SIZE_MAX, std::size_t accepted = SIZE_MAX) {
  TStreamed result;
  std::size_t read = 0;
  TKeyChangeThread channel;
  channel.SetParam(
      [&](float* dst, std::uint32_t count) {
        const std::size_t take = std::min(
            {std::size_t{count}, std::size_t{piece}, std::min(x.size(), available) - read});
        std::copy_n(x.data() + read, take, dst);
        read += take;
        return static_cast<std::uint32_t>(take);
      },
      [&](const float* samples, std::uint32_t count) {
        if (result.Output.size() + count > accepted) return false;
        result.Output.insert(result.Output.end(), samples, samples + count);
        result.LargestBlock = std::max<std::size_t>(result.LargestBlock, count);
        return true;
      },
      static_cast<std::uint32_t>(x.size()), stretchedCount, p.MinPeriod, p.MaxPeriod, p.CorrLength, r, level);
  channel.Execute();
  result.Complete = channel.Complete();
  return result;
}

// The same channel spliced whole into an array and resampled in place.
std::vector<float> Whole(std::vector<float> x, std::uint32_t stretchedCount, double r, const TRates& p,
                         TSimdLevel level) {
  std::vector<float> stretched(stretchedCount, 0.0f);
  TKeyChangeWholeFile channel;
  channel.SetParam(x.data(), stretched.data(), static_cast<std::uint32_t>(x.size()), stretchedCount, p.MinPeriod,
                   p.MaxPeriod, p.CorrLength, r, level);
  channel.Execute();
  return x;
}

// Window sizes of a worker set up for this rate and ratio.
std::pair<std::size_t, std::size_t> Windows(const TRates& p, double r) {
  TKeyChangeThread probe;
  probe.SetParam({}, {}, 0, 1, p.MinPeriod, p.MaxPeriod, p.CorrLength, r);
  return {probe.InputWindow(), probe.StretchedWindow()};
}

}  // namespace

TEST(KeyChangeThread, StreamsTheWholeChannelsSamplesBitForBit) {
  // At 8 kHz (periods of 16 … 320 samples) the windows are small, so a few seconds of signal
  // slide them many times. Every shift, lengths around each boundary: nothing to splice, the
  // last length that is never spliced and the first that is, one output block, the input and the
  // stretched window; sources that deliver one sample, an odd amount or all that is asked for.
  const double rate = 8000;
  const TRates p = RatesFor(rate);
  const std::uint32_t pieces[] = {Unlimited, 1, 777};
  int run = 0;
  for (int shift = -7; shift <= 7; ++shift) {
    if (shift == 0) continue;
    const double r = std::pow(2.0, shift / 12.0);
    const auto [inputWindow, stretchedWindow] = Windows(p, r);
    const std::size_t lengths[] = {0,
                                   1,
                                   5,
                                   2 * p.MaxPeriod,
                                   2 * p.MaxPeriod + 1,
                                   2 * p.MaxPeriod + 2 * p.MinPeriod,
                                   1023,
                                   1024,
                                   1025,
                                   inputWindow - 1,
                                   inputWindow,
                                   inputWindow + 1,
                                   stretchedWindow + 1,
                                   4 * inputWindow + 17};
    for (const std::size_t n : lengths) {
      const std::uint32_t piece = pieces[run++ % 3];
      SCOPED_TRACE("shift " + std::to_string(shift) + ", " + std::to_string(n) + " samples, pieces of " +
                   std::to_string(piece));
      // Music changes its period all the time; a fixed period lets the rounded splice lengths
      // drift furthest from r × f.
      const std::vector<float> x = n % 2 ? Periodic(n, 37 + n % 50, unsigned(n)) : Music(n, rate, unsigned(n));
      const auto stretchedCount = static_cast<std::uint32_t>(StretchedCountFor(std::uint32_t(n), r));
      const TStreamed streamed = Stream(x, stretchedCount, r, p, BestSimdLevel(), piece);
      EXPECT_TRUE(streamed.Complete);
      EXPECT_LE(streamed.LargestBlock, TKeyChangeThread::OutputBlock);
      ASSERT_TRUE(SameBits(streamed.Output, Whole(x, stretchedCount, r, p, BestSimdLevel())));
    }
  }
}

TEST(KeyChangeThread, StreamsBitForBitAtEveryLevelAndStretchedLength) {
  // Every instruction-set level takes its own path through the resampling; a header that declares
  // more frames than the file holds makes y longer than the splices fill, and a stretched length
  // far too short ends the splicing at its end.
  struct TCase {
    double Rate;
    int Shift;
    std::size_t Frames;
    double StretchedShare;  // of trunc(Frames × r) + 1
  } cases[] = {{44100, 7, 100000, 1.0}, {44100, -7, 100000, 1.0}, {44100, 1, 120000, 1.0}, {44100, -1, 120000, 1.0},
               {8000, 3, 50000, 1.7},   {8000, -4, 50000, 1.7},   {8000, 5, 50000, 0.3},   {8000, -6, 50000, 0.3}};
  for (const auto& c : cases) {
    const double r = std::pow(2.0, c.Shift / 12.0);
    const TRates p = RatesFor(c.Rate);
    const std::vector<float> x = Music(c.Frames, c.Rate, unsigned(c.Shift + 100));
    const auto stretchedCount = static_cast<std::uint32_t>(double(StretchedCountFor(std::uint32_t(c.Frames), r)) *
                                                           c.StretchedShare);
    for (auto level : Levels()) {
      SCOPED_TRACE(std::to_string(int(c.Rate)) + " Hz, shift " + std::to_string(c.Shift) + ", stretched " +
                   std::to_string(stretchedCount) + ", " + Name(level));
      const TStreamed streamed = Stream(x, stretchedCount, r, p, level, 4096);
      EXPECT_TRUE(streamed.Complete);
      ASSERT_TRUE(SameBits(streamed.Output, Whole(x, stretchedCount, r, p, level)));
    }
  }
}

TEST(KeyChangeThread, StopsIncompleteWhenTheInputEndsEarlyOrTheSinkRefuses) {
  const TRates p = RatesFor(8000);
  const double r = std::pow(2.0, 4 / 12.0);
  const std::vector<float> x = Music(40000, 8000, 81);
  const auto stretchedCount = static_cast<std::uint32_t>(StretchedCountFor(40000, r));
  const std::vector<float> whole = Whole(x, stretchedCount, r, p, BestSimdLevel());
  struct TCase {
    const char* Name;
    std::size_t Available, Accepted;
  } cases[] = {{"input ends at half", 20000, SIZE_MAX}, {"sink refuses the 11th block", SIZE_MAX, 10240}};
  for (const auto& c : cases) {
    const TStreamed streamed = Stream(x, stretchedCount, r, p, BestSimdLevel(), Unlimited, c.Available, c.Accepted);
    EXPECT_FALSE(streamed.Complete) << c.Name;
    // What did come out is the beginning of the full result.
    EXPECT_LT(streamed.Output.size(), x.size()) << c.Name;
    EXPECT_LE(streamed.Output.size(), c.Accepted) << c.Name;
    EXPECT_TRUE(SameBits(streamed.Output, std::vector<float>(whole.begin(), whole.begin() + streamed.Output.size())))
        << c.Name;
  }
}

// =============================================================================================
// The stage

TEST(KeyChange, ShiftZeroTouchesNoFile) {
  TTempDir dir;
  TRecordingHost host;
  TEngine engine(host);
  EXPECT_EQ(engine.KeyChange(dir / "missing.wav", dir / "out.wav", 0).FailureIfAny(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
  EXPECT_TRUE(host.Timeline.empty());
}

TEST(KeyChange, ShiftsA440HzToneByEverySemitoneWithinOneCent) {
  TTempDir dir;
  const double rate = 44100;
  const std::size_t n = 2 * 44100;
  WriteWave(dir / "in.wav", 44100, 16, 1, Sine(n, 440.0, rate, 0.5), {});
  for (int shift = -7; shift <= 7; ++shift) {
    if (shift == 0) continue;
    TRecordingHost host;
    TEngine engine(host);
    const auto out = dir / ("out" + std::to_string(shift) + ".wav");
    ASSERT_EQ(engine.KeyChange(dir / "in.wav", out, shift).FailureIfAny(), std::nullopt) << shift;
    const TWave w = ReadWave(out);
    ASSERT_EQ(w.SampleCount, n) << shift;
    const double expected = 440.0 * std::pow(2.0, shift / 12.0);
    EXPECT_NEAR(Cents(MeasureFrequency(w.L, rate, n / 4, 3 * n / 4), expected), 0.0, 1.0) << shift;
  }
}

TEST(KeyChange, WritesTheInputsOwnFormat) {
  struct TCase {
    int Rate, Bits, Channels, Shift;
  } cases[] = {{44100, 16, 1, 3}, {44100, 8, 2, -4}, {44100, 24, 2, 5}, {48000, 24, 1, -2}, {22050, 16, 2, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bits) + " bits, " + std::to_string(c.Channels) + " channels");
    TTempDir dir;
    const std::size_t n = c.Rate;  // one second
    WriteWave(dir / "in.wav", c.Rate, c.Bits, c.Channels, Sine(n, 440.0, c.Rate, 0.5), Sine(n, 440.0, c.Rate, 0.3));
    TRecordingHost host;
    TEngine engine(host);
    ASSERT_TRUE(engine.KeyChange(dir / "in.wav", dir / "out.wav", c.Shift));
    const TWave w = ReadWave(dir / "out.wav");
    EXPECT_EQ(w.Format.nChannels, c.Channels);
    EXPECT_EQ(w.Format.wBitsPerSample, c.Bits);
    EXPECT_EQ(w.Format.nSamplesPerSec, std::uint32_t(c.Rate));
    EXPECT_EQ(w.SampleCount, n);
    const double expected = 440.0 * std::pow(2.0, c.Shift / 12.0);
    EXPECT_NEAR(Cents(MeasureFrequency(w.L, c.Rate, n / 4, 3 * n / 4), expected), 0.0, 1.0);
    if (c.Channels == 2) {
      EXPECT_NEAR(Rms(w.L, n / 4, 3 * n / 4), 0.5 / std::sqrt(2.0), 0.05);
      EXPECT_NEAR(Rms(w.R, n / 4, 3 * n / 4), 0.3 / std::sqrt(2.0), 0.03);
    }
  }
}

TEST(KeyChange, ShortAndSilentFilesComeOutSilentWithTheirLength) {
  // 2 × MaxPeriod = 3528 frames at 44.1 kHz is never spliced; one frame more is.
  struct TCase {
    const char* Name;
    std::size_t Frames;
    double Amplitude;
    bool Silent;
  } cases[] = {{"3528 frames", 3528, 0.8, true}, {"3529 frames", 3529, 0.8, false}, {"silence", 44100, 0.0, true}};
  for (const auto& c : cases) {
    TTempDir dir;
    WriteWave(dir / "in.wav", 44100, 16, 2, Sine(c.Frames, 441.0, 44100, c.Amplitude),
              Sine(c.Frames, 441.0, 44100, c.Amplitude));
    TRecordingHost host;
    TEngine engine(host);
    ASSERT_TRUE(engine.KeyChange(dir / "in.wav", dir / "out.wav", 4)) << c.Name;
    const TWave w = ReadWave(dir / "out.wav");
    ASSERT_EQ(w.SampleCount, c.Frames) << c.Name;
    const bool silent = std::all_of(w.L.begin(), w.L.end(), [](double v) { return v == 0.0; }) &&
                        std::all_of(w.R.begin(), w.R.end(), [](double v) { return v == 0.0; });
    EXPECT_EQ(silent, c.Silent) << c.Name;
  }
}

// Runs the streaming stage by the classic method and the whole-file reference on one source; both
// must write the very same bytes, give the same result and report the same failures.
namespace {
void ExpectSameFiles(const TTempDir& dir, const std::filesystem::path& source, int shift, const std::string& what) {
  TRecordingHost streamingHost, wholeHost;
  TEngine engine(streamingHost);
  engine.KeyMethod = TKeyMethod::Classic;
  const TStageResult streamed = engine.KeyChange(source, dir / "streamed.wav", shift);
  const TStageResult whole = KeyChangeWholeFile(wholeHost, source, dir / "whole.wav", shift);
  EXPECT_EQ(streamed.FailureIfAny(), whole.FailureIfAny()) << what;
  EXPECT_TRUE(ReadBytes(dir / "streamed.wav") == ReadBytes(dir / "whole.wav")) << what;
}
}  // namespace

TEST(KeyChange, WritesTheWholeFileVersionsBytes) {
  // Every shift, width and channel count; no frames, a few, the first length that is spliced
  // (2 × MaxPeriod + 1 at 44.1 kHz), one output block and a little, and half a second.
  TTempDir dir;
  const std::size_t lengths[] = {0, 1, 7, 3529, 1025, 22050};
  for (const int bits : {8, 16, 24}) {
    for (const int channels : {1, 2}) {
      for (const std::size_t n : lengths) {
        WriteWave(dir / "in.wav", 44100, bits, channels, ToDouble(Music(n, 44100, unsigned(n + 1))),
                  ToDouble(Music(n, 44100, unsigned(n + 2))));
        for (int shift = -7; shift <= 7; ++shift) {
          if (shift == 0) continue;
          ExpectSameFiles(dir, dir / "in.wav", shift,
                          std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " +
                              std::to_string(n) + " frames, shift " + std::to_string(shift));
        }
      }
    }
  }
}

TEST(KeyChange, WritesTheWholeFileVersionsBytesAroundTheQueueAndForCutOffFiles) {
  // The queues between the workers and the file hold 65536 samples per channel. A file cut off
  // inside its data chunk declares more frames than it has: both take the frames there are.
  TTempDir dir;
  const std::size_t queue = 65536;
  for (const std::size_t n : {queue - 1, queue, queue + 1, 2 * queue + 1}) {
    WriteWave(dir / "in.wav", 44100, 16, 2, ToDouble(Music(n, 44100, 91)), ToDouble(Periodic(n, 211, 92)));
    for (const int shift : {7, -7, 1, -1})
      ExpectSameFiles(dir, dir / "in.wav", shift, std::to_string(n) + " frames, shift " + std::to_string(shift));
  }
  WriteWave(dir / "cut.wav", 48000, 24, 1, ToDouble(Music(30000, 48000, 93)), {});
  std::vector<std::uint8_t> bytes = ReadBytes(dir / "cut.wav");
  const std::uint32_t declared = 45000 * 3 + 1;  // half as many frames again, and a stray byte
  std::copy_n(reinterpret_cast<const std::uint8_t*>(&declared), 4, bytes.begin() + 42);
  WriteBytes(dir / "cut.wav", bytes);
  TWaveRead cut;
  ASSERT_TRUE(cut.Open(dir / "cut.wav"));
  ASSERT_TRUE(cut.CutShort);
  ASSERT_EQ(cut.SampleCount, 30000u);
  cut.Close();
  for (const int shift : {3, -5})
    ExpectSameFiles(dir, dir / "cut.wav", shift, "cut off, shift " + std::to_string(shift));
}

TEST(KeyChange, LooksAtTheHostOncePerPollAndEndsWithTheWritingStage) {
  TTempDir dir;
  // The left channel is silence (quick), the right one a minute of noise (about 0.2 s of work).
  const std::size_t n = 60 * 44100;
  WriteWave(dir / "in.wav", 44100, 16, 2, std::vector<double>(n, 0.0), ToDouble(Noise(n, 61, 0.2)));
  TRecordingHost host;
  TEngine engine(host);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine.KeyChange(dir / "in.wav", dir / "out.wav", -3));
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // One look at the stop request per 20 ms at most: a waiting thread that spun would look
  // thousands of times.
  EXPECT_LE(host.Polls, elapsed / 20.0 + 2.0) << elapsed << " ms";
  ASSERT_GE(host.Progress.size(), 2u);
  EXPECT_EQ(host.Progress.front(), 0);
  EXPECT_EQ(host.Progress.back(), 0);
  // Between the first and the two final zeros (finished, then stage end) the bar only rises.
  const std::vector<int> running(host.Progress.begin(), host.Progress.end() - 2);
  EXPECT_TRUE(std::is_sorted(running.begin(), running.end()));
  EXPECT_GT(running.back(), 0);
  EXPECT_LE(running.back(), 100);
  // The stage hands over to the writing of what the workers finished, with the bar at 0; the
  // bracket's outer ends belong to whoever runs the stage.
  EXPECT_EQ(host.Begun, std::vector<TStage>{TStage::WritingWave});
  EXPECT_EQ(host.Ended, 1);
  const auto handover = std::find(host.Timeline.begin(), host.Timeline.end(), "end");
  ASSERT_NE(handover, host.Timeline.end());
  EXPECT_EQ(*(handover - 1), "0");
  EXPECT_EQ(*(handover + 1), "begin WritingWave");
}

TEST(KeyChange, AStopLeavesTheFramesWrittenSoFarAsAValidWave) {
  TTempDir dir;
  // Two minutes, so that the stage is still running at its second poll (it takes about 0.1 s here).
  const std::size_t n = 120 * 44100;
  WriteWave(dir / "in.wav", 44100, 16, 2, ToDouble(Noise(n, 71, 0.2)), ToDouble(Noise(n, 72, 0.2)));
  TRecordingHost finished;
  TEngine finishedEngine(finished);
  ASSERT_TRUE(finishedEngine.KeyChange(dir / "in.wav", dir / "complete.wav", 5));

  TRecordingHost host;
  // Stop once the bar shows that frames have been written.
  host.OnProgress = [&](int position) { host.Break = host.Break || position > 0; };
  TEngine engine(host);
  EXPECT_EQ(engine.KeyChange(dir / "in.wav", dir / "out.wav", 5).FailureIfAny(), Stopped(dir / "in.wav"))
      << "a stop is no failure";
  EXPECT_EQ(host.Progress.back(), 0);
  EXPECT_TRUE(host.Begun.empty()) << "stopped before the writing stage";
  // What the stage leaves is a valid file of the frames written so far, which are those of the
  // finished run (the pipeline then throws it away).
  const std::uint32_t frames = ReadWave(dir / "out.wav").SampleCount;
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, n);
  const auto partial = ReadBytes(dir / "out.wav");
  const auto complete = ReadBytes(dir / "complete.wav");
  ASSERT_EQ(partial.size(), 46u + 4u * frames);
  EXPECT_TRUE(std::equal(partial.begin() + 46, partial.end(), complete.begin() + 46));
}

TEST(KeyChange, FailuresBeforeTheWorkersStart) {
  TTempDir dir;
  WriteWave(dir / "song.wav", 44100, 16, 2, Sine(8000, 440, 44100, 0.5), Sine(8000, 440, 44100, 0.5));
  WriteWave(dir / "empty.wav", 44100, 16, 2, {}, {});
  WriteWave(dir / "slow.wav", 400, 16, 2, Sine(8000, 40, 400, 0.5), Sine(8000, 40, 400, 0.5));
  WriteBytes(dir / "norate.wav", TRiffBuilder()
                                     .Chunk("fmt ", TRiffBuilder::PcmFormat(2, 0, 16))
                                     .Chunk("data", std::vector<std::uint8_t>(32000, 0))
                                     .Bytes());
  WriteBytes(dir / "broken.wav", {'R', 'I', 'F', 'F'});
  std::filesystem::create_directory(dir / "folder.wav");
  const auto enoent = std::make_error_code(std::errc::no_such_file_or_directory);
  struct TCase {
    const char* Name;
    std::string Source, Dest;
    TFailure Failure;
    bool DestIsEmptyWave;
  } cases[] = {
      {"missing source",
       "missing.wav",
       "out1.wav",
       {TFailureKind::SourceUnreadable, dir / "missing.wav", enoent},
       false},
      {"no WAV file", "broken.wav", "out1.wav", {TFailureKind::SourceUnsupported, dir / "broken.wav", {}}, false},
      {"no frames", "empty.wav", "out2.wav", {TFailureKind::NoAudio, dir / "empty.wav", {}}, true},
      {"output cannot be created",
       "song.wav",
       "folder.wav",
       {TFailureKind::OutputNotWritable, dir / "folder.wav", std::make_error_code(std::errc::is_a_directory)},
       false},
      {"rate below 1 kHz", "slow.wav", "out3.wav", {TFailureKind::RateUnsupported, dir / "slow.wav", {}}, false},
      // The reader takes a header without a rate; a pitch period needs one.
      {"no rate", "norate.wav", "out4.wav", {TFailureKind::RateUnsupported, dir / "norate.wav", {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingHost host;
    TEngine engine(host);
    EXPECT_EQ(engine.KeyChange(dir / c.Source, dir / c.Dest, 3).FailureIfAny(), c.Failure);
    EXPECT_TRUE(host.Progress.empty());
    EXPECT_TRUE(host.Begun.empty());
    if (c.DestIsEmptyWave) {
      EXPECT_EQ(std::filesystem::file_size(dir / c.Dest), 46u);
    } else if (c.Dest != "folder.wav") {
      EXPECT_FALSE(std::filesystem::exists(dir / c.Dest));
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space, so an address-space limit cannot be set
// under them; this test runs in the plain builds only.

// In the death test's child: allows the process 512 KiB more address space than it has now, runs
// the key change and exits with 0 when it failed exactly as a lack of memory should make it fail:
// one failure of its kind, the output a valid WAV file without frames.
[[noreturn]] static void KeyChangeWithLittleMemory(const std::filesystem::path& source,
                                                   const std::filesystem::path& dest) {
  CapAddressSpaceAt(std::size_t{1} << 19);
  TRecordingHost host;
  TEngine engine(host);
  const TStageResult result = engine.KeyChange(source, dest, 2);
  const bool ok = !result && result.Failure().Kind == TFailureKind::OutOfMemory && result.Failure().Path == source &&
                  std::filesystem::file_size(dest) == 46u;
  std::exit(ok ? 0 : 1);
}

TEST(KeyChangeDeathTest, ReportsALackOfMemoryWhenTheBuffersDoNotFit) {
  TTempDir dir;
  // At the highest rate taken a channel's windows need a few megabytes, far more than is left.
  std::vector<std::uint8_t> data(4000, 0);
  std::vector<std::uint8_t> bytes = TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(2, 384000, 16)).Bytes();
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  PutU32(bytes, static_cast<std::uint32_t>(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  WriteBytes(dir / "huge.wav", bytes);
  EXPECT_EXIT(KeyChangeWithLittleMemory(dir / "huge.wav", dir / "out.wav"), ::testing::ExitedWithCode(0), "");
}
#endif
