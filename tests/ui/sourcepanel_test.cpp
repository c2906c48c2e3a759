#include "ui/sourcepanel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/sourcelistmodel.h"
#include "ui/sourcelistview.h"
#include "uitesting.h"

namespace {

// A panel over a list of three songs.
class SourcePanel : public ::testing::Test {
protected:
  SourcePanel() {
    for (const char* path : {"/m/a.wav", "/m/b.wav", "/m/c.wav"}) model.Append(path);
  }
  void Select(int row) { Child<TSourceListView>(panel, "SrcFileList")->setCurrentIndex(model.index(row, 0)); }

  TSourceListModel model;
  TSourcePanel panel{model};
};

}  // namespace

// While a run works the list keeps its entries: removing and clearing wait, adding does not.
TEST_F(SourcePanel, RemovingWaitsWhileLockedAndAddingDoesNot) {
  QSignalSpy add(&panel, &TSourcePanel::AddRequested);
  Select(1);

  panel.SetRemovingLocked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{Child<QPushButton>(panel, "DeleteSrcFileButton"),
                                                    Child<QPushButton>(panel, "ClearSrcListButton"),
                                                    Child<QCheckBox>(panel, "CheckAllBox")})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(panel, "AddSrcFileButton")->isEnabled());
  panel.RemoveSelected();
  panel.RemoveAll();
  EXPECT_EQ(model.rowCount(), 3);
  Child<QPushButton>(panel, "AddSrcFileButton")->click();
  EXPECT_EQ(add.count(), 1);

  panel.SetRemovingLocked(false);
  Child<QPushButton>(panel, "DeleteSrcFileButton")->click();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.Path(1), std::filesystem::path("/m/c.wav"));
  Child<QPushButton>(panel, "ClearSrcListButton")->click();
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SourcePanel, SelectionIsReportedLostThenGainedAndRemoveTakesOnlyTheSelectedEntry) {
  QSignalSpy moves(&panel, &TSourcePanel::RowSelectionChanged);
  Select(0);
  Select(2);
  ASSERT_EQ(moves.count(), 3);
  const std::pair<int, bool> expected[] = {{0, true}, {0, false}, {2, true}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(moves[i][0].toInt(), expected[i].first) << i;
    EXPECT_EQ(moves[i][1].toBool(), expected[i].second) << i;
  }
  EXPECT_EQ(panel.SelectedRow(), 2);

  Child<TSourceListView>(panel, "SrcFileList")->clearSelection();
  EXPECT_EQ(panel.SelectedCount(), 0);
  EXPECT_FALSE(panel.SelectedRow());
  panel.RemoveSelected();  // nothing selected: nothing removed
  EXPECT_EQ(model.rowCount(), 3);

  Child<QCheckBox>(panel, "CheckAllBox")->click();  // unchecks every entry
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(model.Checked(row)) << row;
}
