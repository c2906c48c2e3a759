#pragma once

#include <QGroupBox>
#include <QList>
#include <optional>
#include <vector>

#include "ui/sourcelistmodel.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class TSourceListView;

// The source panel (ソースファイル): the list of songs with its check-all box and its add, remove
// and clear buttons. It shows and edits a TSourceListModel that the window owns (the run and the
// preview read the same one). Removing and clearing are its own work; adding asks the window
// (AddRequested), which knows the folders and the dialogs.
//
// Removing and clearing report what they took (Taken), so the window can offer them to undo;
// PutBack and TakeAgain undo and redo them. The check-all box follows the rows: checked when all
// are, unchecked when none is, partly checked otherwise.
//
// While removing is locked (a run works), remove and clear do nothing and their buttons and the
// check-all box are disabled; adding stays open.
//
// The list's context menu holds the commands of the songs' own settings (follow the panel, copy
// a song's settings, paste them to the selected songs), which the panel asks for by its signals,
// above the window's commands (SetWindowCommands).
//
// Its controls are private; they carry the names the window knew them by as object names
// (SrcFileList, CheckAllBox, AddSrcFileButton, DeleteSrcFileButton, ClearSrcListButton,
// DropHintLabel).
//
// Threading contract: GUI thread only.
class TSourcePanel : public QGroupBox {
  Q_OBJECT

public:
  TSourcePanel(TSourceListModel& model, QWidget* parent = nullptr);

  // The one selected row, if exactly one is selected.
  std::optional<int> SelectedRow() const;
  int SelectedCount() const;
  // The selected rows, in the list's order.
  std::vector<int> SelectedRows() const;
  // The selected row whose settings the parameter panel shows: the current one when it is
  // selected, else the first selected; nothing with none selected.
  std::optional<int> ShownRow() const;

  void RemoveSelected();  // every selected entry
  void RemoveAll();
  void PutBack(const TSourceListModel::TTaken& taken);
  // False while removing is locked.
  bool TakeAgain(const TSourceListModel::TTaken& taken);
  void CheckAll(bool checked);  // every entry, as the check-all box says when the user clicks it
  void SetRemovingLocked(bool locked);

  // The controls in the order Tab visits them, for the window's tab order.
  QList<QWidget*> TabChain() const;

  // The window's commands, shown in the list's context menu under the songs' own.
  void SetWindowCommands(const QList<QAction*>& commands);
  // Whether copied settings wait to be pasted.
  void SetPasteAvailable(bool available);
  // Opens the list's context menu for the row at `position` of the list's viewport (none there:
  // the song commands are disabled); the menu is not waited for.
  void ShowMenu(const QPoint& position);

signals:
  void AddRequested();
  void Taken(const TSourceListModel::TTaken& taken);
  // A row's selection changed: first for the rows that lost it, then for those that gained it.
  void RowSelectionChanged(int row, bool selected);
  void ReturnPressed();  // Return in the list
  // The selection has changed (after the rows' RowSelectionChanged).
  void SelectionChanged();
  // The context menu's commands of the songs' own settings.
  void FollowPanelRequested();          // the selected songs
  void CopySettingsRequested(int row);  // the row the menu was opened on
  void PasteSettingsRequested();        // to the selected songs

private:
  void CreateSongMenu();
  void Removed(const TSourceListModel::TTaken& taken);
  void FollowRows();

  TSourceListModel& Model;
  TSourceListView* List = nullptr;
  QCheckBox* CheckAllToggle = nullptr;
  QPushButton* Add = nullptr;
  QPushButton* Remove = nullptr;
  QPushButton* Clear = nullptr;
  QLabel* DropText = nullptr;
  QMenu* SongMenu = nullptr;
  QAction* FollowPanel = nullptr;
  QAction* CopySettings = nullptr;
  QAction* PasteSettings = nullptr;
  int MenuRow = -1;  // the row the menu was opened on
  bool PasteAvailable = false;
  bool RemovingLocked = false;
};
