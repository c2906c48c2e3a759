/*
 * Drives the main window the way a user would: through its public calls, its controls looked up by
 * object name, key clicks, and drag-enter and drop events. Every message box, folder chooser and
 * open-file dialog goes through the recording seam, so no test waits on a modal window, and the
 * answers the tests set steer the code under test. The fixture declares the recorder before the
 * window, so the seam is in place while the window is built and is removed only after the window
 * is destroyed. The tests cover the ways songs reach the list, key-shift and check-mark
 * bookkeeping, undo and redo, the parameter bars and presets, refusals before a run, runs and how
 * they stop, closing, menus, layout, focus order and object names.
 */
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "ui/mainform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QLayout>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QStyleFactory>
#include <QUrl>
#include <QWindow>
#include <cmath>
#include <functional>
#include <numbers>
#include <cstdlib>
#include <gtest/gtest.h>

#include "testfiles.h"
#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/language.h"
#include "ui/layoutcheck.h"
#include "ui/parameterpanel.h"
#include "ui/singleinstance.h"
#include "ui/sourcelistmodel.h"
#include "ui/weblinks.h"
#include "uitesting.h"

namespace fs = std::filesystem;

namespace {

// One call to the message seam: the kind of box, its text, and whether Yes was its default button.
// Kind has no initializer, so every push_back sets all three fields.
struct TShownMessage {
  TMessageKind Kind;
  QString Text;
  bool DefaultYes = false;
};

// Records every message box and chooser the window would open, and answers them.
class TModalRecorder {
public:
  // Each lambda captures this, so a recorder must stay where it was built; a copy or move would
  // leave the seam pointing at the old object. SetModalSeam holds a single seam, so the most
  // recently built recorder is the only one that receives calls.
  TModalRecorder() {
    TModalSeam seam;
    // Every question gets the same Answer, whatever its kind or text. The recorded DefaultYes lets
    // a test check which button the window would have preselected.
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool defaultYes) {
      Messages.push_back({kind, text, defaultYes});
      return Answer;
    };
    // An empty ChosenFolder counts as a cancel: the lambda returns false and leaves the caller's
    // folder untouched. The title and the initial folder are recorded either way, so a test can
    // tell that the chooser opened and where it started.
    seam.Folder = [this](QString& folder, const QString& title, QWidget*, const QString& initial) {
      FolderTitles.push_back(title);
      FolderInitial.push_back(initial);
      if (ChosenFolder.isEmpty()) return false;
      folder = ChosenFolder;
      return true;
    };
    // Returns FilesToOpen unchanged, so an empty list hands the window no files. The initial
    // folder and the filter string are kept so a test can compare them.
    seam.OpenFiles = [this](QWidget*, const QString& initial, const QString& filter) {
      OpenInitial.push_back(initial);
      OpenFilters.push_back(filter);
      return FilesToOpen;
    };
    // Any dialog run through this hook returns 0 at once, so nothing waits for a user.
    seam.Exec = [](QWidget*) { return 0; };
    SetModalSeam(seam);
  }
  // Installs an empty seam rather than the one that was active before, so a recorder built inside
  // a fixture test leaves the fixture's recorder unhooked once it is gone.
  ~TModalRecorder() { SetModalSeam({}); }

  // Every box the window asked for, in order of asking. Tests clear this list between steps to
  // count only the boxes a later step raises.
  std::vector<TShownMessage> Messages;
  // No is the default answer, so a close-during-run question keeps the window unless a test sets
  // Yes.
  TConfirmResult Answer = TConfirmResult::No;  // to every question
  // FilesToOpen is what the open dialog returns; the other three lists record what the window
  // passed in.
  QStringList FolderTitles, FolderInitial, OpenInitial, OpenFilters, FilesToOpen;
  QString ChosenFolder;
};

// The path as text through string(), for comparing with names the window shows or with folders it
// stores.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }
// The path's native bytes, for comparing with GetSrcFileName, which must keep names that are not
// valid text. fromStdString takes a std::string, so this relies on native() being a narrow string.
QByteArray B(const fs::path& p) { return QByteArray::fromStdString(p.native()); }

// Reads what the list view would show in a cell. The tests use column 0 for the file name, column
// 1 for its folder and column 2 for the key shift.
QString ListText(const TMainForm& form, int row, int column) {
  return Child<TSourceListModel>(form, "SourceList")
      ->data(Child<TSourceListModel>(form, "SourceList")->index(row, column), Qt::DisplayRole)
      .toString();
}
// The tooltip of a row's first cell, which the tests read as the row's run outcome. An empty
// string means the row took no part in a run.
QString Outcome(const TMainForm& form, int row) {
  return Child<TSourceListModel>(form, "SourceList")
      ->data(Child<TSourceListModel>(form, "SourceList")->index(row, 0), Qt::ToolTipRole)
      .toString();
}
// Sets the view's current index, the selection the form tracks; the key bar follows it, as the
// key-shift test shows.
void Select(TMainForm& form, int row) {
  Child<TSourceListView>(form, "SrcFileList")
      ->setCurrentIndex(Child<TSourceListModel>(form, "SourceList")->index(row, 0));
}

// Modal is declared before Form, so the seam exists when the window is constructed, and members
// are destroyed in reverse order, so the seam outlives the window.
class MainForm : public ::testing::Test {
protected:
  // Shortcuts reach only the active window.
  void Activate() {
    Form.show();
    Form.activateWindow();
    // Keyboard tests fail without an active window because shortcuts would not reach it; ASSERT
    // stops the calling test early, not just this helper.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }

  TModalRecorder Modal;
  TMainForm Form;
};

}  // namespace

TEST_F(MainForm, DropsTakeSongFilesInAnyCaseAndSkipOthersAndFolders) {
  TTempDir dir;
  // Each file holds a single zero byte; the list takes them without reading their audio.
  for (const char* name : {"A.WAV", "b.wav", "c.mp4", "e.MP3"}) WriteBytes(dir / name, {0});
  fs::create_directory(dir / "folder.wav");
  fs::create_directory(dir / "sub");
  WriteBytes(dir / "sub" / "d.wav", {0});

  Form.AddDroppedFiles({Q(dir / "A.WAV"), Q(dir / "sub" / "d.wav"), Q(dir / "c.mp4"), Q(dir / "folder.wav"),
                        Q(dir / "e.MP3"), Q(dir / "b.wav")});
  ASSERT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 4);
  const QStringList names{"A.WAV", "d.wav", "e.MP3", "b.wav"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ListText(Form, i, 0), names[i]);
    // A fresh row shows a key shift of 0 and starts checked.
    EXPECT_EQ(ListText(Form, i, 2), "0");
    EXPECT_TRUE(Child<TSourceListModel>(Form, "SourceList")->Checked(i));
  }
  EXPECT_EQ(Form.GetSrcFileName(1), B(dir / "sub" / "d.wav"));
  // b.wav is the last file taken, so its folder, the temporary folder, becomes SourceDir, not sub.
  EXPECT_EQ(Form.SourceDir, Q(dir.Path()));  // the folder of the last file taken
  // Indexes outside the rows, such as -1 and 4 with four rows, give an empty name and a key shift
  // of 0 instead of failing.
  EXPECT_EQ(Form.GetSrcFileName(-1), "");
  EXPECT_EQ(Form.GetSrcFileName(4), "");
  EXPECT_EQ(Form.GetKeyShift(4), 0);
}

// A name that is not UTF-8 is the file system's bytes all the way: on the list, in what the
// preview and the engine are given, and in the file the engine writes next to it; only the
// screen shows U+FFFD for the byte that does not decode.
TEST_F(MainForm, NameThatIsNotUtf8KeepsItsBytesFromEveryWayIn) {
  TTempDir dir;
  // The name holds a byte that is not valid UTF-8 on its own, so any conversion through text would
  // change it.
  const fs::path song = dir / "caf\xe9.wav";
  // The song is a real, playable file, so selecting it and handing it on work as they would for a
  // user.
  MakeRunSong(song, 4410);
  ASSERT_TRUE(fs::exists(song));

  struct TWayIn {
    const char* name;
    std::function<void()> add;
  };
  // The three ways are run one after another on the same window, each starting from an empty list.
  const TWayIn ways[] = {
      {"command line or hand-over", [&] { Form.AddDroppedFiles(QList<QByteArray>{B(song)}); }},
      {"drop",
       [&] {
         // A file manager sends the name's bytes percent-encoded in a file URL.
         QMimeData data;
         // Every byte other than '/' is percent-encoded, so the URL carries the raw name bytes and
         // not a decoded text form.
         data.setUrls({QUrl::fromEncoded(QByteArray("file://") + B(song).toPercentEncoding("/"))});
         // The enter event is sent first, as a real drag would send it, before the drop that
         // delivers the URL.
         QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&Form, &enter);
         QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&Form, &drop);
       }},
      {"file dialog",
       [&] {
         // decodeName turns the bytes into text the way the platform would; the window has to turn
         // that text back into the same bytes.
         Modal.FilesToOpen = {QFile::decodeName(B(song))};  // what a dialog hands back: text
         Form.AddSongs();
       }},
  };
  Form.show();
  for (const TWayIn& way : ways) {
    SCOPED_TRACE(way.name);
    // Clearing between ways keeps each check to the single row that way added.
    Form.ClearSongs();
    way.add();
    ASSERT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 1);
    // The stored name must be the exact original bytes, whichever way the file came in.
    EXPECT_EQ(Form.GetSrcFileName(0), B(song));
    // Only the display replaces the undecodable byte; the stored name above still holds the
    // original byte.
    EXPECT_EQ(ListText(Form, 0, 0), QStringLiteral("caf\uFFFD.wav"));
    // The folder column shows the parent folder as text; the parent has a plain name, so it
    // compares equal to Q.
    EXPECT_EQ(ListText(Form, 0, 1), Q(dir.Path()));
    Select(Form, 0);
    // The name handed on for the selected row has to convert back to exactly the song's path, or
    // the preview and the engine would open another file.
    EXPECT_EQ(fs::path(Form.GetSelectedSrcFileName().toStdString()), song);
  }
}

