#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "engine/settings.h"
#include "ui/controls/songsettings.h"

class TParameterPanel;
class TSourceListModel;
class TSourcePanel;

// Each song's own vocal settings, between the parameter panel and the source list.
//
// The panel's settings are what every song without its own follows. A song gets its own settings
// when the user changes a song setting (a tolerance, the balance, the phase correction, the frame
// size; by a slider, a reset button, the stereo field or the suggestion) while it is selected;
// with several selected, each takes the change. With no song selected a change is the panel's.
// The mode, the band and the presets are the whole list's (TRoutedStep says exactly where each
// action goes). The list's context menu lets a song follow the panel again, and pastes one song's
// settings to the selected ones.
//
// The controls show the shown song's settings (TSourcePanel::ShownRow): its own, or the panel's
// when it follows the panel or none is selected. Every change is one step of the parameter
// panel's history (Edit › Undo), as it was routed: undo gives the panel and the songs back what
// they had before it and shows the selected song's settings again.
//
// The settings a run and the preview take for a song include the user's action in progress, so a
// slider being dragged is heard at once and a run started right after a change has it.
//
// Threading contract: GUI thread only.
class TPerSongSettings : public QObject {
  Q_OBJECT

public:
  TPerSongSettings(TParameterPanel& parameters, TSourcePanel& sources, TSourceListModel& list, QObject* owner);

  // The settings the songs that follow the panel are processed with.
  TSettings PanelSettings() const;
  // The settings the song at `row` is processed and previewed with (the panel's outside the list).
  TSettings SettingsOf(int row) const;
  // The song's own settings, or nothing while it follows the panel.
  std::optional<TSettings> OwnSettingsOf(int row) const;

  // Puts the shown song's settings on the controls (after the selection changed, or a lock of the
  // frame size ended).
  void ShowSelected();

  // The list's context menu: the selected songs follow the panel again; a song's settings are
  // copied; the copied settings are pasted to the selected songs. Each is a step of Edit › Undo.
  void FollowPanel();
  void Copy(int row);
  void Paste();

signals:
  // What a change did, for the status line; StatusDone takes back the words when the status line
  // still shows them.
  void StatusMessage(const QString& text);
  void StatusDone(const QString& text);
  // The settings of some song, or the panel's, have changed (the preview follows).
  void Changed();

private:
  // The panel's settings and the own settings of some songs (by id), as one step leaves them.
  struct TState {
    TControlPositions Panel;
    std::vector<std::pair<quint64, std::optional<TSongSettings>>> Songs;
  };
  TControlPositions PositionsOf(int row) const;
  TState Live() const;
  void Apply(const TState& state);
  void Record(const TState& before, const TState& after);
  void SelectionChanged();
  void Report(const TState& was, const TState& now);
  void Say(const QString& text);
  QString SongName(int row) const;

  TParameterPanel& Parameters;
  TSourcePanel& Sources;
  TSourceListModel& List;
  TControlPositions Panel;
  std::vector<quint64> Selection;  // the selected songs, as the changes made now go to them
  std::optional<TSongSettings> Copied;
  QString Showing;  // the status line's words about the shown song, while they are there
};
