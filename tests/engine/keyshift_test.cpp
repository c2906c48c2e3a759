// The linked key change: one set of splice points for both channels, the filtered resampling, and
// the streaming shifter that the file pass and the preview share.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "engine/engine.h"
#include "engine/keychangethread.h"
#include "engine/keyshift.h"
#include "keychangesignals.h"
#include "keychangewholefile.h"
#include "recordinghost.h"
#include "testfiles.h"

using namespace keychangetesting;

namespace {

struct TStereo {
  std::vector<float> L, R;
};

// A source over two channels that hands out at most `piece` frames per call and ends after
// `available` frames.
TStereoSource SourceOver(const TStereo& x, std::uint32_t piece = 0xFFFFFFFFu, std::size_t available = SIZE_MAX) {
  return [&x, piece, available, read = std::size_t{0}](float* left, float* right, std::uint32_t count) mutable {
    const std::size_t take = std::min({std::size_t{count}, std::size_t{piece}, std::min(x.L.size(), available) - read});
    std::copy_n(x.L.data() + read, take, left);
    std::copy_n(x.R.data() + read, take, right);
    read += take;
    return static_cast<std::uint32_t>(take);
  };
}

// The first `count` stretched samples of the linked splicing, taken in pieces of `piece`.
TStereo Stretch(const TStereo& x, int shift, std::uint32_t rate, std::size_t count, TPeriodDetector detector,
                std::uint32_t piece, std::vector<TSpliceRecord>* splices = nullptr) {
  TLinkedSplicer splicer(shift, rate, x.L.size(), SourceOver(x, 333), detector);
  if (splices) splicer.OnSplice = [splices](const TSpliceRecord& s) { splices->push_back(s); };
  TStereo y{std::vector<float>(count), std::vector<float>(count)};
  for (std::size_t done = 0; done < count;) {
    const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(piece, count - done));
    EXPECT_EQ(splicer.Produce(y.L.data() + done, y.R.data() + done, want), want);
    done += want;
  }
  EXPECT_FALSE(splicer.Failed());
  return y;
}

// One channel spliced whole by the per-channel method: its stretched array.
std::vector<float> ClassicStretched(std::vector<float> x, double r, std::uint32_t rate, std::uint32_t stretchedCount) {
  const TKeyChangeSetup setup = KeyChangeSetup(0, rate);
  std::vector<float> y(stretchedCount, 0.0f);
  TKeyChangeWholeFile channel;
  channel.SetParam(x.data(), y.data(), static_cast<std::uint32_t>(x.size()), stretchedCount, setup.MinPeriod,
                   setup.MaxPeriod, setup.CorrLength, r);
  channel.Splice();
  return y;
}

// c(lag) as the period search defines it, and the smallest lag with the largest positive c, or
// MinPeriod when none is positive.
double Correlation(const float* x, std::uint32_t lag, std::uint32_t count) {
  double c = 0.0;
  for (std::uint32_t j = 0; j < count; ++j) c += x[j] * x[lag + j];
  return c;
}

template <typename TCorrelation>
std::uint32_t PlainPeriod(const TKeyChangeSetup& setup, TCorrelation correlation) {
  std::uint32_t period = setup.MinPeriod;
  double best = 0.0;
  for (std::uint32_t lag = setup.MinPeriod; lag <= setup.MaxPeriod; ++lag) {
    const double c = correlation(lag);
    if (c > best) {
      best = c;
      period = lag;
    }
  }
  return period;
}

// Amplitude of the component at `hz` over x[begin … end − 1], Hann-windowed.
double Amplitude(const std::vector<float>& x, double hz, double rate, std::size_t begin, std::size_t end) {
  std::complex<double> sum = 0.0;
  double weights = 0.0;
  const double n = double(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * Pi * double(i - begin) / n);
    sum += w * double(x[i]) * std::polar(1.0, -2.0 * Pi * hz * double(i) / rate);
    weights += w;
  }
  return 2.0 * std::abs(sum) / weights;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

