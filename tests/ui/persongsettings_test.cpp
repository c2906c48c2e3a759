#include "ui/persongsettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

#include "testfiles.h"
#include "ui/dialogs.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/parameterpanel.h"
#include "ui/sourcelistmodel.h"
#include "ui/sourcelistview.h"
#include "uitesting.h"

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class PerSongSettings : public ::testing::Test {
protected:
  PerSongSettings() {
    TModalSeam seam;
    seam.Message = [this](TMessageKind, const QString& text, QWidget*, bool) {
      Messages << text;
      return TConfirmResult::No;
    };
    seam.Folder = [this](QString& folder, const QString&, QWidget*, const QString&) {
      folder = ChosenFolder;
      return !folder.isEmpty();
    };
    SetModalSeam(seam);
    List = Child<TSourceListModel>(Form, "SourceList");
    View = Child<TSourceListView>(Form, "SrcFileList");
  }
  ~PerSongSettings() override { SetModalSeam({}); }

  // Selects these rows, the first as the current one, as clicks with Ctrl held would.
  void Select(std::initializer_list<int> rows) {
    View->clearSelection();
    for (const int row : rows)
      View->selectionModel()->select(List->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (rows.size() > 0)
      View->selectionModel()->setCurrentIndex(List->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
  }
  // A slider moved by the user; its step settles as the event loop turns.
  void Move(const char* bar, int position) {
    Child<QSlider>(Form, bar)->setValue(position);
    QCoreApplication::processEvents();
  }
  int Bar(const char* bar) const { return Child<QSlider>(Form, bar)->value(); }
  QVariant Cell(int row, int column, int role) const { return List->data(List->index(row, column), role); }
  // The list's rows as each song's own amplitude tolerance ("-" for none), and the bar as shown.
  QString State() const {
    QStringList rows;
    for (int row = 0; row < List->rowCount(); ++row) {
      const auto own = List->OwnSettings(row);
      rows << (own ? QString::number(own->AmpBar) : QStringLiteral("-"));
    }
    return rows.join(' ') + " @" + QString::number(Bar("LevelToleranceBar"));
  }
  // Opens the list's context menu on `row` and runs the command named `command`; the menu is closed
  // again whatever happens.
  bool RunMenuCommand(int row, const char* command) {
    const QRect cell = View->visualRect(List->index(row, 0));
    emit View->customContextMenuRequested(cell.center());
    auto* menu = Child<QMenu>(Form, "SongMenu");
    auto* action = Child<QAction>(Form, command);
    const bool shown = menu && menu->isVisible() && menu->actions().contains(action);
    const bool enabled = action && action->isEnabled();
    if (menu) menu->close();
    if (shown && enabled) action->trigger();
    return shown && enabled;
  }

  QStringList Messages;
  QString ChosenFolder;
  TMainForm Form;
  TSourceListModel* List = nullptr;
  TSourceListView* View = nullptr;
};

}  // namespace

// A change made with a song selected is that song's own: the row shows its mark and its values;
// the other songs follow the panel, which shows its own settings whenever the selected song has
// none. Modes and presets stay the whole list's.
TEST_F(PerSongSettings, ASongSelectedTakesTheChangeAndShowsItsMark) {
  for (const char* p : {"/m/a.wav", "/m/b.wav", "/m/c.wav"}) Form.AddSrcFile(QString::fromUtf8(p));
  Move("BalanceBar", 45);  // none selected: the panel's
  Select({1});
  Move("LevelToleranceBar", 45);
  Move("PhaseBar", -7);
  ASSERT_TRUE(List->OwnSettings(1).has_value());
  EXPECT_EQ(List->OwnSettings(1)->AmpBar, 45);
  EXPECT_EQ(List->OwnSettings(1)->BalanceBar, 45);  // taken from the panel when it became its own
  EXPECT_EQ(Child<QLabel>(Form, "StatusLabel")->text(),
            QCoreApplication::translate("TPerSongSettings", "「%1」だけの設定を変更しました。").arg("b.wav"));
  for (int row = 0; row < 3; ++row) {
    const bool own = row == 1;
    EXPECT_EQ(!Cell(row, TSourceListModel::SettingsColumn, Qt::DecorationRole).value<QIcon>().isNull(), own) << row;
    const QString tip = Cell(row, TSourceListModel::NameColumn, Qt::ToolTipRole).toString();
    EXPECT_EQ(tip.contains(QStringLiteral("4.5 dB")) && tip.contains(QStringLiteral("-7°")), own) << tip.toStdString();
    EXPECT_EQ(Cell(row, TSourceListModel::SettingsColumn, Qt::ToolTipRole).toString(), own ? tip : QString());
  }
  EXPECT_FALSE(
      List->headerData(TSourceListModel::SettingsColumn, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());

  // Selecting shows each song's settings: the panel's for a song that follows it.
  Select({0});
  EXPECT_EQ(Bar("LevelToleranceBar"), 30);
  EXPECT_EQ(Bar("PhaseBar"), 0);
  Select({1});
  EXPECT_EQ(Bar("LevelToleranceBar"), 45);
  EXPECT_EQ(Bar("PhaseBar"), -7);

  // A preset and a mode switch are the whole list's: the song keeps its own, the panel takes them.
  TUserSet preset;
  preset.Mode = 0;
  preset.AParam = 12;
  Form.ParameterPanel()->ApplyUserSet(preset, false);
  Child<QButtonGroup>(Form, "ModeButtons")->button(1)->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(List->OwnSettings(1)->AmpBar, 45);
  EXPECT_EQ(Bar("LevelToleranceBar"), 45);
  Select({});
  EXPECT_EQ(Bar("LevelToleranceBar"), 3);  // vocal extraction's default
  EXPECT_EQ(Child<QButtonGroup>(Form, "ModeButtons")->checkedId(), 1);
  EXPECT_FALSE(List->OwnSettings(0) || List->OwnSettings(2));
}

// The context menu copies a song's settings to the selected songs and lets songs follow the panel
// again; with the change of the song's own, every command is a step of Edit › Undo, in its turn.
TEST_F(PerSongSettings, MenuCommandsAndTheirUndo) {
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  for (const char* p : {"/m/a.wav", "/m/b.wav", "/m/c.wav"}) Form.AddSrcFile(QString::fromUtf8(p));
  Select({0});
  EXPECT_FALSE(RunMenuCommand(0, "FollowPanelMenu"));    // it follows the panel already
  EXPECT_FALSE(RunMenuCommand(0, "PasteSettingsMenu"));  // nothing copied yet
  QStringList states{State()};
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"change", [&] { Move("LevelToleranceBar", 45); }},
      {"paste",
       [&] {
         ASSERT_TRUE(RunMenuCommand(0, "CopySettingsMenu"));
         Select({1, 2});
         ASSERT_TRUE(RunMenuCommand(2, "PasteSettingsMenu"));
         EXPECT_EQ(Child<QLabel>(Form, "StatusLabel")->text(), UiLanguage() == TUiLanguage::English
                                                                   ? QStringLiteral("Pasted the settings to 2 songs.")
                                                                   : QStringLiteral("2 曲に設定を貼り付けました。"));
       }},
      {"follow",
       [&] {
         Select({0});
         ASSERT_TRUE(RunMenuCommand(0, "FollowPanelMenu"));
       }},
  };
  for (const auto& [name, run] : actions) {
    run();
    states << State();
  }
  EXPECT_EQ(states, (QStringList{"- - - @30", "45 - - @45", "45 45 45 @45", "- 45 45 @30"}));
  auto* undo = Child<QAction>(Form, "UndoMenu");
  auto* redo = Child<QAction>(Form, "RedoMenu");
  for (qsizetype i = states.size() - 1; i > 0; --i) {
    undo->trigger();
    EXPECT_EQ(State(), states[i - 1]) << "undo of " << actions[i - 1].first;
  }
  for (qsizetype i = 1; i < states.size(); ++i) {
    redo->trigger();
    EXPECT_EQ(State(), states[i]) << "redo of " << actions[i - 1].first;
  }
  // Delete takes every selected song; undo brings them back with their own settings.
  Select({1, 2});
  Form.RemoveSelectedSongs();
  ASSERT_EQ(List->rowCount(), 1);
  undo->trigger();
  EXPECT_EQ(State(), states.back());
}

