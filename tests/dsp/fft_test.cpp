#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/fftvector.h"

namespace {

using TExact = std::complex<long double>;

// The kernel's work areas for N points, ip[0] = 0 so the first call builds the table.
struct TWork {
  explicit TWork(int points)
      : Ip(static_cast<int>(std::sqrt(static_cast<double>(points))) + 2, 0),
        W(points / 2 + 1)  // + 1 keeps W.data() valid for N = 1
  {}
  std::vector<int> Ip;
  std::vector<double> W;
};

std::vector<double> RandomSignal(int points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> a(2 * points);
  for (double& v : a) {
    v = dist(rng);
  }
  return a;
}

std::vector<double> Transformed(std::vector<double> a, int isgn) {
  const int points = static_cast<int>(a.size() / 2);
  TWork work(points);
  cdft(2 * points, isgn, a.data(), work.Ip.data(), work.W.data());
  return a;
}

// The plain DFT summed in long double. Its roots e^(±2πi·r/N) are evaluated once per size and
// picked by r = j·k mod N, so every angle is exact.
class TReferenceDft {
public:
  TReferenceDft(int points, int isgn) : Points(points), Roots(points) {
    const long double unit = (isgn >= 0 ? 2.0L : -2.0L) * 3.14159265358979323846264338327950288L / points;
    for (int r = 0; r < points; ++r) {
      Roots[r] = TExact(std::cos(unit * r), std::sin(unit * r));
    }
  }

