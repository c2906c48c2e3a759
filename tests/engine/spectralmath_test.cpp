/*
 * Tests the SpectralMath logarithm, exponential and absolute angle against the standard library,
 * each over many random inputs from a fixed seed plus chosen points, all to within 1e-15.
 */
#include "engine/spectralmath.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace SpectralMath;

// Each function against the library over its whole range: a log-uniform spread of magnitudes,
// plus the points where the range reductions switch.
TEST(SpectralMath, LogOfMatchesTheLibrary) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> exponent(-300.0, 300.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = std::pow(10.0, exponent(rng));
    // The error is relative, except that near x = 1, where log x nears zero, it is divided by 1
    // and so measured absolutely.
    worst = std::max(worst, std::fabs(LogOf(x) - std::log(x)) / std::max(1.0, std::fabs(std::log(x))));
  }
  for (double x : {1.0, 2.0, 0.5, 1.4142135623730951, 1.4142135623730954, 1.0 + 1e-15, 1.0 - 1e-16,
                   2.2250738585072014e-308, 1.7976931348623157e308}) {
    worst = std::max(worst, std::fabs(LogOf(x) - std::log(x)) / std::max(1.0, std::fabs(std::log(x))));
  }
  EXPECT_LT(worst, 1e-15);
}

TEST(SpectralMath, ExpOfMatchesTheLibraryAndVanishesBelowItsRange) {
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> argument(-708.0, 0.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    // Odd steps cover −708..0 and even ones −7.08..0, so arguments near zero get as many samples
    // as the wide range.
    const double x = i % 2 ? argument(rng) : argument(rng) / 100;
    worst = std::max(worst, std::fabs(ExpOf(x) - std::exp(x)) / std::exp(x));
  }
  EXPECT_LT(worst, 1e-15);
  EXPECT_EQ(ExpOf(0.0), 1.0);
  EXPECT_NEAR(ExpOf(-12.0), std::exp(-12.0), 1e-15 * std::exp(-12.0));
  // ExpOf returns exactly 0 at −709 and below, down to minus infinity, where std::exp still gives
  // a tiny nonzero value.
  EXPECT_EQ(ExpOf(-709.0), 0.0);
  EXPECT_EQ(ExpOf(-1e300), 0.0);
  EXPECT_EQ(ExpOf(-HUGE_VAL), 0.0);
}

TEST(SpectralMath, AbsAngleOfMatchesTheLibraryInEveryOctant) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> angle(-Pi, Pi), magnitude(-200.0, 200.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double a = angle(rng), r = std::pow(10.0, magnitude(rng));
    const double re = r * std::cos(a), im = r * std::sin(a);
    // The error is absolute on |atan2(im, re)|, and magnitudes run from 1e-200 to 1e200, so the
    // result must not depend on scale.
    worst = std::max(worst, std::fabs(AbsAngleOf(re, im) - std::fabs(std::atan2(im, re))));
  }
  // The axes, the diagonals and the switch points of the reduction.
  for (double a : {0.0, Pi / 24, Pi / 12, Pi / 8, Pi / 6, Pi / 4, Pi / 2, 3 * Pi / 4, Pi}) {
    for (double sign : {1.0, -1.0}) {
      const double re = std::cos(a), im = sign * std::sin(a);
      worst = std::max(worst, std::fabs(AbsAngleOf(re, im) - std::fabs(std::atan2(im, re))));
    }
  }
  EXPECT_LT(worst, 1e-15);
  EXPECT_EQ(AbsAngleOf(1.0, 0.0), 0.0);
  EXPECT_NEAR(AbsAngleOf(-1.0, 0.0), Pi, 1e-15);
  EXPECT_NEAR(AbsAngleOf(0.0, -3.0), Pi / 2, 1e-15);
}

}  // namespace