TStereo Shifted(const TStereo& x, int shift, std::uint32_t rate, std::uint32_t piece = 4096) {
  TStereoKeyShift shifter(shift, rate, x.L.size(), SourceOver(x));
  TStereo out{std::vector<float>(x.L.size()), std::vector<float>(x.L.size())};
  std::size_t done = 0;
  while (done < out.L.size()) {
    const std::uint32_t got = shifter.Pull(out.L.data() + done, out.R.data() + done, piece);
    if (got == 0) break;
    done += got;
  }
  EXPECT_EQ(done, x.L.size());
  return out;
}

}  // namespace

// =============================================================================================
// Linked splicing

TEST(KeyChangeLinkedSplicer, IdenticalChannelsGiveTheSplicesOfEachChannelAlone) {
  // A mono song is read as two identical channels: the linked splicing must make of it exactly
  // what the per-channel splicing made, periods, lengths and samples, whichever detector finds the
  // period. A fixed period (ties between its multiples) and music; at 8 kHz the windows are small
  // and slide often. The stretched signal is taken in pieces that do not divide it evenly.
  struct TCase {
    std::uint32_t Rate;
    int Shift;
    std::size_t Frames;
    bool Periodic;
  } cases[] = {{8000, 7, 30011, false},  {8000, -7, 30011, true},   {8000, 1, 20000, false}, {8000, -1, 20000, true},
               {44100, 2, 44100, false}, {44100, -3, 44100, false}, {44100, 5, 3529, true},  {8000, 4, 640, false}};
  for (const TCase& c : cases) {
    for (const TPeriodDetector detector : {TPeriodDetector::ChannelMean, TPeriodDetector::SummedCorrelation}) {
      SCOPED_TRACE(std::to_string(c.Rate) + " Hz, shift " + std::to_string(c.Shift) + ", " + std::to_string(c.Frames) +
                   " frames, detector " + std::to_string(int(detector)));
      const std::vector<float> x = c.Periodic ? Periodic(c.Frames, 53, unsigned(c.Frames))
                                              : Music(c.Frames, c.Rate, unsigned(c.Frames));
      const double r = std::pow(2.0, c.Shift / 12.0);
      const auto count = static_cast<std::uint32_t>(StretchedCountFor(std::uint32_t(c.Frames), r));
      const std::vector<float> expected = ClassicStretched(x, r, c.Rate, count);
      // Past its end the stretched signal is silence.
      const TStereo y = Stretch({x, x}, c.Shift, c.Rate, count + 100, detector, 1000);
      ASSERT_TRUE(SameBits({y.L.begin(), y.L.begin() + count}, expected));
      ASSERT_TRUE(SameBits(y.R, y.L));
      EXPECT_TRUE(std::all_of(y.L.begin() + count, y.L.end(), [](float v) { return v == 0.0f; }));
    }
  }
}

TEST(KeyChangeLinkedSplicer, BothChannelsAreSplicedAtTheSamePointsFoundFromBoth) {
  // Different sounds on each side. Every splice's period must be the one each detector defines
  // from both channels, and each channel's stretched signal must be that channel spliced along
  // that one sequence of splices. Spliced on its own, the left channel takes other periods.
  const std::uint32_t rate = 8000;
  const std::size_t n = 24000;
  const TStereo x{Music(n, rate, 3), Periodic(n, 97, 4)};
  std::vector<float> mean(n);
  for (std::size_t i = 0; i < n; ++i) mean[i] = (x.L[i] + x.R[i]) * 0.5f;
  const TKeyChangeSetup setup = KeyChangeSetup(0, rate);
  for (const int shift : {5, -4}) {
    for (const TPeriodDetector detector : {TPeriodDetector::ChannelMean, TPeriodDetector::SummedCorrelation}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", detector " + std::to_string(int(detector)));
      const double r = std::pow(2.0, shift / 12.0);
      const auto count = static_cast<std::uint32_t>(StretchedCountFor(std::uint32_t(n), r));
      std::vector<TSpliceRecord> splices;
      const TStereo y = Stretch(x, shift, rate, count, detector, 4096, &splices);
      ASSERT_GE(splices.size(), 10u);

      TStereo expected{std::vector<float>(count, 0.0f), std::vector<float>(count, 0.0f)};
      std::uint64_t f = 0, o = 0;
      int otherPeriods = 0;  // splices where the left channel alone finds another period
      for (const TSpliceRecord& s : splices) {
        ASSERT_EQ(s.At, f);
        // The period each detector stands for, summed plainly over every lag.
        const std::uint32_t period = PlainPeriod(setup, [&](std::uint32_t lag) {
          const std::uint32_t m = setup.CorrLength;
          return detector == TPeriodDetector::ChannelMean ? Correlation(&mean[f], lag, m)
                                                          : Correlation(&x.L[f], lag, m) + Correlation(&x.R[f], lag, m);
        });
        ASSERT_EQ(s.Period, period) << "at " << f;
        ASSERT_EQ(s.Length, TKeyChangeThread::SpliceLength(period, r));
        TKeyChangeThread::TStep step{};
        for (int c = 0; c < 2; ++c) {
          const std::vector<float>& in = c == 0 ? x.L : x.R;
          std::vector<float>& out = c == 0 ? expected.L : expected.R;
          step = TKeyChangeThread::Splice(in.data() + f, n - f, out.data() + o, count - o, s.Period, s.Length, r);
        }
        const std::uint32_t own = PlainPeriod(
            setup, [&](std::uint32_t lag) { return Correlation(&x.L[f], lag, setup.CorrLength); });
        otherPeriods += own != s.Period;
        f += step.Consumed;
        o += step.Produced;
      }
      EXPECT_TRUE(SameBits(y.L, expected.L));
      EXPECT_TRUE(SameBits(y.R, expected.R));
      EXPECT_GT(otherPeriods, 0);
    }
  }
}

