/*
 * Maps the vocal remover's port values onto the positions of the desktop controls, each clamped to
 * its range, and lets SettingsFromPositions build the engine's settings from those positions; the
 * key port becomes a semitone count the same way.
 */
#include "lv2/pluginports.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/controlscale.h"

namespace {
// A control value rounded to a whole position and kept within [low, high]; NaN gives low.
int Position(float value, int low, int high) {
  // The test is written negated so that NaN, which fails every comparison, falls into this branch.
  if (!(value >= static_cast<float>(low))) return low;
  if (value >= static_cast<float>(high)) return high;
  return static_cast<int>(std::lround(value));
}

double Within(float value, double low, double high) {
  if (!(value >= low)) return low;
  return std::min<double>(value, high);
}
}  // namespace

TSettings VocalSettings(const TVocalControls& c) {
  TControlPositions positions;
  positions.Mode = Position(c.Mode, 0, static_cast<int>(TMode::ExtractBand));
  positions.AmpBar = DbToAmpBar(
      Within(c.AmpTolerance, SettingLimits::AmpToleranceMinDb, SettingLimits::AmpToleranceMaxDb));
  positions.PhaseBar = Position(c.PhaseTolerance, ToleranceBarMin, ToleranceBarMax);
  positions.BalanceBar = Position(c.Balance, BalanceBarMin, BalanceBarMax);
  positions.PhaseCorrectionBar = Position(c.PhaseCorrection, PhaseBarMin, PhaseBarMax);
  positions.LowFreqBar = FreqToBarPosition(Within(c.BandLow, SettingLimits::BandMinHz, SettingLimits::BandMaxHz));
  positions.HighFreqBar = FreqToBarPosition(Within(c.BandHigh, SettingLimits::BandMinHz, SettingLimits::BandMaxHz));
  // NaN fails the test, so it leaves the band limit checked.
  positions.BandLimitChecked = !(c.FullRange >= 0.5f);
  int index = FrameIndexMin;
  while (index < FrameIndexMax && static_cast<float>(FrameLengthFromIndex(index + 1)) <= c.FrameSize) ++index;
  positions.FrameIndex = index;
  TSettings rest;
  rest.Normalize = false;
  return SettingsFromPositions(positions, rest);
}

int KeyOf(float value) { return Position(value, -7, 7); }
