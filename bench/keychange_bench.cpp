// Key change benchmarks.
//
//   keychange_bench song OUT.wav [SECONDS]   writes the test song: 44.1 kHz 16-bit stereo, a sung-like
//                                            line with vibrato, a bass, a chord pad and a little noise
//   keychange_bench shift IN.wav OUT.wav N [classic]
//                                            one key change through TEngine::KeyChange, with a host
//                                            that shows nothing and never stops it; by the linked
//                                            method, or the classic one (--classic-key)
//   keychange_bench image IN.wav N...        the stereo image after each shift by each method and
//                                            period detector: side/mid RMS ratio (L−R against L+R)
//                                            against the source's, and the time of each on one thread
//   keychange_bench alias                    the fold-back of a 16 kHz partial shifted +7, by method
//   keychange_bench pitch                    pitch error at ±7 of two tones of different pitch on
//                                            the two channels, by each method and detector
//   keychange_bench whole IN.wav OUT.wav N   the same through the whole-file version the stage
//                                            replaced (KeyChangeWholeFile), for comparison
//   keychange_bench [benchmark options]      the inner loops per instruction-set level
//
// bench/run-keychange.sh times `shift` against soundstretch on songs of 4, 16 and 32 minutes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "bench/silenthost.h"
#include "engine/engine.h"
#include "engine/keychangethread.h"
#include "engine/keyshift.h"
#include "engine/periodsearch.h"
#include "engine/sincresample.h"
#include "tests/engine/keychangewholefile.h"

namespace {

constexpr double TwoPi = 6.283185307179586;

// A harmonic tone whose pitch follows `hz(t)`: phase accumulated sample by sample.
class TVoice {
public:
  TVoice(int harmonics, double rolloff) : Harmonics(harmonics), Rolloff(rolloff) {}
  double Next(double hz, double rate) {
    Phase += TwoPi * hz / rate;
    if (Phase > TwoPi) Phase -= TwoPi;
    double v = 0.0;
    for (int h = 1; h <= Harmonics; ++h) v += std::sin(h * Phase) / std::pow(h, Rolloff);
    return v;
  }

private:
  int Harmonics;
  double Rolloff;
  double Phase = 0.0;
};

// Four minutes of a simple song: a melody of half-second notes with 5.5 Hz vibrato in the centre,
// a bass on the left, a three-note pad on the right, noise at about -40 dB on both.
void MakeSong(std::vector<double>& left, std::vector<double>& right, double seconds) {
  const double rate = 44100.0;
  const auto n = static_cast<std::size_t>(seconds * rate);
  left.assign(n, 0.0);
  right.assign(n, 0.0);
  const int melody[] = {0, 2, 4, 5, 7, 9, 7, 5, 4, 2, 0, -3, -5, -3, 0, 4};
  const int bass[] = {0, -5, -3, -7};
  TVoice voice(8, 1.0), low(5, 1.5), pad1(4, 2.0), pad2(4, 2.0), pad3(4, 2.0);
  std::mt19937 random(20240601);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    const auto note = static_cast<std::size_t>(t / 0.5);
    const double within = t - 0.5 * double(note);
    const double vibrato = 1.0 + 0.006 * std::sin(TwoPi * 5.5 * t);
    const double sung = 261.63 * std::pow(2.0, melody[note % 16] / 12.0) * vibrato;
    const double envelope = std::min(1.0, within / 0.03) * std::exp(-within * 1.5);
    const double v = 0.25 * envelope * voice.Next(sung, rate);
    const double b = 0.2 * low.Next(65.41 * std::pow(2.0, bass[(note / 8) % 4] / 12.0), rate);
    const double chord = 130.81 * std::pow(2.0, bass[(note / 8) % 4] / 12.0);
    const double p = 0.06 *
                     (pad1.Next(chord * 2.0, rate) + pad2.Next(chord * 2.52, rate) + pad3.Next(chord * 3.0, rate));
    left[i] = v + 0.8 * b + 0.3 * p + noise(random);
    right[i] = v + 0.3 * b + 0.8 * p + noise(random);
  }
}

std::vector<float> SongChannel(double seconds) {
  std::vector<double> l, r;
  MakeSong(l, r, seconds);
  return std::vector<float>(l.begin(), l.end());
}

const char* LevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Plain: return "plain";
    case TSimdLevel::Avx2: return "avx2";
    case TSimdLevel::Avx512: return "avx512";
  }
  return "?";
}