TEST_F(MainForm, FileInTheRootFolderShowsTheRootAndNoDoubledSeparator) {
  // A file directly under the root has a parent of "/". The folder column must show just that, and
  // the full name must not become "//song.wav".
  Form.AddSrcFile(QStringLiteral("/song.wav"));
  EXPECT_EQ(ListText(Form, 0, 1), "/");
  EXPECT_EQ(Form.GetSrcFileName(0), "/song.wav");
}

TEST_F(MainForm, AddDialogOpensOnEverySongFormatTakesThemAllAndNamesWhatItCannotTake) {
  // SourceDir is where the open dialog starts, as the recorded initial folder shows.
  Form.SourceDir = "/music";
  // None of these paths exists, yet three are taken, so the dialog path sorts files by extension
  // alone. The extension match ignores case, as three.WAV shows.
  Modal.FilesToOpen = {"/a/one.mp3", "/b/two.txt", "/a/three.WAV", "/c/four.flac", "/d/cover.jpg"};
  Form.AddSongs();
  EXPECT_EQ(Modal.OpenInitial, QStringList{"/music"});
  // The filter holds two entries joined by ";;": every song format first, then WAV only, each run
  // through the translation table.
  EXPECT_EQ(Modal.OpenFilters,
            QStringList{Shown("TMainForm", "音声ファイル (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)") + ";;" +
                        Shown("TMainForm", "WAVファイル(*.wav)")});
  ASSERT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 3);
  const QByteArray taken[] = {"/a/one.mp3", "/a/three.WAV", "/c/four.flac"};
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Form.GetSrcFileName(row), taken[row]) << row;
  // SourceDir follows the last file taken (four.flac), not the last file offered (cover.jpg).
  EXPECT_EQ(Form.SourceDir, "/c");
  // One message names both files that were left out, and only those.
  ASSERT_EQ(Modal.Messages.size(), 1u);
  EXPECT_EQ(Modal.Messages[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(Modal.Messages[0].Text, Shown("TMainForm",
                                          "次のファイルは曲として読めないため、追加しませんでした。\n"
                                          "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。\n%1")
                                        .arg("two.txt\ncover.jpg"));
}

TEST_F(MainForm, MidiOutputIsOfferedInVocalExtractionOnly) {
  EXPECT_FALSE(Child<QCheckBox>(Form, "OutSMFBox")->isEnabled());  // the start-up mode is vocal removal
  EXPECT_FALSE(Child<QPushButton>(Form, "SetSMFButton")->isEnabled());
  // The sequence returns to mode 1 after other modes, so both enabling and disabling are checked
  // more than once, and the initial mode 0 check is repeated near the end.
  for (int mode : {1, 2, 1, 3, 4, 0, 1}) {
    Child<QButtonGroup>(Form, "ModeButtons")->button(mode)->setChecked(true);
    EXPECT_EQ(Child<QCheckBox>(Form, "OutSMFBox")->isEnabled(), mode == 1) << mode;
    EXPECT_EQ(Child<QPushButton>(Form, "SetSMFButton")->isEnabled(), mode == 1) << mode;
  }
  // A preset that sets the mode moves the box with it.
  TUserSet bandRemoval;
  bandRemoval.Mode = 2;
  // false is passed as ApplyUserSet's second argument; the mode radio follows the preset, and the
  // MIDI controls follow the mode.
  Form.ParameterPanel()->ApplyUserSet(bandRemoval, false);
  EXPECT_EQ(Child<QButtonGroup>(Form, "ModeButtons")->checkedId(), 2);
  EXPECT_FALSE(Child<QCheckBox>(Form, "OutSMFBox")->isEnabled());
}

// The bar records a key shift into the selected row, or into the only row when nothing is
// selected; with several rows and none selected it records nothing.
TEST_F(MainForm, KeyShiftBarRecordsOnlyIntoTheSelectedOrOnlyEntry) {
  Form.AddSrcFile(QStringLiteral("/m/a.wav"));
  Child<QSlider>(Form, "KeyShiftBar")->setValue(3);
  // With a single row and no selection, that row takes the bar's value.
  EXPECT_EQ(Form.GetKeyShift(0), 3);  // one entry, none selected

  Form.AddSrcFile(QStringLiteral("/m/b.wav"));
  Child<QSlider>(Form, "KeyShiftBar")->setValue(-2);
  // Adding b.wav makes two rows with neither selected, so -2 lands nowhere and row 0 keeps its 3.
  EXPECT_EQ(Form.GetKeyShift(0), 3);  // several entries, none selected: nobody records it
  EXPECT_EQ(Form.GetKeyShift(1), 0);

  Select(Form, 1);  // selecting moves the bar
  // Selecting a row loads that row's key shift into the bar, here the 0 b.wav started with.
  EXPECT_EQ(Child<QSlider>(Form, "KeyShiftBar")->value(), 0);
  Child<QSlider>(Form, "KeyShiftBar")->setValue(-5);
  EXPECT_EQ(Form.GetKeyShift(1), -5);
  // A negative shift shows with a flat sign in the Japanese interface and with U+2212, the minus
  // sign rather than the ASCII hyphen, otherwise.
  EXPECT_EQ(ListText(Form, 1, 2),
            UiLanguage() == TUiLanguage::Japanese ? QStringLiteral("♭5") : QStringLiteral("\u22125"));
  Select(Form, 0);
  EXPECT_EQ(Child<QSlider>(Form, "KeyShiftBar")->value(), 3);
  // Moving the selection away must not write the bar's new value into the row that was selected
  // before.
  EXPECT_EQ(Form.GetKeyShift(1), -5);
  EXPECT_EQ(Form.GetSelectedSrcFileName(), "/m/a.wav");

  Form.ClearSongs();  // clearing leaves the bar where it was
  EXPECT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 0);
  // The list empties but the bar keeps its last value.
  EXPECT_EQ(Child<QSlider>(Form, "KeyShiftBar")->value(), 3);
}

// Delete and Clear are steps of Edit › Undo in their turn among the settings' steps: undo brings
// the songs back where they were with their keys and check marks, redo takes them again.
TEST_F(MainForm, DeleteAndClearAreUndoneAndRedoneInTurnWithTheSettings) {
  // Undo and redo are reached through Ctrl+Z shortcuts, which need the active window.
  Activate();
  auto* list = Child<TSourceListModel>(Form, "SourceList");
  auto* amp = Child<QSlider>(Form, "LevelToleranceBar");
  for (const char* p : {"/m/a.wav", "/m/b.wav", "/m/c.wav"}) Form.AddSrcFile(QString::fromUtf8(p));
  Select(Form, 1);
  // Row 1 is selected, so the key shift of 4 goes into b.wav alone.
  Child<QSlider>(Form, "KeyShiftBar")->setValue(4);
  list->SetChecked(2, false);
  // The list as rows of path, key shift and check mark, and the tolerance bar.
  const auto state = [&] {
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r)
      rows << QString::fromStdString(list->Path(r).string()) + QString::number(list->KeyShift(r)) +
                  (list->Checked(r) ? "+" : "-");
    return rows.join(' ') + " @" + QString::number(amp->value());
  };
  // Delete, a settings change and Clear are mixed so undo must walk through list steps and setting
  // steps in one history.
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"delete", [&] { Form.RemoveSelectedSongs(); }},
      {"tolerance", [&] { amp->setValue(amp->value() + 7); }},
      {"clear", [&] { Form.ClearSongs(); }},
  };
  QStringList states{state()};
  for (const auto& [name, run] : actions) {
    run();
    QCoreApplication::processEvents();  // the slider's step settles
    states << state();
    // Each action has to change the snapshot, or an undo could not be told apart from doing
    // nothing.
    EXPECT_NE(states.back(), states[states.size() - 2]) << name;
  }
  // With three actions there are four snapshots; each Ctrl+Z from the end must restore the one
  // before, so snapshot i-1 follows the undo of action i-1.
  for (qsizetype i = states.size() - 1; i > 0; --i) {
    QTest::keyClick(&Form, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state(), states[i - 1]) << "undo of " << actions[i - 1].first;
  }
  // Ctrl+Shift+Z then walks forward through the same snapshots, redoing the actions in their
  // original order.
  for (qsizetype i = 1; i < states.size(); ++i) {
    QTest::keyClick(&Form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state(), states[i]) << "redo of " << actions[i - 1].first;
  }
}

