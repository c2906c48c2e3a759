#include "ui/controls/songsettings.h"

namespace {

// Each field of the song's part, as a member of both structures.
struct TSongField {
  int TControlPositions::*Control;
  int TSongSettings::*Song;
};
constexpr TSongField SongFields[] = {
    {&TControlPositions::AmpBar, &TSongSettings::AmpBar},
    {&TControlPositions::PhaseBar, &TSongSettings::PhaseBar},
    {&TControlPositions::BalanceBar, &TSongSettings::BalanceBar},
    {&TControlPositions::PhaseCorrectionBar, &TSongSettings::PhaseCorrectionBar},
    {&TControlPositions::FrameIndex, &TSongSettings::FrameIndex},
};

}  // namespace

TSongSettings SongPart(const TControlPositions& positions) {
  TSongSettings song;
  for (const TSongField& f : SongFields) song.*f.Song = positions.*f.Control;
  return song;
}

TControlPositions SongPositions(const TControlPositions& panel, const std::optional<TSongSettings>& own) {
  TControlPositions positions = panel;
  if (own)
    for (const TSongField& f : SongFields) positions.*f.Control = *own.*f.Song;
  return positions;
}

TRoutedStep RouteStep(const TControlPositions& before, const TControlPositions& after, const TControlPositions& panel,
                      const std::vector<std::optional<TSongSettings>>& selected, bool wholeList) {
  TRoutedStep step{panel, selected};
  const bool modeChanged = before.Mode != after.Mode;
  if (wholeList) {
    // A preset sets the mode, the band, both tolerances and the frame size whole.
    step.Panel.Mode = after.Mode;
    step.Panel.BandLimitChecked = after.BandLimitChecked;
    step.Panel.LowFreqBar = after.LowFreqBar;
    step.Panel.HighFreqBar = after.HighFreqBar;
    step.Panel.AmpBar = after.AmpBar;
    step.Panel.PhaseBar = after.PhaseBar;
    step.Panel.FrameIndex = after.FrameIndex;
  } else if (modeChanged) {
    // The mode the user chose brings its defaults to the panel, whatever the shown song had.
    step.Panel.Mode = after.Mode;
    ApplyModeDefaults(step.Panel);
  }
  // The band is the whole list's, each bound as far as the action changed it.
  if (before.BandLimitChecked != after.BandLimitChecked) step.Panel.BandLimitChecked = after.BandLimitChecked;
  if (before.LowFreqBar != after.LowFreqBar) step.Panel.LowFreqBar = after.LowFreqBar;
  if (before.HighFreqBar != after.HighFreqBar) step.Panel.HighFreqBar = after.HighFreqBar;
  const bool toPanel = wholeList || modeChanged || selected.empty();
  for (const TSongField& f : SongFields) {
    if (before.*f.Control == after.*f.Control) continue;
    if (toPanel) {
      step.Panel.*f.Control = after.*f.Control;
      continue;
    }
    for (std::optional<TSongSettings>& own : step.Selected) {
      if (!own) own = SongPart(panel);
      *own.*f.Song = after.*f.Control;
    }
  }
  return step;
}
