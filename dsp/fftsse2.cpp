// The FFT passes on SSE2, which every x86-64 processor has: a run is four 128-bit registers,
// one complex value each.
#include "dsp/fftvector.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "dsp/fftrounding.h"

namespace {

// A run of four complex values, one per register, the real part in the low lane and the imaginary
// part in the high lane, as Repeat and the lane helpers below assume.
struct TRun {
  __m128d c[4];
};

// Applies `op` register by register, pairing c[k] of `x` with c[k] of `y`.
template <class Op>
inline TRun EachLane(TRun x, TRun y, Op op) {
  return {{op(x.c[0], y.c[0]), op(x.c[1], y.c[1]), op(x.c[2], y.c[2]), op(x.c[3], y.c[3])}};
}

template <class Op>
inline TRun EachLane(TRun x, Op op) {
  return {{op(x.c[0]), op(x.c[1]), op(x.c[2]), op(x.c[3])}};
}

inline TRun operator+(TRun x, TRun y) {
  return EachLane(x, y, [](__m128d p, __m128d q) { return _mm_add_pd(p, q); });
}

inline TRun operator-(TRun x, TRun y) {
  return EachLane(x, y, [](__m128d p, __m128d q) { return _mm_sub_pd(p, q); });
}

inline TRun operator*(TRun x, TRun y) {
  return EachLane(x, y, [](__m128d p, __m128d q) { return _mm_mul_pd(p, q); });
}

// Reads eight consecutive doubles, four interleaved re/im pairs, with unaligned loads, so `p`
// needs no 16-byte alignment.
inline TRun Load(const double* p) {
  return {{_mm_loadu_pd(p), _mm_loadu_pd(p + 2), _mm_loadu_pd(p + 4), _mm_loadu_pd(p + 6)}};
}

inline void Store(double* p, TRun x) {
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_pd(p + 2 * k, x.c[k]);
  }
}

inline TRun Splat(double x) {
  const __m128d v = _mm_set1_pd(x);
  return {{v, v, v, v}};
}

inline TRun Repeat(double re, double im) {
  const __m128d v = _mm_setr_pd(re, im);
  return {{v, v, v, v}};
}

// Shuffle immediate 1 puts the high lane low and the low lane high, so (3, 4) becomes (4, 3).
inline TRun Swap(TRun x) {
  return EachLane(x, [](__m128d v) { return _mm_shuffle_pd(v, v, 1); });
}

// (3, 4) becomes (3, 3); DupIm below gives (4, 4).
inline TRun DupRe(TRun x) {
  return EachLane(x, [](__m128d v) { return _mm_unpacklo_pd(v, v); });
}

inline TRun DupIm(TRun x) {
  return EachLane(x, [](__m128d v) { return _mm_unpackhi_pd(v, v); });
}

// XOR with -0.0 flips only the sign bit of the real lane, so (3, 4) becomes (-3, 4), and zeros
// change sign too.
inline TRun FlipRe(TRun x) {
  const __m128d sign = _mm_setr_pd(-0.0, 0.0);
  return EachLane(x, [sign](__m128d v) { return _mm_xor_pd(v, sign); });
}

inline TRun FlipIm(TRun x) {
  const __m128d sign = _mm_setr_pd(0.0, -0.0);
  return EachLane(x, [sign](__m128d v) { return _mm_xor_pd(v, sign); });
}

// One complex value from each of four unrelated addresses, each read unaligned.
inline TRun Gather(const double* p0, const double* p1, const double* p2, const double* p3) {
  return {{_mm_loadu_pd(p0), _mm_loadu_pd(p1), _mm_loadu_pd(p2), _mm_loadu_pd(p3)}};
}

// Treats the four runs as a 4x4 matrix of complex values and swaps element (q, k) with (k, q) for
// q < k, six swaps in all, leaving the diagonal in place.
inline void Transpose(TRun& r0, TRun& r1, TRun& r2, TRun& r3) {
  TRun* rows[4] = {&r0, &r1, &r2, &r3};
  for (int q = 0; q < 4; ++q) {
    for (int k = q + 1; k < 4; ++k) {
      const __m128d keep = rows[q]->c[k];
      rows[q]->c[k] = rows[k]->c[q];
      rows[k]->c[q] = keep;
    }
  }
}

}  // namespace

#include "dsp/fftruns.h"

// ReverseFirstPassRuns and LaterPassesRuns come from fftruns.h, included only after TRun and its
// helpers are declared.
const TFftVectorKernel kFftSse2Kernel = {ReverseFirstPassRuns, LaterPassesRuns};

#endif