TEST_F(MainForm, DeleteRemovesOnlyTheSelectedEntry) {
  Form.AddSrcFile(QStringLiteral("/m/a.wav"));
  Form.AddSrcFile(QStringLiteral("/m/b.wav"));
  // AddSrcFile selects nothing, so with no selection Delete leaves both rows.
  Form.RemoveSelectedSongs();
  EXPECT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 2);
  Select(Form, 0);
  Form.RemoveSelectedSongs();
  ASSERT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 1);
  EXPECT_EQ(Form.GetSrcFileName(0), "/m/b.wav");
}

TEST_F(MainForm, CheckAllSetsEveryEntryAndSingleChecksShowAsSome) {
  for (const char* p : {"/m/a.wav", "/m/b.wav", "/m/c.wav"}) Form.AddSrcFile(QString::fromUtf8(p));
  // Every added row starts checked, so the first click on the box unchecks them all.
  Child<QCheckBox>(Form, "CheckAllBox")->click();
  ASSERT_EQ(Child<QCheckBox>(Form, "CheckAllBox")->checkState(), Qt::Unchecked);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Child<TSourceListModel>(Form, "SourceList")->Checked(i));
  // Checking one row of three through the model moves the box to the partial state.
  Child<TSourceListModel>(Form, "SourceList")
      ->setData(Child<TSourceListModel>(Form, "SourceList")->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(Child<QCheckBox>(Form, "CheckAllBox")->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(Child<TSourceListModel>(Form, "SourceList")->Checked(1));
  // A click from the partial state checks every row.
  Child<QCheckBox>(Form, "CheckAllBox")->click();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Child<TSourceListModel>(Form, "SourceList")->Checked(i));
}

// The selected row keeps its texts in every style: nothing paints over the cells' text.
TEST_F(MainForm, SelectedRowShowsItsTextInEveryStyle) {
  // A name of wide letters puts plenty of text pixels into the first cell.
  Form.AddSrcFile(QStringLiteral("/m/WWWWWWWW.wav"));
  Form.AddSrcFile(QStringLiteral("/m/other.wav"));
  Form.resize(1200, 700);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  for (const QString& styleName : QStringList{"Fusion", "Windows"}) {
    SCOPED_TRACE(styleName.toStdString());
    // The test owns the style; the view is given its raw pointer and is set back to nullptr before
    // the unique_ptr deletes it at the end of the pass.
    std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
    ASSERT_TRUE(style);
    Child<TSourceListView>(Form, "SrcFileList")->setStyle(style.get());
    // Row 0 is selected and the view takes focus, so the cell is painted with the active highlight
    // colours read below.
    Select(Form, 0);
    Child<TSourceListView>(Form, "SrcFileList")->setFocus();
    QApplication::processEvents();
    const QRect cell = Child<TSourceListView>(Form, "SrcFileList")
                           ->visualRect(Child<TSourceListModel>(Form, "SourceList")->index(0, 0));
    // Grabs only the first cell of row 0, so other rows and the headers do not add pixels.
    const QImage shot = Child<TSourceListView>(Form, "SrcFileList")->viewport()->grab(cell).toImage();
    // The text is drawn in the highlighted-text colour over the highlight; count its pixels.
    const QColor text =
        Child<TSourceListView>(Form, "SrcFileList")->palette().color(QPalette::Active, QPalette::HighlightedText);
    const QColor back =
        Child<TSourceListView>(Form, "SrcFileList")->palette().color(QPalette::Active, QPalette::Highlight);
    int textPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // A pixel counts as text when its lightness is closer to the text colour than half its
        // distance from the highlight. With text at 255 and highlight at 50, a pixel at 200 counts
        // (55 < 75); one at 150 does not (105 > 50).
        const int fromText = std::abs(c.lightness() - text.lightness());
        const int fromBack = std::abs(c.lightness() - back.lightness());
        if (fromText < fromBack / 2) ++textPixels;
      }
    }
    // More than 20 text-coloured pixels means the name was drawn over the highlight, not hidden by
    // it.
    EXPECT_GT(textPixels, 20);
    // Restores the application style before the unique_ptr frees this one.
    Child<TSourceListView>(Form, "SrcFileList")->setStyle(nullptr);
  }
}

TEST_F(MainForm, BandBarPushedPastTheOtherStopsAtItsPosition) {
  Child<QSlider>(Form, "HighFreqBar")->setValue(300);
  // The low bar cannot pass the high one: asking for 350 leaves it at 300, and both labels then
  // show the same frequency.
  Child<QSlider>(Form, "LowFreqBar")->setValue(350);
  EXPECT_EQ(Child<QSlider>(Form, "LowFreqBar")->value(), 300);
  EXPECT_EQ(Child<QLabel>(Form, "LowFreqLabel")->text(), Child<QLabel>(Form, "HighFreqLabel")->text());

  Child<QSlider>(Form, "LowFreqBar")->setValue(300);
  // The high bar is held at the low bar's position the same way; the label gives 2000.0 Hz for
  // position 300.
  Child<QSlider>(Form, "HighFreqBar")->setValue(250);
  EXPECT_EQ(Child<QSlider>(Form, "HighFreqBar")->value(), 300);
  EXPECT_EQ(Child<QLabel>(Form, "HighFreqLabel")->text(), " 2000.0Hz");
}

TEST_F(MainForm, EveryBandPresetReachesBothBoundsFromEveryOther) {
  // The user's choice of a preset, as the box reports it.
  QComboBox* box = Child<QComboBox>(Form, "SetFreqRangeBox");
  // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so the
  // test emits it to run the preset handler.
  const auto choose = [box](int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  };
  // All 49 ordered pairs of the seven presets, the same one twice included. Starting from every
  // other preset checks that applying the new low and high is not cut short by the old ones'
  // clamping.
  for (int from = 0; from < 7; ++from) {
    for (int to = 0; to < 7; ++to) {
      choose(from);
      choose(to);
      const TFreqPreset& p = FreqRange[static_cast<size_t>(to)];
      EXPECT_EQ(Child<QSlider>(Form, "LowFreqBar")->value(), FreqToBarPosition(p.Low)) << from << " → " << to;
      EXPECT_EQ(Child<QSlider>(Form, "HighFreqBar")->value(), FreqToBarPosition(p.High)) << from << " → " << to;
      // The label is the bar's position turned back to a frequency and formatted seven wide with
      // one decimal.
      EXPECT_EQ(Child<QLabel>(Form, "LowFreqLabel")->text(),
                QString::asprintf("%7.1fHz", BarPositionToFreq(Child<QSlider>(Form, "LowFreqBar")->value())));
    }
  }
  // The band-limit box starts checked and stays checked through every preset.
  EXPECT_TRUE(Child<QCheckBox>(Form, "BandLimitBox")->isChecked());  // presets never touch the band-limit box
}

