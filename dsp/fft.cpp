#include "dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/fftvector.h"

#include "dsp/fftrounding.h"

// Layout reminders used throughout: a holds n doubles = n/2 complex values, re at even indices.
// A "quarter" is l doubles; a radix-4 group is four quarters (4l doubles). After the bit
// reversal the passes run with l = 2, 8, 32, … so each pass joins four transforms of the
// previous length into one four times as long, and the last pass has a single group.

namespace {

// ---- bit reversal --------------------------------------------------------------------------

// Fills ip[0 … m-1] with the doubled bit-reversed value of every index below m (ip[j] is then
// the double offset of complex index rev(j)), and returns m. m ends near √(n/8): for n = 8192
// (4096 values, 12 bits) m = 32, for n = 16384 (13 bits) m = 64. evenSplit tells whether the
// index splits as b high bits, 2 middle bits, b low bits (even bit count) or as b, 1, b (odd).
int ReversalOffsets(int n, int* ip, bool& evenSplit) {
  ip[0] = 0;
  int l = n;
  int m = 1;
  while (8 * m < l) {
    l >>= 1;
    for (int j = 0; j < m; ++j) {
      ip[m + j] = ip[j] + l;
    }
    m <<= 1;
  }
  evenSplit = (8 * m == l);
  return m;
}

template <bool Conj>
inline void SwapValues(double* a, int p, int q) {
  std::swap(a[p], a[q]);
  std::swap(a[p + 1], a[q + 1]);
  if constexpr (Conj) {
    a[p + 1] = -a[p + 1];
    a[q + 1] = -a[q + 1];
  }
}

template <bool Conj>
inline void KeepValue(double* a, int p) {
  if constexpr (Conj) {
    a[p + 1] = -a[p + 1];
  }
}

// A complex index t is written (hi, mid, lo) with hi and lo of b bits each, where m = 2^b.
// Reversal maps (hi, mid, lo) to (rev(lo), rev(mid), rev(hi)), so with hi = rev(k) and lo = j
// the value at (rev(k), mid, j) trades places with (rev(j), rev(mid), k). Running k over all m
// values and j below k visits every pair once; j = k leaves only the middle bits to swap.
template <bool Conj>
void PermuteReversed(int n, int* ip, double* a) {
  bool evenSplit = false;
  const int m = ReversalOffsets(n, ip, evenSplit);
  const int step = 2 * m;  // one unit of the middle bits, in doubles
  if (evenSplit) {
    static constexpr int kReversed2[4] = {0, 2, 1, 3};
    for (int k = 0; k < m; ++k) {
      for (int j = 0; j < k; ++j) {
        const int from = ip[k] + 2 * j;
        const int to = ip[j] + 2 * k;
        for (int mid = 0; mid < 4; ++mid) {
          SwapValues<Conj>(a, from + mid * step, to + kReversed2[mid] * step);
        }
      }
      const int diagonal = ip[k] + 2 * k;
      KeepValue<Conj>(a, diagonal);
      SwapValues<Conj>(a, diagonal + step, diagonal + 2 * step);
      KeepValue<Conj>(a, diagonal + 3 * step);
    }
  } else {
    for (int k = 0; k < m; ++k) {
      for (int j = 0; j < k; ++j) {
        const int from = ip[k] + 2 * j;
        const int to = ip[j] + 2 * k;
        SwapValues<Conj>(a, from, to);
        SwapValues<Conj>(a, from + step, to + step);
      }
      const int diagonal = ip[k] + 2 * k;
      KeepValue<Conj>(a, diagonal);
      KeepValue<Conj>(a, diagonal + step);
    }
  }
}

// ---- butterflies ---------------------------------------------------------------------------

// The four sums every radix-4 butterfly starts from, for quarters A, B, C, D at p[0], p[q],
// p[2q], p[3q]: s = A + B, d = A - B, t = C + D, u = C - D.
struct TQuarterSums {
  double sr, si, dr, di, tr, ti, ur, ui;
};

inline TQuarterSums LoadSums(const double* p, int q) {
  TQuarterSums x;
  x.sr = p[0] + p[q];
  x.si = p[1] + p[q + 1];
  x.dr = p[0] - p[q];
  x.di = p[1] - p[q + 1];
  x.tr = p[2 * q] + p[3 * q];
  x.ti = p[2 * q + 1] + p[3 * q + 1];
  x.ur = p[2 * q] - p[3 * q];
  x.ui = p[2 * q + 1] - p[3 * q + 1];
  return x;
}

inline void StoreTimes(double* p, double yr, double yi, double wr, double wi) {
  p[0] = wr * yr - wi * yi;
  p[1] = wr * yi + wi * yr;
}

// Group 0: every factor is 1.
inline void ButterflyPlain(double* p, int q) {
  const TQuarterSums x = LoadSums(p, q);
  p[0] = x.sr + x.tr;
  p[1] = x.si + x.ti;
  p[2 * q] = x.sr - x.tr;
  p[2 * q + 1] = x.si - x.ti;
  p[q] = x.dr - x.ui;
  p[q + 1] = x.di + x.ur;
  p[3 * q] = x.dr + x.ui;
  p[3 * q + 1] = x.di - x.ur;
}

// Group 1: w1 = (c, c) with c = cos(π/4), w2 = i, w3 = (-c, c). Multiplying by c once after
// the add saves two of the four products per factor.
inline void ButterflyEighth(double* p, int q, double c) {
  const TQuarterSums x = LoadSums(p, q);
  p[0] = x.sr + x.tr;
  p[1] = x.si + x.ti;
  p[2 * q] = -(x.si - x.ti);
  p[2 * q + 1] = x.sr - x.tr;
  const double fr = x.dr - x.ui;
  const double fi = x.di + x.ur;
  p[q] = (fr - fi) * c;
  p[q + 1] = (fr + fi) * c;
  const double gr = x.dr + x.ui;
  const double gi = x.di - x.ur;
  p[3 * q] = -((gr + gi) * c);
  p[3 * q + 1] = (gr - gi) * c;
}

struct TFactors {
  double w1r, w1i, w2r, w2i, w3r, w3i;
};

// w3 = w1 * w2 = w1³ rewritten for |w1| = 1, so it costs two products instead of four.
inline TFactors MakeFactors(double w1r, double w1i, double w2r, double w2i) {
  const double twice = 2.0 * w2i;
  return {w1r, w1i, w2r, w2i, w1r - twice * w1i, twice * w1r - w1i};
}

inline void ButterflyTwiddled(double* p, int q, const TFactors& f) {
  const TQuarterSums x = LoadSums(p, q);
  p[0] = x.sr + x.tr;
  p[1] = x.si + x.ti;
  StoreTimes(p + 2 * q, x.sr - x.tr, x.si - x.ti, f.w2r, f.w2i);
  StoreTimes(p + q, x.dr - x.ui, x.di + x.ur, f.w1r, f.w1i);
  StoreTimes(p + 3 * q, x.dr + x.ui, x.di - x.ur, f.w3r, f.w3i);
}

// Factors of groups 2h and 2h + 1. Table entry g is e^(2πi·rev(g)/N); squaring it gives entry
// h for g = 2h and i times entry h for g = 2h + 1, so w2 needs no separate table.
inline TFactors EvenGroupFactors(const double* w, int h) {
  return MakeFactors(w[4 * h], w[4 * h + 1], w[2 * h], w[2 * h + 1]);
}

inline TFactors OddGroupFactors(const double* w, int h) {
  return MakeFactors(w[4 * h + 2], w[4 * h + 3], -w[2 * h + 1], w[2 * h]);
}

// One twiddled radix-4 pass over groups of 4l doubles.
void TwiddledPass(int n, int l, double* a, const double* w) {
  const int group = 4 * l;
  for (int j = 0; j < l; j += 2) {
    ButterflyPlain(a + j, l);
  }
  const double c = w[2];
  for (int j = 0; j < l; j += 2) {
    ButterflyEighth(a + group + j, l, c);
  }
  for (int h = 1, base = 2 * group; base < n; ++h, base += 2 * group) {
    const TFactors even = EvenGroupFactors(w, h);
    for (int j = 0; j < l; j += 2) {
      ButterflyTwiddled(a + base + j, l, even);
    }
    const TFactors odd = OddGroupFactors(w, h);
    for (int j = 0; j < l; j += 2) {
      ButterflyTwiddled(a + base + group + j, l, odd);
    }
  }
}

// The last pass has one group and no factors. Conj negates every imaginary result (the
// negative-sign transform); scale multiplies each result, which is exact for a power of two.
template <bool Conj, bool Scaled>
void FinalPass(int n, int l, double* a, double scale) {
  const double imSign = Conj ? -1.0 : 1.0;
  auto put = [&](double* p, double re, double im) {
    if constexpr (Scaled) {
      re *= scale;
      im *= scale;
    }
    p[0] = re;
    p[1] = imSign * im;
  };
  if (4 * l == n) {
    for (int j = 0; j < l; j += 2) {
      double* p = a + j;
      const TQuarterSums x = LoadSums(p, l);
      put(p, x.sr + x.tr, x.si + x.ti);
      put(p + 2 * l, x.sr - x.tr, x.si - x.ti);
      put(p + l, x.dr - x.ui, x.di + x.ur);
      put(p + 3 * l, x.dr + x.ui, x.di - x.ur);
    }
  } else {
    for (int j = 0; j < l; j += 2) {
      double* p = a + j;
      const double ar = p[0], ai = p[1], br = p[l], bi = p[l + 1];
      put(p, ar + br, ai + bi);
      put(p + l, ar - br, ai - bi);
    }
  }
}

// Runs the twiddled passes and returns the span l of the last one.
int TwiddledPasses(int n, double* a, const double* w) {
  if (n <= 8) {
    return 2;
  }
  TwiddledPass(n, 2, a, w);
  int l = 8;
  while (4 * l < n) {
    TwiddledPass(n, l, a, w);
    l *= 4;
  }
  return l;
}

template <bool Conj>
void Butterflies(int n, double* a, const double* w, double scale) {
  const int l = TwiddledPasses(n, a, w);
  if (scale == 1.0) {
    FinalPass<Conj, false>(n, l, a, scale);
  } else {
    FinalPass<Conj, true>(n, l, a, scale);
  }
}

// ---- vector paths ----------------------------------------------------------------------------

const TFftVectorKernel* KernelOf(TFftPath path) {
#if defined(__x86_64__)
  switch (path) {
    case TFftPath::Sse2: return &kFftSse2Kernel;
    case TFftPath::Avx: return &kFftAvxKernel;
    case TFftPath::Avx512: return &kFftAvx512Kernel;
    case TFftPath::Scalar: break;
  }
#else
  (void)path;
#endif
  return nullptr;
}

TFftPath WidestPath() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) {
    return TFftPath::Avx512;
  }
  if (__builtin_cpu_supports("avx")) {
    return TFftPath::Avx;
  }
  return TFftPath::Sse2;
