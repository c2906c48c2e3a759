#pragma once

#include <cstdint>

#include "engine/simdlevel.h"

// Reads y back at ratio r times its speed with a 9-tap sinc, no window and no low-pass:
// x[i] = Σ y[j] × sinc(π (r i − j)) over j = trunc(r i) − 4 … trunc(r i) + 4 with 0 ≤ j < count,
// sinc(0) = 1, sinc(a) = sin(a) / a otherwise. Writes x[begin … end − 1] and nothing else.
//
// The plain level forms each sum tap by tap in single precision with one sine per tap. The vector
// levels use one sine per output sample (sin(a − kπ) = ±sin a), which gives the same weights to
// about 1e-16, and add the taps as the plain level does. Only where a weight's last bits tip a
// rounding of the single-precision sum do the two differ, by a unit in its last place: below
// twice full scale at most one step of a 24-bit sample (2^-23).
// Never allocates.
void SincResample(const float* y, std::uint32_t count, float* x, std::uint32_t begin, std::uint32_t end,
                  double ratio, TSimdLevel level);
