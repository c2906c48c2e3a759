#include "engine/sincresample.h"

#include <array>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HUSHWAVE_X86 1
// GCC 12 flags the deliberately undefined vectors inside its own AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

constexpr double Pi = 3.141592653589793;

double Sinc(double a) { return a == 0.0 ? 1.0 : std::sin(a) / a; }

float PlainSample(const float* y, std::uint32_t count, std::uint32_t i, double ratio) {
  const double ri = ratio * i;
  const auto t = static_cast<std::int64_t>(ri);
  float sum = 0.0f;
  for (std::int64_t j = t - 4; j <= t + 4; ++j) {
    if (j < 0 || j >= count) continue;
    sum += y[j] * Sinc(Pi * (ri - static_cast<double>(j)));
  }
  return sum;
}

#ifdef HUSHWAVE_X86

// sin(π u) = Σ (−1)^k π^(2k+1) u^(2k+1) / (2k+1)!; for u ≤ 0.5 the first term left out,
// (π/2)^23 / 23!, is about 1e-18.
constexpr std::array<double, 11> SinPiCoefficients = [] {
  std::array<double, 11> c{};
  double term = Pi;
  for (int k = 0; k < 11; ++k) {
    c[k] = term;
    term *= -Pi * Pi / ((2.0 * k + 2.0) * (2.0 * k + 3.0));
  }
  return c;
}();

// sin(π φ) for 0 ≤ φ < 1, folded onto 0 ≤ u ≤ 0.5 by sin(π φ) = sin(π (1 − φ)).
__attribute__((target("avx2,fma"))) inline __m256d SinPi(__m256d phi) {
  const __m256d u = _mm256_min_pd(phi, _mm256_sub_pd(_mm256_set1_pd(1.0), phi));
  const __m256d u2 = _mm256_mul_pd(u, u);
  __m256d p = _mm256_set1_pd(SinPiCoefficients[10]);
  for (int k = 9; k >= 0; --k) p = _mm256_fmadd_pd(p, u2, _mm256_set1_pd(SinPiCoefficients[k]));
  return _mm256_mul_pd(p, u);
}

