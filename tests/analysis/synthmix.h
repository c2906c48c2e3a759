#pragma once

// Mixes made for the analysis tests and the quality benchmark: a synthetic singer, a wide stereo
// accompaniment, a small synthetic band, reverberation, and a voice placed between the channels at
// a known level and phase difference.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/complexfft.h"

struct TStereoSignal {
  std::vector<double> Left, Right;
  std::size_t Frames() const { return Left.size(); }
};

// Turns every frequency component of x ahead by `degrees` (cos ωt becomes cos(ωt + θ)), through
// one transform of the whole signal padded to a power of two; DC and the Nyquist bin stay.
inline std::vector<double> TurnPhase(const std::vector<double>& x, double degrees) {
  std::size_t n = 4096;
  while (n < x.size() + 4096) n *= 2;  // room for the turned signal's tails
  TComplexFFT fft(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) fft.Data[i] = TComplex(i < x.size() ? x[i] : 0.0, 0.0);
  fft.FFT();
  const double c = std::cos(degrees * std::numbers::pi / 180.0);
  const double s = std::sin(degrees * std::numbers::pi / 180.0);
  for (std::size_t k = 1; k < n / 2; ++k) {
    TComplex& up = fft.Data[k];        // positive frequency: times e^{iθ}
    TComplex& down = fft.Data[n - k];  // its mirror: times e^{−iθ}
    up = TComplex(up.re * c - up.im * s, up.re * s + up.im * c);
    down = TComplex(down.re * c + down.im * s, down.im * c - down.re * s);
  }
  fft.IFFT();
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = fft.Data[i].re;
  return y;
}

// The voice v placed panDb to the left (|L| / |R| = panDb in dB, the level kept between the
// channels) with the right channel turned ahead by turnDegrees: it sits at ΔL = panDb,
// δ = −turnDegrees.
inline TStereoSignal PlaceVoice(const std::vector<double>& v, double panDb, double turnDegrees) {
  const double gainL = std::pow(10.0, panDb / 40.0);
  const double gainR = 1.0 / gainL;
  TStereoSignal out{v, turnDegrees == 0.0 ? v : TurnPhase(v, turnDegrees)};
  for (auto& x : out.Left) x *= gainL;
  for (auto& x : out.Right) x *= gainR;
  return out;
}

// A sung line: phrases of held notes of a minor pentatonic around A3 with glides, vibrato after
// the onset (unless `vibrato` is false: steady notes), vowel formants changing from note to note,
// and rests between phrases. The voice is harmonic from 196 Hz up to 9 kHz, inside the vocal band.
inline std::vector<double> SungVoice(unsigned seed, std::size_t frames, int rate, bool vibrato = true) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double notes[] = {196.0, 220.0, 261.6, 293.7, 329.6, 392.0, 440.0};
  // F1, F2, F3 of five vowels, Hz.
  const double vowels[][3] = {
      {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}};
  std::vector<double> out(frames, 0.0);
  const double twoPi = 2 * std::numbers::pi;
  double phase = 0.0, f0 = 220.0;
  std::size_t at = 0;
  while (at < frames) {
    const int phraseNotes = 3 + static_cast<int>(u(rng) * 5);
    for (int k = 0; k < phraseNotes && at < frames; ++k) {
      const double target = notes[static_cast<std::size_t>(u(rng) * 7) % 7];
      const auto length = static_cast<std::size_t>((0.25 + 0.5 * u(rng)) * rate);
      const double* formants = vowels[static_cast<std::size_t>(u(rng) * 5) % 5];
      const int harmonics = static_cast<int>(9000.0 / target);
      std::vector<double> amp(static_cast<std::size_t>(harmonics) + 1, 0.0);
      for (int h = 1; h <= harmonics; ++h) {
        const double f = h * target;
        double a = 0.0;
        for (int j = 0; j < 3; ++j) {
          const double bw = 80.0 + 40.0 * j;
          a += 1.0 / (1.0 + ((f - formants[j]) / bw) * ((f - formants[j]) / bw)) / (1 + j);
        }
        amp[static_cast<std::size_t>(h)] = (0.02 + a) / std::pow(h, 0.6);
      }
      const double start = f0;
      for (std::size_t i = 0; i < length && at < frames; ++i, ++at) {
        const double t = static_cast<double>(i) / rate;
        const double glide = std::min(1.0, t / 0.04);
        const double bend = vibrato && t > 0.15 ? 0.4 * std::sin(twoPi * 5.5 * t) : 0.0;  // semitones
        f0 = (start + (target - start) * glide) * std::pow(2.0, bend / 12.0);
        phase += twoPi * f0 / rate;
        if (phase > twoPi) phase -= twoPi;
        const double envelope = std::min({1.0, t / 0.03, (static_cast<double>(length - i) / rate) / 0.06});
        double s = 0.0;
        for (int h = 1; h <= harmonics && h * f0 < 9500.0; ++h)
          s += amp[static_cast<std::size_t>(h)] * std::sin(h * phase);
        out[at] = 0.05 * envelope * s;
      }
    }
    at += static_cast<std::size_t>((0.2 + 0.4 * u(rng)) * rate);  // a rest
  }
  return out;
}

