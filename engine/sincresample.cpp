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

// y[j] is window[j − first].
float PlainSample(const float* window, std::int64_t first, std::int64_t count, std::uint32_t i, double ratio) {
  const double ri = ratio * i;
  const auto t = static_cast<std::int64_t>(ri);
  float sum = 0.0f;
  for (std::int64_t j = t - 4; j <= t + 4; ++j) {
    if (j < 0 || j >= count) continue;
    sum = static_cast<float>(sum + window[j - first] * Sinc(Pi * (ri - static_cast<double>(j))));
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

// The taps and weights of four output samples i … i + 3, all of whose taps lie inside y. With
// φ = r i − t and e_k = φ − k, the taps' weights are (−1)^k sin(π φ) / (π e_k), k = −4 … 4, that
// is (−1)^k Π_{i≠k} e_i × sin(π φ) / (π Π e_i): one division for nine taps. The weights are the
// plain level's to about 1e-16.
struct TTaps4 {
  __m256d Tap[9], Weight[9], Phi;
};

__attribute__((target("avx2,fma"))) inline void PrepareFour(const float* window, std::int64_t first, std::uint32_t i,
                                                            double ratio, TTaps4& taps) {
  const __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
  const __m256d ri = _mm256_mul_pd(_mm256_set1_pd(ratio), index);
  const __m256d t = _mm256_round_pd(ri, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d phi = _mm256_sub_pd(ri, t);
  // Taps of lane l are y[t_l − 4 … t_l + 4]; t_l lies a few samples after lane 0's t.
  const auto t0 = static_cast<std::int64_t>(ratio * static_cast<double>(i));
  const __m128i offset = _mm256_cvttpd_epi32(_mm256_sub_pd(t, _mm256_set1_pd(static_cast<double>(t0))));
  const float* centre = window + (t0 - first);

  __m256d e[9], suffix[9], prefix[9];
  for (int k = 0; k < 9; ++k) {
    e[k] = _mm256_sub_pd(phi, _mm256_set1_pd(static_cast<double>(k - 4)));
    taps.Tap[k] = _mm256_cvtps_pd(_mm_i32gather_ps(centre + (k - 4), offset, 4));
  }
  suffix[8] = prefix[0] = _mm256_set1_pd(1.0);
  for (int k = 8; k > 0; --k) suffix[k - 1] = _mm256_mul_pd(suffix[k], e[k]);
  for (int k = 1; k < 9; ++k) prefix[k] = _mm256_mul_pd(prefix[k - 1], e[k - 1]);
  const __m256d scale = _mm256_div_pd(SinPi(phi), _mm256_mul_pd(_mm256_set1_pd(Pi), _mm256_mul_pd(prefix[8], e[8])));
  const __m256d scales[2] = {scale, _mm256_sub_pd(_mm256_setzero_pd(), scale)};  // (−1)^(k − 4) = (−1)^k
  for (int k = 0; k < 9; ++k) taps.Weight[k] = _mm256_mul_pd(_mm256_mul_pd(prefix[k], suffix[k]), scales[k & 1]);
  taps.Phi = phi;
}

// G × 4 output samples from i on, stored from x[0] on. The sums are rounded to single precision after every tap in the
// plain level's order, so both levels round alike but for rare last bits; the G sums are formed
// side by side because each is one long chain of conversions.
template <int G>
__attribute__((target("avx2,fma"))) void FourSamples(const float* window, std::int64_t first, float* x, std::uint32_t i,
                                                     double ratio) {
  TTaps4 taps[G];
  for (int g = 0; g < G; ++g) PrepareFour(window, first, i + 4 * g, ratio, taps[g]);
  __m128 sum[G];
  for (int g = 0; g < G; ++g) sum[g] = _mm_setzero_ps();
  for (int k = 0; k < 9; ++k)
    for (int g = 0; g < G; ++g)
      sum[g] = _mm256_cvtpd_ps(
          _mm256_add_pd(_mm256_cvtps_pd(sum[g]), _mm256_mul_pd(taps[g].Tap[k], taps[g].Weight[k])));
  for (int g = 0; g < G; ++g) {
    // At φ = 0 the scale is 0 / 0; there the plain sum is y[t] to within 1e-16 of the taps beside it.
    const __m256d onTap = _mm256_cmp_pd(taps[g].Phi, _mm256_setzero_pd(), _CMP_EQ_OQ);
    _mm_storeu_ps(x + 4 * g, _mm256_cvtpd_ps(_mm256_blendv_pd(_mm256_cvtps_pd(sum[g]), taps[g].Tap[4], onTap)));
  }
}

// sin(π φ) as SinPi, eight lanes.
__attribute__((target("avx512f,avx2,fma"))) inline __m512d SinPi8(__m512d phi) {
  const __m512d u = _mm512_min_pd(phi, _mm512_sub_pd(_mm512_set1_pd(1.0), phi));
  const __m512d u2 = _mm512_mul_pd(u, u);
  __m512d p = _mm512_set1_pd(SinPiCoefficients[10]);
  for (int k = 9; k >= 0; --k) p = _mm512_fmadd_pd(p, u2, _mm512_set1_pd(SinPiCoefficients[k]));
  return _mm512_mul_pd(p, u);
}

// The taps and weights of eight output samples i … i + 7 as PrepareFour, for r ≤ 3. Their taps
// lie within y[t_0 − 4 … t_0 + 27]: two vector loads, from which a two-source permute picks each
// tap for every lane, so no gather is needed. The caller makes sure those 32 samples lie inside y.
struct TTaps8 {
  __m512d Tap[9], Weight[9], Phi;
};

__attribute__((target("avx512f,avx2,fma"))) inline void PrepareEight(const float* window, std::int64_t first,
                                                                     std::uint32_t i, double ratio, TTaps8& taps) {
  const __m512d index = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(i)),
                                      _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0));
  const __m512d ri = _mm512_mul_pd(_mm512_set1_pd(ratio), index);
  const __m512d t = _mm512_roundscale_pd(ri, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512d phi = _mm512_sub_pd(ri, t);
  const auto t0 = static_cast<std::int64_t>(ratio * static_cast<double>(i));
  const __m512i offset = _mm512_castsi256_si512(
      _mm512_cvttpd_epi32(_mm512_sub_pd(t, _mm512_set1_pd(static_cast<double>(t0)))));
  const float* centre = window + (t0 - first);
  const __m512 low = _mm512_loadu_ps(centre - 4);
  const __m512 high = _mm512_loadu_ps(centre + 12);

  __m512d e[9], suffix[9], prefix[9];
  for (int k = 0; k < 9; ++k) {
    e[k] = _mm512_sub_pd(phi, _mm512_set1_pd(static_cast<double>(k - 4)));
    const __m512 picked = _mm512_permutex2var_ps(low, _mm512_add_epi32(offset, _mm512_set1_epi32(k)), high);
    taps.Tap[k] = _mm512_cvtps_pd(_mm512_castps512_ps256(picked));
  }
  suffix[8] = prefix[0] = _mm512_set1_pd(1.0);
  for (int k = 8; k > 0; --k) suffix[k - 1] = _mm512_mul_pd(suffix[k], e[k]);
  for (int k = 1; k < 9; ++k) prefix[k] = _mm512_mul_pd(prefix[k - 1], e[k - 1]);
  const __m512d scale = _mm512_div_pd(SinPi8(phi), _mm512_mul_pd(_mm512_set1_pd(Pi), _mm512_mul_pd(prefix[8], e[8])));
  const __m512d scales[2] = {scale, _mm512_sub_pd(_mm512_setzero_pd(), scale)};
  for (int k = 0; k < 9; ++k) taps.Weight[k] = _mm512_mul_pd(_mm512_mul_pd(prefix[k], suffix[k]), scales[k & 1]);
  taps.Phi = phi;
}

// G × 8 output samples from i on into x[0 …], summed as FourSamples does.
template <int G>
__attribute__((target("avx512f,avx2,fma"))) void EightSamples(const float* window, std::int64_t first, float* x,
                                                              std::uint32_t i, double ratio) {
  TTaps8 taps[G];
  for (int g = 0; g < G; ++g) PrepareEight(window, first, i + 8 * g, ratio, taps[g]);
  __m256 sum[G];
  for (int g = 0; g < G; ++g) sum[g] = _mm256_setzero_ps();
  for (int k = 0; k < 9; ++k)
    for (int g = 0; g < G; ++g)
      sum[g] = _mm512_cvtpd_ps(
          _mm512_add_pd(_mm512_cvtps_pd(sum[g]), _mm512_mul_pd(taps[g].Tap[k], taps[g].Weight[k])));
  for (int g = 0; g < G; ++g) {
    const __mmask8 onTap = _mm512_cmp_pd_mask(taps[g].Phi, _mm512_setzero_pd(), _CMP_EQ_OQ);
    _mm256_storeu_ps(x + 8 * g, _mm512_cvtpd_ps(_mm512_mask_blend_pd(onTap, _mm512_cvtps_pd(sum[g]), taps[g].Tap[4])));
  }
}

#endif  // HUSHWAVE_X86

}  // namespace