// One period search at 44.1 kHz (1677 lags × 441 products) at successive places of the song.
void BM_PeriodSearch(benchmark::State& state) {
  const auto level = static_cast<TSimdLevel>(state.range(0));
  if (!SimdLevelSupported(level)) {
    state.SkipWithError("not supported here");
    return;
  }
  static const std::vector<float> song = SongChannel(20.0);
  TPeriodSearch search(88, 1764, 441, level);
  std::size_t f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(search.Find(song.data() + f));
    f = (f + 997) % (song.size() - 4000);
  }
  state.SetLabel(LevelName(level));
}
BENCHMARK(BM_PeriodSearch)->Arg(0)->Arg(1)->Arg(2);

// Resampling of one second (44100 output samples) at +7.
void BM_Resample(benchmark::State& state) {
  const auto level = static_cast<TSimdLevel>(state.range(0));
  if (!SimdLevelSupported(level)) {
    state.SkipWithError("not supported here");
    return;
  }
  const double ratio = std::pow(2.0, 7.0 / 12.0);
  static const std::vector<float> song = SongChannel(3.0);
  std::vector<float> out(44100);
  for (auto _ : state) {
    SincResample(song.data(), 0, song.size(), out.data(), 0, 44100, ratio, level);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 44100);
  state.SetLabel(LevelName(level));
}
BENCHMARK(BM_Resample)->Arg(0)->Arg(1)->Arg(2);

