#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/complexfft.h"
#include "engine/keyshift.h"
#include "engine/vocalcore.h"
#include "lv2/livekey.h"
#include "lv2/livevocal.h"

namespace {

constexpr int Rate = 44100;

struct TStereo {
  std::vector<float> L, R;
};

// A voice in the middle over accompaniment that differs between the channels: what the vocal
// modes work on.
TStereo Song(std::size_t frames, unsigned seed = 7, float noiseLevel = 0.08f) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, noiseLevel);
  TStereo s{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / Rate;
    const double voice = 0.3 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 990 * t);
    s.L[i] = static_cast<float>(voice + 0.2 * std::sin(2 * M_PI * 110 * t) + noise(random));
    s.R[i] = static_cast<float>(voice + 0.2 * std::sin(2 * M_PI * 147 * t + 1.0) + noise(random));
  }
  return s;
}

// The file pass's result for a whole signal: blocks of N frames, each call given the block before
// and the block just read, the tail call after the last block included.
TStereo FilePass(const TStereo& in, const TSettings& settings) {
  const int n = settings.FrameLength;
  const std::size_t blocks = (in.L.size() + n - 1) / n;
  const std::size_t padded = (blocks + 2) * n;
  std::vector<double> l(padded, 0.0), r(padded, 0.0), outL(padded + n, 0.0), outR(padded + n, 0.0);
  std::copy(in.L.begin(), in.L.end(), l.begin());
  std::copy(in.R.begin(), in.R.end(), r.begin());
  TComplexFFT fftL(n), fftR(n);
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();
  for (std::size_t k = 0; k <= blocks; ++k)
    ProcessTwoFrames(settings, BandBins(settings, Rate), fftL, fftR, l.data() + k * n, r.data() + k * n,
                     outL.data() + k * n, outR.data() + k * n);
  TStereo out{std::vector<float>(in.L.size()), std::vector<float>(in.L.size())};
  for (std::size_t i = 0; i < in.L.size(); ++i) {
    out.L[i] = static_cast<float>(outL[i]);
    out.R[i] = static_cast<float>(outR[i]);
  }
  return out;
}

// Runs a stream over a whole signal in calls of `piece` frames (the last one shorter).
template <typename Step>
TStereo Stream(const TStereo& in, std::size_t piece, Step step) {
  TStereo out{std::vector<float>(in.L.size()), std::vector<float>(in.L.size())};
  for (std::size_t at = 0; at < in.L.size(); at += piece) {
    const auto count = static_cast<std::uint32_t>(std::min(piece, in.L.size() - at));
    step(at, in.L.data() + at, in.R.data() + at, out.L.data() + at, out.R.data() + at, count);
  }
  return out;
}

// The largest step between neighbouring frames of either channel over [from, to).
float LargestStep(const TStereo& s, std::size_t from, std::size_t to) {
  float largest = 0.0f;
  for (std::size_t i = from + 1; i < to; ++i)
    largest = std::max({largest, std::fabs(s.L[i] - s.L[i - 1]), std::fabs(s.R[i] - s.R[i - 1])});
  return largest;
}

struct TVocalCase {
  TMode Mode;
  int FrameLength;
  std::size_t Piece;
};

