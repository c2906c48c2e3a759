#pragma once

#include <QGroupBox>
#include <QList>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class TSourceListModel;
class TSourceListView;

// The source panel (ソースファイル): the list of songs with its check-all box and its add, remove
// and clear buttons. It shows and edits a TSourceListModel that the window owns (the run and the
// preview read the same one). Removing and clearing are its own work; adding asks the window
// (AddRequested), which knows the folders and the dialogs.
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
  void CheckAll(bool checked);  // every entry, as the check-all box says when the user clicks it
  void SetRemovingLocked(bool locked);

  // The controls in the order Tab visits them, for the window's tab order.
  QList<QWidget*> TabChain() const;

signals:
  void AddRequested();
  // A row's selection changed: first for the rows that lost it, then for those that gained it.
  void RowSelectionChanged(int row, bool selected);
  void ReturnPressed();  // Return in the list

private:
  TSourceListModel& Model;
  TSourceListView* List = nullptr;
  QCheckBox* CheckAllToggle = nullptr;
  QPushButton* Add = nullptr;
  QPushButton* Remove = nullptr;
  QPushButton* Clear = nullptr;
  QLabel* DropText = nullptr;
  bool RemovingLocked = false;
};