// =============================================================================================
// Filtered resampling

TEST(KeyChangeResampler, KeepsThePassbandAndStopsWhatWouldFoldBack) {
  // The resampling alone, on tones handed to it as the stretched signal: output frequency r × f.
  // Up to 0.9 of the cut-off (the source's Nyquist frequency over max(1, r)) the level stays; from
  // 1.1 times it on, what reading faster would fold back below the Nyquist frequency is gone. A
  // constant stays.
  const double rate = 44100;
  struct TCase {
    int Shift;
    double Hz;      // in the stretched signal
    double GainDb;  // expected; a floor when Stopped
    bool Stopped;
  } cases[] = {
      {7, 1000.0, 0.0, false},   {7, 13000.0, 0.0, false},  {7, 16000.0, -60.0, true},
      {7, 20000.0, -60.0, true}, {2, 17500.0, 0.0, false},  {2, 21700.0, -60.0, true},
      {-7, 1000.0, 0.0, false},  {-7, 19000.0, 0.0, false}, {-3, 20000.0, 0.0, false},
  };
  const std::size_t n = 32768;
  for (const TCase& c : cases) {
    SCOPED_TRACE("shift " + std::to_string(c.Shift) + ", " + std::to_string(c.Hz) + " Hz");
    const double r = std::pow(2.0, c.Shift / 12.0);
    const std::vector<double> tone = Sine(std::size_t(double(n) * r) + 1000, c.Hz, rate, 0.5);
    const TStereo stretched{std::vector<float>(tone.begin(), tone.end()), std::vector<float>(tone.size(), 0.25f)};
    TKeyResampler resampler(r, n, SourceOver(stretched, 100));
    TStereo out{std::vector<float>(n), std::vector<float>(n)};
    ASSERT_EQ(resampler.Pull(out.L.data(), out.R.data(), std::uint32_t(n)), n);
    const double heard = r * c.Hz;
    // Where the tone lands after reading faster, folded about the Nyquist frequency.
    const double landed = heard > rate / 2 ? rate - heard : heard;
    const double gain = Db(Amplitude(out.L, landed, rate, 4096, n - 4096) / 0.5);
    if (c.Stopped) {
      EXPECT_LT(gain, c.GainDb);
    } else {
      EXPECT_NEAR(gain, c.GainDb, 0.1);
    }
    const auto [low, high] = std::minmax_element(out.R.begin() + 2048, out.R.end() - 2048);
    EXPECT_NEAR(*low, 0.25f, 1e-6);
    EXPECT_NEAR(*high, 0.25f, 1e-6);
  }
}