TEST_F(MainForm, ModeDefaultsApplyToTheVocalModesOnlyAndNotWhileAPresetApplies) {
  // Start-up state: vocal removal with its defaults.
  EXPECT_EQ(Child<QSlider>(Form, "LevelToleranceBar")->value(), 30);
  EXPECT_EQ(Child<QSlider>(Form, "PhaseToleranceBar")->value(), 24);
  EXPECT_EQ(Child<QSlider>(Form, "LowFreqBar")->value(), 188);
  EXPECT_EQ(Child<QSlider>(Form, "HighFreqBar")->value(), 370);
  EXPECT_EQ(Child<QLabel>(Form, "LowFreqLabel")->text(), "  151.7Hz");
  EXPECT_EQ(Child<QLabel>(Form, "HighFreqLabel")->text(), "10023.7Hz");
  EXPECT_EQ(Child<QComboBox>(Form, "FrameSizeBox")->currentIndex(), 3);
  EXPECT_EQ(Child<QLabel>(Form, "VersionLabel")->text(), "Version 1.66");
  EXPECT_EQ(Child<QLabel>(Form, "StatusLabel")->text(), "");

  // The balance is set before the mode change to show that the change leaves it alone.
  Child<QSlider>(Form, "BalanceBar")->setValue(25);
  // Switching to mode 1 loads its own tolerances, band preset and bars.
  Child<QButtonGroup>(Form, "ModeButtons")->button(1)->setChecked(true);
  EXPECT_EQ(Child<QSlider>(Form, "LevelToleranceBar")->value(), 3);
  EXPECT_EQ(Child<QSlider>(Form, "PhaseToleranceBar")->value(), 5);
  EXPECT_EQ(Child<QComboBox>(Form, "SetFreqRangeBox")->currentIndex(), 1);
  EXPECT_EQ(Child<QSlider>(Form, "LowFreqBar")->value(), 188);
  EXPECT_EQ(Child<QSlider>(Form, "HighFreqBar")->value(), 365);
  EXPECT_EQ(Child<QSlider>(Form, "BalanceBar")->value(), 25);

  // Before each switch the bars are moved by hand; modes 2, 3 and 4 must leave both those values
  // and the band preset untouched.
  for (int mode : {2, 3, 4}) {
    Child<QSlider>(Form, "LevelToleranceBar")->setValue(12);
    Child<QSlider>(Form, "LowFreqBar")->setValue(250);
    Child<QButtonGroup>(Form, "ModeButtons")->button(mode)->setChecked(true);
    EXPECT_EQ(Child<QSlider>(Form, "LevelToleranceBar")->value(), 12) << mode;
    EXPECT_EQ(Child<QSlider>(Form, "LowFreqBar")->value(), 250) << mode;
    EXPECT_EQ(Child<QComboBox>(Form, "SetFreqRangeBox")->currentIndex(), 1) << mode;
  }

  // A stored preset's mode comes without that mode's defaults: the band preset box stays.
  TUserSet preset;
  preset.Mode = 0;
  preset.AParam = 12;
  // AParam 12 sets the level tolerance bar, as the check below shows, and the preset's mode
  // arrives without mode 0's defaults, so the band preset box keeps index 1.
  Form.ParameterPanel()->ApplyUserSet(preset, false);
  EXPECT_EQ(Child<QButtonGroup>(Form, "ModeButtons")->checkedId(), 0);
  EXPECT_EQ(Child<QSlider>(Form, "LevelToleranceBar")->value(), 12);
  EXPECT_EQ(Child<QComboBox>(Form, "SetFreqRangeBox")->currentIndex(), 1);
}

TEST_F(MainForm, LabelsShowTheirFormatsAtTheBarEnds) {
  struct Case {
    QSlider* bar;
    int position;
    QLabel* label;
    const char* text;
  };
  // The high bar goes to the top first, so the last case can move the low bar to 404 without being
  // held at the high bar's position.
  Child<QSlider>(Form, "HighFreqBar")->setValue(404);
  for (const Case& c :
       {Case{Child<QSlider>(Form, "LevelToleranceBar"), 1, Child<QLabel>(Form, "LevelToleranceLabel"), "0.1dB"},
        Case{Child<QSlider>(Form, "LevelToleranceBar"), 60, Child<QLabel>(Form, "LevelToleranceLabel"), "6.0dB"},
        Case{Child<QSlider>(Form, "PhaseToleranceBar"), 5, Child<QLabel>(Form, "PhaseToleranceLabel"), " 5°"},
        Case{Child<QSlider>(Form, "PhaseToleranceBar"), 60, Child<QLabel>(Form, "PhaseToleranceLabel"), "60°"},
        Case{Child<QSlider>(Form, "LowFreqBar"), 100, Child<QLabel>(Form, "LowFreqLabel"), "   20.0Hz"},
        Case{Child<QSlider>(Form, "HighFreqBar"), 404, Child<QLabel>(Form, "HighFreqLabel"), "21929.6Hz"},
        Case{Child<QSlider>(Form, "LowFreqBar"), 404, Child<QLabel>(Form, "LowFreqLabel"), "21929.6Hz"}}) {
    c.bar->setValue(c.position);
    EXPECT_EQ(c.label->text(), QString::fromUtf8(c.text)) << c.text;
  }
}

TEST_F(MainForm, ResetButtonsCentreBalanceAndPhase) {
  Child<QSlider>(Form, "BalanceBar")->setValue(10);
  Child<QSlider>(Form, "PhaseBar")->setValue(-30);
  Child<QPushButton>(Form, "BalanceResetButton")->click();
  Child<QPushButton>(Form, "PhaseResetButton")->click();
  // The balance reset returns the bar to 50, its midpoint, and the phase reset returns it to 0.
  EXPECT_EQ(Child<QSlider>(Form, "BalanceBar")->value(), 50);
  EXPECT_EQ(Child<QSlider>(Form, "PhaseBar")->value(), 0);
}

// Each refusal produces exactly one box of the expected kind and text, and the output chooser
// never opens.
TEST_F(MainForm, BatchRunRefusalsComeInOrderAndNeverOpenTheChooser) {
  struct Case {
    const char* setup;
    TMessageKind kind;
    QString text;
  };
  // The cases follow the order of the checks: an empty list, then no checked row, then a reversed
  // band. Each setup satisfies the earlier checks so that only its own refusal can appear.
  const Case cases[] = {
      {"empty", TMessageKind::Info, InUiLanguage(Messages::EmptyList)},
      {"unchecked", TMessageKind::Info, Shown("TRunController", "処理するソースファイルにチェックを付けて下さい。")},
      {"reversed", TMessageKind::Error, InUiLanguage(Messages::ReversedBand)},
  };
  for (const Case& c : cases) {
    // A fresh recorder and window per case keep messages and settings from running into the next
    // case. This recorder's seam replaces the fixture's, which receives nothing after the loop.
    TModalRecorder modal;
    TMainForm form;
    const std::string setup = c.setup;
    if (setup != "empty") form.AddSrcFile(QStringLiteral("/m/a.wav"));
    if (setup == "unchecked") Child<TSourceListModel>(form, "SourceList")->SetChecked(0, false);
    if (setup == "reversed") {
      // The bars' handlers keep the band in order; only a program can put it upside down.
      const QSignalBlocker block(Child<QSlider>(form, "LowFreqBar"));
      Child<QSlider>(form, "LowFreqBar")->setValue(390);
    }
    Child<QAction>(form, "ProcessMenu")->trigger();
    ASSERT_EQ(modal.Messages.size(), 1u) << c.setup;
    EXPECT_EQ(modal.Messages[0].Kind, c.kind) << c.setup;
    EXPECT_EQ(modal.Messages[0].Text, c.text) << c.setup;
    // The refusals come before the output chooser; no title recorded means it never opened.
    EXPECT_TRUE(modal.FolderTitles.isEmpty()) << c.setup;
  }
}

TEST_F(MainForm, CancelledChooserLeavesDestDirAndUnlocksNothing) {
  TTempDir dir;
  Form.AddSrcFile(QStringLiteral("/m/a.wav"));
  Form.DestDir = Q(dir.Path());
  // ChosenFolder is empty, so the recorder cancels the chooser.
  Form.StartRun();
  EXPECT_EQ(Modal.FolderTitles, QStringList{Shown("TRunController", "出力先フォルダを選択して下さい。")});
  EXPECT_EQ(Modal.FolderInitial, QStringList{Q(dir.Path())});
  // A cancelled chooser leaves DestDir as it was.
  EXPECT_EQ(Form.DestDir, Q(dir.Path()));
  // Cancelling leaves the run button and the list enabled, as they were before the run was
  // started.
  EXPECT_TRUE(Child<QPushButton>(Form, "ProcessButton")->isEnabled());
  EXPECT_TRUE(Child<TSourceListView>(Form, "SrcFileList")->isEnabled());
}

