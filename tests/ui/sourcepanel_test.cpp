#include "ui/sourcepanel.h"

#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <tuple>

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

// The check-all box follows the rows' marks, whoever changed them; a click on "some" or "none"
// checks every row, a click on "all" unchecks them.
TEST_F(SourcePanel, CheckAllBoxFollowsTheRows) {
  auto* box = Child<QCheckBox>(panel, "CheckAllBox");
  const struct {
    std::vector<bool> Marks;
    Qt::CheckState Shown;
    bool AfterClick;
  } cases[] = {
      {{true, true, true}, Qt::Checked, false},
      {{false, false, false}, Qt::Unchecked, true},
      {{true, false, true}, Qt::PartiallyChecked, true},
      {{false, true, false}, Qt::PartiallyChecked, true},
  };
  for (const auto& c : cases) {
    for (int row = 0; row < 3; ++row) model.SetChecked(row, c.Marks[static_cast<std::size_t>(row)]);
    EXPECT_EQ(box->checkState(), c.Shown) << c.Marks[0] << c.Marks[1] << c.Marks[2];
    box->click();
    for (int row = 0; row < 3; ++row) EXPECT_EQ(model.Checked(row), c.AfterClick) << row;
    EXPECT_EQ(box->checkState(), c.AfterClick ? Qt::Checked : Qt::Unchecked);
  }
  // Rows that come and go count too: a new song comes checked among unchecked ones.
  panel.CheckAll(false);
  model.Append("/m/d.wav");
  EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
  Select(3);
  panel.RemoveSelected();
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

// Removing reports what it took, and putting that back restores each song at its row whole: its
// id, key shift, check mark and outcome.
TEST_F(SourcePanel, TakenSongsComeBackWhole) {
  QSignalSpy taken(&panel, &TSourcePanel::Taken);
  model.SetKeyShift(1, -3);
  model.SetChecked(1, false);
  model.SetOutcome(model.Id(1), TSourceListModel::TOutcome::Failed, "why");
  const auto rows = [&] {
    std::vector<std::tuple<std::string, int, bool, quint64, QString>> all;
    for (int r = 0; r < model.rowCount(); ++r)
      all.emplace_back(model.Path(r).string(), model.KeyShift(r), model.Checked(r), model.Id(r),
                       model.data(model.index(r, 0), Qt::ToolTipRole).toString());
    return all;
  };
  const auto before = rows();
  Select(1);
  panel.RemoveSelected();
  panel.RemoveAll();
  ASSERT_EQ(taken.count(), 2);
  EXPECT_EQ(model.rowCount(), 0);
  panel.PutBack(taken[1][0].value<TSourceListModel::TTaken>());
  panel.PutBack(taken[0][0].value<TSourceListModel::TTaken>());
  EXPECT_EQ(rows(), before);

  panel.RemoveAll();  // an empty list has nothing to report
  panel.RemoveAll();
  EXPECT_EQ(taken.count(), 3);
  panel.SetRemovingLocked(true);  // a run works: nothing is taken again
  panel.PutBack(taken[2][0].value<TSourceListModel::TTaken>());
  EXPECT_FALSE(panel.TakeAgain(taken[2][0].value<TSourceListModel::TTaken>()));
  EXPECT_EQ(rows(), before);
}

// Each outcome has its own mark and its own words: a song stopped or passed over does not look
// failed, nor finished.
TEST_F(SourcePanel, EveryOutcomeHasItsOwnMarkAndWords) {
  using TOutcome = TSourceListModel::TOutcome;
  const TOutcome outcomes[] = {TOutcome::Done, TOutcome::Failed, TOutcome::Cancelled, TOutcome::Skipped};
  model.Append("/m/d.wav");
  std::vector<QImage> marks;
  QStringList words;
  for (int row = 0; row < 4; ++row) {
    model.SetOutcome(model.Id(row), outcomes[row]);
    const auto icon = model.data(model.index(row, 0), Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull()) << row;
    marks.push_back(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
    words << model.data(model.index(row, 0), Qt::ToolTipRole).toString();
  }
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      EXPECT_NE(marks[a], marks[b]) << a << " " << b;
      EXPECT_NE(words[a], words[b]) << a << " " << b;
    }
  }
}
