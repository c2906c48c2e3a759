/*
 * Builds the source panel on a TSourceListModel it does not own: a TSourceListView on that model,
 * a check-all box, add, remove and clear buttons, a drop hint and the list's context menu. Remove
 * and clear take entries out of the model and report them through Taken, and PutBack and TakeAgain
 * restore or retake them by id. Every insert, removal, reset or data change in the model reruns
 * FollowRows, which sets the check-all box's three states. Selection changes go out per row
 * through RowSelectionChanged, then once as SelectionChanged. RemovingLocked stops every removal
 * path.
 */
#include "ui/sourcepanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <QVBoxLayout>

#include "ui/panelparts.h"
#include "ui/sourcelistmodel.h"
#include "ui/sourcelistview.h"

TSourcePanel::TSourcePanel(TSourceListModel& model, QWidget* parent)
    : QGroupBox(TSourcePanel::tr("ソースファイル"), parent), Model(model) {
  List = new TSourceListView(this);
  List->setModel(&Model);
  // Name and folder share the spare width; the key and settings columns only take what their
  // contents need.
  List->header()->setSectionResizeMode(TSourceListModel::NameColumn, QHeaderView::Stretch);
  List->header()->setSectionResizeMode(TSourceListModel::FolderColumn, QHeaderView::Stretch);
  List->header()->setSectionResizeMode(TSourceListModel::KeyColumn, QHeaderView::ResizeToContents);
  List->header()->setSectionResizeMode(TSourceListModel::SettingsColumn, QHeaderView::ResizeToContents);
  // At least seven lines of the panel's font, so a few rows stay visible in a small window.
  List->setMinimumHeight(fontMetrics().height() * 7);
  List->setAccessibleName(TSourcePanel::tr("ソースファイルの一覧"));
  List->header()->setAccessibleName(TSourcePanel::tr("一覧の見出し"));
  Hint(List, TSourcePanel::tr("処理したいWAVファイルをここに登録します。"));
  CheckAllToggle = new QCheckBox(this);
  CheckAllToggle->setChecked(true);
  CheckAllToggle->setAccessibleName(TSourcePanel::tr("すべてにチェック"));
  Hint(CheckAllToggle, TSourcePanel::tr("すべての項目にチェックを付け外しします。"));
  Add = MakeButton(TSourcePanel::tr("ファイルを追加..."), this);
  Hint(Add, TSourcePanel::tr("ダイアログからファイルを選んでリストに追加します。"));
  Remove = MakeButton(TSourcePanel::tr("リストから削除"), this);
  Hint(Remove, TSourcePanel::tr("選択したファイルをリストから削除します。"));
  Clear = MakeButton(TSourcePanel::tr("クリア"), this);
  Hint(Clear, TSourcePanel::tr("リストに登録されているファイルをすべてクリアします。"));
  DropText = new QLabel(this);
  DropText->setTextFormat(Qt::PlainText);
  DropText->setText(TSourcePanel::tr("ドラッグ&ドロップでもファイルを追加できます。"));
  DropText->setWordWrap(true);
  DropText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  NameObjects({{List, "SrcFileList"},
               {CheckAllToggle, "CheckAllBox"},
               {Add, "AddSrcFileButton"},
               {Remove, "DeleteSrcFileButton"},
               {Clear, "ClearSrcListButton"},
               {DropText, "DropHintLabel"}});
  // Must follow the creation of List: it sets the list's context menu policy and connects to it.
  CreateSongMenu();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckAllToggle);
  buttons->addWidget(Add);
  buttons->addWidget(Remove);
  buttons->addWidget(Clear);
  buttons->addSpacing(fontMetrics().height());
  buttons->addWidget(DropText, 1);
  auto* box = new QVBoxLayout(this);
  box->addWidget(List, 1);
  box->addLayout(buttons);

  connect(Add, &QPushButton::clicked, this, &TSourcePanel::AddRequested);
  connect(Remove, &QPushButton::clicked, this, &TSourcePanel::RemoveSelected);
  connect(Clear, &QPushButton::clicked, this, &TSourcePanel::RemoveAll);
  // A click on a box that shows "none" (or "some") checks every row, on one that shows "all"
  // unchecks them; the box then follows the rows.
  connect(CheckAllToggle, &QCheckBox::clicked, this,
          [this] { CheckAll(CheckAllToggle->checkState() != Qt::Unchecked); });
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(&Model, signal, this, &TSourcePanel::FollowRows);
  connect(&Model, &QAbstractItemModel::modelReset, this, &TSourcePanel::FollowRows);
  // Runs on any data change, not only check marks, so every such change recounts all rows.
  connect(&Model, &QAbstractItemModel::dataChanged, this, &TSourcePanel::FollowRows);
  connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // With whole-row selection each row brings one index per column; keeping only
            // NameColumn reports each row once.
            for (const QModelIndex& index : deselected.indexes()) {
              if (index.column() == TSourceListModel::NameColumn) emit RowSelectionChanged(index.row(), false);
            }
            for (const QModelIndex& index : selected.indexes()) {
              if (index.column() == TSourceListModel::NameColumn) emit RowSelectionChanged(index.row(), true);
            }
          });
  connect(List, &TSourceListView::returnPressed, this, &TSourcePanel::ReturnPressed);
  // Connected after the per-row lambda, and Qt calls slots in connection order, so
  // SelectionChanged follows the RowSelectionChanged signals.
  connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TSourcePanel::SelectionChanged);
}