  TExact Bin(const std::vector<double>& x, int k) const {
    TExact sum = 0.0L;
    long long r = 0;
    for (int j = 0; j < Points; ++j, r = (r + k) % Points) {
      sum += TExact(x[2 * j], x[2 * j + 1]) * Roots[r];
    }
    return sum;
  }

private:
  int Points;
  std::vector<TExact> Roots;
};

// Rounding grows with the number of passes and with the size of the values (about √N for
// unit-sized random input): 2 ulp per level and per unit of √N. An indexing or twiddle fault
// gives errors of order 1.
double Tolerance(int points) { return 2.0 * 2.220446049250313e-16 * (std::log2(points) + 1.0) * std::sqrt(points); }

void ExpectBinNear(const std::vector<double>& got, int k, TExact want, double tolerance) {
  EXPECT_NEAR(got[2 * k], static_cast<double>(want.real()), tolerance) << "bin " << k;
  EXPECT_NEAR(got[2 * k + 1], static_cast<double>(want.imag()), tolerance) << "bin " << k;
}

TEST(FftKernel, MatchesDftForEverySizeUpTo4096BothSigns) {
  for (int points = 2; points <= 4096; points *= 2) {
    for (const int isgn : {-1, 1}) {
      SCOPED_TRACE("N = " + std::to_string(points) + ", isgn = " + std::to_string(isgn));
      const std::vector<double> x = RandomSignal(points, 7 + points);
      const std::vector<double> got = Transformed(x, isgn);
      const TReferenceDft dft(points, isgn);
      for (int k = 0; k < points; ++k) {
        ExpectBinNear(got, k, dft.Bin(x, k), Tolerance(points));
      }
    }
  }
}

TEST(FftKernel, LargeSizesMatchDftAtSampledBins) {
  for (int points = 8192; points <= 32768; points *= 2) {
    for (const int isgn : {-1, 1}) {
      SCOPED_TRACE("N = " + std::to_string(points) + ", isgn = " + std::to_string(isgn));
      const std::vector<double> x = RandomSignal(points, 11 + points);
      const std::vector<double> got = Transformed(x, isgn);
      std::mt19937 rng(points);
      std::vector<int> bins = {0, 1, points / 2, points - 1};
      for (int i = 0; i < 12; ++i) {
        bins.push_back(static_cast<int>(rng() % points));
      }
      const TReferenceDft dft(points, isgn);
      for (const int k : bins) {
        ExpectBinNear(got, k, dft.Bin(x, k), Tolerance(points));
      }
    }
  }
}

// x[j] = e^(+2πi·m·j/N): the negative sign collects N at bin m, the positive at bin N - m.
TEST(FftKernel, ComplexToneLandsInOneBin) {
  for (const int points : {8, 512, 2048, 32768}) {
    const int m = points / 8 + 1;
    std::vector<double> x(2 * points);
    for (int j = 0; j < points; ++j) {
      const double angle = 2.0 * M_PI * ((static_cast<long long>(m) * j) % points) / points;
      x[2 * j] = std::cos(angle);
      x[2 * j + 1] = std::sin(angle);
    }
    for (const int isgn : {-1, 1}) {
      const std::vector<double> got = Transformed(x, isgn);
      const int peak = isgn < 0 ? m : points - m;
      const double tolerance = 4.0 * Tolerance(points);
      for (int k = 0; k < points; ++k) {
        ExpectBinNear(got, k, k == peak ? TExact(points, 0.0L) : TExact(0.0L, 0.0L), tolerance);
      }
    }
  }
}

TEST(FftKernel, TwoAndFourPointsAreExact) {
  // N = 2: sum and difference for either sign.
  for (const int isgn : {-1, 1}) {
    const std::vector<double> got = Transformed({3.0, -1.0, 0.5, 2.0}, isgn);
    EXPECT_EQ(got, (std::vector<double>{3.5, 1.0, 2.5, -3.0}));
  }
  // N = 4 with x = (1, 2i, -3, 4 - i): the factors are ±1 and ±i, so integers stay exact.
  const std::vector<double> x = {1.0, 0.0, 0.0, 2.0, -3.0, 0.0, 4.0, -1.0};
  EXPECT_EQ(Transformed(x, -1), (std::vector<double>{2.0, 1.0, 7.0, 4.0, -6.0, -1.0, 1.0, -4.0}));
  EXPECT_EQ(Transformed(x, 1), (std::vector<double>{2.0, 1.0, 1.0, -4.0, -6.0, -1.0, 7.0, 4.0}));
}

TEST(FftKernel, ImpulseAndConstantBothDirections) {
  for (const int points : {16, 1024, 8192}) {
    std::vector<double> impulse(2 * points, 0.0);
    impulse[0] = 1.0;
    std::vector<double> constant(2 * points, 0.0);
    for (int j = 0; j < points; ++j) {
      constant[2 * j] = 1.0;
    }
    for (const int isgn : {-1, 1}) {
      const std::vector<double> flat = Transformed(impulse, isgn);
      const std::vector<double> spike = Transformed(constant, isgn);
      for (int k = 0; k < points; ++k) {
        ExpectBinNear(flat, k, TExact(1.0L, 0.0L), 1e-15);
        ExpectBinNear(spike, k, TExact(k == 0 ? points : 0, 0.0L), 1e-12);
      }
    }
  }
}

TEST(FftKernel, ForwardThenBackwardOverNIsIdentity) {
  for (const int points : {2, 64, 2048, 32768}) {
    const std::vector<double> x = RandomSignal(points, 3);
    std::vector<double> a = x;
    TWork work(points);
    cdft(2 * points, -1, a.data(), work.Ip.data(), work.W.data());
    cdft(2 * points, 1, a.data(), work.Ip.data(), work.W.data());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_NEAR(a[i] / points, x[i], 1e-14) << "N = " << points << ", index " << i;
    }
  }
}

TEST(FftKernel, TableIsBuiltOnceAndReusedBitForBit) {
  const int points = 4096;
  const std::vector<double> x = RandomSignal(points, 5);
  TWork work(points);
  std::vector<double> first = x;
  cdft(2 * points, -1, first.data(), work.Ip.data(), work.W.data());
  EXPECT_EQ(work.Ip[0], points / 2);
  EXPECT_EQ(work.Ip[1], 1);
  const std::vector<double> table = work.W;

  std::vector<double> second = x;
  cdft(2 * points, -1, second.data(), work.Ip.data(), work.W.data());
  EXPECT_EQ(work.W, table);
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);

  // A table built for fewer points is rebuilt when a larger transform comes along.
  TWork small(64);
  std::vector<double> scratch = RandomSignal(64, 1);
  cdft(128, 1, scratch.data(), small.Ip.data(), small.W.data());
  TWork grown(points);
  grown.Ip[0] = small.Ip[0];
  std::vector<double> third = x;
  cdft(2 * points, -1, third.data(), grown.Ip.data(), grown.W.data());
  EXPECT_EQ(grown.Ip[0], points / 2);
  EXPECT_EQ(std::memcmp(first.data(), third.data(), first.size() * sizeof(double)), 0);
}