TEST(KeyChangeResampler, EveryLevelMatchesThePlainOneWithinRoundings) {
  // Each instruction-set level sums the taps in its own order, with fused multiply-adds; on music
  // at full scale they must agree with the plain level far below a step of a 16-bit sample (3e-5).
  const TStereo stretched{Music(60000, 44100, 9), Music(60000, 44100, 10)};
  for (const int shift : {7, 1, -7}) {
    const double r = std::pow(2.0, shift / 12.0);
    const std::uint32_t n = 30000;
    auto run = [&](TSimdLevel level) {
      TKeyResampler resampler(r, n, SourceOver(stretched, 4096), level);
      TStereo out{std::vector<float>(n), std::vector<float>(n)};
      EXPECT_EQ(resampler.Pull(out.L.data(), out.R.data(), n), n);
      return out;
    };
    const TStereo plain = run(TSimdLevel::Plain);
    for (const TSimdLevel level : {TSimdLevel::Avx2, TSimdLevel::Avx512}) {
      if (!SimdLevelSupported(level)) continue;
      const TStereo out = run(level);
      double worst = 0.0;
      for (std::uint32_t i = 0; i < n; ++i)
        worst = std::max({worst, std::abs(double(out.L[i]) - plain.L[i]), std::abs(double(out.R[i]) - plain.R[i])});
      EXPECT_LT(worst, 1e-6) << "shift " << shift << ", level " << int(level);
      EXPECT_GT(*std::max_element(out.L.begin(), out.L.end()), 0.3f);
    }
  }
}

TEST(KeyChangeResampler, NoAliasOfA16kHzPartialSevenSemitonesUp) {
  // 1 kHz and 16 kHz at 44.1 kHz, shifted up seven semitones: 16 kHz would come out at 23.97 kHz,
  // folded back to 20.13 kHz. Through the whole shifter the fold must lie 50 dB below the shifted
  // 1 kHz; the classic method left it at the same level.
  const std::uint32_t rate = 44100;
  const std::size_t n = 2 * rate;
  const std::vector<double> low = Sine(n, 1000.0, rate, 0.4), high = Sine(n, 16000.0, rate, 0.4);
  std::vector<float> mix(n);
  for (std::size_t i = 0; i < n; ++i) mix[i] = static_cast<float>(low[i] + high[i]);
  const double r = std::pow(2.0, 7 / 12.0);
  const TStereo out = Shifted({mix, mix}, 7, rate);
  const double tone = Amplitude(out.L, 1000.0 * r, rate, n / 4, 3 * n / 4);
  const double alias = Amplitude(out.L, double(rate) - 16000.0 * r, rate, n / 4, 3 * n / 4);
  EXPECT_NEAR(Db(tone / 0.4), 0.0, 1.0);
  EXPECT_LT(Db(alias / tone), -50.0);
}

// =============================================================================================
// The streaming shifter

TEST(KeyChangeStereo, EachChannelsPitchWithinOneCentSevenSemitonesEitherWay) {
  // A different tone on each side (440 and 330 Hz, whose common period is 10 ms): both move by
  // the shift although they share their splices.
  const std::uint32_t rate = 44100;
  const std::size_t n = 2 * rate;
  const std::vector<double> left = Sine(n, 440.0, rate, 0.5), right = Sine(n, 330.0, rate, 0.5);
  const TStereo x{{left.begin(), left.end()}, {right.begin(), right.end()}};
  for (const int shift : {7, -7}) {
    const TStereo out = Shifted(x, shift, rate);
    const double ratio = std::pow(2.0, shift / 12.0);
    EXPECT_NEAR(Cents(MeasureFrequency(ToDouble(out.L), rate, n / 4, 3 * n / 4), 440.0 * ratio), 0.0, 1.0) << shift;
    EXPECT_NEAR(Cents(MeasureFrequency(ToDouble(out.R), rate, n / 4, 3 * n / 4), 330.0 * ratio), 0.0, 1.0) << shift;
  }
}

