// The FFT passes on AVX: a run is two 256-bit registers of two complex values each. Compiled
// for AVX with a target pragma and only called when the processor reports AVX.
#include "dsp/fftvector.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "dsp/fftrounding.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace {

// One run, four complex values, is split over two 256-bit registers; the operations below act on
// both halves alike, so every lane rounds exactly as the scalar code does.
struct TRun {
  __m256d lo;  // complex values 0 and 1
  __m256d hi;  // complex values 2 and 3
};

// Element-wise on each double, with no fused multiply-add, so the results match the scalar passes
// bit for bit.
inline TRun operator+(TRun x, TRun y) { return {_mm256_add_pd(x.lo, y.lo), _mm256_add_pd(x.hi, y.hi)}; }
inline TRun operator-(TRun x, TRun y) { return {_mm256_sub_pd(x.lo, y.lo), _mm256_sub_pd(x.hi, y.hi)}; }
inline TRun operator*(TRun x, TRun y) { return {_mm256_mul_pd(x.lo, y.lo), _mm256_mul_pd(x.hi, y.hi)}; }

// Unaligned loads and stores: p only needs eight consecutive doubles.
inline TRun Load(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }

inline void Store(double* p, TRun x) {
  _mm256_storeu_pd(p, x.lo);
  _mm256_storeu_pd(p + 4, x.hi);
}

inline TRun Splat(double x) {
  const __m256d v = _mm256_set1_pd(x);
  return {v, v};
}

inline TRun Repeat(double re, double im) {
  const __m256d v = _mm256_setr_pd(re, im, re, im);
  return {v, v};
}

// Mask 0x5 takes the other double of each complex value (im, re); 0xF takes the imaginary part
// into both slots.
inline TRun Swap(TRun x) { return {_mm256_permute_pd(x.lo, 0x5), _mm256_permute_pd(x.hi, 0x5)}; }
inline TRun DupRe(TRun x) { return {_mm256_movedup_pd(x.lo), _mm256_movedup_pd(x.hi)}; }
inline TRun DupIm(TRun x) { return {_mm256_permute_pd(x.lo, 0xF), _mm256_permute_pd(x.hi, 0xF)}; }

// XOR with -0.0 toggles only the sign bit, so negation is exact, zeros included.
inline TRun FlipRe(TRun x) {
  const __m256d sign = _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0);
  return {_mm256_xor_pd(x.lo, sign), _mm256_xor_pd(x.hi, sign)};
}

inline TRun FlipIm(TRun x) {
  const __m256d sign = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
  return {_mm256_xor_pd(x.lo, sign), _mm256_xor_pd(x.hi, sign)};
}

// One complex value from each address: p0 goes to the low half, p1 to the high half.
inline __m256d Pair(const double* p0, const double* p1) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p0)), _mm_loadu_pd(p1), 1);
}

inline TRun Gather(const double* p0, const double* p1, const double* p2, const double* p3) {
  return {Pair(p0, p1), Pair(p2, p3)};
}

// 0x20 joins the low complex values of two registers, 0x31 the high ones.
inline void Transpose(TRun& r0, TRun& r1, TRun& r2, TRun& r3) {
  // t0 gathers lane 0 of r0 … r3, t1 lane 1, t2 and t3 lanes 2 and 3 from the high halves;
  // temporaries are needed because every input feeds all four outputs.
  const TRun t0 = {_mm256_permute2f128_pd(r0.lo, r1.lo, 0x20), _mm256_permute2f128_pd(r2.lo, r3.lo, 0x20)};
  const TRun t1 = {_mm256_permute2f128_pd(r0.lo, r1.lo, 0x31), _mm256_permute2f128_pd(r2.lo, r3.lo, 0x31)};
  const TRun t2 = {_mm256_permute2f128_pd(r0.hi, r1.hi, 0x20), _mm256_permute2f128_pd(r2.hi, r3.hi, 0x20)};
  const TRun t3 = {_mm256_permute2f128_pd(r0.hi, r1.hi, 0x31), _mm256_permute2f128_pd(r2.hi, r3.hi, 0x31)};
  r0 = t0;
  r1 = t1;
  r2 = t2;
  r3 = t3;
}

}  // namespace

#include "dsp/fftruns.h"

// fft.cpp reaches this table only through TFftPath::Avx.
const TFftVectorKernel kFftAvxKernel = {ReverseFirstPassRuns, LaterPassesRuns};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
