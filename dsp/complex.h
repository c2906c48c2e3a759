#pragma once

#include <cmath>

// A complex value of two doubles, copied by value. Laid out as (re, im) so that an array of
// TComplex is exactly the interleaved array the FFT kernel transforms in place.
struct TComplex {
  double re = 0.0;
  double im = 0.0;

  TComplex() = default;
  TComplex(double real, double imag) : re(real), im(imag) {}

  double Power() const { return re * re + im * im; }
  void SetPolar(double magnitude, double angle) {
    re = magnitude * std::cos(angle);
    im = magnitude * std::sin(angle);
  }
  // Flips the sign bit, so an imaginary part of 0.0 becomes -0.0.
  void Conjugate() { im = -im; }
};
static_assert(sizeof(TComplex) == 2 * sizeof(double), "TComplex must stay two packed doubles");