TEST(KeyChangeStereo, PullingTheWholeSongGivesTheFilePassesBytes) {
  // The file pass runs the splicing and the resampling on two threads; pulled on one thread, in
  // pieces of any size, the shifter must make the very same samples, so that the preview plays
  // what the file pass writes. Every shift; formats, mono, lengths around the pass's queues, a
  // file that is never spliced and one cut off inside its data.
  TTempDir dir;
  struct TCase {
    std::uint32_t Rate;
    int Bits, Channels;
    std::size_t Frames;
    std::uint32_t Piece;
    bool Cut = false;  // the header declares half as many frames again as the data holds
  } cases[] = {{44100, 16, 2, 100000, 4096},    {44100, 24, 2, 70001, 1},   {48000, 16, 1, 30000, 777},
               {22050, 8, 2, 3000, 1024},       {44100, 24, 2, 16385, 333}, {44100, 16, 2, 1, 1},
               {48000, 24, 1, 30000, 999, true}};
  for (const TCase& c : cases) {
    WriteWave(dir / "in.wav", int(c.Rate), c.Bits, c.Channels, ToDouble(Music(c.Frames, c.Rate, 5)),
              ToDouble(Music(c.Frames, c.Rate, 6)));
    if (c.Cut) {
      std::vector<std::uint8_t> bytes = ReadBytes(dir / "in.wav");
      const auto declared = static_cast<std::uint32_t>(c.Frames * 3 / 2 * (c.Bits / 8) * c.Channels);
      std::copy_n(reinterpret_cast<const std::uint8_t*>(&declared), 4, bytes.begin() + 42);
      WriteBytes(dir / "in.wav", bytes);
    }
    const TWave in = ReadWave(dir / "in.wav");
    const TStereo x{{in.L.begin(), in.L.end()}, {in.R.begin(), in.R.end()}};
    for (int shift = -7; shift <= 7; ++shift) {
      if (shift == 0) continue;
      SCOPED_TRACE(std::to_string(c.Frames) + " frames of " + std::to_string(c.Bits) + " bits, " +
                   std::to_string(c.Channels) + " channels, shift " + std::to_string(shift));
      TRecordingHost host;
      TEngine engine(host);
      ASSERT_EQ(engine.KeyChange(dir / "in.wav", dir / "pass.wav", shift).FailureIfAny(), std::nullopt);
      const TStereo pulled = Shifted(x, shift, c.Rate, c.Piece);
      TWaveWrite writer;
      ASSERT_TRUE(writer.Open(dir / "pulled.wav", int(c.Rate), c.Bits, c.Channels));
      ASSERT_TRUE(writer.WriteInFloatStereo(pulled.L.data(), pulled.R.data(), std::uint32_t(c.Frames)));
      ASSERT_TRUE(writer.Close());
      ASSERT_TRUE(ReadBytes(dir / "pass.wav") == ReadBytes(dir / "pulled.wav"));
    }
  }
}

TEST(KeyChangeStereo, EndsWithTheStreamOrWhereTheSourceEnds) {
  // The output is exactly inputFrames long, however much the source could give; a source that
  // ends early ends the output early and is told apart. Shift 0 passes the samples through.
  const std::uint32_t rate = 8000;
  const TStereo x{Music(20000, rate, 7), Music(20000, rate, 8)};
  struct TCase {
    int Shift;
    std::size_t Frames, Available;
    bool Ended;
  } cases[] = {{0, 15000, 20000, false},
               {0, 20000, 12345, true},
               {3, 15000, 20000, false},
               {-5, 20000, 12345, true},
               {6, 20000, 0, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("shift " + std::to_string(c.Shift) + ", " + std::to_string(c.Available) + " available");
    TStereoKeyShift shifter(c.Shift, rate, c.Frames, SourceOver(x, 1000, c.Available));
    std::vector<float> left(30000), right(30000);
    std::size_t made = 0;
    while (const std::uint32_t got = shifter.Pull(left.data() + made, right.data() + made, 999)) made += got;
    EXPECT_EQ(shifter.SourceEnded(), c.Ended);
    EXPECT_EQ(shifter.Made(), made);
    if (!c.Ended) {
      EXPECT_EQ(made, c.Frames);
    } else {
      EXPECT_LT(made, c.Frames);
    }
    if (c.Shift == 0) {
      left.resize(made);
      EXPECT_TRUE(SameBits(left, {x.L.begin(), x.L.begin() + std::ptrdiff_t(made)}));
    }
  }
}