#else
  return TFftPath::Scalar;
#endif
}

// The vector first pass needs at least 2 bits on each side of the middle ones: N >= 32.
constexpr int kSmallestVectorN = 64;

template <bool Conj>
void VectorTransform(const TFftVectorKernel& kernel, int n, double* a, int* ip, const double* w, double scale) {
  bool evenSplit = false;
  const int m = ReversalOffsets(n, ip, evenSplit);
  // Groups 0 and 1 take the values that reversal brings to indices 0 … 7: those at
  // rev3(t)·N/8. They are kept aside and their butterflies redone with their own arithmetic.
  static constexpr int kEighths[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  double firstGroups[16];
  for (int t = 0; t < 8; ++t) {
    const int from = kEighths[t] * (n / 8);
    firstGroups[2 * t] = a[from];
    firstGroups[2 * t + 1] = Conj ? -a[from + 1] : a[from + 1];
  }
  kernel.ReverseFirstPass(m, evenSplit, ip, a, w, Conj);
  ButterflyPlain(firstGroups, 2);
  ButterflyEighth(firstGroups + 8, 2, w[2]);
  std::copy(firstGroups, firstGroups + 16, a);
  kernel.LaterPasses(n, a, w, Conj, scale);
}

void Transform(TFftPath path, int n, int isgn, double* a, int* ip, double* w, double scale) {
  if (n > 4 * ip[0]) {
    makewt(n / 4, ip, w);
  }
  const TFftVectorKernel* kernel = KernelOf(path);
  if (kernel != nullptr && n >= kSmallestVectorN) {
    if (isgn >= 0) {
      VectorTransform<false>(*kernel, n, a, ip + 2, w, scale);
    } else {
      VectorTransform<true>(*kernel, n, a, ip + 2, w, scale);
    }
  } else if (n > 4) {
    if (isgn >= 0) {
      PermuteReversed<false>(n, ip + 2, a);
      Butterflies<false>(n, a, w, scale);
    } else {
      PermuteReversed<true>(n, ip + 2, a);
      Butterflies<true>(n, a, w, scale);
    }
  } else if (n == 4) {
    // Two points: the same sum and difference for either sign.
    Butterflies<false>(n, a, w, scale);
  } else if (n == 2 && scale != 1.0) {
    a[0] *= scale;
    a[1] *= scale;
  }
}

}  // namespace