// Songs whose results would land on one file, or a result that would replace a song of the run,
// are named before anything is written, and the run does not start.
TEST_F(MainForm, OutputCollisionsAreRefusedBeforeAnythingIsWritten) {
  TTempDir dir;
  for (const char* folder : {"x", "y", "out"}) fs::create_directories(dir / folder);
  // The same file name in two folders produces the same result name; the third file already sits
  // in out under the name a removal run of song.wav would write.
  MakeRunSong(dir / "x" / "song.wav", 4410);
  MakeRunSong(dir / "y" / "song.wav", 4410);
  MakeRunSong(dir / "out" / "song_rem.wav", 4410);
  const QString collision = Shown(
      "TRunController",
      "次の2曲の結果が同じファイルに書き出されるため、処理を開始できません。\n%1\n%2\n書き出し先: %3\n"
      "どちらかの曲のチェックを外すか、別の出力フォルダーで処理して下さい。");
  struct Case {
    const char* name;
    // Mode 0 writes a _rem result and mode 1 an extraction result, as the expected names here and
    // in the run tests show.
    int mode;  // 0 removal, 1 extraction
    bool midi;
    std::vector<std::pair<fs::path, int>> songs;  // with their key shifts
    QString expected;
  };
  // In the first case the two WAV results differ because the key shifts differ, but both songs map
  // to one .mid file. In the second case both removal results land on song_rem.wav. In the third,
  // x/song.wav's result would overwrite out/song_rem.wav, which is itself a song in the run.
  const Case cases[] = {
      // Extraction at +1 and at 0: the WAV results differ, the MIDI files do not.
      {"MIDI files",
       1,
       true,
       {{dir / "x" / "song.wav", 1}, {dir / "y" / "song.wav", 0}},
       collision.arg(Q(dir / "x" / "song.wav"), Q(dir / "y" / "song.wav"), Q(dir / "out" / "song.mid"))},
      {"results",
       0,
       false,
       {{dir / "x" / "song.wav", 0}, {dir / "y" / "song.wav", 0}},
       collision.arg(Q(dir / "x" / "song.wav"), Q(dir / "y" / "song.wav"), Q(dir / "out" / "song_rem.wav"))},
      {"result over a song",
       0,
       false,
       {{dir / "out" / "song_rem.wav", 0}, {dir / "x" / "song.wav", 0}},
       Shown(
           "TRunController",
           "%1 の結果が処理する曲 %2 を上書きしてしまうため、処理を開始できません。\n別の出力フォルダーを選んで下さい。")
           .arg(Q(dir / "x" / "song.wav"), Q(dir / "out" / "song_rem.wav"))},
  };
  // Every case picks out as the output folder, so the collision is found against that folder.
  Modal.ChosenFolder = Q(dir / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form.ClearSongs();
    Child<QButtonGroup>(Form, "ModeButtons")->button(c.mode)->setChecked(true);
    // The MIDI box is only ever turned on; in the later cases mode 0 disables it.
    if (c.midi) Child<QCheckBox>(Form, "OutSMFBox")->setChecked(true);
    for (const auto& [song, key] : c.songs) {
      Form.AddSrcFile(song);
      // Selecting the row just added makes the key bar record into that row and no other.
      Select(Form, Child<TSourceListModel>(Form, "SourceList")->rowCount() - 1);
      Child<QSlider>(Form, "KeyShiftBar")->setValue(key);
    }
    // Only the box this run raises is counted.
    Modal.Messages.clear();
    Form.StartRun();
    ASSERT_EQ(Modal.Messages.size(), 1u);
    EXPECT_EQ(Modal.Messages[0].Kind, TMessageKind::Error);
    EXPECT_EQ(Modal.Messages[0].Text, c.expected);
    // The refused run still has to leave the processing state before the buttons can be checked.
    ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
    EXPECT_TRUE(Child<QPushButton>(Form, "ProcessButton")->isEnabled());
    for (int row = 0; row < Child<TSourceListModel>(Form, "SourceList")->rowCount(); ++row)
      EXPECT_EQ(Outcome(Form, row), "") << row;  // never part of a run
    std::vector<fs::path> written;
    // out must still hold only the song put there at the start, so the check fails if anything was
    // written.
    for (const auto& entry : fs::directory_iterator(dir / "out")) written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<fs::path>{"song_rem.wav"});
  }
}

#ifdef HUSHWAVE_CLI
TEST_F(MainForm, RunOverTwoFilesMatchesTheCommandLineToolByteForByte) {
  TTempDir dir;
  fs::create_directories(dir / "gui");
  fs::create_directories(dir / "cli");
  // The two songs differ in length and pitch, so the comparison covers more than a single case.
  MakeRunSong(dir / "one.wav", 44100, 440.0);
  MakeRunSong(dir / "two.wav", 30000, 660.0);
  Form.AddDroppedFiles({Q(dir / "one.wav"), Q(dir / "two.wav")});
  Select(Form, 1);
  // Row 1 is selected, so only two.wav gets the key shift of 2.
  Child<QSlider>(Form, "KeyShiftBar")->setValue(2);
  Child<QButtonGroup>(Form, "ModeButtons")->button(1)->setChecked(true);
  // Frame size index 1 is compared with the command line's --frame 4096, and mode 1 with -m
  // extract.
  Child<QComboBox>(Form, "FrameSizeBox")->setCurrentIndex(1);
  Child<QSlider>(Form, "BalanceBar")->setValue(45);
  Modal.ChosenFolder = Q(dir / "gui");

  // The spy counts every change of the progress bar during the run.
  QSignalSpy progress(Child<QProgressBar>(Form, "ProgressBar"), &QProgressBar::valueChanged);
  Form.StartRun();
  EXPECT_FALSE(Child<QPushButton>(Form, "ProcessButton")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(Form, "ClearSrcListButton")->isEnabled());
  // While a run works, adding songs stays possible but clearing and starting a run do not.
  EXPECT_TRUE(Child<QPushButton>(Form, "AddSrcFileButton")->isEnabled());  // songs may be added for the next run
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_TRUE(Child<QPushButton>(Form, "ProcessButton")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(Form, "ClearSrcListButton")->isEnabled());
  // Both progress bars go back to 0 once the run ends.
  EXPECT_EQ(Child<QProgressBar>(Form, "ProgressBar")->value(), 0);
  EXPECT_EQ(Child<QProgressBar>(Form, "BatchProgressBar")->value(), 0);
  // The run's summary is in the status line as soon as the window is idle again.
  EXPECT_EQ(Child<QLabel>(Form, "StatusLabel")->text(),
            Shown("TRunController", "処理が終わりました。完了 %1、失敗 %2、中止 %3、スキップ %4。")
                .arg(2)
                .arg(0)
                .arg(0)
                .arg(0));
  // The folder chosen for the run is kept as the new DestDir.
  EXPECT_EQ(Form.DestDir, Q(dir / "gui"));
  EXPECT_GT(progress.count(), 2);
  EXPECT_TRUE(Modal.Messages.empty());
  EXPECT_EQ(Outcome(Form, 0), Shown("TSourceListModel", "処理が完了しました。"));  // the outcome is shown

  // Each file as the command-line tool runs it, with its own key shift.
  for (const auto& [name, key] : {std::pair{"one", 0}, std::pair{"two", 2}}) {
    const std::string command = std::string(HUSHWAVE_CLI) + " -q -m extract --frame 4096 --balance 45 -k " +
                                std::to_string(key) + " -o " + ShellQuote((dir / "cli").string()) + " " +
                                ShellQuote((dir / (std::string(name) + ".wav")).string());
    // A nonzero exit from the command fails the test before the outputs are compared.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The key shift of two.wav shows in its result name as _s2; a shift of 0 adds no suffix.
  for (const char* out : {"one_ext.wav", "two_ext_s2.wav"}) {
    ASSERT_TRUE(fs::exists(dir / "gui" / out)) << out;
    EXPECT_EQ(ReadBytes(dir / "gui" / out), ReadBytes(dir / "cli" / out)) << out;
  }
}

// "曲ごとのおすすめ設定": each song is analysed and processed with its own suggestion, the bytes
// the command-line tool's --auto writes; the song's row and the summary say what it got.
TEST_F(MainForm, SuggestedSettingsForEachSongMatchTheCommandLineToolsAuto) {
  TTempDir dir;
  fs::create_directories(dir / "gui");
  fs::create_directories(dir / "cli");
  // One song is placed off centre and the other in the middle, so the per-song suggestions are
  // expected to differ.
  WritePannedSong(dir / "left.wav", 4.0);  // the voice 6 dB louder on the left
  MakeRunSong(dir / "centre.wav", 3 * 44100);
  Form.AddDroppedFiles({Q(dir / "left.wav"), Q(dir / "centre.wav")});
  auto* perSong = Child<QCheckBox>(Form, "AutoSettingsBox");
  // The switch is offered in vocal removal, the start-up mode.
  ASSERT_TRUE(perSong->isEnabled());  // vocal removal
  perSong->click();
  Modal.ChosenFolder = Q(dir / "gui");
  Form.StartRun();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_TRUE(Modal.Messages.empty());
  // One --auto call over both songs, with no other settings, since each song's settings come from
  // its own analysis.
  const std::string command = std::string(HUSHWAVE_CLI) + " -q --auto -o " + ShellQuote((dir / "cli").string()) + " " +
                              ShellQuote((dir / "left.wav").string()) + " " + ShellQuote((dir / "centre.wav").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* out : {"left_rem.wav", "centre_rem.wav"}) {
    ASSERT_TRUE(fs::exists(dir / "gui" / out)) << out;
    EXPECT_EQ(ReadBytes(dir / "gui" / out), ReadBytes(dir / "cli" / out)) << out;
  }
  // Each row and the summary tell the song's settings; the off-centre song got its own balance.
  QWidget* summary = nullptr;
  // The summary may appear after the run ends, so the test waits for a child with that object
  // name.
  ASSERT_TRUE(WaitFor([&] { return (summary = Form.findChild<QWidget*>("RunSummary")) != nullptr; }));
  const QString details = qobject_cast<QMessageBox*>(summary)->detailedText();
  // section('%', 0, 0) keeps the text before the first placeholder, so the check does not depend
  // on the numbers filled in.
  const QString heading = Shown("TBatchRun", "おすすめ設定: 定位補正 %1、位相補正 %2°").section('%', 0, 0);
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(Outcome(Form, row).contains(heading)) << Outcome(Form, row).toStdString();
    EXPECT_TRUE(details.contains(ListText(Form, row, 0) + ": " + heading)) << details.toStdString();
  }
  // The last lines of the two outcomes differ, so the two songs did not get the same suggestion.
  EXPECT_NE(Outcome(Form, 0).section('\n', -1), Outcome(Form, 1).section('\n', -1));
  summary->close();
  perSong->click();  // the window saves the switch at its end; the next tests' windows start without it
}
#endif