void SincResample(const float* window, std::uint64_t first, std::uint64_t stretchedCount, float* out,
                  std::uint32_t begin, std::uint32_t end, double ratio, TSimdLevel level) {
  const auto base = static_cast<std::int64_t>(first);
  const auto count = static_cast<std::int64_t>(stretchedCount);
  std::uint32_t i = begin;
#ifdef HUSHWAVE_X86
  auto centre = [&](std::uint32_t k) { return static_cast<std::int64_t>(ratio * static_cast<double>(k)); };
  // Four vectors at a time (32 or 16 samples), where every tap of the run lies inside y; the plain
  // level takes the runs at either end. Which run takes which path depends on where it starts, so
  // callers that split the output differently may differ in the last bit of a few samples.
  if (level == TSimdLevel::Avx512 && ratio <= 3.0) {
    for (; end - i >= 32; i += 32) {
      if (centre(i) >= 4 && centre(i + 24) + 28 <= count)
        EightSamples<4>(window, base, out + (i - begin), i, ratio);
      else
        for (std::uint32_t k = i; k < i + 32; ++k) out[k - begin] = PlainSample(window, base, count, k, ratio);
    }
  } else if (level != TSimdLevel::Plain) {
    for (; end - i >= 16; i += 16) {
      if (centre(i) >= 4 && centre(i + 15) + 4 < count)
        FourSamples<4>(window, base, out + (i - begin), i, ratio);
      else
        for (std::uint32_t k = i; k < i + 16; ++k) out[k - begin] = PlainSample(window, base, count, k, ratio);
    }
  }
#else
  (void)level;
#endif
  for (; i < end; ++i) out[i - begin] = PlainSample(window, base, count, i, ratio);
}
