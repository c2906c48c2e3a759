#include "engine/processparams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const std::array<TFreqPreset, 7> FreqRange = {{
    {150.0, 10000.0, "標準のボーカル除去"},
    {150.0, 9000.0, "標準のボーカル抽出"},
    {130.0, 10000.0, "男性ボーカル除去"},
    {200.0, 12000.0, "女性ボーカル除去"},
    {130.0, 8000.0, "男性ボーカル抽出"},
    {200.0, 10000.0, "女性ボーカル抽出"},
    {20.0, 150.0, "ベースカット／抽出"},
}};

double BarPositionToFreq(int position) {
  return 2.0 * std::pow(10.0, position / 100.0);
}

int FreqToBarPosition(double freq) {
  // Clamp while still in floating point: log10 of 0 is -inf and of a negative number NaN, and
  // neither may reach the conversion to int.
  const double position = std::trunc(100.0 * std::log10(freq * 0.5) + 0.5);
  if (!(position > FreqBarMin)) return FreqBarMin;
  if (position > FreqBarMax) return FreqBarMax;
  return static_cast<int>(position);
}

double GetBalance(int position) {
  const int p = std::clamp(position, BalanceBarMin, BalanceBarMax);
  return (100.0 - p) / p;
}

double GetPhase(int position) {
  return position * std::numbers::pi / 180.0;
}

int FrameLengthFromIndex(int index) {
  return 2048 << std::clamp(index, FrameIndexMin, FrameIndexMax);
}

std::optional<TModeDefaults> ModeDefaults(unsigned mode) {
  switch (mode) {
    case 0: return TModeDefaults{30, 24, 0};  // 3.0 dB, 24 degrees, the standard removal band
    case 1: return TModeDefaults{3, 5, 1};    // 0.3 dB, 5 degrees, the standard extraction band
    default: return std::nullopt;
  }
}

bool ApplyModeDefaults(TProcessParams& params) {
  const auto defaults = ModeDefaults(params.ProcessMode);
  if (!defaults) return false;
  const TFreqPreset& band = FreqRange[defaults->PresetIndex];
  params.AmpTolerance = defaults->AmpBar;
  params.PhaseTolerance = defaults->PhaseBar;
  params.LowFreq = BarPositionToFreq(FreqToBarPosition(band.Low));
  params.HighFreq = BarPositionToFreq(FreqToBarPosition(band.High));
  return true;
}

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

void SetBandBins(TProcessParams& params, int sampleRate) {
  const int halfN = params.FrameLength / 2;
  if (params.FullRange && params.ProcessMode <= 1) {
    params.LowBin = 1;
    params.HighBin = halfN;
    return;
  }
  const double rate = sampleRate > 0 ? sampleRate : FallbackSampleRate;
  // One bin is rate / N Hz wide: 2.69 Hz at N = 16384 and 44.1 kHz.
  const double binsPerHz = params.FrameLength / rate;
  params.LowBin = EdgeToBin(params.LowFreq, binsPerHz, halfN);
  params.HighBin = EdgeToBin(params.HighFreq, binsPerHz, halfN);
}