// Wide stereo accompaniment with nothing in the middle: noise that differs between the channels
// (two independent tilted noises) and chords of harmonic tones, each tone panned 6 … 12 dB to
// one side with 40 … 120° between its channels, a new chord every two seconds.
inline TStereoSignal WideAccompaniment(unsigned seed, std::size_t frames, int rate) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  TStereoSignal out{std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)};
  double lowL = 0.0, lowR = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    lowL = 0.97 * lowL + 0.03 * noise(rng);
    lowR = 0.97 * lowR + 0.03 * noise(rng);
    out.Left[i] = 0.02 * noise(rng) + 0.25 * lowL;
    out.Right[i] = 0.02 * noise(rng) + 0.25 * lowR;
  }
  const double twoPi = 2 * std::numbers::pi;
  const std::size_t chordFrames = 2 * static_cast<std::size_t>(rate);
  for (std::size_t start = 0; start < frames; start += chordFrames) {
    for (int tone = 0; tone < 3; ++tone) {
      const double f = 110.0 * std::pow(2.0, std::floor(u(rng) * 24) / 12.0);
      const double side = u(rng) < 0.5 ? -1.0 : 1.0;
      const double pan = side * (6.0 + 6.0 * u(rng));
      const double turn = side * (40.0 + 80.0 * u(rng)) * std::numbers::pi / 180.0;
      const double gainL = 0.03 * std::pow(10.0, pan / 40.0), gainR = 0.03 * std::pow(10.0, -pan / 40.0);
      for (std::size_t i = start; i < std::min(frames, start + chordFrames); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double decay = std::exp(-2.0 * static_cast<double>(i - start) / rate);
        for (int h = 1; h <= 4; ++h) {
          out.Left[i] += gainL * decay / h * std::sin(twoPi * f * h * t);
          out.Right[i] += gainR * decay / h * std::sin(twoPi * f * h * t + h * turn);
        }
      }
    }
  }
  return out;
}

// Delays the right channel by `samples` (the left one for a negative count), zeros shifted in, so
// that the voice's phase difference grows with frequency as a spaced pair of microphones gives it.
inline void DelayRight(TStereoSignal& s, int samples) {
  std::vector<double>& late = samples >= 0 ? s.Right : s.Left;
  const auto shift = static_cast<std::size_t>(std::abs(samples));
  if (shift == 0) return;
  const std::size_t n = late.size();
  for (std::size_t i = n; i-- > 0;) late[i] = i >= shift ? late[i - shift] : 0.0;
}

