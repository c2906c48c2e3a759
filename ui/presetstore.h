#pragma once

#include <array>

#include "ui/userset.h"

class TIniFile;

// The ten user presets and their place in the settings file: section "UserSet<n>" (n = 0 … 9) with
// the keys Mode, AParam, PParam, FrameSize, BandLimit, FRangeLow, FRangeHigh and Name (the
// user's name for it; a file without it reads as unnamed). No widgets: the
// window applies a preset to its controls and hands back what they show to be stored.
//
// A slot never stored (or a section missing from the file) reads as an empty preset (Mode -1).
class TPresetStore {
public:
  using TSlots = std::array<TUserSet, UserSetCount>;

  // Reads every slot; what the file lacks takes TUserSet's defaults.
  void Load(const TIniFile& ini);
  // Keeps `set` in slot `slot` (0 … UserSetCount-1) and writes its section at once: the save at
  // exit leaves the preset sections alone. False when the file could not be written; the slot is
  // then kept in memory all the same. A slot outside the range is refused.
  bool Store(int slot, const TUserSet& set, TIniFile& ini);

  const TUserSet& Slot(int slot) const { return Slots.at(static_cast<std::size_t>(slot)); }
  const TSlots& All() const { return Slots; }

private:
  TSlots Slots{};
};
