/*
 * Converts between the controls' positions and the engine's setting values, each scale paired with
 * its inverse. SettingsFromPositions and PositionsFromSettings combine the single-control
 * conversions, and SnapToControls runs a value through both. The inverses clamp while still in
 * floating point, so NaN and out-of-range values land on a bar end and never reach an int
 * conversion. Mode defaults take a band preset from FreqRange and put its edges through the
 * frequency bar.
 */
#include "ui/controls/controlscale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

// Indexed by TModeDefaults::PresetIndex; ModeDefaults uses only entries 0 and 1.
const std::array<TFreqPreset, 7> FreqRange = {{
    {150.0, 10000.0},  // standard vocal removal
    {150.0, 9000.0},   // standard vocal extraction
    {130.0, 10000.0},  // male vocal removal
    {200.0, 12000.0},  // female vocal removal
    {130.0, 8000.0},   // male vocal extraction
    {200.0, 10000.0},  // female vocal extraction
    {20.0, 150.0},     // bass cut or extraction
}};

double BarPositionToFreq(int position) { return 2.0 * std::pow(10.0, position / 100.0); }

int FreqToBarPosition(double freq) {
  // Clamp while still in floating point: log10 of 0 is -inf and of a negative number NaN, and
  // neither may reach the conversion to int.
  const double position = std::trunc(100.0 * std::log10(freq * 0.5) + 0.5);
  // The negated comparison also catches NaN, which fails every comparison, so NaN goes to the low
  // end.
  if (!(position > FreqBarMin)) return FreqBarMin;
  if (position > FreqBarMax) return FreqBarMax;
  return static_cast<int>(position);
}

double SnapToFreqScale(double freq) { return BarPositionToFreq(FreqToBarPosition(freq)); }

double AmpBarToDb(int position) { return position * 0.1; }

int DbToAmpBar(double db) {
  const double tenths = std::round(db * 10.0);
  if (!(tenths > ToleranceBarMin)) return ToleranceBarMin;
  if (tenths > ToleranceBarMax) return ToleranceBarMax;
  return static_cast<int>(tenths);
}

double GetBalance(int position) {
  const int p = std::clamp(position, BalanceBarMin, BalanceBarMax);
  // Since p is at least 1 after the clamp, this never divides by zero.
  return (100.0 - p) / p;
}

int BalanceToBar(double balance) {
  // (100 − p) / p = b  ⇔  p = 100 / (1 + b); the ratio is monotonic in p, so the nearest position
  // is one of the two around that point.
  if (!(balance > 0.0)) return BalanceBarMax;
  const double exact = 100.0 / (1.0 + balance);
  int best = BalanceBarCentre;
  double bestError = INFINITY;
  // The error is |log(ratio / balance)|, so the two candidates are compared as factors, not
  // differences. For balance 2.0 the exact point is 33.33: position 33 gives 67/33 = 2.030 (error
  // 0.015) and 34 gives 1.941 (error 0.030), so 33 wins. On a tie the floor candidate stays,
  // because the comparison is strict.
  for (const double candidate : {std::floor(exact), std::ceil(exact)}) {
    // An infinite balance makes exact 0, and the int clamp lifts that to 1.
    const int p = std::clamp(static_cast<int>(std::clamp(candidate, 0.0, 100.0)), BalanceBarMin, BalanceBarMax);
    const double error = std::fabs(std::log(GetBalance(p) / balance));
    if (error < bestError) {
      bestError = error;
      best = p;
    }
  }
  return best;
}

// Clamping the index keeps the shift within 0 … 4, so 3 → 16384 and 9 → 32768.
int FrameLengthFromIndex(int index) { return 2048 << std::clamp(index, FrameIndexMin, FrameIndexMax); }

std::optional<int> FrameIndexOf(int frameLength) {
  for (int i = FrameIndexMin; i <= FrameIndexMax; ++i)
    if (FrameLengthFromIndex(i) == frameLength) return i;
  return std::nullopt;
}

double VolumeGain(int position) { return position / 200.0; }

