#include "engine/periodsearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HUSHWAVE_X86 1
// GCC 12 flags the deliberately undefined vectors inside its own AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// How the vector levels stay exact. A fast pass forms every correlation with fused single-precision
// multiply-adds (16 products per instruction at AVX-512), flushing a float partial sum into a
// double every 32 products. Its error against the exact sum of the products is at most
// γ32 = 32u/(1 − 32u) ≈ 1.9e-6 of Σ|x[j] × x[lag + j]|, u = 2^-24; the plain sum differs from the
// exact one by at most u of the same amount (the rounding of each product). Cauchy-Schwarz bounds
// that amount by ‖a‖ × ‖b_lag‖, both known from running sums of squares. A lag can only be the
// winner if its fast value plus its bound reaches the best fast value minus that one's bound, and
// is positive; those lags (typically the peak and a few of its neighbours or multiples, of 1677
// at 44.1 kHz) are summed again exactly as the plain loop does, and the plain rule picks among them.

namespace {

constexpr double Unit32 = 1.0 / 16777216.0;              // 2^-24
constexpr double Unit64 = 1.0 / 9007199254740992.0;      // 2^-53
constexpr double SmallestFloat = 1.401298464324817e-45;  // 2^-149, the float underflow step
constexpr std::uint32_t FlushEvery = 32;                 // products per float partial sum
constexpr std::uint32_t WidestBlock = 16;                // lags per vector at the widest level

double Gamma(double n, double unit) { return n * unit / (1.0 - n * unit); }

// The plain correlation: products in single precision, added in double precision in rising j.
double PlainCorrelation(const float* a, const float* b, std::uint32_t count) {
  double c = 0.0;
  for (std::uint32_t j = 0; j < count; ++j) c += a[j] * b[j];
  return c;
}

#ifdef HUSHWAVE_X86

// The fast pass works on blocks of W consecutive lags (W = 8 for AVX2, 16 for AVX-512). Writing
// lag k = W·u + v and m = v + j, c(k) = Σ_m b[W·u + m] × a[m − v]: for each m one broadcast sample
// of b times the table row T[m] = (a[m], a[m − 1], …, a[m − W + 1]), zero outside a. The rows are
// aligned and shared by every block, so the loop issues no unaligned (cache-line splitting) loads.
// Each lane still meets its products in rising j.

// Reverses W floats: T[m] = reverse(padded[m + 1 … m + W]), padded[p] = a[p − W].
__attribute__((target("avx2,fma"))) void BuildTableAvx2(const float* padded, std::uint32_t rows, float* table) {
  const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (std::uint32_t m = 0; m < rows; ++m)
    _mm256_store_ps(table + 8 * m, _mm256_permutevar8x32_ps(_mm256_loadu_ps(padded + m + 1), reverse));
}

__attribute__((target("avx512f,avx2,fma"))) void BuildTableAvx512(const float* padded, std::uint32_t rows,
                                                                  float* table) {
  const __m512i reverse = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (std::uint32_t m = 0; m < rows; ++m)
    _mm512_store_ps(table + 16 * m, _mm512_permutexvar_ps(reverse, _mm512_loadu_ps(padded + m + 1)));
}

// G blocks of 8 lags starting at b[0]: out[8g + v] for lag 8g + v.
template <int G>
__attribute__((target("avx2,fma"))) void RankBlocksAvx2(const float* table, const float* b, std::uint32_t rows,
                                                        double* out) {
  __m256d lo[G], hi[G];
  for (int g = 0; g < G; ++g) lo[g] = hi[g] = _mm256_setzero_pd();
  for (std::uint32_t m0 = 0; m0 < rows; m0 += FlushEvery) {
    const std::uint32_t m1 = std::min(rows, m0 + FlushEvery);
    __m256 s[G];
    for (int g = 0; g < G; ++g) s[g] = _mm256_setzero_ps();
    const float* row = table + 8 * std::size_t{m0};
    for (const float* bm = b + m0; bm != b + m1; ++bm, row += 8) {
      const __m256 r = _mm256_load_ps(row);
      for (int g = 0; g < G; ++g) s[g] = _mm256_fmadd_ps(_mm256_broadcast_ss(bm + 8 * g), r, s[g]);
    }
    for (int g = 0; g < G; ++g) {
      lo[g] = _mm256_add_pd(lo[g], _mm256_cvtps_pd(_mm256_castps256_ps128(s[g])));
      hi[g] = _mm256_add_pd(hi[g], _mm256_cvtps_pd(_mm256_extractf128_ps(s[g], 1)));
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm256_storeu_pd(out + 8 * g, lo[g]);
    _mm256_storeu_pd(out + 8 * g + 4, hi[g]);
  }
}

__attribute__((target("avx2,fma"))) void RankAvx2(const float* table, const float* b, std::uint32_t lags,
                                                  std::uint32_t rows, double* out) {
  const std::uint32_t blocks = (lags + 7) / 8;
  std::uint32_t u = 0;
  for (; u + 4 <= blocks; u += 4) RankBlocksAvx2<4>(table, b + 8 * u, rows, out + 8 * u);
  switch (blocks - u) {
    case 3: RankBlocksAvx2<3>(table, b + 8 * u, rows, out + 8 * u); break;
    case 2: RankBlocksAvx2<2>(table, b + 8 * u, rows, out + 8 * u); break;
    case 1: RankBlocksAvx2<1>(table, b + 8 * u, rows, out + 8 * u); break;
    default: break;
  }
}

__attribute__((target("avx512f,avx2,fma"))) inline __m512d LowHalfToDouble(__m512 v) {
  return _mm512_cvtps_pd(_mm512_castps512_ps256(v));
}
__attribute__((target("avx512f,avx2,fma"))) inline __m512d HighHalfToDouble(__m512 v) {
  return _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
}

// G blocks of 16 lags starting at b[0]: out[16g + v] for lag 16g + v.
template <int G>
__attribute__((target("avx512f,avx2,fma"))) void RankBlocksAvx512(const float* table, const float* b,
                                                                  std::uint32_t rows, double* out) {
  __m512d lo[G], hi[G];
  for (int g = 0; g < G; ++g) lo[g] = hi[g] = _mm512_setzero_pd();
  for (std::uint32_t m0 = 0; m0 < rows; m0 += FlushEvery) {
    const std::uint32_t m1 = std::min(rows, m0 + FlushEvery);
    __m512 s[G];
    for (int g = 0; g < G; ++g) s[g] = _mm512_setzero_ps();
    const float* row = table + 16 * std::size_t{m0};
    for (const float* bm = b + m0; bm != b + m1; ++bm, row += 16) {
      const __m512 r = _mm512_load_ps(row);
      for (int g = 0; g < G; ++g) s[g] = _mm512_fmadd_ps(_mm512_set1_ps(bm[16 * g]), r, s[g]);
    }
    for (int g = 0; g < G; ++g) {
      lo[g] = _mm512_add_pd(lo[g], LowHalfToDouble(s[g]));
      hi[g] = _mm512_add_pd(hi[g], HighHalfToDouble(s[g]));
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm512_storeu_pd(out + 16 * g, lo[g]);
    _mm512_storeu_pd(out + 16 * g + 8, hi[g]);
  }
}

__attribute__((target("avx512f,avx2,fma"))) void RankAvx512(const float* table, const float* b, std::uint32_t lags,
                                                            std::uint32_t rows, double* out) {
  const std::uint32_t blocks = (lags + 15) / 16;
  std::uint32_t u = 0;
  for (; u + 8 <= blocks; u += 8) RankBlocksAvx512<8>(table, b + 16 * u, rows, out + 16 * u);
  switch (blocks - u) {
    case 7: RankBlocksAvx512<7>(table, b + 16 * u, rows, out + 16 * u); break;
    case 6: RankBlocksAvx512<6>(table, b + 16 * u, rows, out + 16 * u); break;
    case 5: RankBlocksAvx512<5>(table, b + 16 * u, rows, out + 16 * u); break;
    case 4: RankBlocksAvx512<4>(table, b + 16 * u, rows, out + 16 * u); break;
    case 3: RankBlocksAvx512<3>(table, b + 16 * u, rows, out + 16 * u); break;
    case 2: RankBlocksAvx512<2>(table, b + 16 * u, rows, out + 16 * u); break;
    case 1: RankBlocksAvx512<1>(table, b + 16 * u, rows, out + 16 * u); break;
    default: break;
  }
}

// Σ x[i]² in double precision (each square of a float is exact there), four lanes at a time.
__attribute__((target("avx2,fma"))) double SumSquaresAvx2(const float* x, std::uint32_t n) {
  __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
  std::uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256d lo = _mm256_cvtps_pd(_mm_loadu_ps(x + i));
    const __m256d hi = _mm256_cvtps_pd(_mm_loadu_ps(x + i + 4));
    s0 = _mm256_fmadd_pd(lo, lo, s0);
    s1 = _mm256_fmadd_pd(hi, hi, s1);
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, _mm256_add_pd(s0, s1));
  double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  for (; i < n; ++i) sum += double(x[i]) * double(x[i]);
  return sum;
}

// Exact sums of N groups of 8 lags, interleaved so that the additions of one group need not wait
// for another's. Each lane adds its products in rising j like PlainCorrelation, so its sum is that
// function's to the last bit.
template <int N>
__attribute__((target("avx2,fma"))) void ExactGroupsAvx2(const float* a, const float* b, const std::uint32_t* groups,
                                                         std::uint32_t count, double* out) {
  __m256d lo[N], hi[N];
  for (int g = 0; g < N; ++g) lo[g] = hi[g] = _mm256_setzero_pd();
  for (std::uint32_t j = 0; j < count; ++j) {
    const __m256 av = _mm256_broadcast_ss(a + j);
    for (int g = 0; g < N; ++g) {
      const __m256 p = _mm256_mul_ps(av, _mm256_loadu_ps(b + groups[g] + j));
      lo[g] = _mm256_add_pd(lo[g], _mm256_cvtps_pd(_mm256_castps256_ps128(p)));
      hi[g] = _mm256_add_pd(hi[g], _mm256_cvtps_pd(_mm256_extractf128_ps(p, 1)));
    }
  }
  for (int g = 0; g < N; ++g) {
    _mm256_storeu_pd(out + 8 * g, lo[g]);
    _mm256_storeu_pd(out + 8 * g + 4, hi[g]);
  }
}

// The same for groups of 16 lags.
template <int N>
__attribute__((target("avx512f,avx2,fma"))) void ExactGroupsAvx512(const float* a, const float* b,
                                                                   const std::uint32_t* groups, std::uint32_t count,
                                                                   double* out) {
  __m512d lo[N], hi[N];
  for (int g = 0; g < N; ++g) lo[g] = hi[g] = _mm512_setzero_pd();
  for (std::uint32_t j = 0; j < count; ++j) {
    const __m512 av = _mm512_set1_ps(a[j]);
    for (int g = 0; g < N; ++g) {
      const __m512 p = _mm512_mul_ps(av, _mm512_loadu_ps(b + groups[g] + j));
      lo[g] = _mm512_add_pd(lo[g], LowHalfToDouble(p));
      hi[g] = _mm512_add_pd(hi[g], HighHalfToDouble(p));
    }
  }
  for (int g = 0; g < N; ++g) {
    _mm512_storeu_pd(out + 16 * g, lo[g]);
    _mm512_storeu_pd(out + 16 * g + 8, hi[g]);
  }
}

// Exact sums of every listed group (first lag index of each), four at a time.
template <int W, template <int> class TKernel>
void ExactGroups(const float* a, const float* b, const std::uint32_t* groups, std::uint32_t groupCount,
                 std::uint32_t count, double* out) {
  std::uint32_t g = 0;
  for (; g + 4 <= groupCount; g += 4) TKernel<4>::Run(a, b, groups + g, count, out + W * g);
  switch (groupCount - g) {
    case 3: TKernel<3>::Run(a, b, groups + g, count, out + W * g); break;
    case 2: TKernel<2>::Run(a, b, groups + g, count, out + W * g); break;
    case 1: TKernel<1>::Run(a, b, groups + g, count, out + W * g); break;
    default: break;
  }
}
template <int N>
struct TExactAvx2 {
  static void Run(const float* a, const float* b, const std::uint32_t* groups, std::uint32_t count, double* out) {
    ExactGroupsAvx2<N>(a, b, groups, count, out);
  }
};
template <int N>
struct TExactAvx512 {
  static void Run(const float* a, const float* b, const std::uint32_t* groups, std::uint32_t count, double* out) {
    ExactGroupsAvx512<N>(a, b, groups, count, out);
  }
};

// The largest of n fast values, and the groups of W lags holding a value of at least `floor`.
__attribute__((target("avx2,fma"))) double LargestAvx2(const double* v, std::uint32_t n) {
  __m256d m = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) m = _mm256_max_pd(m, _mm256_loadu_pd(v + i));
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, m);
  double best = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  for (; i < n; ++i) best = std::max(best, v[i]);
  return best;
}

