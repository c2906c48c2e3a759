/*
 * Keeps the panel's own settings (Panel) apart from the per-song settings stored in the list
 * model, and decides which of them each user action on the parameter controls changes. The
 * constructor routes every recorded panel action through RouteStep over the songs in Selection,
 * applies the result and hands the history undo and redo calls that restore whole states. Live()
 * reports the same split for an action still in progress, so PositionsOf, SettingsOf and
 * OwnSettingsOf can answer mid-drag. FollowPanel and Paste build before and after states
 * themselves and record them through Record; Apply is the one place that writes states back and
 * refreshes the controls.
 */
#include "ui/persongsettings.h"

#include <algorithm>

#include "ui/parameterpanel.h"
#include "ui/sourcelistmodel.h"
#include "ui/sourcepanel.h"

TPerSongSettings::TPerSongSettings(TParameterPanel& parameters, TSourcePanel& sources, TSourceListModel& list,
                                   QObject* owner)
    : QObject(owner), Parameters(parameters), Sources(sources), List(list), Panel(parameters.Positions()) {
  // The action has ended when it is routed: Live() is the state before it.
  Parameters.SetStepRoute([this](const TControlPositions& before, const TControlPositions& after, bool preset) {
    // The own settings are collected in the order of was.Songs, so step.Selected[i] below maps
    // back to the song at index i.
    const TState was = Live();
    std::vector<std::optional<TSongSettings>> own;
    for (const auto& song : was.Songs) own.push_back(song.second);
    const TRoutedStep step = RouteStep(before, after, Panel, own, preset);
    TState now{step.Panel, was.Songs};
    for (std::size_t i = 0; i < now.Songs.size(); ++i) now.Songs[i].second = step.Selected[i];
    Apply(now);
    Report(was, now);
    // Both calls capture whole states by value and always return true, so each undo or redo moves
    // the history and restores the panel and those songs exactly.
    return TParameterPanel::TStepCalls{[this, was] {
                                         Apply(was);
                                         return true;
                                       },
                                       [this, now] {
                                         Apply(now);
                                         return true;
                                       }};
  });
  // Any selection change or row insert, remove or reset rebuilds Selection, so a removed row's id
  // is dropped.
  connect(&Sources, &TSourcePanel::SelectionChanged, this, &TPerSongSettings::SelectionChanged);
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(&List, signal, this, &TPerSongSettings::SelectionChanged);
  connect(&List, &QAbstractItemModel::modelReset, this, &TPerSongSettings::SelectionChanged);
  connect(&Sources, &TSourcePanel::FollowPanelRequested, this, &TPerSongSettings::FollowPanel);
  connect(&Sources, &TSourcePanel::CopySettingsRequested, this, &TPerSongSettings::Copy);
  connect(&Sources, &TSourcePanel::PasteSettingsRequested, this, &TPerSongSettings::Paste);
}

// The panel's settings and the selected songs' own, with the user's action in progress routed
// as its step will be.
TPerSongSettings::TState TPerSongSettings::Live() const {
  TState state{Panel, {}};
  std::vector<std::optional<TSongSettings>> own;
  for (const quint64 id : Selection) {
    const auto row = List.RowOf(id);
    // An id whose row is gone is skipped, so Songs can be shorter than Selection.
    if (!row) continue;
    state.Songs.emplace_back(id, List.OwnSettings(*row));
    own.push_back(state.Songs.back().second);
  }
  // A slider still held is routed provisionally (never as a preset), so readers during a drag see
  // what the settled step will do.
  if (const auto before = Parameters.ActionBefore()) {
    const TRoutedStep step = RouteStep(*before, Parameters.Positions(), Panel, own, false);
    state.Panel = step.Panel;
    for (std::size_t i = 0; i < state.Songs.size(); ++i) state.Songs[i].second = step.Selected[i];
  }
  return state;
}

TControlPositions TPerSongSettings::PositionsOf(int row) const {
  const TState live = Live();
  // A selected song's live value overrides the list's value, including a routed std::nullopt that
  // makes it follow the panel.
  std::optional<TSongSettings> own = List.OwnSettings(row);
  for (const auto& [id, selected] : live.Songs)
    if (id == List.Id(row)) own = selected;
  return SongPositions(live.Panel, own);
}

TSettings TPerSongSettings::PanelSettings() const { return SettingsFromPositions(Live().Panel, Parameters.Settings()); }

TSettings TPerSongSettings::SettingsOf(int row) const {
  // A row outside the list, such as -1, gets the panel's settings.
  if (row < 0 || row >= List.rowCount()) return PanelSettings();
  return SettingsFromPositions(PositionsOf(row), Parameters.Settings());
}

std::optional<TSettings> TPerSongSettings::OwnSettingsOf(int row) const {
  const TState live = Live();
  bool own = List.OwnSettings(row).has_value();
  for (const auto& [id, selected] : live.Songs)
    if (id == List.Id(row)) own = selected.has_value();
  return own ? std::optional<TSettings>(SettingsOf(row)) : std::nullopt;
}

