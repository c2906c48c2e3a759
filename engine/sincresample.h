#pragma once

#include <cstdint>

#include "engine/simdlevel.h"

// Reads y back at ratio r times its speed with a 9-tap sinc, no window and no low-pass:
// x[i] = Σ y[j] × sinc(π (r i − j)) over j = trunc(r i) − 4 … trunc(r i) + 4 with 0 ≤ j < count,
// sinc(0) = 1, sinc(a) = sin(a) / a otherwise. y has `count` samples, of which the caller hands in a
// window: window[k] = y[first + k]. Writes out[k] = x[begin + k] for k < end − begin, nothing else.
//
// The window must start at or before y[max(0, trunc(r begin) − 4)] and reach
// y[min(count − 1, trunc(r (end − 1)) + 27)]: the vector levels load whole vectors around the taps
// (which samples past the last tap hold does not matter). The whole of y is always such a window.
//
// The plain level forms each sum tap by tap in single precision with one sine per tap. The vector
// levels use one sine per output sample (sin(a − kπ) = ±sin a), which gives the same weights to
// about 1e-16, and add the taps as the plain level does. Only where a weight's last bits tip a
// rounding of the single-precision sum do the two differ, by a unit in its last place: below
// twice full scale at most one step of a 24-bit sample (2^-23).
// Never allocates.
void SincResample(const float* window, std::uint64_t first, std::uint64_t count, float* out, std::uint32_t begin,
                  std::uint32_t end, double ratio, TSimdLevel level);
