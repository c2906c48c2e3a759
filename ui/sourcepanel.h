#pragma once

#include <QGroupBox>
#include <QList>
#include <optional>

#include "ui/sourcelistmodel.h"

class QCheckBox;
class QLabel;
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

  void RemoveSelected();  // the one selected entry, if exactly one is selected
  void RemoveAll();
  void PutBack(const TSourceListModel::TTaken& taken);
  // False while removing is locked.
  bool TakeAgain(const TSourceListModel::TTaken& taken);
  void CheckAll(bool checked);  // every entry, as the check-all box says when the user clicks it
  void SetRemovingLocked(bool locked);

  // The controls in the order Tab visits them, for the window's tab order.
  QList<QWidget*> TabChain() const;

signals:
  void AddRequested();
  void Taken(const TSourceListModel::TTaken& taken);
  // A row's selection changed: first for the rows that lost it, then for those that gained it.
  void RowSelectionChanged(int row, bool selected);
  void ReturnPressed();  // Return in the list

private:
  void Removed(const TSourceListModel::TTaken& taken);
  void FollowRows();

  TSourceListModel& Model;
  TSourceListView* List = nullptr;
  QCheckBox* CheckAllToggle = nullptr;
  QPushButton* Add = nullptr;
  QPushButton* Remove = nullptr;
  QPushButton* Clear = nullptr;
  QLabel* DropText = nullptr;
  bool RemovingLocked = false;
};