TEST(LiveVocalRemover, GivesTheFilePassOneFrameLaterWhateverTheHostsPeriod) {
  const TVocalCase cases[] = {
      {TMode::RemoveVocal, 2048, 1},   {TMode::RemoveVocal, 4096, 300},  {TMode::ExtractVocal, 2048, 512},
      {TMode::RemoveBand, 2048, 1000}, {TMode::ExtractBand, 4096, 4109}, {TMode::RemoveVocal, 8192, 256},
  };
  TLiveVocalRemover live(Rate);
  for (const TVocalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.Mode) << ", N " << c.FrameLength << ", piece "
                                    << c.Piece);
    TSettings settings;
    settings.Mode = c.Mode;
    settings.FrameLength = c.FrameLength;
    settings.Band = {300.0, 3000.0};
    const TStereo song = Song(5 * c.FrameLength + 777);
    const TStereo expected = FilePass(song, settings);
    live.Reset();
    const TStereo got = Stream(
        song, c.Piece, [&](std::size_t, const float* l, const float* r, float* ol, float* orr, std::uint32_t count) {
          live.Process(l, r, ol, orr, count, settings, 1.0);
        });
    ASSERT_EQ(live.Latency(), c.FrameLength);
    const auto n = static_cast<std::size_t>(c.FrameLength);
    for (std::size_t i = 0; i < song.L.size(); ++i) {
      const float wantL = i < n ? 0.0f : expected.L[i - n];
      const float wantR = i < n ? 0.0f : expected.R[i - n];
      ASSERT_EQ(got.L[i], wantL) << "frame " << i;
      ASSERT_EQ(got.R[i], wantR) << "frame " << i;
    }
  }
}

TEST(LiveVocalRemover, DryIsTheInputDelayedAndTheMixGlides) {
  TSettings settings;
  settings.FrameLength = 2048;
  // Without noise, so that the steps between neighbouring frames are small and a switch that
  // jumped from the input to the pass's output would stand out.
  const TStereo song = Song(12 * 2048, 7, 0.0f);
  TLiveVocalRemover live(Rate);
  const TStereo dry = Stream(
      song, 128, [&](std::size_t, const float* l, const float* r, float* ol, float* orr, std::uint32_t count) {
        live.Process(l, r, ol, orr, count, settings, 0.0);
      });
  // A stream started dry is dry from its first frame.
  for (std::size_t i = 2048; i < song.L.size(); ++i) {
    ASSERT_EQ(dry.L[i], song.L[i - 2048]) << i;
    ASSERT_EQ(dry.R[i], song.R[i - 2048]) << i;
  }
  // Switched to wet in one call, the output moves over in steps no larger than the signals'.
  live.Reset();
  const TStereo moved = Stream(
      song, 128, [&](std::size_t at, const float* l, const float* r, float* ol, float* orr, std::uint32_t count) {
        live.Process(l, r, ol, orr, count, settings, at < 4 * 2048 ? 0.0 : 1.0);
      });
  const TStereo wet = FilePass(song, settings);
  float step = 0.0f;
  for (const TStereo* s : {&dry, &wet}) step = std::max(step, LargestStep(*s, 2048, s->L.size()));
  EXPECT_LE(LargestStep(moved, 2048, moved.L.size()), 1.2f * step);
  // A fifth of a second later it is the pass's output.
  const std::size_t settled = 4 * 2048 + Rate / 5;
  for (std::size_t i = settled; i < song.L.size(); ++i) {
    ASSERT_EQ(moved.L[i], wet.L[i - 2048]) << i;
    ASSERT_EQ(moved.R[i], wet.R[i - 2048]) << i;
  }
}