// The linked method's filtered resampling of ten seconds (441000 stereo output frames), the
// making of its table included.
void BM_FilteredResample(benchmark::State& state) {
  const auto shift = static_cast<int>(state.range(0));
  const auto level = static_cast<TSimdLevel>(state.range(1));
  if (!SimdLevelSupported(level)) {
    state.SkipWithError("not supported here");
    return;
  }
  const double ratio = std::pow(2.0, shift / 12.0);
  static const std::vector<float> song = SongChannel(3.0);
  const std::uint32_t frames = 441000;
  std::vector<float> left(frames), right(frames);
  for (auto _ : state) {
    std::size_t read = 0;
    TKeyResampler resampler(
        ratio, frames,
        [&](float* l, float* r, std::uint32_t count) {
          for (std::uint32_t k = 0; k < count; ++k, read = (read + 1) % song.size()) l[k] = r[k] = song[read];
          return count;
        },
        level);
    benchmark::DoNotOptimize(resampler.Pull(left.data(), right.data(), frames));
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.SetLabel(LevelName(level));
}
BENCHMARK(BM_FilteredResample)->ArgsProduct({{7, -7}, {0, 1, 2}});

// One channel of 30 s streamed through both steps on the calling thread, at the best level.
void BM_Channel(benchmark::State& state) {
  const int shift = static_cast<int>(state.range(0));
  const TKeyChangeSetup setup = KeyChangeSetup(shift, 44100);
  static const std::vector<float> song = SongChannel(30.0);
  const auto n = static_cast<std::uint32_t>(song.size());
  std::vector<float> out(n);
  for (auto _ : state) {
    std::size_t read = 0, written = 0;
    TKeyChangeThread channel;
    channel.SetParam(
        [&](float* dst, std::uint32_t count) {
          const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(count, n - read));
          std::copy_n(song.data() + read, take, dst);
          read += take;
          return take;
        },
        [&](const float* samples, std::uint32_t count) {
          std::copy_n(samples, count, out.data() + written);
          written += count;
          return true;
        },
        n, StretchedCountFor(n, setup.Ratio), setup.MinPeriod, setup.MaxPeriod, setup.CorrLength, setup.Ratio);
    channel.Execute();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Channel)->Arg(2)->Arg(-3)->Arg(7)->Arg(-7)->Unit(benchmark::kMillisecond);

int WriteSong(const char* path, double seconds) {
  std::vector<double> l, r;
  MakeSong(l, r, seconds);
  TWaveWrite writer;
  if (!writer.Open(path, 44100, 16, 2)) return 1;
  const bool ok = writer.WriteInDoubleStereo(l.data(), r.data(), static_cast<std::uint32_t>(l.size()));
  return writer.Close() && ok ? 0 : 1;
}

int Shift(const char* in, const char* out, int shift, bool whole, TKeyMethod method) {
  TSilentHost host;
  TEngine engine(host);
  engine.KeyMethod = method;
  return Succeeded(whole ? KeyChangeWholeFile(host, in, out, shift) : engine.KeyChange(in, out, shift)) ? 0 : 1;
}

struct TStereoSignal {
  std::vector<float> L, R;
};

bool ReadStereo(const char* path, TStereoSignal& x, std::uint32_t& rate) {
  TWaveRead reader;
  if (!reader.Open(path)) return false;
  rate = reader.Format.nSamplesPerSec;
  x.L.resize(reader.SampleCount);
  x.R.resize(reader.SampleCount);
  const std::uint32_t n = reader.ReadAsFloatStereo(x.L.data(), x.R.data(), reader.SampleCount);
  x.L.resize(n);
  x.R.resize(n);
  return true;
}

// RMS of L − R over RMS of L + R.
double SideOverMid(const TStereoSignal& x) {
  double side = 0.0, mid = 0.0;
  for (std::size_t i = 0; i < x.L.size(); ++i) {
    side += (double(x.L[i]) - x.R[i]) * (double(x.L[i]) - x.R[i]);
    mid += (double(x.L[i]) + x.R[i]) * (double(x.L[i]) + x.R[i]);
  }
  return mid > 0.0 ? std::sqrt(side / mid) : 0.0;
}

// The ways a song can be shifted here: the linked method with either detector at a period-search
// level, or the classic method (its file pass, through a temporary file).
struct TWay {
  const char* Name;
  bool Classic;
  TPeriodDetector Detector;
  TSimdLevel Level;
};

const TWay Ways[] = {
    {"linked, channel mean", false, TPeriodDetector::ChannelMean, BestSimdLevel()},
    {"linked, channel mean, plain search", false, TPeriodDetector::ChannelMean, TSimdLevel::Plain},
    {"linked, summed correlations (plain)", false, TPeriodDetector::SummedCorrelation, TSimdLevel::Plain},
    {"classic (two threads)", true, TPeriodDetector::ChannelMean, BestSimdLevel()}};

// Shifts x one way; the seconds it took.
double ShiftWay(const TWay& way, const TStereoSignal& x, std::uint32_t rate, int shift, TStereoSignal& out) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t n = x.L.size();
  out.L.assign(n, 0.0f);
  out.R.assign(n, 0.0f);
  if (way.Classic) {
    const std::string stem = "/tmp/hushwave-keybench-" + std::to_string(getpid());
    const std::string in = stem + "-in.wav", result = stem + "-out.wav";
    TWaveWrite writer;
    if (!writer.Open(in, int(rate), 16, 2) || !writer.WriteInFloatStereo(x.L.data(), x.R.data(), std::uint32_t(n)) ||
        !writer.Close())
      return 0.0;
    const auto begin = std::chrono::steady_clock::now();
    Shift(in.c_str(), result.c_str(), shift, false, TKeyMethod::Classic);
    const auto end = std::chrono::steady_clock::now();
    TStereoSignal back;
    std::uint32_t ignored = 0;
    ReadStereo(result.c_str(), back, ignored);
    std::remove(in.c_str());
    std::remove(result.c_str());
    out = back;
    return std::chrono::duration<double>(end - begin).count();
  }
  std::size_t read = 0;
  TLinkedSplicer splicer(
      shift, rate, n,
      [&](float* l, float* r, std::uint32_t count) {
        const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(count, n - read));
        std::copy_n(x.L.data() + read, take, l);
        std::copy_n(x.R.data() + read, take, r);
        read += take;
        return take;
      },
      way.Detector, way.Level);
  TKeyResampler resampler(KeyChangeSetup(shift, rate).Ratio, n,
                          [&](float* l, float* r, std::uint32_t count) { return splicer.Produce(l, r, count); });
  resampler.Pull(out.L.data(), out.R.data(), static_cast<std::uint32_t>(n));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Image(const char* path, const std::vector<int>& shifts) {
  TStereoSignal x;
  std::uint32_t rate = 0;
  if (!ReadStereo(path, x, rate) || x.L.empty()) return 1;
  const double source = SideOverMid(x);
  std::printf("source: %.1f s, side/mid %.3f\n", double(x.L.size()) / rate, source);
  for (const int shift : shifts) {
    for (const TWay& way : Ways) {
      TStereoSignal out;
      const double seconds = ShiftWay(way, x, rate, shift, out);
      const double ratio = SideOverMid(out);
      std::printf("  %+d  %-38s side/mid %.3f (%.2f of the source's)  %.2f s\n", shift, way.Name, ratio, ratio / source,
                  seconds);
    }
  }
  return 0;
}

