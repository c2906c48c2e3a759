#include "dsp/complexfft.h"

#include <cmath>
#include <stdexcept>

#include "dsp/fft.h"

namespace {

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The kernel's scratch for bit-reversal offsets needs at most √N entries after its two header
// ints: 32768 points give 181 + 2.
int BitReverseWorkLength(int points) { return static_cast<int>(std::sqrt(static_cast<double>(points))) + 2; }

}  // namespace

// The kernel only handles powers of two; any other size would make it read and write past the
// arrays, so it is refused here rather than corrupting memory later.
TComplexFFT::TComplexFFT(int points)
    : Points(IsPowerOfTwo(points) ? points : throw std::invalid_argument("FFT size must be a power of two")),
      BitReverseWork(BitReverseWorkLength(points), 0),
      TwiddleTable(points / 2),
      Data(points),
      Window(points, 1.0) {}

// Symmetric windows: i runs to N - 1 over a full cosine period, so both ends get the same value.
// A single point has no period to span; it keeps the neutral 1.0 instead of dividing by zero.
static void MakeCosineWindow(std::vector<double>& window, double centre, double swing) {
  const int points = static_cast<int>(window.size());
  if (points == 1) {
    window[0] = 1.0;
    return;
  }
  const double step = 6.283185307179586 / (points - 1);
  for (int i = 0; i < points; ++i) {
    window[i] = centre - swing * std::cos(i * step);
  }
}

void TComplexFFT::MakeHanningWindow() { MakeCosineWindow(Window, 0.5, 0.5); }

void TComplexFFT::MakeHammingWindow() { MakeCosineWindow(Window, 0.54, 0.46); }

void TComplexFFT::ApplyWindow() {
  for (int i = 0; i < Points; ++i) {
    Data[i].re *= Window[i];
    Data[i].im *= Window[i];
  }
}

void TComplexFFT::FFT() {
  const double scale = 1.0 / Points;
  cdftscaled(2 * Points, -1, &Data[0].re, BitReverseWork.data(), TwiddleTable.data(), scale);
}

void TComplexFFT::IFFT() { cdft(2 * Points, 1, &Data[0].re, BitReverseWork.data(), TwiddleTable.data()); }

double TComplexFFT::Amplitude(int index) const {
  const TComplex& bin = Data[index];
  return std::sqrt(bin.re * bin.re + bin.im * bin.im);
}

double TComplexFFT::Phase(int index) const {
  const TComplex& bin = Data[index];
  if (bin.re == 0.0 && bin.im == 0.0) {
    return 0.0;
  }
  return std::atan2(bin.im, bin.re);
}
