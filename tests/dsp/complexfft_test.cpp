/*
 * Checks TComplexFFT, a transform over a power-of-two frame of TComplex values that keeps its own
 * window array and work table. Tests fill Data, may build and apply a window, run FFT or IFFT, and
 * read bins through Data, Amplitude, Phase and GetData. The forward transform carries the 1/N
 * scale and the inverse carries none, so the pair round-trips. The forward result is compared bit
 * for bit with cdft from dsp/fft.h followed by the same scaling.
 */
#include "dsp/complexfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/fft.h"

namespace {

// Fills every point with random real and imaginary parts in [-1, 1). The same seed gives the same
// frame, which the bitwise comparisons rely on.
void FillRandom(TComplexFFT& frame, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int i = 0; i < frame.Points; ++i) {
    frame.SetData(i, TComplex(dist(rng), dist(rng)));
  }
}

// Exact bit equality, so -0.0 differs from 0.0 and no rounding difference passes.
bool SameBits(const std::vector<TComplex>& x, const std::vector<TComplex>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(TComplex)) == 0;
}

TEST(ComplexFFT, WindowsForFourPoints) {
  TComplexFFT frame(4);
  frame.MakeHanningWindow();
  // The symmetric Hann window is 0.5 - 0.5·cos(2πi/(N-1)). For N = 4, cos(2π/3) = -0.5 gives 0.75
  // inside and 0 at the ends. Hamming, 0.54 - 0.46·cos, gives 0.77 and 0.08.
  const std::vector<double> hann = {0.0, 0.75, 0.75, 0.0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(frame.Window[i], hann[i], 1e-15) << i;
  }
  frame.MakeHammingWindow();
  const std::vector<double> hamming = {0.08, 0.77, 0.77, 0.08};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(frame.Window[i], hamming[i], 1e-15) << i;
  }
}

// One point has no period for the symmetric window to span: it stays 1.0. Two points make
// both ends of the period, so Hann gives zeros there.
TEST(ComplexFFT, WindowsForOneAndTwoPoints) {
  TComplexFFT one(1);
  one.MakeHanningWindow();
  EXPECT_EQ(one.Window[0], 1.0);
  one.MakeHammingWindow();
  EXPECT_EQ(one.Window[0], 1.0);

  TComplexFFT two(2);
  two.MakeHanningWindow();
  EXPECT_NEAR(two.Window[0], 0.0, 1e-15);
  EXPECT_NEAR(two.Window[1], 0.0, 1e-15);
}

TEST(ComplexFFT, ApplyWindowUsesCurrentWindow) {
  TComplexFFT frame(1024);
  FillRandom(frame, 1);
  const std::vector<TComplex> input = frame.Data;
  frame.ApplyWindow();
  EXPECT_TRUE(SameBits(frame.Data, input)) << "a fresh frame's window must be all 1.0";

  frame.MakeHanningWindow();
  frame.ApplyWindow();
  for (int i = 0; i < frame.Points; ++i) {
    ASSERT_EQ(frame.Data[i].re, input[i].re * frame.Window[i]) << i;
    ASSERT_EQ(frame.Data[i].im, input[i].im * frame.Window[i]) << i;
  }
  // Hann's first weight is zero, so the first sample vanishes whatever its value.
  EXPECT_EQ(frame.Data[0].re, 0.0);
}

struct TPhaseCase {
  double re, im, phase;
};

TEST(ComplexFFT, PhaseAndAmplitude) {
  // Phase is +π for (-1, +0) and -π for (-1, -0), so the sign of a zero imaginary part picks the
  // side of the cut. An all-zero value reads 0 with either sign.
  const TPhaseCase cases[] = {
      {0.0, 0.0, 0.0},     {-0.0, -0.0, 0.0},    {-1.0, 0.0, M_PI},
      {-1.0, -0.0, -M_PI}, {0.0, 2.0, M_PI / 2}, {1.0, -1.0, -M_PI / 4},
  };
  TComplexFFT frame(2);
  for (const TPhaseCase& c : cases) {
    frame.SetData(1, TComplex(c.re, c.im));
    EXPECT_EQ(frame.Phase(1), c.phase) << c.re << ", " << c.im;
  }
  frame.SetData(0, TComplex(-3.0, 4.0));
  EXPECT_EQ(frame.Amplitude(0), 5.0);
  frame.SetZero(0);
  TComplex bin(1.0, 1.0);
  frame.GetData(0, bin);
  EXPECT_EQ(bin.re, 0.0);
  EXPECT_EQ(bin.im, 0.0);
}

TEST(ComplexFFT, ComplexValueHelpers) {
  TComplex value(1.0, 0.0);
  value.Conjugate();
  EXPECT_EQ(value.re, 1.0);
  // Conjugate negates the imaginary part, turning +0 into -0.0.
  EXPECT_TRUE(std::signbit(value.im));

  value.SetPolar(2.0, M_PI / 2);
  // cos(π/2) in double is about 6.12e-17, so the real part is twice that rather than zero, while
  // the imaginary part comes out exactly 2.
  EXPECT_NEAR(value.re, 1.2246e-16, 1e-20);
  EXPECT_EQ(value.im, 2.0);
  EXPECT_EQ(TComplex(3.0, -4.0).Power(), 25.0);
  EXPECT_EQ(TComplex().re, 0.0);
  EXPECT_EQ(TComplex().im, 0.0);
}

// All ones sum to N in bin 0, and the forward 1/N scaling brings that to 1.
TEST(ComplexFFT, ConstantGoesToBinZeroWithOneOverN) {
  TComplexFFT frame(2048);
  for (int i = 0; i < frame.Points; ++i) {
    frame.SetData(i, TComplex(1.0, 0.0));
  }
  frame.FFT();
  EXPECT_NEAR(frame.Data[0].re, 1.0, 1e-15);
  EXPECT_NEAR(frame.Data[0].im, 0.0, 1e-15);
  for (int k = 1; k < frame.Points; ++k) {
    ASSERT_NEAR(frame.Amplitude(k), 0.0, 1e-15) << k;
  }
}

