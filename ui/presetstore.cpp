/*
 * Keeps the preset slots in memory and mirrors each one in its own settings-file section. Load
 * reads every slot, falling back key by key to a default TUserSet. Store writes only the one
 * section it changes.
 */
#include "ui/presetstore.h"

#include <string>

#include "ui/inifile.h"

namespace {

// For example, slot 3 maps to "UserSet3".
std::string Section(int slot) { return "UserSet" + std::to_string(slot); }

}  // namespace

void TPresetStore::Load(const TIniFile& ini) {
  // Each missing key takes this default-constructed set's value.
  const TUserSet empty;
  for (int slot = 0; slot < UserSetCount; ++slot) {
    const std::string section = Section(slot);
    TUserSet& set = Slots[static_cast<std::size_t>(slot)];
    set.Mode = ini.ReadInteger(section, "Mode", empty.Mode);
    set.AParam = ini.ReadInteger(section, "AParam", empty.AParam);
    set.PParam = ini.ReadInteger(section, "PParam", empty.PParam);
    set.FrameSize = ini.ReadInteger(section, "FrameSize", empty.FrameSize);
    set.BandLimit = ini.ReadBool(section, "BandLimit", empty.BandLimit);
    set.FRangeLow = ini.ReadFloat(section, "FRangeLow", empty.FRangeLow);
    set.FRangeHigh = ini.ReadFloat(section, "FRangeHigh", empty.FRangeHigh);
    set.Name = ini.ReadString(section, "Name", empty.Name);
  }
}

bool TPresetStore::Store(int slot, const TUserSet& set, TIniFile& ini) {
  if (slot < 0 || slot >= UserSetCount) return false;
  // The slot is updated before any write, so a failed write still leaves it in memory.
  Slots[static_cast<std::size_t>(slot)] = set;
  const std::string section = Section(slot);
  // The && stops at the first failed write, leaves the later keys unwritten, and returns false.
  return ini.WriteInteger(section, "Mode", set.Mode) && ini.WriteInteger(section, "AParam", set.AParam) &&
         ini.WriteInteger(section, "PParam", set.PParam) && ini.WriteInteger(section, "FrameSize", set.FrameSize) &&
         ini.WriteBool(section, "BandLimit", set.BandLimit) && ini.WriteFloat(section, "FRangeLow", set.FRangeLow) &&
         ini.WriteFloat(section, "FRangeHigh", set.FRangeHigh) && ini.WriteString(section, "Name", set.Name);
}
