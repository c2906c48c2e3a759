#include "ui/controls/songsettings.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

void PrintTo(const TSongSettings& s, std::ostream* out) {
  *out << "{amp " << s.AmpBar << ", phase " << s.PhaseBar << ", balance " << s.BalanceBar << ", correction "
       << s.PhaseCorrectionBar << ", frame " << s.FrameIndex << "}";
}

namespace {

TSongSettings Own(int amp, int balance, int frame) {
  TSongSettings s;
  s.AmpBar = amp;
  s.BalanceBar = balance;
  s.FrameIndex = frame;
  return s;
}

}  // namespace

// A song's own settings replace the panel's five song fields and nothing else; without them the
// song is processed with the panel's.
TEST(SongSettings, OwnSettingsReplaceTheSongFieldsOnly) {
  TControlPositions panel;
  panel.Mode = 1;
  panel.BandLimitChecked = false;
  panel.LowFreqBar = 200;
  panel.PhaseBar = 7;
  EXPECT_EQ(SongPositions(panel, std::nullopt), panel);

  TSongSettings own{12, 40, 70, -8, 1};
  const TControlPositions song = SongPositions(panel, own);
  EXPECT_EQ(SongPart(song), own);
  TControlPositions expected = panel;
  expected.AmpBar = 12;
  expected.PhaseBar = 40;
  expected.BalanceBar = 70;
  expected.PhaseCorrectionBar = -8;
  expected.FrameIndex = 1;
  EXPECT_EQ(song, expected);
}

// Where each kind of action goes: the song fields to the selected songs (each keeping what the
// action did not change), to the panel with none selected, after a mode switch and for a preset;
// the mode and the band always to the panel. The tuned song's amplitude tolerance and frame size
// are those the mode switch and the preset set: the panel takes them all the same.
TEST(SongSettings, EachActionGoesWhereTheUserExpects) {
  TControlPositions panel;                    // the defaults
  const TSongSettings tuned = Own(3, 40, 1);  // extraction's amplitude tolerance, frame 2
  struct TCase {
    std::string Name;
    std::vector<std::optional<TSongSettings>> Selected;
    void (*Change)(TControlPositions&);
    bool WholeList;
    TControlPositions Panel;  // expected
    std::vector<std::optional<TSongSettings>> After;
  };
  const auto withPanel = [&](void (*change)(TControlPositions&)) {
    TControlPositions p = panel;
    change(p);
    return p;
  };
  const auto balance35 = [](TControlPositions& p) { p.BalanceBar = 35; };
  const auto amp20 = [](TControlPositions& p) { p.AmpBar = 20; };
  const auto band = [](TControlPositions& p) { p.LowFreqBar = 240; };
  const auto extraction = [](TControlPositions& p) {
    p.Mode = 1;
    ApplyModeDefaults(p);
  };
  const auto preset = [](TControlPositions& p) {
    p.AmpBar = 15;
    p.PhaseBar = 10;
    p.FrameIndex = 1;
  };
  TSongSettings following35 = SongPart(panel);
  following35.BalanceBar = 35;
  TSongSettings tuned35 = tuned;
  tuned35.BalanceBar = 35;
  TSongSettings tuned20 = tuned;
  tuned20.AmpBar = 20;
  TSongSettings following20 = SongPart(panel);
  following20.AmpBar = 20;
  const TCase cases[] = {
      {"none selected: the panel's", {}, balance35, false, withPanel(balance35), {}},
      {"a following song becomes its own", {std::nullopt}, balance35, false, panel, {following35}},
      {"a tuned song keeps its other values", {tuned}, balance35, false, panel, {tuned35}},
      {"several selected: each its own", {tuned, std::nullopt}, amp20, false, panel, {tuned20, following20}},
      {"the band is the whole list's", {std::nullopt, tuned}, band, false, withPanel(band), {std::nullopt, tuned}},
      {"a mode switch with its defaults",
       {tuned, std::nullopt},
       extraction,
       false,
       withPanel(extraction),
       {tuned, std::nullopt}},
      {"a preset", {tuned}, preset, true, withPanel(preset), {tuned}},
  };
  for (const TCase& c : cases) {
    // The controls show the first selected song's settings, as the window does.
    const TControlPositions before = SongPositions(panel, c.Selected.empty() ? std::nullopt : c.Selected.front());
    TControlPositions after = before;
    c.Change(after);
    const TRoutedStep step = RouteStep(before, after, panel, c.Selected, c.WholeList);
    EXPECT_EQ(step.Panel, c.Panel) << c.Name;
    EXPECT_EQ(step.Selected, c.After) << c.Name;
  }
}
