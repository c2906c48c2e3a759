// What a key change does to the sound, measured on its result: the pitch it lands on, the stereo
// image it keeps, and what folds back from above the Nyquist frequency. bench/run-keyquality.sh
// makes the test signals with it, runs hushwave-cli and the peer tools on them and on a real
// recording, and measures every result with it.
//
//   keyquality tone OUT.wav F0 SECONDS       a harmonic tone (eight partials falling as 1/h) at F0
//                                            Hz, the same in both channels
//   keyquality twotone OUT.wav SECONDS       1 kHz and 16 kHz at equal level, both channels alike
//   keyquality stereo OUT.wav SECONDS        a stereo test mix: a centre tone, a tone on each side
//                                            and a wide one (the right channel 0.6 ms late)
//   keyquality pitch RESULT.wav F0 SHIFT     the result's fundamental against F0 moved by SHIFT
//                                            semitones: error in cents
//   keyquality image SOURCE.wav RESULT.wav   side/mid RMS (L−R against L+R) of both, their ratio
//                                            (1 = the image kept) and the change of the mono
//                                            sum's level in dB
//   keyquality alias RESULT.wav SHIFT        the 16 kHz partial of `twotone` moved by SHIFT lands
//                                            above the Nyquist frequency; the power that folds
//                                            back to where it would land mirrored, against the
//                                            power of the moved 1 kHz partial, in dB
//
// Every file is 44.1 kHz 16-bit stereo PCM (made ones) or any PCM WAV the reader takes (results).
// The measures leave out half a second at either end, where the tools fade in and out. Prints the
// figures on one line, separated by tabs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "dsp/complexfft.h"

namespace {

constexpr int Rate = 44100;
constexpr double Pi = std::numbers::pi;
constexpr int SpectrumPoints = 32768;  // 1.35 Hz a bin at 44.1 kHz
constexpr double EdgeSeconds = 0.5;

struct TStereo {
  std::vector<double> Left, Right;
  int SampleRate = Rate;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "keyquality: %s\n", what.c_str());
  std::exit(1);
}

TStereo Read(const std::string& path) {
  TWaveRead reader;
  if (!reader.Open(path)) Fail("cannot read " + path);
  TStereo s;
  s.SampleRate = static_cast<int>(reader.Format.nSamplesPerSec);
  s.Left.resize(reader.SampleCount);
  s.Right.resize(reader.SampleCount);
  const std::uint32_t got = reader.ReadAsDoubleStereo(s.Left.data(), s.Right.data(), reader.SampleCount);
  s.Left.resize(got);
  s.Right.resize(got);
  return s;
}

void Write(const std::string& path, const TStereo& s) {
  TWaveWrite writer;
  if (!writer.Open(path, Rate, 16, 2) ||
      !writer.WriteInDoubleStereo(s.Left.data(), s.Right.data(), static_cast<std::uint32_t>(s.Left.size())) ||
      !writer.Close())
    Fail("cannot write " + path);
}

// The frames between the edges: [first, end).
struct TSpan {
  std::size_t First, End;
};
TSpan Inner(const TStereo& s) {
  const auto edge = static_cast<std::size_t>(EdgeSeconds * s.SampleRate);
  if (s.Left.size() < 2 * edge + SpectrumPoints) Fail("the file is too short to measure");
  return {edge, s.Left.size() - edge};
}

// Adds a harmonic tone of `partials` partials at 1/h to `out`, `amplitude` for the whole.
void AddHarmonicTone(std::vector<double>& out, double f0, int partials, double amplitude, std::size_t delay = 0) {
  double norm = 0.0;
  for (int h = 1; h <= partials; ++h) norm += 1.0 / h;
  for (std::size_t i = delay; i < out.size(); ++i) {
    const double t = static_cast<double>(i - delay) / Rate;
    double v = 0.0;
    for (int h = 1; h <= partials && h * f0 < Rate / 2.0; ++h) v += std::sin(2 * Pi * h * f0 * t) / h;
    out[i] += amplitude * v / norm;
  }
}

