#include "dsp/cepstrum.h"

#include <cmath>

#include "dsp/complexfft.h"

namespace {
// log10(2): turns 20·log10|X(k)| of an interior bin into the single-sided amplitude 20·log10(2·|X(k)|).
constexpr double Log10Of2 = 0.3010299956639812;
}  // namespace

TCepstrum::TCepstrum(int size, int windowType)
    : Size(size), WindowType(windowType), Frame(std::make_unique<TComplexFFT>(size)) {
  if (windowType == 2)
    Frame->MakeHammingWindow();
  else if (windowType == 1)
    Frame->MakeHanningWindow();
}

TCepstrum::~TCepstrum() = default;

void TCepstrum::Calc(const double* input, double* cepstrum, double* spectrum) {
  const int n = Size;
  const int half = n / 2;
  TComplexFFT& frame = *Frame;

  for (int i = 0; i < n; ++i) frame.SetData(i, TComplex(input[i], 0.0));
  if (WindowType != 0) frame.ApplyWindow();
  frame.FFT();

  // Half the log of the power is the log of the magnitude: 0.5·log10(re² + im²) = log10|X|.
  TComplex bin;
  frame.GetData(0, bin);
  const double l0 = 0.5 * ImprovedLog(bin.Power());
  frame.SetData(0, TComplex(l0, 0.0));
  spectrum[0] = 20.0 * l0;

  frame.GetData(half, bin);
  const double lHalf = 0.5 * ImprovedLog(bin.Power());
  frame.SetData(half, TComplex(lHalf, 0.0));
  spectrum[half] = 20.0 * lHalf;

  // Bin N - k gets a copy of bin k, so the log spectrum is exactly even whatever rounding the
  // forward transform left in the negative frequencies, and the inverse transform is real.
  for (int k = 1; k < half; ++k) {
    frame.GetData(k, bin);
    const double l = 0.5 * ImprovedLog(bin.Power());
    const TComplex value(l, 0.0);
    frame.SetData(k, value);
    frame.SetData(n - k, value);
    spectrum[k] = 20.0 * (l + Log10Of2);
  }

  frame.IFFT();
  for (int i = 0; i < n; ++i) {
    frame.GetData(i, bin);
    cepstrum[i] = bin.re;
  }
}