TEST_F(MainForm, CompressedSongsAreNamedAfterTheOriginalAndABadOneDoesNotStopTheRun) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeRunSong(dir / "source.wav", 44100);
  // ffmpeg encodes the WAV into a real MP3; a nonzero exit fails the test before the run starts.
  const std::string encode = "ffmpeg -v error -y -i " + ShellQuote((dir / "source.wav").string()) + " " +
                             ShellQuote((dir / "song.mp3").string());
  ASSERT_EQ(std::system(encode.c_str()), 0);
  // Five bytes of text under an .mp3 name: it passes the extension check and fails only when the
  // run tries to read it.
  WriteBytes(dir / "notes.mp3", {'h', 'e', 'l', 'l', 'o'});
  // The bad file comes first, so the good file has to be processed after the failure.
  Form.AddDroppedFiles({Q(dir / "notes.mp3"), Q(dir / "song.mp3")});
  Modal.ChosenFolder = Q(dir / "out");
  Form.StartRun();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_TRUE(Modal.Messages.empty());  // no box stops the run; the row and the summary say why
  // A failed song writes no result, and the next song still gets its own.
  EXPECT_FALSE(fs::exists(dir / "out" / "notes_rem.wav"));
  // The result of song.mp3 takes the song's stem with _rem and the .wav extension.
  EXPECT_TRUE(fs::exists(dir / "out" / "song_rem.wav"));
  // The row says why, in the words of the message.
  const QString why = Outcome(Form, 0);
  EXPECT_TRUE(why.startsWith(Shown("TSourceListModel", "処理に失敗しました。"))) << why.toStdString();
  EXPECT_TRUE(why.contains(InUiLanguage(Messages::AudioUnreadable))) << why.toStdString();
  EXPECT_EQ(Outcome(Form, 1), Shown("TSourceListModel", "処理が完了しました。"));
}

TEST_F(MainForm, StopCommandEndsTheRunAndStartsNoFurtherFile) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  // The first song is far longer than the second, so the stop arrives while it is still being
  // processed.
  MakeRunSong(dir / "long.wav", 44100 * 60);
  MakeRunSong(dir / "next.wav", 44100);
  Form.AddDroppedFiles({Q(dir / "long.wav"), Q(dir / "next.wav")});
  Child<QButtonGroup>(Form, "ModeButtons")->button(0)->setChecked(true);
  // With one job, the second song cannot start until the first ends, so the stop must keep it from
  // ever starting.
  Form.Jobs = 1;  // one song after another, in the list's order
  Modal.ChosenFolder = Q(dir / "out");
  // The stop command is sent as a shortcut, which needs the active window.
  Activate();
  // The stop command's shortcut, as soon as the first file shows progress.
  QObject::connect(Child<QProgressBar>(Form, "ProgressBar"), &QProgressBar::valueChanged, &Form, [this](int value) {
    // The flag check keeps later progress changes from sending the shortcut again once a stop is
    // requested.
    if (value > 0 && !Form.BreakRequestedFlag()) QTest::keyClick(&Form, Qt::Key_C, Qt::ControlModifier);
  });
  Form.StartRun();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  // The stopped song leaves no result, nor any piece of one; the next was never started.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  // The progress bar is back at 0 after the stopped run.
  EXPECT_EQ(Child<QProgressBar>(Form, "ProgressBar")->value(), 0);
  EXPECT_EQ(Outcome(Form, 0), Shown("TSourceListModel", "処理を中止しました。"));
  // The song that never started counts as stopped too, in the row as in the summary.
  EXPECT_EQ(Outcome(Form, 1), Shown("TSourceListModel", "処理を中止しました。"));
}

// Songs that arrive while a run works, by any way in, join the list checked and wait for the
// next run: the run goes on with the songs it started with.
TEST_F(MainForm, SongsArrivingDuringARunJoinTheListButNotTheRun) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeRunSong(dir / "long.wav", 44100 * 60);
  // The late songs are short; they must not be processed at all in this run.
  for (const char* name : {"handed.wav", "dropped.wav", "added.mp3"}) MakeRunSong(dir / name, 4410);
  Form.AddDroppedFiles({Q(dir / "long.wav")});
  Form.Jobs = 1;
  Modal.ChosenFolder = Q(dir / "out");
  Form.show();
  Form.StartRun();
  // The run is known to be under way once the progress bar moves.
  ASSERT_TRUE(WaitFor([&] { return Child<QProgressBar>(Form, "ProgressBar")->value() > 0; }));

  struct TWayIn {
    const char* name;
    std::function<void()> add;
  };
  const TWayIn ways[] = {
      {"hand-over", [&] { AddHandedFiles(Form, {dir / "handed.wav"}, 0); }},
      {"drop",
       [&] {
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(Q(dir / "dropped.wav"))});
         QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&Form, &enter);
         // The drag has to be accepted during the run, or the drop would never arrive.
         EXPECT_TRUE(enter.isAccepted());
         QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&Form, &drop);
       }},
      {"add dialog",
       [&] {
         // The add button stays usable during a run, as the CLI test also checks.
         ASSERT_TRUE(Child<QPushButton>(Form, "AddSrcFileButton")->isEnabled());
         Modal.FilesToOpen = {Q(dir / "added.mp3")};
         Child<QPushButton>(Form, "AddSrcFileButton")->click();
       }},
  };
  // The row count starts at 1 for long.wav, and each way in has to add exactly one checked row.
  int rows = 1;
  for (const TWayIn& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(Form.IsProcessing());
    way.add();
    ASSERT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), ++rows);
    EXPECT_TRUE(Child<TSourceListModel>(Form, "SourceList")->Checked(rows - 1));
  }
  // Removing is what a run does not allow.
  Select(Form, 0);
  // Delete and Clear are both refused during the run, so all four rows remain.
  Child<QAction>(Form, "DeleteSrcFileMenu")->trigger();
  Form.ClearSongs();
  EXPECT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 4);

  // StopRun ends the run on long.wav; the late rows were never in it.
  Form.StopRun();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_EQ(Outcome(Form, 0), Shown("TSourceListModel", "処理を中止しました。"));
  // The late songs keep the order in which they arrived, after long.wav.
  const QByteArray late[] = {B(dir / "handed.wav"), B(dir / "dropped.wav"), B(dir / "added.mp3")};
  for (int row = 1; row < 4; ++row) {
    EXPECT_EQ(Form.GetSrcFileName(row), late[row - 1]);
    EXPECT_EQ(Outcome(Form, row), "") << row;  // never part of the run
  }
  // Stopping long.wav left nothing in out, and no late song was processed.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_TRUE(Modal.Messages.empty());
}

