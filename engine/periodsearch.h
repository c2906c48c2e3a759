#pragma once

#include <cstdint>
#include <memory>

#include "engine/simdlevel.h"

// Finds the pitch period at the start of a stretch of samples by autocorrelation.
//
// The correlation of a lag is c(lag) = Σ x[j] × x[lag + j] over j = 0 … CorrLength − 1, each
// product rounded to single precision and the products added in double precision in rising j.
// Find returns the smallest lag in [MinPeriod, MaxPeriod] whose c is the largest and positive, or
// MinPeriod when no c is positive (silence, for example).
//
// Contract:
// - Find reads x[0 … MaxPeriod + CorrLength − 1] and nothing else.
// - Every level returns exactly the lag the plain sum above picks: the vector levels rank the lags
//   with a fast single-precision pass, then settle every lag that an error bound cannot rule out
//   with that very sum, so ties (a perfectly periodic signal) still go to the smallest lag.
// - Allocates only in the constructor (throws std::bad_alloc there). One object per thread.
class TPeriodSearch {
public:
  TPeriodSearch(std::uint32_t minPeriod, std::uint32_t maxPeriod, std::uint32_t corrLength,
                TSimdLevel level = BestSimdLevel());
  ~TPeriodSearch();
  TPeriodSearch(const TPeriodSearch&) = delete;
  TPeriodSearch& operator=(const TPeriodSearch&) = delete;

  std::uint32_t Find(const float* x);

  std::uint32_t MinPeriod, MaxPeriod, CorrLength;
  TSimdLevel Level;

private:
  std::uint32_t FindPlain(const float* x) const;
  std::uint32_t FindRanked(const float* x);

  struct TScratch;
  std::unique_ptr<TScratch> Scratch;
};
