#pragma once

#include <vector>

#include "dsp/complex.h"

// An FFT frame of N complex bins with its window and the kernel's work areas.
//
// Contract:
// - N is a power of two (the system uses 1024 … 32768); all memory is allocated by the
//   constructor, nothing after it. The twiddle table is built on the first transform and kept.
// - FFT is scaled by 1/N, IFFT is not: FFT then IFFT returns the input (to rounding).
// - The window is 1.0 everywhere until MakeHanningWindow / MakeHammingWindow replace it.
// - Indices are not checked. One frame is used by one thread at a time.
class TComplexFFT {
public:
  explicit TComplexFFT(int points);
  TComplexFFT(const TComplexFFT&) = delete;
  TComplexFFT& operator=(const TComplexFFT&) = delete;

  void MakeHanningWindow();
  void MakeHammingWindow();

  void SetData(int index, const TComplex& value) { Data[index] = value; }
  void GetData(int index, TComplex& value) const { value = Data[index]; }
  void SetZero(int index) { Data[index] = TComplex(); }

  void ApplyWindow();
  void FFT();
  void IFFT();

  double Amplitude(int index) const;
  double Phase(int index) const;  // 0.0 for (0, 0), else atan2(im, re)

  int Points;
  std::vector<int> BitReverseWork;
  std::vector<double> TwiddleTable;
  std::vector<TComplex> Data;
  std::vector<double> Window;
};
