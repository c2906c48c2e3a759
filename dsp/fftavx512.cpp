// The FFT passes on AVX-512: a run is one 512-bit register. Compiled for AVX-512F with a target
// pragma and only called when the processor reports it.
#include "dsp/fftvector.h"

#if defined(__x86_64__)
// GCC 12 reports the deliberately undefined pass-through operand inside the AVX-512 intrinsics
// as an uninitialised value wherever they are inlined; the warning is about the header only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "dsp/fftrounding.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

namespace {

struct TRun {
  __m512d v;
};

inline TRun operator+(TRun x, TRun y) { return {_mm512_add_pd(x.v, y.v)}; }
inline TRun operator-(TRun x, TRun y) { return {_mm512_sub_pd(x.v, y.v)}; }
inline TRun operator*(TRun x, TRun y) { return {_mm512_mul_pd(x.v, y.v)}; }

inline TRun Load(const double* p) { return {_mm512_loadu_pd(p)}; }
inline void Store(double* p, TRun x) { _mm512_storeu_pd(p, x.v); }
inline TRun Splat(double x) { return {_mm512_set1_pd(x)}; }
inline TRun Repeat(double re, double im) { return {_mm512_setr_pd(re, im, re, im, re, im, re, im)}; }

// _mm512_permute_pd picks within each complex value: bit set = take the imaginary part.
inline TRun Swap(TRun x) { return {_mm512_permute_pd(x.v, 0x55)}; }
inline TRun DupRe(TRun x) { return {_mm512_movedup_pd(x.v)}; }
inline TRun DupIm(TRun x) { return {_mm512_permute_pd(x.v, 0xFF)}; }

// AVX-512F has no floating-point xor, so the sign bits are flipped in the integer domain.
inline TRun FlipSign(TRun x, __m512d sign) {
  return {_mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(x.v), _mm512_castpd_si512(sign)))};
}

inline TRun FlipRe(TRun x) { return FlipSign(x, _mm512_setr_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0)); }

inline TRun FlipIm(TRun x) { return FlipSign(x, _mm512_setr_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0)); }

inline __m256d Pair(const double* p0, const double* p1) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p0)), _mm_loadu_pd(p1), 1);
}

inline TRun Gather(const double* p0, const double* p1, const double* p2, const double* p3) {
  return {_mm512_insertf64x4(_mm512_castpd256_pd512(Pair(p0, p1)), Pair(p2, p3), 1)};
}

// Two rounds of 128-bit shuffles: 0x44 / 0xEE take complex values 0,1 / 2,3 of both inputs,
// then 0x88 / 0xDD take the even / odd ones of those.
inline void Transpose(TRun& r0, TRun& r1, TRun& r2, TRun& r3) {
  const __m512d t0 = _mm512_shuffle_f64x2(r0.v, r1.v, 0x44);
  const __m512d t1 = _mm512_shuffle_f64x2(r0.v, r1.v, 0xEE);
  const __m512d t2 = _mm512_shuffle_f64x2(r2.v, r3.v, 0x44);
  const __m512d t3 = _mm512_shuffle_f64x2(r2.v, r3.v, 0xEE);
  r0.v = _mm512_shuffle_f64x2(t0, t2, 0x88);
  r1.v = _mm512_shuffle_f64x2(t0, t2, 0xDD);
  r2.v = _mm512_shuffle_f64x2(t1, t3, 0x88);
  r3.v = _mm512_shuffle_f64x2(t1, t3, 0xDD);
}

}  // namespace

#include "dsp/fftruns.h"

const TFftVectorKernel kFftAvx512Kernel = {ReverseFirstPassRuns, LaterPassesRuns};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