// The output-folder chooser opens in a folder that exists: the last one used, else the music
// folder, else home.
TEST_F(MainForm, OutputChooserStartsInAFolderThatExists) {
  TTempDir dir;
  const fs::path last = dir / "last", music = dir / "Music";
  // The music folder is read from the XDG user-dirs file under XDG_CONFIG_HOME; the ASSERT keeps
  // the test from overwriting a file that is already there.
  const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
  ASSERT_FALSE(QFileInfo::exists(userDirs));
  // The immediately invoked lambda turns the one line of text into the bytes WriteBytes takes.
  WriteBytes(fs::path(userDirs.toStdString()), [&] {
    const std::string line = "XDG_MUSIC_DIR=\"" + music.string() + "\"\n";
    return std::vector<std::uint8_t>(line.begin(), line.end());
  }());
  struct Case {
    const char* name;
    bool lastExists, musicExists;
    QString expected;
  };
  // The cases go down the chain: the last folder while it exists, then the music folder, then
  // home.
  const Case cases[] = {
      {"last folder", true, true, Q(last)},
      {"music folder", false, true, Q(music)},
      {"home", false, false, QDir::homePath()},
  };
  Form.AddSrcFile(QStringLiteral("/m/a.wav"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all with an error code does not throw when a folder from an earlier case is already
    // gone.
    std::error_code ignored;
    fs::remove_all(last, ignored);
    fs::remove_all(music, ignored);
    if (c.lastExists) fs::create_directories(last);
    if (c.musicExists) fs::create_directories(music);
    // DestDir always names last, even in the cases where that folder has just been removed.
    Form.DestDir = Q(last);
    Modal.FolderInitial.clear();
    // ChosenFolder stays empty, so each start only opens the chooser, records where it began and
    // cancels.
    Form.StartRun();  // the recorder cancels the chooser
    ASSERT_EQ(Modal.FolderInitial.size(), 1);
    EXPECT_EQ(Modal.FolderInitial[0], c.expected);
  }
  // Removes the user-dirs file so it does not affect later tests.
  QFile::remove(userDirs);
}

TEST(MainFormClose, ClosingDuringARunWaitsForTheStageToStopThenGoes) {
  TModalRecorder modal;
  // Yes answers the question the close raises during the run.
  modal.Answer = TConfirmResult::Yes;
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeRunSong(dir / "long.wav", 44100 * 60);
  // The window is built after the recorder and reset before it, so the seam outlives the window.
  auto form = std::make_unique<TMainForm>();
  form->show();
  form->AddDroppedFiles({Q(dir / "long.wav")});
  modal.ChosenFolder = Q(dir / "out");
  form->StartRun();
  ASSERT_TRUE(WaitFor([&] { return Child<QProgressBar>(*form, "ProgressBar")->value() > 0; }));
  // close() returns false while the stage is running; the window hides only after the stage has
  // stopped.
  EXPECT_FALSE(form->close());  // refused for now: the stage stops first
  EXPECT_TRUE(form->BreakRequestedFlag());
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  // The stopped run left nothing in out.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  form.reset();
}

// Every way the user closes the window asks while a run works, No being the default: No keeps
// the window and the run, Yes stops the run and the window goes with no summary left behind and
// says it is gone (the program ends on that). Without a run nothing is asked.
TEST(MainFormClose, EveryWayOutAsksDuringARunAndYesEndsWithoutASummary) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeRunSong(dir / "long.wav", 44100 * 60);
  // Three ways to close, each tried with No and with Yes, each pair on a fresh recorder and
  // window.
  struct Way {
    const char* name;
    std::function<void(TMainForm&)> close;
  };
  const Way ways[] = {
      {"Ctrl+Q", [](TMainForm& form) { QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier); }},
      {"close()", [](TMainForm& form) { form.close(); }},
      // What the window manager's close (and the close box it draws) delivers: a spontaneous event.
      {"window manager", [](TMainForm& form) { form.windowHandle()->close(); }},
  };
  for (const Way& way : ways) {
    for (const TConfirmResult answer : {TConfirmResult::No, TConfirmResult::Yes}) {
      SCOPED_TRACE(std::string(way.name) + (answer == TConfirmResult::Yes ? " Yes" : " No"));
      TModalRecorder modal;
      modal.ChosenFolder = Q(dir / "out");
      modal.Answer = answer;
      auto form = std::make_unique<TMainForm>();
      // The spy counts Gone, the signal the window sends when it is finally gone.
      QSignalSpy gone(form.get(), &TMainForm::Gone);
      form->show();
      form->activateWindow();
      // Ctrl+Q reaches the window only while it is active.
      ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
      form->AddDroppedFiles({Q(dir / "long.wav")});
      form->StartRun();
      // The run must be under way, or the close would ask nothing.
      ASSERT_TRUE(form->IsProcessing());
      way.close(*form);
      ASSERT_EQ(modal.Messages.size(), 1u);
      EXPECT_EQ(modal.Messages[0].Kind, TMessageKind::Confirm);
      EXPECT_EQ(modal.Messages[0].Text, Shown("TMainForm", "処理中です。処理を中止して閉じますか？"));
      // No is the default button of the question.
      EXPECT_FALSE(modal.Messages[0].DefaultYes);
      if (answer == TConfirmResult::No) {
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->BreakRequestedFlag());
        EXPECT_TRUE(form->IsProcessing());
        // After No the run goes on, so it is stopped here; after it ends the window is still shown
        // and Gone has not been sent.
        form->StopRun();
        ASSERT_TRUE(WaitFor([&] { return !form->IsProcessing(); }));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(gone.count(), 0);
        // The run is over: closing now asks nothing.
        modal.Messages.clear();
        // With no run, close asks nothing and hides the window, which Gone then reports.
        form->close();
        EXPECT_TRUE(modal.Messages.empty());
      } else {
        EXPECT_TRUE(form->BreakRequestedFlag());
        ASSERT_TRUE(WaitFor([&] { return gone.count() == 1; }));
        // When the run ends after Yes, the window closes without asking a second time.
        EXPECT_EQ(modal.Messages.size(), 1u);  // asked once, not again when the run had stopped
      }
      EXPECT_FALSE(form->isVisible());
      EXPECT_EQ(gone.count(), 1);
      // Lets deferred closes and deletions run before every top-level window is checked for a
      // leftover summary.
      QApplication::processEvents();
      for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
      form.reset();
      std::error_code ignored;
      // Empties out between passes so one pass's files cannot affect the next.
      for (const auto& entry : fs::directory_iterator(dir / "out")) fs::remove_all(entry.path(), ignored);
    }
  }
}

// A summary box of an earlier run goes with the window, and so does the one of a run the user
// closed the window during.
TEST(MainFormClose, NoSummaryBoxOutlivesTheWindow) {
  TModalRecorder modal;
  modal.Answer = TConfirmResult::Yes;
  TTempDir dir;
  fs::create_directories(dir / "out");
  // A short song finishes quickly, so its summary box appears while the window is still open.
  MakeRunSong(dir / "short.wav", 4410);
  auto form = std::make_unique<TMainForm>();
  form->show();
  form->AddDroppedFiles({Q(dir / "short.wav")});
  modal.ChosenFolder = Q(dir / "out");
  form->StartRun();
  QWidget* summary = nullptr;
  // The box must be found by its object name and already be visible before the window closes.
  ASSERT_TRUE(WaitFor([&] { return (summary = form->findChild<QWidget*>("RunSummary")) && summary->isVisible(); }));
  // With the run over, close asks nothing and succeeds at once.
  ASSERT_TRUE(form->close());
  QApplication::processEvents();
  // The summary must have gone with the window; no top-level window is still visible.
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  form.reset();
}