struct TToneCase {
  int points, bin;
  double amplitude, phase;
};

// A real cosine of amplitude A on bin k splits into A/2 at k and at N - k, with phase ±φ.
TEST(ComplexFFT, RealToneShowsHalfAmplitudeInBothBins) {
  const TToneCase cases[] = {
      {1024, 1, 1.0, 0.0},
      {2048, 100, 0.5, 1.0},
      {4096, 2047, 2.0, -2.5},
      {32768, 5000, 0.25, 0.3},
  };
  for (const TToneCase& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.points) + ", k = " + std::to_string(c.bin));
    TComplexFFT frame(c.points);
    for (int i = 0; i < c.points; ++i) {
      // Reducing bin·i modulo N in 64 bits keeps the cosine argument within one period, which
      // limits rounding at large N.
      const long long turns = (static_cast<long long>(c.bin) * i) % c.points;
      frame.SetData(i, TComplex(c.amplitude * std::cos(2.0 * M_PI * turns / c.points + c.phase), 0.0));
    }
    frame.FFT();
    EXPECT_NEAR(frame.Amplitude(c.bin), c.amplitude / 2, 1e-12);
    EXPECT_NEAR(frame.Amplitude(c.points - c.bin), c.amplitude / 2, 1e-12);
    EXPECT_NEAR(frame.Phase(c.bin), c.phase, 1e-10);
    EXPECT_NEAR(frame.Phase(c.points - c.bin), -c.phase, 1e-10);
    // Bin k + 1 checks for leakage. For N = 4096 and k = 2047 it is the Nyquist bin 2048.
    EXPECT_NEAR(frame.Amplitude(c.bin + 1), 0.0, 1e-12);
  }
}

TEST(ComplexFFT, RoundTripsBothWays) {
  // The sizes run from a single point up to 32768. Both orders return the input, so IFFT adds no
  // scaling.
  for (const int points : {1, 2, 8, 1024, 32768}) {
    TComplexFFT frame(points);
    FillRandom(frame, points);
    const std::vector<TComplex> input = frame.Data;
    frame.FFT();
    frame.IFFT();
    for (int i = 0; i < points; ++i) {
      ASSERT_NEAR(frame.Data[i].re, input[i].re, 1e-14) << "FFT, IFFT: N = " << points << ", " << i;
      ASSERT_NEAR(frame.Data[i].im, input[i].im, 1e-14) << "FFT, IFFT: N = " << points << ", " << i;
    }
    frame.Data = input;
    frame.IFFT();
    frame.FFT();
    for (int i = 0; i < points; ++i) {
      ASSERT_NEAR(frame.Data[i].re, input[i].re, 1e-14) << "IFFT, FFT: N = " << points << ", " << i;
      ASSERT_NEAR(frame.Data[i].im, input[i].im, 1e-14) << "IFFT, FFT: N = " << points << ", " << i;
    }
  }
}

// The forward scaling rides on the last pass; for the power-of-two factor 1/N that must equal
// transforming and then multiplying, bit for bit.
TEST(ComplexFFT, ForwardIsKernelTransformTimesOneOverN) {
  for (int points = 1; points <= 32768; points *= 2) {
    TComplexFFT frame(points);
    FillRandom(frame, 40 + points);
    std::vector<TComplex> want = frame.Data;
    // ip starts all zero, so cdft builds its tables on this call. The complex data passes as 2N
    // interleaved doubles.
    std::vector<int> ip(frame.BitReverseWork.size(), 0);
    std::vector<double> w(points / 2 + 1);
    cdft(2 * points, -1, &want[0].re, ip.data(), w.data());
    // 1/N is a power of two, so each multiply is exact unless it goes subnormal; that is why
    // bitwise equality can hold.
    const double scale = 1.0 / points;
    for (TComplex& v : want) {
      v.re *= scale;
      v.im *= scale;
    }
    frame.FFT();
    ASSERT_TRUE(SameBits(frame.Data, want)) << "N = " << points;
  }
}

TEST(ComplexFFT, TableBuiltOnFirstTransformAndReusedBitForBit) {
  const int points = 8192;
  TComplexFFT used(points);
  EXPECT_EQ(used.BitReverseWork.size(), 92u);  // trunc(√8192) + 2
  EXPECT_EQ(used.BitReverseWork[0], 0);
  FillRandom(used, 9);
  used.IFFT();
  // The first entry changes from 0 to points/2 once a transform has run. The loop then checks that
  // the used object matches a fresh one bit for bit in both directions.
  EXPECT_EQ(used.BitReverseWork[0], points / 2);

  for (const bool forward : {true, false}) {
    TComplexFFT fresh(points);
    FillRandom(fresh, 10);
    FillRandom(used, 10);
    if (forward) {
      fresh.FFT();
      used.FFT();
    } else {
      fresh.IFFT();
      used.IFFT();
    }
    EXPECT_TRUE(SameBits(fresh.Data, used.Data)) << (forward ? "FFT" : "IFFT");
  }
}

// The constructor throws std::invalid_argument for a zero size, a negative size and a size that is
// not a power of two.
TEST(ComplexFFT, RefusesSizesThatAreNotPowersOfTwo) {
  EXPECT_THROW(TComplexFFT(0), std::invalid_argument);
  EXPECT_THROW(TComplexFFT(-1024), std::invalid_argument);
  EXPECT_THROW(TComplexFFT(1000), std::invalid_argument);
}

}  // namespace
