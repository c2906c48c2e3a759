#include "engine/settings.h"

#include <cmath>

namespace {
// Nearest bin of an edge, within 1 … N/2. Clamped as a double so that an absurd frequency (or
// NaN, which lands on bin 1) never overflows the conversion to int.
int EdgeToBin(double freq, double binsPerHz, int halfN) {
  const double bin = std::trunc(freq * binsPerHz + 0.5);
  if (!(bin > 1.0)) return 1;
  if (bin > halfN) return halfN;
  return static_cast<int>(bin);
}
}  // namespace

TBinRange BandBins(const TSettings& settings, int sampleRate) {
  const int halfN = settings.FrameLength / 2;
  if (settings.FullRange && IsVocalMode(settings.Mode)) return {1, halfN};
  const double rate = sampleRate > 0 ? sampleRate : SettingLimits::FallbackSampleRate;
  const double binsPerHz = settings.FrameLength / rate;
  return {EdgeToBin(settings.Band.LowHz, binsPerHz, halfN), EdgeToBin(settings.Band.HighHz, binsPerHz, halfN)};
}