__attribute__((target("avx2,fma"))) void GroupsReachingAvx2(const double* v, std::uint32_t n, std::uint32_t width,
                                                            double floor, std::vector<std::uint32_t>& groups) {
  const __m256d f = _mm256_set1_pd(floor);
  for (std::uint32_t g = 0; g < n; g += width) {
    // v holds whole groups (the vector passes fill the padding); lanes past n are masked out.
    int hit = 0;
    for (std::uint32_t i = g; i < g + width; i += 4) {
      int mask = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(v + i), f, _CMP_GE_OQ));
      if (i + 4 > n) mask &= (1 << (n > i ? n - i : 0)) - 1;
      hit |= mask;
    }
    if (hit) groups.push_back(g);
  }
}

#endif  // HUSHWAVE_X86

}  // namespace

struct TPeriodSearch::TScratch {
  std::vector<float> Window;      // x[0 … MaxPeriod + CorrLength − 1], then zeros for the last block
  std::vector<float> Padded;      // W zeros, x[0 … CorrLength − 1], W zeros
  std::vector<float> TableStore;  // the rows T[m], from the first 64-byte boundary on
  float* Table = nullptr;
  std::vector<double> Fast;           // fast correlation per lag index (lag − MinPeriod)
  std::vector<double> Exact;          // exact correlations of the groups being settled
  std::vector<std::uint32_t> Groups;  // first lag index of each group being settled
};

