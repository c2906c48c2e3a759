// The FFT kernel's passes written once over a "run": four consecutive complex values (eight
// doubles). Each instruction-set file (fftsse2.cpp, fftavx.cpp, fftavx512.cpp) defines TRun and
// its operations, sets its target and then includes this file, so every file gets its own copy
// with internal linkage. Include nothing here: a library header first seen under a target pragma
// would compile its inline functions for that target.
//
// Operations each file provides (lane = one complex value):
//   Load, Store, + - *, Splat(x) = x in every double, Repeat(re, im) = (re, im) in every lane,
//   Swap (re <-> im in every lane), DupRe, DupIm, FlipRe / FlipIm (sign bit of re / im),
//   Gather(p0, p1, p2, p3) = the complex values at four addresses,
//   Transpose(r0, r1, r2, r3): lane k of rq moves to lane q of rk.
//
// Every value is computed with the same operations in the same order as the scalar passes in
// fft.cpp (no fused multiply-add), so all paths agree bit for bit. The comments beside the
// formulas show which scalar expression each one reproduces.

namespace {

struct TFactor {
  TRun re;  // (wr, wr)
  TRun im;  // (-wi, wi)
};

inline TFactor Prepare(TRun w) { return {DupRe(w), FlipRe(DupIm(w))}; }

inline TFactor PrepareScalar(double wr, double wi) { return {Splat(wr), Repeat(-wi, wi)}; }

// (wr·yr - wi·yi, wr·yi + wi·yr): the negated product is added, which rounds the same.
inline TRun Times(TRun y, const TFactor& f) { return y * f.re + Swap(y) * f.im; }

inline TRun TimesI(TRun y) { return FlipRe(Swap(y)); }

struct TOutputs {
  TRun y0, y1, y2, y3;
};

struct TSums {
  TRun s, d, t, iu;  // A + B, A - B, C + D, i·(C - D)
};

inline TSums Sums(TRun a, TRun b, TRun c, TRun d) { return {a + b, a - b, c + d, TimesI(c - d)}; }

inline TOutputs PlainOutputs(const TSums& x) { return {x.s + x.t, x.d + x.iu, x.s - x.t, x.d - x.iu}; }

// Group 1: ((fr - fi)·c, (fr + fi)·c), i·(s - t), ((gr + gi)·(-c), (gr - gi)·c).
inline TOutputs EighthOutputs(const TSums& x, TRun c, TRun minusCPlusC) {
  const TRun f = x.d + x.iu;
  const TRun g = x.d - x.iu;
  return {x.s + x.t, (f + FlipRe(Swap(f))) * c, TimesI(x.s - x.t), (Swap(g) + FlipIm(g)) * minusCPlusC};
}

struct TFactors {
  TFactor w1, w2, w3;
};

inline TOutputs TwiddledOutputs(const TSums& x, const TFactors& f) {
  return {x.s + x.t, Times(x.d + x.iu, f.w1), Times(x.s - x.t, f.w2), Times(x.d - x.iu, f.w3)};
}

// w3 = (w1r - 2·w2i·w1i, 2·w2i·w1r - w1i), lane by lane.
inline TFactors FactorsFromRuns(TRun w1, TRun w2) {
  const TRun cross = (DupIm(w2) * Splat(2.0)) * Swap(w1);
  return {Prepare(w1), Prepare(w2), Prepare(FlipIm(w1) + FlipRe(cross))};
}

// The factors of one group, the same for all its positions.
inline TFactors GroupFactors(double w1r, double w1i, double w2r, double w2i) {
  const double twice = 2.0 * w2i;
  return {PrepareScalar(w1r, w1i), PrepareScalar(w2r, w2i), PrepareScalar(w1r - twice * w1i, twice * w1r - w1i)};
}

template <class Combine>
inline void ButterflyRuns(double* p, int l, Combine combine) {
  const TOutputs y = combine(Sums(Load(p), Load(p + l), Load(p + 2 * l), Load(p + 3 * l)));
  Store(p, y.y0);
  Store(p + l, y.y1);
  Store(p + 2 * l, y.y2);
  Store(p + 3 * l, y.y3);
}

// A twiddled pass of span l doubles (l >= 8, a multiple of one run).
void MiddlePass(int n, int l, double* a, const double* w) {
  const int group = 4 * l;
  for (int j = 0; j < l; j += 8) {
    ButterflyRuns(a + j, l, PlainOutputs);
  }
  const TRun c = Splat(w[2]);
  const TRun minusCPlusC = Repeat(-w[2], w[2]);
  for (int j = 0; j < l; j += 8) {
    ButterflyRuns(a + group + j, l, [&](const TSums& x) { return EighthOutputs(x, c, minusCPlusC); });
  }
  for (int h = 1, base = 2 * group; base < n; ++h, base += 2 * group) {
    const TFactors even = GroupFactors(w[4 * h], w[4 * h + 1], w[2 * h], w[2 * h + 1]);
    const TFactors odd = GroupFactors(w[4 * h + 2], w[4 * h + 3], -w[2 * h + 1], w[2 * h]);
    auto withEven = [&](const TSums& x) { return TwiddledOutputs(x, even); };
    auto withOdd = [&](const TSums& x) { return TwiddledOutputs(x, odd); };
    for (int j = 0; j < l; j += 8) {
      ButterflyRuns(a + base + j, l, withEven);
    }
    for (int j = 0; j < l; j += 8) {
      ButterflyRuns(a + base + group + j, l, withOdd);
    }
  }
}

template <bool Conj, bool Scaled>
inline TRun Finish(TRun y, TRun scale) {
  if constexpr (Scaled) {
    y = y * scale;
  }
  if constexpr (Conj) {
    y = FlipIm(y);
  }
  return y;
}

template <bool Conj, bool Scaled>
void FinalPass(int n, int l, double* a, double scaleValue) {
  const TRun scale = Splat(scaleValue);
  if (4 * l == n) {
    for (int j = 0; j < l; j += 8) {
      ButterflyRuns(a + j, l, [&](const TSums& x) {
        const TOutputs y = PlainOutputs(x);
        return TOutputs{Finish<Conj, Scaled>(y.y0, scale), Finish<Conj, Scaled>(y.y1, scale),
                        Finish<Conj, Scaled>(y.y2, scale), Finish<Conj, Scaled>(y.y3, scale)};
      });
    }
  } else {
    for (int j = 0; j < l; j += 8) {
      const TRun x = Load(a + j);
      const TRun y = Load(a + j + l);
      Store(a + j, Finish<Conj, Scaled>(x + y, scale));
      Store(a + j + l, Finish<Conj, Scaled>(x - y, scale));
    }
  }
}

template <bool Conj>
void LaterPassesOf(int n, double* a, const double* w, double scale) {
  int l = 8;
  while (4 * l < n) {
    MiddlePass(n, l, a, w);
    l *= 4;
  }
  if (scale == 1.0) {
    FinalPass<Conj, false>(n, l, a, scale);
  } else {
    FinalPass<Conj, true>(n, l, a, scale);
  }
}

// ---- bit reversal fused with the first pass ----------------------------------------------
//
// The complex index is (hi, mid, lo) with b bits in hi and lo (m = 2^b, b >= 2) and M = 4 or 2
// values of mid; reversal maps it to (rev lo, rev mid, rev hi). A tile fixes the low b-2 bits
// of hi (K) and all but the low 2 bits of lo (J), so it holds 4 hi values x M mids x 4 lo
// values; its image under reversal is the tile (rev K, rev J). One unit is the 4 runs of one
// tile with one mid (run h starts at hi = h·m/4 + K, lo = 4J).
//
// After reversal, quarter r of the group in run h is the value the partner unit holds in run
// rev2(r), lane rev2(h). So the partner's runs 0, 2, 1, 3 are already the quarters A, B, C, D
// of four groups side by side (lane k = group in run rev2(k)); one transpose at the end turns
// the outputs back into runs. Groups 0 and 1 need their own arithmetic and are redone by the
// caller afterwards; whatever lands there from this pass is overwritten.

struct TTiling {
  int m;            // 2^b
  int mids;         // M
  int tiles;        // m / 4 tile positions per side
  int hiStep;       // doubles from run h to run h + 1
  int groupStep;    // group numbers from run h to run h + 1
  int reverseUnit;  // ip[j] / reverseUnit = j reversed over b - 2 bits
};

inline void EmitFirstPass(double* a, int start, const TRun* src, const TTiling& tiling, const double* w) {
  const int g0 = start / 4;
  const int s = tiling.groupStep;
  const TRun w1 = Gather(w + 2 * g0, w + 2 * (g0 + 2 * s), w + 2 * (g0 + s), w + 2 * (g0 + 3 * s));
  TRun w2;
  if ((g0 & 1) == 0) {
    w2 = Gather(w + g0, w + g0 + 2 * s, w + g0 + s, w + g0 + 3 * s);
  } else {
    // i times entry (g - 1) / 2: (-w[g], w[g - 1]).
    const double* q = w + g0 - 1;
    w2 = TimesI(Gather(q, q + 2 * s, q + s, q + 3 * s));
  }
  TOutputs y = TwiddledOutputs(Sums(src[0], src[2], src[1], src[3]), FactorsFromRuns(w1, w2));
  Transpose(y.y0, y.y1, y.y2, y.y3);
  double* p = a + 2 * start;
  Store(p, y.y0);
  Store(p + 2 * tiling.hiStep, y.y1);
  Store(p + tiling.hiStep, y.y2);
  Store(p + 3 * tiling.hiStep, y.y3);
}

template <bool Conj>
inline void LoadUnit(const double* p, int hiStep, TRun* runs) {
  for (int h = 0; h < 4; ++h) {
    runs[h] = Load(p + h * hiStep);
    if constexpr (Conj) {
      runs[h] = FlipIm(runs[h]);
    }
  }
}

template <bool Conj>
void ReverseFirstPassOf(int m, bool evenSplit, const int* ip, double* a, const double* w) {
  TTiling tiling;
  tiling.m = m;
  tiling.mids = evenSplit ? 4 : 2;
  tiling.tiles = m / 4;
  tiling.hiStep = 2 * tiling.tiles * tiling.mids * m;
  tiling.groupStep = tiling.tiles * tiling.mids * m / 4;
  tiling.reverseUnit = 8 * tiling.mids * m;
  static constexpr int kReversed2[4] = {0, 2, 1, 3};
  for (int j = 0; j < tiling.tiles; ++j) {
    const int kPartner = ip[j] / tiling.reverseUnit;
    for (int k = 0; k < tiling.tiles; ++k) {
      const int jPartner = ip[k] / tiling.reverseUnit;
      for (int mid = 0; mid < tiling.mids; ++mid) {
        const int midPartner = evenSplit ? kReversed2[mid] : mid;
        const int key = (j * tiling.tiles + k) * tiling.mids + mid;
        const int keyPartner = (jPartner * tiling.tiles + kPartner) * tiling.mids + midPartner;
        if (key > keyPartner) {
          continue;  // done together with its partner
        }
        const int start = k * tiling.mids * m + mid * m + 4 * j;
        TRun own[4];
        LoadUnit<Conj>(a + 2 * start, tiling.hiStep, own);
        if (key == keyPartner) {
          EmitFirstPass(a, start, own, tiling, w);
        } else {
          const int partnerStart = kPartner * tiling.mids * m + midPartner * m + 4 * jPartner;
          TRun partner[4];
          LoadUnit<Conj>(a + 2 * partnerStart, tiling.hiStep, partner);
          EmitFirstPass(a, start, partner, tiling, w);
          EmitFirstPass(a, partnerStart, own, tiling, w);
        }
      }
    }
  }
}

void ReverseFirstPassRuns(int m, bool evenSplit, const int* ip, double* a, const double* w, bool conj) {
  if (conj) {
    ReverseFirstPassOf<true>(m, evenSplit, ip, a, w);
  } else {
    ReverseFirstPassOf<false>(m, evenSplit, ip, a, w);
  }
}

void LaterPassesRuns(int n, double* a, const double* w, bool conj, double scale) {
  if (conj) {
    LaterPassesOf<true>(n, a, w, scale);
  } else {
    LaterPassesOf<false>(n, a, w, scale);
  }
}

}  // namespace