// The power spectrum of the mid signal (L+R)/2 between the edges: the mean of frames of
// SpectrumPoints with a four-term Blackman-Harris window (side lobes below −92 dB), half
// overlapping. Bin k stands for k × rate / SpectrumPoints Hz.
std::vector<double> MidPowerSpectrum(const TStereo& s) {
  TComplexFFT fft(SpectrumPoints);
  for (int i = 0; i < SpectrumPoints; ++i) {
    const double x = 2 * Pi * i / SpectrumPoints;
    fft.Window[static_cast<std::size_t>(i)] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                                              0.01168 * std::cos(3 * x);
  }
  const TSpan span = Inner(s);
  std::vector<double> power(SpectrumPoints / 2 + 1, 0.0);
  int frames = 0;
  for (std::size_t start = span.First; start + SpectrumPoints <= span.End; start += SpectrumPoints / 2) {
    for (int i = 0; i < SpectrumPoints; ++i) {
      const std::size_t at = start + static_cast<std::size_t>(i);
      fft.SetData(i, TComplex((s.Left[at] + s.Right[at]) / 2, 0.0));
    }
    fft.ApplyWindow();
    fft.FFT();
    for (int k = 0; k <= SpectrumPoints / 2; ++k) power[static_cast<std::size_t>(k)] += std::pow(fft.Amplitude(k), 2);
    ++frames;
  }
  for (double& p : power) p /= frames;
  return power;
}

double BinHz(const TStereo& s) { return static_cast<double>(s.SampleRate) / SpectrumPoints; }

// The power within `width` Hz either side of `hz`.
double BandPower(const std::vector<double>& power, double binHz, double hz, double width) {
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor((hz - width) / binHz)));
  const auto last = std::min(power.size() - 1, static_cast<std::size_t>(std::ceil((hz + width) / binHz)));
  double sum = 0.0;
  for (std::size_t k = first; k <= last; ++k) sum += power[k];
  return sum;
}

// The frequency of the strongest peak within ±6 % of `hz`, refined between bins by a parabola
// through the logarithms of the peak's power and its neighbours'; its power in `peakPower`.
double PeakHz(const std::vector<double>& power, double binHz, double hz, double& peakPower) {
  const auto first = static_cast<std::size_t>(std::max(1.0, std::floor(hz * 0.94 / binHz)));
  const auto last = std::min(power.size() - 2, static_cast<std::size_t>(std::ceil(hz * 1.06 / binHz)));
  std::size_t best = first;
  for (std::size_t k = first; k <= last; ++k)
    if (power[k] > power[best]) best = k;
  peakPower = power[best];
  const double a = std::log(power[best - 1] + 1e-300), b = std::log(power[best] + 1e-300),
               c = std::log(power[best + 1] + 1e-300);
  const double denominator = a - 2 * b + c;
  const double offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
  return (static_cast<double>(best) + offset) * binHz;
}

double ShiftRatio(double semitones) { return std::pow(2.0, semitones / 12.0); }

// The fundamental from the first six partials, each one's estimate of it (its frequency over its
// number) weighted by its power.
void Pitch(const std::string& path, double f0, double shift) {
  const TStereo s = Read(path);
  const std::vector<double> power = MidPowerSpectrum(s);
  const double expected = f0 * ShiftRatio(shift);
  double sum = 0.0, weights = 0.0;
  for (int h = 1; h <= 6 && h * expected < s.SampleRate / 2.0 * 0.95; ++h) {
    double peak = 0.0;
    const double hz = PeakHz(power, BinHz(s), h * expected, peak);
    sum += peak * hz / h;
    weights += peak;
  }
  if (!(weights > 0.0)) Fail("no tone in " + path);
  const double found = sum / weights;
  const double cents = 1200.0 * std::log2(found / expected);
  std::printf("%.3f\t%.2f\n", found, std::fabs(cents) < 0.005 ? 0.0 : cents);  // never "-0.00"
}

