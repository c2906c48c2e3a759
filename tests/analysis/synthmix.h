#pragma once

// Mixes made for the analysis tests and the quality benchmark: a synthetic singer, a wide stereo
// accompaniment, and a voice placed between the channels at a known level and phase difference.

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
// the onset, vowel formants changing from note to note, and rests between phrases. The voice is
// harmonic from 196 Hz up to 9 kHz, inside the vocal band.
inline std::vector<double> SungVoice(unsigned seed, std::size_t frames, int rate) {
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
        const double vibrato = t > 0.15 ? 0.4 * std::sin(twoPi * 5.5 * t) : 0.0;  // semitones
        f0 = (start + (target - start) * glide) * std::pow(2.0, vibrato / 12.0);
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

inline double Rms(const std::vector<double>& x) {
  double s = 0.0;
  for (double v : x) s += v * v;
  return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}