TEST_F(MainForm, PopupItemsAndShortcutsRunTheirHandlers) {
  Activate();
  Modal.FilesToOpen = {"/m/a.wav", "/m/b.wav"};
  // Ctrl+O opens the add dialog, which hands back two names without checking that they exist.
  QTest::keyClick(&Form, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 2);
  Select(Form, 0);
  Child<QAction>(Form, "DeleteSrcFileMenu")->trigger();
  EXPECT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 1);
  // Ctrl+L clears the list and Ctrl+P then starts a run from the empty list, which is refused with
  // a box.
  QTest::keyClick(&Form, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(Child<TSourceListModel>(Form, "SourceList")->rowCount(), 0);
  QTest::keyClick(&Form, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(Modal.Messages.size(), 1u);
  EXPECT_EQ(Modal.Messages[0].Text, InUiLanguage(Messages::EmptyList));

  QStringList expected;
  // Empty strings mark separators; every other caption is looked up through the translation table.
  for (const char* caption : {"ファイルを追加...", "リストから削除", "リストをクリア", "", "処理開始...", "中止", "",
                              "リアルタイム再生", "停止", "", "WAV変換ツールを入手(&W)", "ヘルプ(&H)"}) {
    // A separator's text is compared as an empty string, so a separator must sit at each empty
    // slot.
    expected << (*caption ? Shown("TMainForm", caption) : QString());
  }
  QStringList captions;
  for (const QAction* a : Child<QMenu>(Form, "MainPopupMenu")->actions())
    captions << (a->isSeparator() ? QString() : a->text());
  EXPECT_EQ(captions, expected);

  // The menu bar holds the same commands, with Quit, Help and the settings beside them.
  QStringList inMenuBar;
  // Every top-level action of the menu bar is expected to carry a menu, whose items are gathered
  // here.
  for (const QAction* menu : Form.menuBar()->actions()) {
    for (const QAction* a : menu->menu()->actions()) {
      if (!a->isSeparator()) inMenuBar << a->text();
    }
  }
  // Every command of the popup menu appears somewhere in the menu bar with the same caption.
  for (const QAction* a : Child<QMenu>(Form, "MainPopupMenu")->actions()) {
    if (!a->isSeparator()) {
      EXPECT_TRUE(inMenuBar.contains(a->text())) << a->text().toStdString();
    }
  }
  EXPECT_EQ(Child<QAction>(Form, "HelpMenu")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(Child<QAction>(Form, "QuitMenu")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  // F1 shows the manual in the program's own window, the browser left alone.
  std::vector<QUrl> opened;
  // The seam records any web page the program opens, so F1 must show the manual without going
  // through it.
  SetOpenWebPageSeam([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  QTest::keyClick(&Form, Qt::Key_F1);
  SetOpenWebPageSeam({});
  EXPECT_TRUE(opened.empty());
  auto* help = Form.findChild<THelpWindow*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(help->isModal());
  // Within the screen, whatever the font and the screen's size.
  EXPECT_TRUE(Form.screen()->availableGeometry().size().expandedTo(help->frameGeometry().size()) ==
              Form.screen()->availableGeometry().size())
      << help->frameGeometry().width() << "×" << help->frameGeometry().height();
  // The manual shown is the local file for the interface language.
  EXPECT_EQ(help->Browser()->source(), QUrl::fromLocalFile(ManualPath(UiLanguage())));
  const QString heading = UiLanguage() == TUiLanguage::Japanese ? QStringLiteral("Hushwave マニュアル")
                                                                : QStringLiteral("Hushwave manual");
  EXPECT_TRUE(help->Browser()->toPlainText().startsWith(heading))
      << help->Browser()->toPlainText().left(80).toStdString();
  // With no run, Ctrl+Q closes the window without asking.
  QTest::keyClick(&Form, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(MainForm, WindowGrowsAndShrinksAndItsTextsStayWhole) {
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  EXPECT_EQ(Form.windowTitle(), "Hushwave");
  // Unequal minimum and maximum sizes mean the window can be resized.
  EXPECT_NE(Form.minimumSize(), Form.maximumSize());  // resizable
  // The window at the least size its layout allows, and larger.
  const QSize least = Form.Content()->minimumSizeHint() + QSize(0, Form.menuBar()->sizeHint().height());
  const auto sizeTo = [&](QSize size) {
    // Dropping the minimum first lets the window shrink all the way to the smallest size.
    Form.setMinimumSize(0, 0);
    Form.resize(size);
    QApplication::processEvents();
  };
  for (const QSize size : {least, least + QSize(400, 300)}) {
    sizeTo(size);
    // The layout has to be free of problems both at the smallest size and at a larger one.
    EXPECT_EQ(LayoutProblems(Form.Content()), QStringList()) << size.width() << "×" << size.height();
    EXPECT_LE(Form.Content()->minimumSizeHint().width(), Form.Content()->width());  // nothing to scroll
    EXPECT_LE(Form.Content()->minimumSizeHint().height(), Form.Content()->height());
  }
  // The list takes most of what the window gains.
  sizeTo(least);
  const QSize list = Child<TSourceListView>(Form, "SrcFileList")->size();
  sizeTo(least + QSize(400, 300));
  // Of the 400 extra pixels of width the list must take at least 300, and of the 300 extra pixels
  // of height at least 200.
  EXPECT_GE(Child<TSourceListView>(Form, "SrcFileList")->width(), list.width() + 300);
  EXPECT_GE(Child<TSourceListView>(Form, "SrcFileList")->height(), list.height() + 200);
  // Tooltips appear after 200 ms and stay up for 10000 ms.
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
  EXPECT_EQ(Child<QSlider>(Form, "LevelToleranceBar")->toolTipDuration(), 10000);
  EXPECT_EQ(Child<QSlider>(Form, "LevelToleranceBar")->toolTip(),
            Shown("TParameterPanel", "左右チャンネルの振幅ずれの許容度を設定します。右へ行くほど効果は強くなります。"));
}

// The tests and the accessibility tools find a control by its object name: no two of the window's
// objects share one, so a name always leads to the control it was given to.
TEST_F(MainForm, EveryObjectNameIsTheWindowsOnly) {
  QMap<QString, int> uses;
  // Names beginning with qt_ belong to Qt's own child objects and are left out of the count.
  for (const QObject* object : Form.findChildren<QObject*>()) {
    const QString name = object->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) ++uses[name];
  }
  // value() gives 0 for a name never seen, so this also proves that each key name is present.
  for (const char* name : {"SourcePanel", "SrcFileList", "ProcessButton", "BreakButton", "StopButton", "StopMenu",
                           "PreviewPanel", "PlayPosBar", "PresetBox", "SourceList", "ModeButtons"})
    EXPECT_EQ(uses.value(QLatin1String(name)), 1) << name;
  for (auto use = uses.cbegin(); use != uses.cend(); ++use) EXPECT_EQ(use.value(), 1) << use.key().toStdString();
}

// Tab goes the way a user works: the sources, the mode, the key change, the options and presets,
// the run, then the advanced settings and the preview.
TEST_F(MainForm, TabFollowsTheOrderAUserWorksIn) {
  Activate();
  QWidget* list = Child<TSourceListView>(Form, "SrcFileList");
  list->setFocus();
  QList<QWidget*> visited;
  // Tab is pressed at most 40 times, until focus comes back to the list; every widget that takes
  // focus is recorded on the way.
  for (int i = 0; i < 40 && (visited.isEmpty() || QApplication::focusWidget() != list); ++i) {
    visited << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // A widget Tab never reached has an index of -1.
  const auto at = [&](QWidget* w) { return visited.indexOf(w); };
  const QList<QWidget*> order{list,
                              Child<QPushButton>(Form, "AddSrcFileButton"),
                              Child<QButtonGroup>(Form, "ModeButtons")->checkedButton(),
                              Child<QSlider>(Form, "KeyShiftBar"),
                              Child<QCheckBox>(Form, "NormalizeBox"),
                              Child<QComboBox>(Form, "PresetBox"),
                              Child<QPushButton>(Form, "ProcessButton"),
                              Child<QPushButton>(Form, "BreakButton"),
                              Child<QSlider>(Form, "LevelToleranceBar"),
                              Child<QComboBox>(Form, "FrameSizeBox"),
                              Child<QPushButton>(Form, "PhaseResetButton"),
                              Child<QPushButton>(Form, "RealtimePreviewButton"),
                              Child<QSlider>(Form, "PlayPosBar"),
                              Child<QPushButton>(Form, "HelpButton")};
  // Each widget must be visited, and before the next one in the list; a missing last widget fails
  // through its -1.
  for (int i = 0; i + 1 < order.size(); ++i) {
    ASSERT_GE(at(order[i]), 0) << i;
    EXPECT_LT(at(order[i]), at(order[i + 1])) << i;
  }
}

// Return presses a focused button and starts a run from the list; on a combo box or a slider it
// does nothing of the kind.
TEST_F(MainForm, ReturnStartsARunOnlyFromAButtonOrTheList) {
  // Keys reach the widgets only while the window is active.
  Activate();
  // One row on the list, so a run that starts gets as far as the output chooser.
  Form.AddSrcFile(QStringLiteral("/m/a.wav"));
  struct Case {
    const char* name;
    QWidget* widget;
    bool startsRun;
  };
  const Case cases[] = {{"preset box", Child<QComboBox>(Form, "PresetBox"), false},
                        {"band preset box", Child<QComboBox>(Form, "SetFreqRangeBox"), false},
                        {"frame size box", Child<QComboBox>(Form, "FrameSizeBox"), false},
                        {"tolerance bar", Child<QSlider>(Form, "LevelToleranceBar"), false},
                        {"key bar", Child<QSlider>(Form, "KeyShiftBar"), false},
                        {"normalize box", Child<QCheckBox>(Form, "NormalizeBox"), false},
                        {"list", Child<TSourceListView>(Form, "SrcFileList"), true},
                        {"run button", Child<QPushButton>(Form, "ProcessButton"), true}};
  for (const Case& c : cases) {
    // A recorded chooser title shows that a run started; the recorder cancels it, so the run goes
    // no further.
    Modal.FolderTitles.clear();
    c.widget->setFocus();
    QTest::keyClick(c.widget, Qt::Key_Return);
    // A button's animated click lands only after a moment, so the test waits before counting.
    QTest::qWait(300);  // a button's animated click lands after a moment
    EXPECT_EQ(Modal.FolderTitles.size(), c.startsRun ? 1 : 0) << c.name;
  }
  // Return on another button presses that button, not the run's.
  Modal.FolderTitles.clear();
  // The balance is moved away from its midpoint so that a reset shows up.
  Child<QSlider>(Form, "BalanceBar")->setValue(10);
  Child<QPushButton>(Form, "BalanceResetButton")->setFocus();
  QTest::keyClick(Child<QPushButton>(Form, "BalanceResetButton"), Qt::Key_Return);
  EXPECT_EQ(Child<QSlider>(Form, "BalanceBar")->value(), 50);
  // Return on the reset button moved the balance back and started no run.
  EXPECT_TRUE(Modal.FolderTitles.isEmpty());
}
