#pragma once

#include <optional>
#include <vector>

#include "ui/controls/controlscale.h"

// A song's own vocal settings: the five controls a song of the list may hold apart from the
// panel's (both tolerances, the balance, the phase correction and the frame size), as positions
// of those controls. The mode and the band are never a song's own: they are the whole list's.
//
// Qt-free; pure functions.
struct TSongSettings {
  int AmpBar = 30;
  int PhaseBar = 24;
  int BalanceBar = BalanceBarCentre;
  int PhaseCorrectionBar = 0;
  int FrameIndex = FrameIndexDefault;
  friend bool operator==(const TSongSettings&, const TSongSettings&) = default;
};

// The song's part of the controls' positions.
TSongSettings SongPart(const TControlPositions& positions);

// The positions a song is processed and previewed with: the panel's, with the song's own
// settings over them when it has some.
TControlPositions SongPositions(const TControlPositions& panel, const std::optional<TSongSettings>& own);

// Where one user action on the controls goes, the controls having moved from `before` to `after`.
//
// - A change of the mode or the band is the panel's (the whole list's).
// - A change of a song's part is the selected songs' own: each selected song takes the fields
//   that changed and keeps its other values (a song that followed the panel starts from the
//   panel's). With no song selected it is the panel's.
// - An action that changes the mode, or is a preset (`wholeList`), is the panel's whole: the
//   selected songs keep their own settings, if they have some. A mode switch brings the mode's
//   defaults to the panel; a preset gives it the mode, the band, the tolerances and the frame
//   size it sets, even where they equal what the shown song had.
//
// `selected` holds the selected songs' own settings (nothing for one that follows the panel);
// the result holds them after the action, in the same order, and the panel's positions.
struct TRoutedStep {
  TControlPositions Panel;
  std::vector<std::optional<TSongSettings>> Selected;
};
TRoutedStep RouteStep(const TControlPositions& before, const TControlPositions& after, const TControlPositions& panel,
                      const std::vector<std::optional<TSongSettings>>& selected, bool wholeList);
