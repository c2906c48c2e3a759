#pragma once

#include <bit>
#include <cstdint>

// Branch-free logarithm, exponential and angle for the spectral core's per-bin loops. Unlike the
// library calls they inline into a loop the compiler can vectorise, so a whole band of bins is
// scored in a few sweeps. Every choice selects between values already computed (or constants):
// a choice of results would leave arithmetic in a branch, which the compiler may not speculate. Each stays within a few
// units in the last place of the library result over the range it states (checked in the tests); outside that range the
// result is unspecified.

namespace SpectralMath {

inline constexpr double Pi = 3.141592653589793;
// ln 2 in two parts: the high part has zero low bits, so k × Ln2Hi is exact for |k| < 2^11.
inline constexpr double Ln2Hi = 0.6931471803691238;
inline constexpr double Ln2Lo = 1.9082149292705877e-10;

// ln x for a normal, positive, finite x.
inline double LogOf(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  // The biased exponent read as a double: 2^52 + e placed in the mantissa, minus 2^52.
  double e = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - 4503599627370496.0 - 1023.0;
  double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);  // 1 ≤ m < 2
  const bool high = m > 1.4142135623730951;
  m *= high ? 0.5 : 1.0;
  e += high ? 1.0 : 0.0;
  // ln m = 2 atanh s with s = (m − 1)/(m + 1), |s| ≤ 0.1716: ten terms of the odd series reach
  // s^21 / 21 < 1e-17 relative.
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  double p = 1.0 / 19;
  p = p * z + 1.0 / 17;
  p = p * z + 1.0 / 15;
  p = p * z + 1.0 / 13;
  p = p * z + 1.0 / 11;
  p = p * z + 1.0 / 9;
  p = p * z + 1.0 / 7;
  p = p * z + 1.0 / 5;
  p = p * z + 1.0 / 3;
  return e * Ln2Hi + (e * Ln2Lo + 2.0 * s + 2.0 * s * z * p);
}

// e^x for x ≤ 0; 0 below −708, where the true value is at most 3.3e-308.
inline double ExpOf(double x) {
  const double vanishes = x < -708.0 ? 0.0 : 1.0;
  x = x > -708.0 ? x : -708.0;
  // Round x / ln 2 to the nearest integer k with the 1.5 × 2^52 shift, which leaves k in the
  // low bits of t; then e^x = 2^k e^r with |r| ≤ ln 2 / 2.
  const double shift = 6755399441055744.0;
  const double t = x * 1.4426950408889634 + shift;
  const double k = t - shift;
  const double r = (x - k * Ln2Hi) - k * Ln2Lo;
  // Taylor to r^12 / 12!: the first term left out is below 2e-16 relative.
  double p = 1.0 / 479001600;
  p = p * r + 1.0 / 39916800;
  p = p * r + 1.0 / 3628800;
  p = p * r + 1.0 / 362880;
  p = p * r + 1.0 / 40320;
  p = p * r + 1.0 / 5040;
  p = p * r + 1.0 / 720;
  p = p * r + 1.0 / 120;
  p = p * r + 1.0 / 24;
  p = p * r + 1.0 / 6;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  // 2^k built from its exponent field: k + 1023 in bits 52 … 62 (k ≥ −1022 here).
  const double scale = std::bit_cast<double>((std::bit_cast<std::uint64_t>(t) + 1023) << 52);
  return p * scale * vanishes;
}

// |atan2(im, re)|, 0 … π, for (re, im) finite and not both zero.
inline double AbsAngleOf(double re, double im) {
  const double a = im < 0 ? -im : im;
  const double b = re < 0 ? -re : re;
  const bool steep = a > b;
  const double t = (steep ? b : a) / (steep ? a : b);  // 0 … 1: an angle of 0 … π/4
  // Measure t from the nearest of π/24, 3π/24, 5π/24, so that the rest u stays within
  // tan(π/24) = 0.1317 and nine terms of the arc tangent series reach u^19 / 19 < 1e-18.
  const bool third = t > 0.5773502691896257;   // tan(π/6)
  const bool second = t > 0.2679491924311227;  // tan(π/12)
  const double centre = third ? 0.6544984694978736 : second ? 0.39269908169872414 : 0.1308996938995747;
  const double tanCentre = third ? 0.7673269879789604 : second ? 0.41421356237309503 : 0.13165249758739583;
  const double u = (t - tanCentre) / (1.0 + t * tanCentre);
  const double z = u * u;
  double p = 1.0 / 17;
  p = -p * z + 1.0 / 15;
  p = -p * z + 1.0 / 13;
  p = -p * z + 1.0 / 11;
  p = -p * z + 1.0 / 9;
  p = -p * z + 1.0 / 7;
  p = -p * z + 1.0 / 5;
  p = -p * z + 1.0 / 3;
  // Selecting constants rather than results keeps the sweep free of branches.
  double angle = centre + (u - u * z * p);
  angle = angle * (steep ? -1.0 : 1.0) + (steep ? Pi / 2 : 0.0);
  return angle * (re < 0 ? -1.0 : 1.0) + (re < 0 ? Pi : 0.0);
}

}  // namespace SpectralMath