// The signal with a room around it: dry plus a tail of exponentially decaying noise, a different
// one for each channel (so the tail is spread across the stereo field), decaying by 60 dB in
// `seconds`, its energy wetDb against the dry signal's. Convolution through one joint transform:
// the two impulse responses go in as the real and imaginary parts.
inline TStereoSignal Reverberate(const TStereoSignal& dry, unsigned seed, int rate, double wetDb,
                                 double seconds = 1.2) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  const auto tail = static_cast<std::size_t>(seconds * rate);
  std::size_t n = 4096;
  while (n < dry.Frames() + tail) n *= 2;
  TComplexFFT response(static_cast<int>(n)), signal(static_cast<int>(n));
  const double decay = std::log(1000.0) / static_cast<double>(tail);  // amplitude: −60 dB at the end
  for (std::size_t i = 0; i < n; ++i) {
    const double envelope = i < tail ? std::exp(-decay * static_cast<double>(i)) : 0.0;
    // A short gap before the tail, as the first reflections arrive.
    const double on = i >= static_cast<std::size_t>(rate / 100) ? envelope : 0.0;
    response.Data[i] = TComplex(on * noise(rng), on * noise(rng));
    signal.Data[i] = TComplex(i < dry.Frames() ? 0.5 * (dry.Left[i] + dry.Right[i]) : 0.0, 0.0);
  }
  response.FFT();
  signal.FFT();
  for (std::size_t i = 0; i < n; ++i) {
    const TComplex a = signal.Data[i], b = response.Data[i];
    signal.Data[i] = TComplex(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re);
  }
  signal.IFFT();  // the convolution over N (both forward transforms scaled by 1/N, the inverse not)
  TStereoSignal wet{std::vector<double>(dry.Frames()), std::vector<double>(dry.Frames())};
  double dryEnergy = 0.0, wetEnergy = 0.0;
  for (std::size_t i = 0; i < dry.Frames(); ++i) {
    wet.Left[i] = signal.Data[i].re;
    wet.Right[i] = signal.Data[i].im;
    dryEnergy += dry.Left[i] * dry.Left[i] + dry.Right[i] * dry.Right[i];
    wetEnergy += wet.Left[i] * wet.Left[i] + wet.Right[i] * wet.Right[i];
  }
  const double gain = wetEnergy > 0.0 ? std::sqrt(dryEnergy / wetEnergy * std::pow(10.0, wetDb / 10.0)) : 0.0;
  TStereoSignal out = dry;
  for (std::size_t i = 0; i < dry.Frames(); ++i) {
    out.Left[i] += gain * wet.Left[i];
    out.Right[i] += gain * wet.Right[i];
  }
  return out;
}

// The parts of a synthetic band besides its panned instruments.
struct TBandParts {
  bool Bass = false;  // a bass line, the same in both channels
  bool Kick = false;  // a kick drum on every beat, the same in both channels
  bool Pads = false;  // sustained chords, slightly detuned between the channels
};