TEST(LiveVocalRemover, ChangesFrameLengthAtTheNextFrameWithoutAJump) {
  // A band removal of an empty band passes the input through, so the output is a sine at the delay
  // of the frame length in effect: a jump in the delay without a fade would break the sine.
  TSettings settings;
  settings.Mode = TMode::RemoveBand;
  settings.Band = {3000.0, 200.0};
  const std::size_t frames = 20 * 4096;
  TStereo sine{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t i = 0; i < frames; ++i) {
    sine.L[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / Rate));
    sine.R[i] = static_cast<float>(0.5 * std::cos(2 * M_PI * 441.0 * static_cast<double>(i) / Rate));
  }
  const float sineStep = static_cast<float>(0.5 * 2 * M_PI * 441.0 / Rate);
  for (const auto& lengths : {std::pair{4096, 2048}, std::pair{2048, 32768}, std::pair{16384, 8192}}) {
    const int from = lengths.first, to = lengths.second;
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    TLiveVocalRemover live(Rate);
    const std::size_t change = 6 * 4096 + 100;
    std::vector<int> latencies;
    const TStereo out = Stream(
        sine, 500, [&](std::size_t at, const float* l, const float* r, float* ol, float* orr, std::uint32_t count) {
          settings.FrameLength = at < change ? from : to;
          live.Process(l, r, ol, orr, count, settings, 1.0);
          latencies.push_back(live.Latency());
        });
    EXPECT_EQ(latencies.front(), from);
    EXPECT_EQ(latencies.back(), to);
    // Two sines of one frequency faded with equal power stay within √2 of one; the fade's weights
    // add a little.
    EXPECT_LE(LargestStep(out, 0, frames), 1.6f * sineStep);
    // Well after the change, the input at the new delay (to the ripple of the frames' windows).
    for (std::size_t i = frames - 4096; i < frames; ++i) ASSERT_NEAR(out.L[i], sine.L[i - to], 1e-3) << i;
  }
}

TEST(LiveKeyShift, GivesTheFilePassShiftFromTheDelayOnAndFollowsTheKeyWithoutAJump) {
  TLiveKeyShift live(Rate);
  const std::uint32_t delay = live.Latency();
  const TStereo song = Song(delay + 3 * Rate, 11);
  // −7 comes twice: its shifter, restarted after a whole stream, must start afresh.
  for (const int key : {-7, -1, 2, 7, -7}) {
    SCOPED_TRACE(testing::Message() << "key " << key);
    std::size_t read = 0;
    TStereoKeyShift reference(key, Rate, song.L.size(), [&](float* l, float* r, std::uint32_t count) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, song.L.size() - read));
      std::copy_n(song.L.begin() + static_cast<std::ptrdiff_t>(read), n, l);
      std::copy_n(song.R.begin() + static_cast<std::ptrdiff_t>(read), n, r);
      read += n;
      return n;
    });
    const std::size_t compared = song.L.size() - delay;
    std::vector<float> wantL(compared), wantR(compared);
    reference.Pull(wantL.data(), wantR.data(), static_cast<std::uint32_t>(compared));
    live.Reset();
    const TStereo got = Stream(song, key == 2 ? 1 : 333,
                               [&](std::size_t, const float* l, const float* r, float* ol, float* orr,
                                   std::uint32_t count) { live.Process(l, r, ol, orr, count, key); });
    for (std::size_t i = 0; i < delay; ++i) ASSERT_EQ(got.L[i], 0.0f) << i;
    for (std::size_t i = 0; i < compared; ++i) {
      ASSERT_EQ(got.L[delay + i], wantL[i]) << "frame " << i;
      ASSERT_EQ(got.R[delay + i], wantR[i]) << "frame " << i;
    }
    EXPECT_EQ(live.Starved(), 0u);
  }

  // Keys changed while a sine plays: each change is faded, so no step exceeds what the sine at the
  // highest key and the fade's sum of two such sines can take; in periods shorter than what the
  // shifter makes ahead, too.
  const std::size_t frames = delay + 4 * Rate;
  TStereo sine{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t i = 0; i < frames; ++i)
    sine.L[i] = sine.R[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / Rate));
  const int keys[] = {0, 7, -3, 0, -7, 1};
  for (const std::uint32_t period : {256u, 7u}) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    live.Reset();
    const TStereo out = Stream(
        sine, period, [&](std::size_t at, const float* l, const float* r, float* ol, float* orr, std::uint32_t count) {
          live.Process(l, r, ol, orr, count, keys[at * std::size(keys) / frames]);
        });
    const float highest = static_cast<float>(std::sqrt(2.0) * 0.4 * 2 * M_PI * 220.0 * 1.5 / Rate);
    EXPECT_LE(LargestStep(out, 0, frames), 1.3f * highest);
    EXPECT_EQ(live.Starved(), 0u);
  }
}

}  // namespace