struct TImage {
  double SideOverMid;
  double MidRms;
};
TImage Image(const TStereo& s) {
  const TSpan span = Inner(s);
  double side = 0.0, mid = 0.0;
  for (std::size_t i = span.First; i < span.End; ++i) {
    side += (s.Left[i] - s.Right[i]) * (s.Left[i] - s.Right[i]);
    mid += (s.Left[i] + s.Right[i]) * (s.Left[i] + s.Right[i]);
  }
  const auto n = static_cast<double>(span.End - span.First);
  if (!(mid > 0.0)) Fail("a silent mid signal");
  return {std::sqrt(side / mid), std::sqrt(mid / n)};
}

void CompareImages(const std::string& sourcePath, const std::string& resultPath) {
  const TImage source = Image(Read(sourcePath)), result = Image(Read(resultPath));
  std::printf("%.3f\t%.3f\t%.2f\t%.2f\n", source.SideOverMid, result.SideOverMid,
              result.SideOverMid / source.SideOverMid, 20 * std::log10(result.MidRms / source.MidRms));
}

void Alias(const std::string& path, double shift) {
  const TStereo s = Read(path);
  const double nyquist = s.SampleRate / 2.0, r = ShiftRatio(shift);
  const double moved = 16000.0 * r;
  if (moved <= nyquist || moved >= s.SampleRate) Fail("the 16 kHz partial does not fold back at this shift");
  const std::vector<double> power = MidPowerSpectrum(s);
  const double folded = s.SampleRate - moved;
  // The tone's main lobe is a few bins wide; what a splicing method smears around the fold is
  // wider, so the fold's band is wider too.
  const double tone = BandPower(power, BinHz(s), 1000.0 * r, 40.0);
  const double alias = BandPower(power, BinHz(s), folded, 150.0);
  std::printf("%.1f\t%.1f\n", folded, 10 * std::log10((alias + 1e-300) / tone));
}

TStereo Silence(double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * Rate);
  return {std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0), Rate};
}

int Usage() {
  std::fprintf(stderr,
               "usage: keyquality tone OUT.wav F0 SECONDS | twotone OUT.wav SECONDS | stereo OUT.wav SECONDS\n"
               "       keyquality pitch RESULT.wav F0 SHIFT | image SOURCE.wav RESULT.wav | alias RESULT.wav SHIFT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  const auto number = [&](std::size_t i) { return std::strtod(args.at(i).c_str(), nullptr); };
  if (command == "tone" && args.size() == 3) {
    TStereo s = Silence(number(2));
    AddHarmonicTone(s.Left, number(1), 8, 0.5);
    s.Right = s.Left;
    Write(args[0], s);
  } else if (command == "twotone" && args.size() == 2) {
    TStereo s = Silence(number(1));
    for (std::size_t i = 0; i < s.Left.size(); ++i) {
      const double t = static_cast<double>(i) / Rate;
      s.Left[i] = 0.25 * std::sin(2 * Pi * 1000.0 * t) + 0.25 * std::sin(2 * Pi * 16000.0 * t);
    }
    s.Right = s.Left;
    Write(args[0], s);
  } else if (command == "stereo" && args.size() == 2) {
    TStereo s = Silence(number(1));
    std::vector<double> centre(s.Left.size(), 0.0);
    AddHarmonicTone(centre, 220.0, 8, 0.25);
    AddHarmonicTone(s.Left, 330.0, 6, 0.15);
    AddHarmonicTone(s.Right, 415.3, 6, 0.15);
    std::vector<double> wideLeft(s.Left.size(), 0.0), wideRight(s.Left.size(), 0.0);
    AddHarmonicTone(wideLeft, 98.0, 8, 0.15);
    AddHarmonicTone(wideRight, 98.0, 8, 0.15, static_cast<std::size_t>(0.0006 * Rate));
    for (std::size_t i = 0; i < s.Left.size(); ++i) {
      s.Left[i] += centre[i] + wideLeft[i];
      s.Right[i] += centre[i] + wideRight[i];
    }
    Write(args[0], s);
  } else if (command == "pitch" && args.size() == 3) {
    Pitch(args[0], number(1), number(2));
  } else if (command == "image" && args.size() == 2) {
    CompareImages(args[0], args[1]);
  } else if (command == "alias" && args.size() == 2) {
    Alias(args[0], number(1));
  } else {
    return Usage();
  }
  return 0;
}