// Every vector path the processor offers must reproduce the scalar passes exactly, scaled or
// not, in both directions (the dispatch choice may then differ between machines without
// changing any result).
TEST(FftKernel, VectorPathsAgreeWithScalarBitForBit) {
  const TFftPath paths[] = {TFftPath::Sse2, TFftPath::Avx, TFftPath::Avx512};
  for (const TFftPath path : paths) {
    if (!FftPathAvailable(path)) {
      continue;
    }
    for (int points = 2; points <= 32768; points *= 2) {
      for (const int isgn : {-1, 1}) {
        const double scale = isgn < 0 ? 1.0 / points : 1.0;
        const std::vector<double> x = RandomSignal(points, 17 + points);
        std::vector<double> want = x;
        TWork scalarWork(points);
        cdftpath(TFftPath::Scalar, 2 * points, isgn, want.data(), scalarWork.Ip.data(), scalarWork.W.data(), scale);
        std::vector<double> got = x;
        TWork vectorWork(points);
        cdftpath(path, 2 * points, isgn, got.data(), vectorWork.Ip.data(), vectorWork.W.data(), scale);
        ASSERT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(double)), 0)
            << "path " << static_cast<int>(path) << ", N = " << points << ", isgn = " << isgn;
      }
    }
  }
}

TEST(FftKernel, TwiddleTableHoldsBitReversedEighthSymmetricFactors) {
  const int points = 256;  // 64 factors, 6-bit reversal
  std::vector<int> ip(20, 0);
  std::vector<double> w(points / 2);
  makewt(points / 2, ip.data(), w.data());
  EXPECT_EQ(ip[0], points / 2);
  EXPECT_EQ(ip[1], 1);
  for (int g = 0; g < points / 4; ++g) {
    int reversed = 0;
    for (int bit = 0; bit < 6; ++bit) {
      reversed |= ((g >> bit) & 1) << (5 - bit);
    }
    const double angle = 2.0 * M_PI * reversed / points;
    EXPECT_NEAR(w[2 * g], std::cos(angle), 2.3e-16) << "entry " << g;
    EXPECT_NEAR(w[2 * g + 1], std::sin(angle), 2.3e-16) << "entry " << g;
  }
}

// Each value tagged with its own index ends at the reversed index; bitrv2conj also negates
// every imaginary part, the values that stay in place (like 0 and all-ones) included.
TEST(FftKernel, BitReversalPermutesAndConjugates) {
  for (const int bits : {1, 2, 3, 8, 9}) {
    const int points = 1 << bits;
    std::vector<double> plain(2 * points);
    for (int t = 0; t < points; ++t) {
      plain[2 * t] = t;
      plain[2 * t + 1] = t + 0.5;
    }
    std::vector<double> conj = plain;
    std::vector<int> ip(40, 0);
    bitrv2(2 * points, ip.data(), plain.data());
    bitrv2conj(2 * points, ip.data(), conj.data());
    for (int t = 0; t < points; ++t) {
      int from = 0;
      for (int bit = 0; bit < bits; ++bit) {
        from |= ((t >> bit) & 1) << (bits - 1 - bit);
      }
      ASSERT_EQ(plain[2 * t], from) << "bits " << bits << ", index " << t;
      ASSERT_EQ(plain[2 * t + 1], from + 0.5);
      ASSERT_EQ(conj[2 * t], from);
      ASSERT_EQ(conj[2 * t + 1], -(from + 0.5));
    }
  }
}

}  // namespace