// The list's own menu: a song's settings, above the window's commands (SetWindowCommands).
void TSourcePanel::CreateSongMenu() {
  SongMenu = new QMenu(this);
  FollowPanel = SongMenu->addAction(tr("パネルの設定に従う"));
  CopySettings = SongMenu->addAction(tr("この曲の設定をコピー"));
  PasteSettings = SongMenu->addAction(tr("コピーした設定を選択した曲に貼り付け"));
  SongMenu->addSeparator();
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  NameObjects({{SongMenu, "SongMenu"},
               {FollowPanel, "FollowPanelMenu"},
               {CopySettings, "CopySettingsMenu"},
               {PasteSettings, "PasteSettingsMenu"}});
  connect(List, &QWidget::customContextMenuRequested, this, &TSourcePanel::ShowMenu);
  connect(FollowPanel, &QAction::triggered, this, &TSourcePanel::FollowPanelRequested);
  connect(CopySettings, &QAction::triggered, this, [this] {
    // popup does not wait, so rows may have gone since MenuRow was taken; the range check keeps a
    // stale row from being reported.
    if (MenuRow >= 0 && MenuRow < Model.rowCount()) emit CopySettingsRequested(MenuRow);
  });
  connect(PasteSettings, &QAction::triggered, this, &TSourcePanel::PasteSettingsRequested);
}

void TSourcePanel::SetWindowCommands(const QList<QAction*>& commands) { SongMenu->addActions(commands); }

// Only stored; ShowMenu reads it, so a change shows the next time the menu opens.
void TSourcePanel::SetPasteAvailable(bool available) { PasteAvailable = available; }

void TSourcePanel::ShowMenu(const QPoint& position) {
  const QModelIndex at = List->indexAt(position);
  // A right click below the last row gives -1, which disables copying.
  MenuRow = at.isValid() ? at.row() : -1;
  const std::vector<int> rows = SelectedRows();
  // Follow-panel looks at the selected rows, not at the row under the pointer: it is enabled when
  // any of them has its own settings.
  FollowPanel->setEnabled(
      std::any_of(rows.begin(), rows.end(), [this](int row) { return Model.OwnSettings(row).has_value(); }));
  CopySettings->setEnabled(MenuRow >= 0);
  PasteSettings->setEnabled(PasteAvailable && !rows.empty());
  // customContextMenuRequested gives viewport coordinates for a scroll area, so they are mapped
  // from the viewport, not from List.
  SongMenu->popup(List->viewport()->mapToGlobal(position));
}

// DropText is left out: it only shows text.
QList<QWidget*> TSourcePanel::TabChain() const { return {List, CheckAllToggle, Add, Remove, Clear}; }

std::optional<int> TSourcePanel::SelectedRow() const {
  const QModelIndexList selected = List->selectionModel()->selectedRows();
  // None or several selected give nothing.
  if (selected.size() != 1) return std::nullopt;
  return selected.front().row();
}

int TSourcePanel::SelectedCount() const { return static_cast<int>(List->selectionModel()->selectedRows().size()); }

std::vector<int> TSourcePanel::SelectedRows() const {
  std::vector<int> rows;
  // selectedRows gives one index per fully selected row in no fixed order, hence the sort.
  for (const QModelIndex& index : List->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::optional<int> TSourcePanel::ShownRow() const {
  const QModelIndex current = List->currentIndex();
  // The current row counts only while it is selected; otherwise the lowest selected row is used.
  if (current.isValid() && List->selectionModel()->isRowSelected(current.row(), {})) return current.row();
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? std::nullopt : std::optional<int>(rows.front());
}

void TSourcePanel::RemoveSelected() {
  if (RemovingLocked) return;
  std::vector<quint64> ids;
  // Rows become ids before anything is taken, because Take works by id and row numbers shift as
  // entries leave.
  for (const int row : SelectedRows()) ids.push_back(Model.Id(row));
  // An empty selection takes nothing and reports nothing.
  if (!ids.empty()) Removed(Model.Take(ids));
}

void TSourcePanel::RemoveAll() {
  // Taking from an empty list gives an empty TTaken, which Removed drops.
  if (!RemovingLocked) Removed(Model.TakeAll());
}

void TSourcePanel::Removed(const TSourceListModel::TTaken& taken) {
  // Empty takes are not reported, so the window never gets an undo step that does nothing.
  if (!taken.Empty()) emit Taken(taken);
}

// Not held back by RemovingLocked: putting entries back stays open during a run.
void TSourcePanel::PutBack(const TSourceListModel::TTaken& taken) { Model.Restore(taken); }

bool TSourcePanel::TakeAgain(const TSourceListModel::TTaken& taken) {
  if (RemovingLocked) return false;
  // Take passes over ids no longer in the list, so redo takes only the entries still there.
  Model.Take(taken.Ids());
  return true;
}

void TSourcePanel::FollowRows() {
  int checked = 0;
  for (int row = 0; row < Model.rowCount(); ++row) checked += Model.Checked(row) ? 1 : 0;
  // An empty list shows "all": the songs added next come checked.
  const Qt::CheckState state = checked == Model.rowCount() ? Qt::Checked
                               : checked == 0              ? Qt::Unchecked
                                                           : Qt::PartiallyChecked;
  CheckAllToggle->setCheckState(state);
}

void TSourcePanel::CheckAll(bool checked) {
  // Leaves the check-all box itself alone.
  for (int row = 0; row < Model.rowCount(); ++row) Model.SetChecked(row, checked);
}

void TSourcePanel::SetRemovingLocked(bool locked) {
  RemovingLocked = locked;
  // Add and the list itself stay enabled.
  for (QWidget* w : std::initializer_list<QWidget*>{Remove, Clear, CheckAllToggle}) w->setEnabled(!locked);
}