TPeriodSearch::TPeriodSearch(std::uint32_t minPeriod, std::uint32_t maxPeriod, std::uint32_t corrLength,
                             TSimdLevel level)
    : MinPeriod(minPeriod), MaxPeriod(maxPeriod), CorrLength(corrLength), Level(level) {
  if (!SimdLevelSupported(Level) || MaxPeriod < MinPeriod) Level = TSimdLevel::Plain;
  if (Level == TSimdLevel::Plain) return;
  const std::size_t lags = std::size_t{MaxPeriod} - MinPeriod + 1;
  const std::size_t paddedLags = (lags + WidestBlock - 1) / WidestBlock * WidestBlock;
  const std::size_t rows = std::size_t{CorrLength} + WidestBlock - 1;
  Scratch = std::make_unique<TScratch>();
  Scratch->Window.assign(std::size_t{MinPeriod} + paddedLags + CorrLength + WidestBlock, 0.0f);
  Scratch->Padded.assign(std::size_t{CorrLength} + 2 * WidestBlock, 0.0f);
  Scratch->TableStore.assign(rows * WidestBlock + WidestBlock, 0.0f);
  const auto address = reinterpret_cast<std::uintptr_t>(Scratch->TableStore.data());
  Scratch->Table = Scratch->TableStore.data() + ((64 - address % 64) % 64) / sizeof(float);
  Scratch->Fast.assign(paddedLags, 0.0);
  Scratch->Exact.assign(paddedLags, 0.0);
  Scratch->Groups.reserve(paddedLags / 8);
}