void TPerSongSettings::Apply(const TState& state) {
  Panel = state.Panel;
  for (const auto& [id, own] : state.Songs)
    if (const auto row = List.RowOf(id)) List.SetOwnSettings(*row, own);
  ShowSelected();
  emit Changed();
}

void TPerSongSettings::Record(const TState& before, const TState& after) {
  Apply(after);
  Parameters.RecordOutsideStep(
      [this, before] {
        Apply(before);
        return true;
      },
      [this, after] {
        Apply(after);
        return true;
      });
}

void TPerSongSettings::ShowSelected() {
  const auto row = Sources.ShownRow();
  const TControlPositions shown = SongPositions(Panel, row ? List.OwnSettings(*row) : std::nullopt);
  // The comparison avoids a needless ValueChanged; SetPositions is the program's doing, so nothing
  // is recorded.
  if (shown != Parameters.Positions()) Parameters.SetPositions(shown);
}

// A change in progress belongs to the songs that were selected when it was made. The status line
// says when the controls show a song's own settings, and forgets it when they no longer do.
void TPerSongSettings::SelectionChanged() {
  // Settling must come before Selection is replaced, or the pending step would be routed to the
  // newly selected songs.
  Parameters.SettleNow();
  Selection.clear();
  for (const int row : Sources.SelectedRows()) Selection.push_back(List.Id(row));
  ShowSelected();
  const auto row = Sources.ShownRow();
  if (row && List.OwnSettings(*row)) {
    Say(tr("「%1」だけの設定を表示しています。").arg(SongName(*row)));
    // Showing is assigned after Say because Say clears it.
    Showing = tr("「%1」だけの設定を表示しています。").arg(SongName(*row));
  } else if (!Showing.isEmpty()) {
    // StatusDone receives the stored text, so only the message this class last showed is
    // withdrawn.
    emit StatusDone(Showing);
    Showing.clear();
  }
}

// What a routed action did, when it is not what the controls alone show: which songs took it,
// or that the songs with their own settings kept them.
void TPerSongSettings::Report(const TState& was, const TState& now) {
  int songs = 0;
  // now was built from was.Songs, so both vectors have the same length and order. For example, if
  // two of three selected songs changed, songs is 2 and the count message is used.
  for (std::size_t i = 0; i < now.Songs.size(); ++i) songs += now.Songs[i] != was.Songs[i] ? 1 : 0;
  if (songs == 1 && now.Songs.size() == 1) {
    if (const auto row = List.RowOf(now.Songs.front().first))
      Say(tr("「%1」だけの設定を変更しました。").arg(SongName(*row)));
  } else if (songs > 0) {
    Say(tr("選択した %n 曲だけの設定を変更しました。", nullptr, songs));
  } else if (now.Panel != was.Panel) {
    int own = 0;
    // This counts every row in the list with own settings, not only the selected ones.
    for (int row = 0; row < List.rowCount(); ++row) own += List.OwnSettings(row) ? 1 : 0;
    if (own > 0) Say(tr("パネルの設定を変更しました。%n 曲は自分の設定のままです。", nullptr, own));
  }
}

void TPerSongSettings::FollowPanel() {
  TState before{Panel, {}}, after{Panel, {}};
  for (const int row : Sources.SelectedRows()) {
    // Only songs with their own settings take part; if there are none, nothing is recorded.
    if (!List.OwnSettings(row)) continue;
    before.Songs.emplace_back(List.Id(row), List.OwnSettings(row));
    after.Songs.emplace_back(List.Id(row), std::nullopt);
  }
  if (after.Songs.empty()) return;
  Record(before, after);
  Say(tr("%n 曲がパネルの設定に従います。", nullptr, static_cast<int>(after.Songs.size())));
}

void TPerSongSettings::Copy(int row) {
  if (row < 0 || row >= List.rowCount()) return;
  Copied = SongPart(PositionsOf(row));
  Sources.SetPasteAvailable(true);
  Say(tr("「%1」の設定をコピーしました。").arg(SongName(row)));
}

void TPerSongSettings::Paste() {
  if (!Copied) return;
  TState before{Panel, {}}, after{Panel, {}};
  for (const int row : Sources.SelectedRows()) {
    // Every selected song takes the copy; before keeps each old value (possibly std::nullopt), so
    // undo returns a song to following the panel.
    before.Songs.emplace_back(List.Id(row), List.OwnSettings(row));
    after.Songs.emplace_back(List.Id(row), Copied);
  }
  if (after.Songs.empty()) return;
  Record(before, after);
  Say(tr("%n 曲に設定を貼り付けました。", nullptr, static_cast<int>(after.Songs.size())));
}

void TPerSongSettings::Say(const QString& text) {
  // Any new message replaces the remembered one, so a later selection change does not withdraw
  // text that is no longer shown.
  Showing.clear();
  emit StatusMessage(text);
}

QString TPerSongSettings::SongName(int row) const { return TSourceListModel::DisplayName(List.Path(row)); }
