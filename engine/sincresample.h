#pragma once

#include <cstdint>

#include "engine/simdlevel.h"

// Reads y back at ratio r times its speed with a 9-tap sinc, no window and no low-pass:
// x[i] = Σ y[j] × sinc(π (r i − j)) over j = trunc(r i) − 4 … trunc(r i) + 4 with 0 ≤ j < count,
// sinc(0) = 1, sinc(a) = sin(a) / a otherwise. Writes x[begin … end − 1] and nothing else.
//
// The plain level forms each sum tap by tap in single precision with one sine per tap. The vector
// levels use one sine per output sample (sin(a − kπ) = ±sin a) and a double-precision sum; they
// agree with the plain level far below one 16-bit step (about 1e-7 of full scale at most).
// Never allocates.
void SincResample(const float* y, std::uint32_t count, float* x, std::uint32_t begin, std::uint32_t end,
                  double ratio, TSimdLevel level);