#ifdef HUSHWAVE_CLI
// A run processes each song with its own settings, or the panel's: each result is the command-line
// tool's for that song's settings, byte for byte.
TEST_F(PerSongSettings, ARunTakesEachSongsOwnSettings) {
  TTempDir dir;
  fs::create_directories(dir / "gui");
  fs::create_directories(dir / "cli");
  MakeRunSong(dir / "one.wav", 44100, 440.0);
  MakeRunSong(dir / "two.wav", 30000, 660.0);
  Form.AddDroppedFiles({Q(dir / "one.wav"), Q(dir / "two.wav")});
  Move("PhaseToleranceBar", 30);  // the panel's, for both
  Select({1});
  Move("BalanceBar", 40);
  Child<QComboBox>(Form, "FrameSizeBox")->setCurrentIndex(1);
  Child<QSlider>(Form, "LevelToleranceBar")->setValue(20);  // the run starts before this change has settled
  ChosenFolder = Q(dir / "gui");
  Form.StartRun();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
  for (const auto& [name, options] :
       {std::pair{"one", " --phase-tolerance 30"},
        std::pair{"two", " --phase-tolerance 30 --balance 40 --frame 4096 --amp-tolerance 2"}}) {
    const std::string command = std::string(HUSHWAVE_CLI) + " -q" + options + " -o " +
                                ShellQuote((dir / "cli").string()) + " " +
                                ShellQuote((dir / (std::string(name) + ".wav")).string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string out = std::string(name) + "_rem.wav";
    ASSERT_TRUE(fs::exists(dir / "gui" / out)) << out;
    EXPECT_EQ(ReadBytes(dir / "gui" / out), ReadBytes(dir / "cli" / out)) << out;
  }
}
#endif