TPeriodSearch::~TPeriodSearch() = default;

std::uint32_t TPeriodSearch::Find(const float* x) { return Level == TSimdLevel::Plain ? FindPlain(x) : FindRanked(x); }

std::uint32_t TPeriodSearch::FindPlain(const float* x) const {
  std::uint32_t period = MinPeriod;
  double best = 0.0;
  for (std::uint32_t lag = MinPeriod; lag <= MaxPeriod; ++lag) {
    const double c = PlainCorrelation(x, x + lag, CorrLength);
    if (c > best) {
      best = c;
      period = lag;
    }
  }
  return period;
}

std::uint32_t TPeriodSearch::FindRanked(const float* x) {
#ifdef HUSHWAVE_X86
  TScratch& s = *Scratch;
  const std::uint32_t lags = MaxPeriod - MinPeriod + 1;
  const std::uint32_t reach = lags - 1 + CorrLength;  // samples of b that some lag uses
  std::copy(x, x + MinPeriod + reach, s.Window.begin());
  const float* a = s.Window.data();
  const float* b = a + MinPeriod;  // b[k + j] = x[MinPeriod + k + j]

  const double energyA = SumSquaresAvx2(a, CorrLength);
  if (energyA == 0.0) return MinPeriod;  // every product is 0, so no correlation is positive
  const double energyB = SumSquaresAvx2(b, reach);

  const bool wide = Level == TSimdLevel::Avx512;
  const std::uint32_t groupWidth = wide ? 16 : 8;
  const std::uint32_t rows = CorrLength + groupWidth - 1;
  std::copy(a, a + CorrLength, s.Padded.begin() + groupWidth);
  if (wide) {
    BuildTableAvx512(s.Padded.data(), rows, s.Table);
    RankAvx512(s.Table, b, lags, rows, s.Fast.data());
  } else {
    BuildTableAvx2(s.Padded.data(), rows, s.Table);
    RankAvx2(s.Table, b, lags, rows, s.Fast.data());
  }

  // Σ|a[j] × b[k + j]| ≤ ‖a‖ × ‖b[k … k + CorrLength − 1]‖ ≤ ‖a‖ × ‖b[0 … reach − 1]‖ for every lag;
  // the sums of squares are exact to (n + 1) × 2^-53 of themselves.
  const double energyError = 1.0 + 2.0 * Gamma(double(reach) + 1.0, Unit64);
  const double factor = 1.01 * (Unit32 + Gamma(FlushEvery, Unit32) + 2.0 * Gamma(CorrLength, Unit64) * 1.01);
  const double bound = factor * std::sqrt(energyA * energyB) * energyError * (1.0 + 8.0 * Unit64) +
                       4.0 * CorrLength * SmallestFloat;

  // A lag k can win only if fast[k] + bound ≥ the winner's exact sum ≥ best fast − bound, and
  // fast[k] + bound > 0.
  const double bestFast = LargestAvx2(s.Fast.data(), lags);
  const double floor = std::max(bestFast - 2.0 * bound, std::nextafter(-bound, 0.0));
  s.Groups.clear();
  GroupsReachingAvx2(s.Fast.data(), lags, groupWidth, floor, s.Groups);
  const auto groupCount = static_cast<std::uint32_t>(s.Groups.size());
  if (groupCount == 0) return MinPeriod;
  if (wide)
    ExactGroups<16, TExactAvx512>(a, b, s.Groups.data(), groupCount, CorrLength, s.Exact.data());
  else
    ExactGroups<8, TExactAvx2>(a, b, s.Groups.data(), groupCount, CorrLength, s.Exact.data());

  // Every exact sum may take part: the winner is among them, and none beats it.
  std::uint32_t period = MinPeriod;
  double best = 0.0;
  for (std::uint32_t g = 0; g < groupCount; ++g) {
    const std::uint32_t first = s.Groups[g];
    const std::uint32_t end = std::min(lags, first + groupWidth);
    for (std::uint32_t k = first; k < end; ++k) {
      const double c = s.Exact[g * groupWidth + (k - first)];
      if (c > best) {
        best = c;
        period = MinPeriod + k;
      }
    }
  }
  return period;
#else
  return FindPlain(x);
#endif
}