// A small band at 120 beats per minute over a chord every two seconds: three or four plucked
// instruments, each panned 2 … 9 dB to one side (one in three also with 20 … 80° between its
// channels), a faint decorrelated room noise, and the parts asked for, which crowd the centre of
// the stereo field as a mixed song's do.
inline TStereoSignal SyntheticBand(unsigned seed, std::size_t frames, int rate, TBandParts parts) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double twoPi = 2 * std::numbers::pi;
  TStereoSignal out{std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)};
  for (std::size_t i = 0; i < frames; ++i) {
    out.Left[i] = 0.004 * noise(rng);
    out.Right[i] = 0.004 * noise(rng);
  }
  const auto beat = static_cast<std::size_t>(rate / 2);
  const std::size_t bar = 4 * beat;
  // Chord roots, semitones above A1 (55 Hz), and their minor or major third.
  std::vector<std::pair<int, int>> chords;
  for (std::size_t start = 0; start < frames; start += bar)
    chords.emplace_back(static_cast<int>(u(rng) * 12), u(rng) < 0.5 ? 3 : 4);
  const auto hz = [](double semitones) { return 55.0 * std::pow(2.0, semitones / 12.0); };

  // Plucked instruments: one note per beat from the chord, decaying.
  const int instruments = 3 + static_cast<int>(u(rng) * 2);
  for (int k = 0; k < instruments; ++k) {
    const double side = u(rng) < 0.5 ? -1.0 : 1.0;
    const double pan = side * (2.0 + 7.0 * u(rng));
    const double turn = u(rng) < 1.0 / 3 ? side * (20.0 + 60.0 * u(rng)) * std::numbers::pi / 180.0 : 0.0;
    const double gainL = 0.05 * std::pow(10.0, pan / 40.0), gainR = 0.05 * std::pow(10.0, -pan / 40.0);
    const int octave = 12 * (1 + static_cast<int>(u(rng) * 3));
    const double brightness = 0.5 + u(rng);
    for (std::size_t start = 0, b = 0; start < frames; start += beat, ++b) {
      const auto& [root, third] = chords[b / 4];
      const int steps[] = {0, third, 7, 12};
      const double f = hz(root + octave + steps[static_cast<std::size_t>(u(rng) * 4) % 4]);
      for (std::size_t i = start; i < std::min(frames, start + beat); ++i) {
        const double t = static_cast<double>(i - start) / rate;
        const double decay = std::exp(-6.0 * t);
        for (int h = 1; h <= 6 && f * h < 9000.0; ++h) {
          const double a = decay * std::pow(h, -1.0 / brightness - 0.5);
          out.Left[i] += gainL * a * std::sin(twoPi * f * h * t);
          out.Right[i] += gainR * a * std::sin(twoPi * f * h * t + h * turn);
        }
      }
    }
  }
  if (parts.Bass) {
    // The chord's root an octave or two down, eight partials, a note per beat.
    for (std::size_t start = 0, b = 0; start < frames; start += beat, ++b) {
      const std::size_t chord = b / 4;  // a chord per bar of four beats
      const int note = chords[chord].first + (b % 2 ? 12 : 0);
      const double f = hz(note);
      for (std::size_t i = start; i < std::min(frames, start + beat); ++i) {
        const double t = static_cast<double>(i - start) / rate;
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-2.0 * t);
        double x = 0.0;
        for (int h = 1; h <= 8; ++h) x += std::sin(twoPi * f * h * t) / h;
        out.Left[i] += 0.12 * envelope * x;
        out.Right[i] += 0.12 * envelope * x;
      }
    }
  }
  if (parts.Kick) {
    // A falling tone from 150 Hz towards 50 Hz and a click, on every beat.
    for (std::size_t start = 0; start < frames; start += beat) {
      double phase = 0.0;
      for (std::size_t i = start; i < std::min(frames, start + beat); ++i) {
        const double t = static_cast<double>(i - start) / rate;
        phase += twoPi * (50.0 + 100.0 * std::exp(-t / 0.03)) / rate;
        const double x = 0.4 * std::exp(-t / 0.12) * std::sin(phase) + 0.1 * std::exp(-t / 0.004) * noise(rng);
        out.Left[i] += x;
        out.Right[i] += x;
      }
    }
  }
  if (parts.Pads) {
    // The chord's three notes two octaves up, ten partials each, the right channel 0.1 % sharp of
    // the left, so the pad's bins drift around the centre of the field.
    for (std::size_t start = 0, c = 0; start < frames; start += bar, ++c) {
      const auto& [root, third] = chords[c];
      for (const int step : {0, third, 7}) {
        const double f = hz(root + 24 + step);
        for (std::size_t i = start; i < std::min(frames, start + bar); ++i) {
          const double t = static_cast<double>(i - start) / rate;
          const double envelope = std::min(1.0, t / 0.3) *
                                  std::min(1.0, static_cast<double>(start + bar - i) / rate / 0.1);
          for (int h = 1; h <= 10 && f * h < 9000.0; ++h) {
            out.Left[i] += 0.015 * envelope / h * std::sin(twoPi * f * h * t);
            out.Right[i] += 0.015 * envelope / h * std::sin(twoPi * f * 1.001 * h * t);
          }
        }
      }
    }
  }
  return out;
}

inline double Rms(const std::vector<double>& x) {
  double s = 0.0;
  for (double v : x) s += v * v;
  return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}
