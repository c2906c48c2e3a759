/*
 * Checks that TPresetStore reads user-set slots from an ini file and writes them back. Slots with
 * no section read as a default TUserSet, and keys missing from a section keep their defaults.
 * Store accepts only slots from 0 to UserSetCount - 1, keeps the file's other lines, and what it
 * writes loads back the same.
 */
#include "ui/presetstore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testfiles.h"
#include "ui/inifile.h"

namespace {

// Binary mode keeps the bytes exactly as written, so the file's unchanged prefix can be compared
// directly.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Equal when all eight compared fields match; comparing against a default TUserSet is how an empty
// slot is detected.
bool Same(const TUserSet& a, const TUserSet& b) {
  return a.Mode == b.Mode && a.AParam == b.AParam && a.PParam == b.PParam && a.FrameSize == b.FrameSize &&
         a.FRangeLow == b.FRangeLow && a.FRangeHigh == b.FRangeHigh && a.BandLimit == b.BandLimit && a.Name == b.Name;
}

}  // namespace

TEST(PresetStore, ASlotNeverStoredReadsEmptyAndHandEditedKeysAreTaken) {
  TTempDir dir;
  const auto file = dir / "Hushwave.ini";
  // Only slot 4 has a section, and it has no PParam, FrameSize, FRangeLow or Name key.
  std::ofstream(file) << "[UserSet4]\nMode=2\nAParam=17\nBandLimit=0\nFRangeHigh=4000.5\n";
  TPresetStore store;
  store.Load(TIniFile(file));
  const TUserSet empty;
  for (int slot = 0; slot < UserSetCount; ++slot) {
    if (slot == 4) continue;
    EXPECT_TRUE(Same(store.Slot(slot), empty)) << slot;
  }
  const TUserSet& four = store.Slot(4);
  EXPECT_EQ(four.Mode, 2);
  EXPECT_EQ(four.AParam, 17);
  EXPECT_EQ(four.PParam, empty.PParam);  // missing keys keep the defaults
  EXPECT_FALSE(four.BandLimit);
  EXPECT_DOUBLE_EQ(four.FRangeHigh, 4000.5);
  EXPECT_EQ(four.Name, "");  // a file from before names reads as unnamed
}

TEST(PresetStore, StoredSlotsComeBackFromTheFileAndLeaveItsOtherLinesAlone) {
  TTempDir dir;
  const auto file = dir / "Hushwave.ini";
  const std::string before = "; mine\n[Directories]\nDestDir=/out\n";
  std::ofstream(file) << before;
  struct Case {
    int slot;
    TUserSet set;
    bool stored;
  };
  // Slots -1 and UserSetCount are outside the valid range, so Store must return false for them;
  // slot 0 checks that a non-ASCII name survives.
  const Case cases[] = {
      {0, {1, 3, 5, 2, 150.0, 9000.0, true, "夏の歌 live"}, true},
      {9, {4, 60, 1, 4, 20.0, 21929.6, false, ""}, true},
      {-1, {0, 10, 10, 0, 100.0, 200.0, true, ""}, false},
      {UserSetCount, {0, 10, 10, 0, 100.0, 200.0, true, ""}, false},
  };
  TPresetStore store;
  for (const Case& c : cases) {
    // Each Store gets a fresh TIniFile over the same file, so each write must keep what the
    // earlier ones wrote.
    TIniFile ini(file);
    EXPECT_EQ(store.Store(c.slot, c.set, ini), c.stored) << c.slot;
  }
  EXPECT_EQ(ReadText(file).substr(0, before.size()), before);
  TPresetStore again;
  again.Load(TIniFile(file));
  for (const Case& c : cases) {
    if (!c.stored) continue;
    EXPECT_TRUE(Same(again.Slot(c.slot), c.set)) << c.slot;
    // The storing object's own slots must match too, not only a fresh load.
    EXPECT_TRUE(Same(store.Slot(c.slot), c.set)) << c.slot;
  }
  EXPECT_TRUE(Same(again.Slot(5), TUserSet{}));
}