// Frequency from rising zero crossings over the middle half.
double Frequency(const std::vector<float>& v, double rate) {
  double first = -1.0, last = 0.0;
  int crossings = 0;
  for (std::size_t i = v.size() / 4; i + 1 < 3 * v.size() / 4; ++i) {
    if (v[i] <= 0.0f && v[i + 1] > 0.0f) {
      last = double(i) + v[i] / (v[i] - v[i + 1]);
      if (first < 0.0) first = last;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

// Amplitude of the component at `hz` over the middle half of x, Hann-windowed.
double Amplitude(const std::vector<float>& x, double hz, double rate) {
  const std::size_t begin = x.size() / 4, end = 3 * x.size() / 4;
  double re = 0.0, im = 0.0, weights = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const double w = 0.5 - 0.5 * std::cos(TwoPi * double(i - begin) / double(end - begin));
    const double a = TwoPi * hz * double(i) / rate;
    re += w * x[i] * std::cos(a);
    im -= w * x[i] * std::sin(a);
    weights += w;
  }
  return 2.0 * std::hypot(re, im) / weights;
}

// 1 kHz and 16 kHz at 44.1 kHz, +7: where the 16 kHz partial folds back (20.13 kHz), against the
// shifted 1 kHz.
int Alias() {
  const std::uint32_t rate = 44100;
  const std::size_t n = 4 * rate;
  TStereoSignal x{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t i = 0; i < n; ++i)
    x.L[i] = x.R[i] = static_cast<float>(0.4 * std::sin(TwoPi * 1000.0 * double(i) / rate) +
                                         0.4 * std::sin(TwoPi * 16000.0 * double(i) / rate));
  const double r = std::pow(2.0, 7 / 12.0);
  for (const TWay& way : Ways) {
    if (way.Level == TSimdLevel::Plain) continue;
    TStereoSignal out;
    ShiftWay(way, x, rate, 7, out);
    const double tone = Amplitude(out.L, 1000.0 * r, rate);
    const double alias = Amplitude(out.L, rate - 16000.0 * r, rate);
    std::printf("  %-38s alias at %.0f Hz: %+.1f dB against the shifted 1 kHz\n", way.Name, rate - 16000.0 * r,
                20.0 * std::log10(alias / tone));
  }
  return 0;
}

int Pitch() {
  const std::uint32_t rate = 44100;
  const std::size_t n = 4 * rate;
  // Pairs whose common period the period search can or cannot find.
  const double pairs[][2] = {{440.0, 330.0}, {440.0, 523.25}, {196.0, 293.66}};
  for (const auto& pair : pairs) {
    TStereoSignal x{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
      x.L[i] = static_cast<float>(0.5 * std::sin(TwoPi * pair[0] * double(i) / rate));
      x.R[i] = static_cast<float>(0.5 * std::sin(TwoPi * pair[1] * double(i) / rate));
    }
    for (const int shift : {7, -7}) {
      const double r = std::pow(2.0, shift / 12.0);
      for (const TWay& way : Ways) {
        if (way.Level == TSimdLevel::Plain && way.Detector == TPeriodDetector::ChannelMean) continue;
        TStereoSignal out;
        ShiftWay(way, x, rate, shift, out);
        const double left = 1200.0 * std::log2(Frequency(out.L, rate) / (pair[0] * r));
        const double right = 1200.0 * std::log2(Frequency(out.R, rate) / (pair[1] * r));
        std::printf("  %.2f / %.2f Hz %+d  %-38s error %+.3f / %+.3f cents\n", pair[0], pair[1], shift, way.Name, left,
                    right);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "song") return WriteSong(argv[2], argc >= 4 ? std::atof(argv[3]) : 240.0);
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "shift") {
    const bool classic = argc == 6 && std::string(argv[5]) == "classic";
    return Shift(argv[2], argv[3], std::atoi(argv[4]), false, classic ? TKeyMethod::Classic : TKeyMethod::Linked);
  }
  if (argc == 5 && std::string(argv[1]) == "whole")
    return Shift(argv[2], argv[3], std::atoi(argv[4]), true, TKeyMethod::Classic);
  if (argc >= 4 && std::string(argv[1]) == "image") {
    std::vector<int> shifts;
    for (int k = 3; k < argc; ++k) shifts.push_back(std::atoi(argv[k]));
    return Image(argv[2], shifts);
  }
  if (argc == 2 && std::string(argv[1]) == "pitch") return Pitch();
  if (argc == 2 && std::string(argv[1]) == "alias") return Alias();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