// Four output samples i … i + 3, all of whose taps lie inside y. With φ = r i − t and e_k = φ − k,
// the taps' weights are (−1)^k sin(π φ) / (π e_k), k = −4 … 4, so the sum is
// sin(π φ) / π × Σ (−1)^k y[t + k] × Π_{i≠k} e_i / Π e_i: one division for nine taps.
// At φ = 0 exactly the sum is y[t] (every other weight is sin(kπ) / kπ = 0).
__attribute__((target("avx2,fma"))) void FourSamples(const float* y, float* x, std::uint32_t i, double ratio) {
  const __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
  const __m256d ri = _mm256_mul_pd(_mm256_set1_pd(ratio), index);
  const __m256d t = _mm256_round_pd(ri, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d phi = _mm256_sub_pd(ri, t);
  // Taps of lane l are y[t_l − 4 … t_l + 4]; t_l lies a few samples after lane 0's t.
  const auto t0 = static_cast<std::int64_t>(ratio * static_cast<double>(i));
  const __m128i offset = _mm256_cvttpd_epi32(_mm256_sub_pd(t, _mm256_set1_pd(static_cast<double>(t0))));
  const float* centre = y + t0;

  __m256d e[9], tap[9];
  for (int k = 0; k < 9; ++k) {
    e[k] = _mm256_sub_pd(phi, _mm256_set1_pd(static_cast<double>(k - 4)));
    tap[k] = _mm256_cvtps_pd(_mm_i32gather_ps(centre + (k - 4), offset, 4));
  }
  __m256d suffix[9];
  suffix[8] = _mm256_set1_pd(1.0);
  for (int k = 8; k > 0; --k) suffix[k - 1] = _mm256_mul_pd(suffix[k], e[k]);
  __m256d prefix = _mm256_set1_pd(1.0);
  __m256d sum = _mm256_setzero_pd();
  for (int k = 0; k < 9; ++k) {
    // (−1)^(k − 4) = (−1)^k
    const __m256d term = _mm256_mul_pd(tap[k], prefix);
    sum = (k & 1) ? _mm256_fnmadd_pd(term, suffix[k], sum) : _mm256_fmadd_pd(term, suffix[k], sum);
    prefix = _mm256_mul_pd(prefix, e[k]);
  }
  // prefix now holds Π e_k.
  const __m256d scale = _mm256_div_pd(SinPi(phi), _mm256_mul_pd(_mm256_set1_pd(Pi), prefix));
  __m256d out = _mm256_mul_pd(sum, scale);
  out = _mm256_blendv_pd(out, tap[4], _mm256_cmp_pd(phi, _mm256_setzero_pd(), _CMP_EQ_OQ));
  _mm_storeu_ps(x + i, _mm256_cvtpd_ps(out));
}

// sin(π φ) as SinPi, eight lanes.
__attribute__((target("avx512f,avx2,fma"))) inline __m512d SinPi8(__m512d phi) {
  const __m512d u = _mm512_min_pd(phi, _mm512_sub_pd(_mm512_set1_pd(1.0), phi));
  const __m512d u2 = _mm512_mul_pd(u, u);
  __m512d p = _mm512_set1_pd(SinPiCoefficients[10]);
  for (int k = 9; k >= 0; --k) p = _mm512_fmadd_pd(p, u2, _mm512_set1_pd(SinPiCoefficients[k]));
  return _mm512_mul_pd(p, u);
}

// Eight output samples i … i + 7 as FourSamples, for r ≤ 3. Their taps lie within
// y[t_0 − 4 … t_0 + 27]: two vector loads, from which a two-source permute picks each tap for
// every lane, so no gather is needed. The caller makes sure those 32 samples lie inside y.
__attribute__((target("avx512f,avx2,fma"))) void EightSamples(const float* y, float* x, std::uint32_t i,
                                                               double ratio) {
  const __m512d index =
      _mm512_add_pd(_mm512_set1_pd(static_cast<double>(i)), _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0));
  const __m512d ri = _mm512_mul_pd(_mm512_set1_pd(ratio), index);
  const __m512d t = _mm512_roundscale_pd(ri, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512d phi = _mm512_sub_pd(ri, t);
  const auto t0 = static_cast<std::int64_t>(ratio * static_cast<double>(i));
  const __m512i offset = _mm512_castsi256_si512(
      _mm512_cvttpd_epi32(_mm512_sub_pd(t, _mm512_set1_pd(static_cast<double>(t0)))));
  const __m512 low = _mm512_loadu_ps(y + t0 - 4);
  const __m512 high = _mm512_loadu_ps(y + t0 + 12);

  __m512d e[9], tap[9];
  for (int k = 0; k < 9; ++k) {
    e[k] = _mm512_sub_pd(phi, _mm512_set1_pd(static_cast<double>(k - 4)));
    const __m512 picked = _mm512_permutex2var_ps(low, _mm512_add_epi32(offset, _mm512_set1_epi32(k)), high);
    tap[k] = _mm512_cvtps_pd(_mm512_castps512_ps256(picked));
  }
  __m512d suffix[9];
  suffix[8] = _mm512_set1_pd(1.0);
  for (int k = 8; k > 0; --k) suffix[k - 1] = _mm512_mul_pd(suffix[k], e[k]);
  __m512d prefix = _mm512_set1_pd(1.0);
  __m512d sum = _mm512_setzero_pd();
  for (int k = 0; k < 9; ++k) {
    const __m512d term = _mm512_mul_pd(tap[k], prefix);
    sum = (k & 1) ? _mm512_fnmadd_pd(term, suffix[k], sum) : _mm512_fmadd_pd(term, suffix[k], sum);
    prefix = _mm512_mul_pd(prefix, e[k]);
  }
  const __m512d scale = _mm512_div_pd(SinPi8(phi), _mm512_mul_pd(_mm512_set1_pd(Pi), prefix));
  __m512d out = _mm512_mul_pd(sum, scale);
  out = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(phi, _mm512_setzero_pd(), _CMP_EQ_OQ), out, tap[4]);
  _mm256_storeu_ps(x + i, _mm512_cvtpd_ps(out));
}

#endif  // HUSHWAVE_X86

}  // namespace

void SincResample(const float* y, std::uint32_t count, float* x, std::uint32_t begin, std::uint32_t end,
                  double ratio, TSimdLevel level) {
  std::uint32_t i = begin;
#ifdef HUSHWAVE_X86
  auto centre = [&](std::uint32_t k) { return static_cast<std::int64_t>(ratio * static_cast<double>(k)); };
  if (level == TSimdLevel::Avx512 && ratio <= 3.0) {
    for (; end - i >= 8; i += 8) {
      const std::int64_t t = centre(i);
      if (t >= 4 && t + 28 <= count)
        EightSamples(y, x, i, ratio);
      else
        for (std::uint32_t k = i; k < i + 8; ++k) x[k] = PlainSample(y, count, k, ratio);
    }
  } else if (level != TSimdLevel::Plain) {
    for (; end - i >= 4; i += 4) {
      if (centre(i) >= 4 && centre(i + 3) + 4 < count)
        FourSamples(y, x, i, ratio);
      else
        for (std::uint32_t k = i; k < i + 4; ++k) x[k] = PlainSample(y, count, k, ratio);
    }
  }
#else
  (void)level;
#endif
  for (; i < end; ++i) x[i] = PlainSample(y, count, i, ratio);
}
