#pragma once

#include <cmath>
#include <memory>

class TComplexFFT;

// The real cepstrum and the level spectrum of one frame of mono samples, both from one windowed FFT.
//
// Contract:
// - N (the size) is a power of two, at least 2. Calc reads N input samples and writes N cepstrum
//   values and N/2 + 1 spectrum values into the caller's arrays; it allocates nothing, so one
//   object serves a whole file.
// - spectrum[k] is in dB relative to an amplitude of 1.0: bins 0 and N/2 read 20·log10|X(k)|, the
//   interior bins 20·log10(2·|X(k)|), the single-sided amplitude (a full-scale sine on a bin reads
//   0 dB without a window). A bin of exactly zero power reads -100 dB (+6.02 dB inside).
// - The cepstrum is in log10 units and exactly even: cepstrum[i] == cepstrum[N - i].
// - Window type 1 is Hann, 2 Hamming; any other value means no window.
// - One object is used by one thread at a time.
class TCepstrum {
public:
  TCepstrum(int size, int windowType);
  ~TCepstrum();
  TCepstrum(const TCepstrum&) = delete;
  TCepstrum& operator=(const TCepstrum&) = delete;

  void Calc(const double* input, double* cepstrum, double* spectrum);

  // log10(x), with a floor of -10.0 for an input of exactly 0.0 (a silent bin).
  static double ImprovedLog(double x) { return x != 0.0 ? std::log10(x) : -10.0; }

  int Size;
  int WindowType;

private:
  std::unique_ptr<TComplexFFT> Frame;
};
