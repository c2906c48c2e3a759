#pragma once

#include <string>

// One stored user preset: the controls it sets when applied. A negative Mode marks an empty slot;
// the other fields then hold the values a missing settings section reads as.
struct TUserSet {
  int Mode = -1;             // ModeGroup index, 0 … 4
  int AParam = 30;           // LevelToleranceBar position, 1 … 60
  int PParam = 24;           // PhaseToleranceBar position, 1 … 60
  int FrameSize = 3;         // FrameSizeBox index, 0 … 4
  double FRangeLow = 150.0;  // Hz
  double FRangeHigh = 10000.0;
  bool BandLimit = true;  // BandLimitBox checked
  std::string Name;       // the user's name for it, UTF-8; empty for none
};

inline constexpr int UserSetCount = 10;