bool FftPathAvailable(TFftPath path) {
  return path == TFftPath::Scalar || (KernelOf(path) != nullptr && path <= FftPathInUse());
}

// Chosen once: a process never mixes paths (they agree bit for bit anyway).
TFftPath FftPathInUse() {
  static const TFftPath chosen = WidestPath();
  return chosen;
}

void cdftpath(TFftPath path, int n, int isgn, double* a, int* ip, double* w, double scale) {
  Transform(path, n, isgn, a, ip, w, scale);
}

void cdftscaled(int n, int isgn, double* a, int* ip, double* w, double scale) {
  Transform(FftPathInUse(), n, isgn, a, ip, w, scale);
}

void cdft(int n, int isgn, double* a, int* ip, double* w) { cdftscaled(n, isgn, a, ip, w, 1.0); }

void makewt(int nw, int* ip, double* w) {
  ip[0] = nw;
  ip[1] = 1;
  if (nw <= 2) {
    return;
  }
  // nw doubles hold N/4 values e^(2πi·m/N); only m up to N/8 (the first eighth of the circle)
  // is evaluated, the rest mirrors it: e^(i(π/2 - θ)) = (sin θ, cos θ).
  const int nwh = nw / 2;
  const double delta = 0.7853981633974483 / nwh;
  w[0] = 1.0;
  w[1] = 0.0;
  w[nwh] = std::cos(delta * nwh);
  w[nwh + 1] = w[nwh];
  if (nwh > 2) {
    for (int j = 2; j < nwh; j += 2) {
      const double x = std::cos(delta * j);
      const double y = std::sin(delta * j);
      w[j] = x;
      w[j + 1] = y;
      w[nw - j] = y;
      w[nw - j + 1] = x;
    }
    PermuteReversed<false>(nw, ip + 2, w);
  }
}

void bitrv2(int n, int* ip, double* a) { PermuteReversed<false>(n, ip, a); }

void bitrv2conj(int n, int* ip, double* a) { PermuteReversed<true>(n, ip, a); }

void cftfsub(int n, double* a, const double* w) { Butterflies<false>(n, a, w, 1.0); }

void cftbsub(int n, double* a, const double* w) { Butterflies<true>(n, a, w, 1.0); }

void cft1st(int n, double* a, const double* w) { TwiddledPass(n, 2, a, w); }

void cftmdl(int n, int l, double* a, const double* w) { TwiddledPass(n, l, a, w); }