TSettings SettingsFromPositions(const TControlPositions& positions, const TSettings& rest) {
  TSettings s = rest;
  s.Mode = static_cast<TMode>(std::clamp(positions.Mode, 0, 4));
  s.FrameLength = FrameLengthFromIndex(positions.FrameIndex);
  s.AmpToleranceDb = AmpBarToDb(positions.AmpBar);
  s.PhaseToleranceDeg = positions.PhaseBar;
  s.FullRange = !positions.BandLimitChecked;
  s.Band = {BarPositionToFreq(positions.LowFreqBar), BarPositionToFreq(positions.HighFreqBar)};
  s.Balance = GetBalance(positions.BalanceBar);
  s.PhaseCorrectionDeg = positions.PhaseCorrectionBar;
  return s;
}

TControlPositions PositionsFromSettings(const TSettings& settings) {
  TControlPositions p;
  p.Mode = static_cast<int>(settings.Mode);
  // A frame length not in the box falls back to the default index, 16384 samples.
  p.FrameIndex = FrameIndexOf(settings.FrameLength).value_or(FrameIndexDefault);
  p.AmpBar = DbToAmpBar(settings.AmpToleranceDb);
  // A non-finite value is replaced first (1 degree here, 0 for the correction), because lround
  // cannot represent NaN or infinity.
  p.PhaseBar = std::clamp(
      static_cast<int>(std::lround(std::isfinite(settings.PhaseToleranceDeg) ? settings.PhaseToleranceDeg : 1.0)),
      ToleranceBarMin, ToleranceBarMax);
  p.BandLimitChecked = !settings.FullRange;
  p.LowFreqBar = FreqToBarPosition(settings.Band.LowHz);
  p.HighFreqBar = FreqToBarPosition(settings.Band.HighHz);
  p.BalanceBar = BalanceToBar(settings.Balance);
  p.PhaseCorrectionBar = std::clamp(
      static_cast<int>(std::lround(std::isfinite(settings.PhaseCorrectionDeg) ? settings.PhaseCorrectionDeg : 0.0)),
      PhaseBarMin, PhaseBarMax);
  return p;
}

TSettings SnapToControls(const TSettings& settings) {
  // Fields that are not sliders pass through as `rest`. For example, a low edge of 150 Hz becomes
  // position 188 and comes back as 2 × 10^1.88 ≈ 151.6 Hz.
  return SettingsFromPositions(PositionsFromSettings(settings), settings);
}

std::optional<TModeDefaults> ModeDefaults(TMode mode) {
  switch (mode) {
    // The first two fields are bar positions: tenths of a dB and whole degrees.
    case TMode::RemoveVocal: return TModeDefaults{30, 24, 0};  // 3.0 dB, 24 degrees, the standard removal band
    case TMode::ExtractVocal: return TModeDefaults{3, 5, 1};   // 0.3 dB, 5 degrees, the standard extraction band
    default: return std::nullopt;
  }
}

bool ApplyModeDefaults(TControlPositions& positions) {
  const auto defaults = ModeDefaults(static_cast<TMode>(positions.Mode));
  if (!defaults) return false;
  const TFreqPreset& band = FreqRange[defaults->PresetIndex];
  positions.AmpBar = defaults->AmpBar;
  positions.PhaseBar = defaults->PhaseBar;
  // The stored band is the snapped one: 150 Hz → 188 and 10000 Hz → 370, which are the
  // TControlPositions defaults.
  positions.LowFreqBar = FreqToBarPosition(band.Low);
  positions.HighFreqBar = FreqToBarPosition(band.High);
  return true;
}

std::string KeyShiftText(int semitones, std::string_view below, std::string_view above) {
  if (semitones == 0) return "0";
  std::string text(semitones < 0 ? below : above);
  const std::size_t at = text.find("%1");
  // Only the first "%1" is replaced. The magnitude is taken as long long, so the most negative int
  // has a representable absolute value.
  if (at != std::string::npos) text.replace(at, 2, std::to_string(std::abs(static_cast<long long>(semitones))));
  return text;
}
