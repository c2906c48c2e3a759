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
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <gtest/gtest.h>

#include "testfiles.h"
#include "ui/dialogs.h"
#include "uitesting.h"
#include "ui/layoutcheck.h"

namespace fs = std::filesystem;

namespace {

struct TShownMessage {
  TMessageKind Kind;
  QString Text;
};

// Records every message box and chooser the window would open, and answers them.
class TModalRecorder {
public:
  TModalRecorder() {
    TModalSeam seam;
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool) {
      Messages.push_back({kind, text});
      return ConfirmNo;
    };
    seam.Folder = [this](QString& folder, const QString& title, QWidget*, const QString& initial) {
      FolderTitles.push_back(title);
      FolderInitial.push_back(initial);
      if (ChosenFolder.isEmpty()) return false;
      folder = ChosenFolder;
      return true;
    };
    seam.OpenFiles = [this](QWidget*, const QString& initial, const QString& filter) {
      OpenInitial.push_back(initial);
      OpenFilters.push_back(filter);
      return FilesToOpen;
    };
    seam.Exec = [](QWidget*) { return 0; };
    SetModalSeam(seam);
  }
  ~TModalRecorder() { SetModalSeam({}); }

  std::vector<TShownMessage> Messages;
  QStringList FolderTitles, FolderInitial, OpenInitial, OpenFilters, FilesToOpen;
  QString ChosenFolder;
};

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

void MakeSong(const fs::path& path, int frames, double freq = 440.0) {
  std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    const double centre = 0.3 * std::sin(2 * std::numbers::pi * freq * t);
    left[static_cast<size_t>(i)] = centre + 0.2 * std::sin(2 * std::numbers::pi * 97.0 * t);
    right[static_cast<size_t>(i)] = centre + 0.2 * std::sin(2 * std::numbers::pi * 1234.0 * t);
  }
  WriteWave(path, 44100, 16, 2, left, right);
}

class MainForm : public ::testing::Test {
protected:
  // Shortcuts reach only the active window.
  void Activate() {
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }

  TModalRecorder Modal;
  TMainForm Form;
};

}  // namespace

TEST_F(MainForm, DropsTakeSongFilesInAnyCaseAndSkipOthersAndFolders) {
  TTempDir dir;
  for (const char* name : {"A.WAV", "b.wav", "c.mp4", "e.MP3"}) WriteBytes(dir / name, {0});
  fs::create_directory(dir / "folder.wav");
  fs::create_directory(dir / "sub");
  WriteBytes(dir / "sub" / "d.wav", {0});

  Form.AddDroppedFiles({Q(dir / "A.WAV"), Q(dir / "sub" / "d.wav"), Q(dir / "c.mp4"), Q(dir / "folder.wav"),
                        Q(dir / "e.MP3"), Q(dir / "b.wav")});
  ASSERT_EQ(Form.SrcFileList->topLevelItemCount(), 4);
  const QStringList names{"A.WAV", "d.wav", "e.MP3", "b.wav"};
  for (int i = 0; i < 4; ++i) {
    const QTreeWidgetItem* item = Form.SrcFileList->topLevelItem(i);
    EXPECT_EQ(item->text(0), names[i]);
    EXPECT_EQ(item->text(2), "0");
    EXPECT_EQ(item->checkState(0), Qt::Checked);
  }
  EXPECT_EQ(Form.GetSrcFileName(1), Q(dir / "sub" / "d.wav"));
  EXPECT_EQ(Form.SourceDir, Q(dir.Path()));   // the folder of the last file taken
  EXPECT_EQ(Form.GetSrcFileName(-1), "");
  EXPECT_EQ(Form.GetSrcFileName(4), "");
  EXPECT_EQ(Form.GetKeyShift(4), 0);
}

TEST_F(MainForm, FileInTheRootFolderShowsTheRootAndNoDoubledSeparator) {
  Form.AddSrcFile("/song.wav");
  EXPECT_EQ(Form.SrcFileList->topLevelItem(0)->text(1), "/");
  EXPECT_EQ(Form.GetSrcFileName(0), "/song.wav");
}

TEST_F(MainForm, AddDialogStartsInSourceDirWithTheWavFilterAndAppendsInOrder) {
  Form.SourceDir = "/music";
  Modal.FilesToOpen = {"/a/one.wav", "/b/two.txt", "/a/one.wav"};
  Form.AddSrcFileButtonClick();
  EXPECT_EQ(Modal.OpenInitial, QStringList{"/music"});
  EXPECT_EQ(Modal.OpenFilters,
            QStringList{"WAVファイル(*.wav);;音声ファイル (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)"});
  ASSERT_EQ(Form.SrcFileList->topLevelItemCount(), 3);
  EXPECT_EQ(Form.GetSrcFileName(1), "/b/two.txt");   // the dialog's choice is taken as it comes
  EXPECT_EQ(Form.SourceDir, "/a");
}

TEST_F(MainForm, KeyShiftBarRecordsOnlyIntoTheSelectedOrOnlyEntry) {
  Form.AddSrcFile("/m/a.wav");
  Form.KeyShiftBar->setValue(3);
  EXPECT_EQ(Form.GetKeyShift(0), 3);   // one entry, none selected

  Form.AddSrcFile("/m/b.wav");
  Form.KeyShiftBar->setValue(-2);
  EXPECT_EQ(Form.GetKeyShift(0), 3);   // several entries, none selected: nobody records it
  EXPECT_EQ(Form.GetKeyShift(1), 0);

  Form.SrcFileList->setCurrentItem(Form.SrcFileList->topLevelItem(1));   // selecting moves the bar
  EXPECT_EQ(Form.KeyShiftBar->value(), 0);
  Form.KeyShiftBar->setValue(-5);
  EXPECT_EQ(Form.GetKeyShift(1), -5);
  Form.SrcFileList->setCurrentItem(Form.SrcFileList->topLevelItem(0));
  EXPECT_EQ(Form.KeyShiftBar->value(), 3);
  EXPECT_EQ(Form.GetKeyShift(1), -5);
  EXPECT_EQ(Form.GetSelectedSrcFileName(), "/m/a.wav");

  Form.ClearSrcListButtonClick();   // clearing leaves the bar where it was
  EXPECT_EQ(Form.SrcFileList->topLevelItemCount(), 0);
  EXPECT_EQ(Form.KeyShiftBar->value(), 3);
}

TEST_F(MainForm, DeleteRemovesOnlyTheSelectedEntry) {
  Form.AddSrcFile("/m/a.wav");
  Form.AddSrcFile("/m/b.wav");
  Form.DeleteSrcFileButtonClick();
  EXPECT_EQ(Form.SrcFileList->topLevelItemCount(), 2);
  Form.SrcFileList->topLevelItem(0)->setSelected(true);
  Form.DeleteSrcFileButtonClick();
  ASSERT_EQ(Form.SrcFileList->topLevelItemCount(), 1);
  EXPECT_EQ(Form.GetSrcFileName(0), "/m/b.wav");
}

TEST_F(MainForm, CheckAllSetsEveryEntryAndSingleChecksLeaveTheBox) {
  for (const char* p : {"/m/a.wav", "/m/b.wav", "/m/c.wav"}) Form.AddSrcFile(p);
  QTest::mouseClick(Form.CheckAllBox, Qt::LeftButton);
  ASSERT_FALSE(Form.CheckAllBox->isChecked());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Form.SrcFileList->topLevelItem(i)->checkState(0), Qt::Unchecked);
  Form.SrcFileList->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_FALSE(Form.CheckAllBox->isChecked());
  QTest::mouseClick(Form.CheckAllBox, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Form.SrcFileList->topLevelItem(i)->checkState(0), Qt::Checked);
}

TEST_F(MainForm, BandBarPushedPastTheOtherStopsAtItsPosition) {
  Form.HighFreqBar->setValue(300);
  Form.LowFreqBar->setValue(350);
  EXPECT_EQ(Form.LowFreqBar->value(), 300);
  EXPECT_EQ(Form.LowFreqLabel->text(), Form.HighFreqLabel->text());

  Form.LowFreqBar->setValue(300);
  Form.HighFreqBar->setValue(250);
  EXPECT_EQ(Form.HighFreqBar->value(), 300);
  EXPECT_EQ(Form.HighFreqLabel->text(), " 2000.0Hz");
}

TEST_F(MainForm, EveryBandPresetReachesBothBoundsFromEveryOther) {
  for (int from = 0; from < 7; ++from) {
    for (int to = 0; to < 7; ++to) {
      Form.SetFreqRangeBox->setCurrentIndex(from);
      Form.SetFreqRangeBoxChange();
      Form.SetFreqRangeBox->setCurrentIndex(to);
      Form.SetFreqRangeBoxChange();
      const TFreqPreset& p = FreqRange[static_cast<size_t>(to)];
      EXPECT_EQ(Form.LowFreqBar->value(), FreqToBarPosition(p.Low)) << from << " → " << to;
      EXPECT_EQ(Form.HighFreqBar->value(), FreqToBarPosition(p.High)) << from << " → " << to;
      EXPECT_EQ(Form.LowFreqLabel->text(), QString::asprintf("%7.1fHz", BarPositionToFreq(Form.LowFreqBar->value())));
    }
  }
  EXPECT_TRUE(Form.FullRangeBox->isChecked());   // presets never touch the band-limit box
}

TEST_F(MainForm, ModeDefaultsApplyToTheVocalModesOnlyAndNotWhileAPresetApplies) {
  // Start-up state: vocal removal with its defaults.
  EXPECT_EQ(Form.AParamBar->value(), 30);
  EXPECT_EQ(Form.PParamBar->value(), 24);
  EXPECT_EQ(Form.LowFreqBar->value(), 188);
  EXPECT_EQ(Form.HighFreqBar->value(), 370);
  EXPECT_EQ(Form.LowFreqLabel->text(), "  151.7Hz");
  EXPECT_EQ(Form.HighFreqLabel->text(), "10023.7Hz");
  EXPECT_EQ(Form.FrameSizeBox->currentIndex(), 3);
  EXPECT_EQ(Form.VersionLabel->text(), "Version 1.66");
  EXPECT_EQ(Form.StatusLabel->text(), "");

  Form.BalanceBar->setValue(25);
  Form.ModeSelectGroup->button(1)->setChecked(true);
  EXPECT_EQ(Form.AParamBar->value(), 3);
  EXPECT_EQ(Form.PParamBar->value(), 5);
  EXPECT_EQ(Form.SetFreqRangeBox->currentIndex(), 1);
  EXPECT_EQ(Form.LowFreqBar->value(), 188);
  EXPECT_EQ(Form.HighFreqBar->value(), 365);
  EXPECT_EQ(Form.BalanceBar->value(), 25);

  for (int mode : {2, 3, 4}) {
    Form.AParamBar->setValue(12);
    Form.LowFreqBar->setValue(250);
    Form.ModeSelectGroup->button(mode)->setChecked(true);
    EXPECT_EQ(Form.AParamBar->value(), 12) << mode;
    EXPECT_EQ(Form.LowFreqBar->value(), 250) << mode;
    EXPECT_EQ(Form.SetFreqRangeBox->currentIndex(), 1) << mode;
  }

  Form.PresetApplying = true;
  Form.ModeSelectGroup->button(0)->setChecked(true);
  Form.PresetApplying = false;
  EXPECT_EQ(Form.AParamBar->value(), 12);
  EXPECT_EQ(Form.SetFreqRangeBox->currentIndex(), 1);
}

TEST_F(MainForm, LabelsShowTheirFormatsAtTheBarEnds) {
  struct Case {
    QSlider* bar;
    int position;
    QLabel* label;
    const char* text;
  };
  Form.HighFreqBar->setValue(404);
  for (const Case& c : {Case{Form.AParamBar, 1, Form.AParamLabel, "0.1dB"},
                        Case{Form.AParamBar, 60, Form.AParamLabel, "6.0dB"},
                        Case{Form.PParamBar, 5, Form.PParamLabel, " 5°"},
                        Case{Form.PParamBar, 60, Form.PParamLabel, "60°"},
                        Case{Form.LowFreqBar, 100, Form.LowFreqLabel, "   20.0Hz"},
                        Case{Form.HighFreqBar, 404, Form.HighFreqLabel, "21929.6Hz"},
                        Case{Form.LowFreqBar, 404, Form.LowFreqLabel, "21929.6Hz"}}) {
    c.bar->setValue(c.position);
    EXPECT_EQ(c.label->text(), QString::fromUtf8(c.text)) << c.text;
  }
}

TEST_F(MainForm, ResetButtonsCentreBalanceAndPhase) {
  Form.BalanceBar->setValue(10);
  Form.PhaseBar->setValue(-30);
  Form.BalanceResetButton->click();
  Form.PhaseResetButton->click();
  EXPECT_EQ(Form.BalanceBar->value(), 50);
  EXPECT_EQ(Form.PhaseBar->value(), 0);
}

TEST_F(MainForm, BatchRunRefusalsComeInOrderAndNeverOpenTheChooser) {
  struct Case {
    const char* setup;
    TMessageKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"empty", TMessageKind::Info, "まずソースファイルを追加して下さい。"},
      {"unchecked", TMessageKind::Info, "処理するソースファイルにチェックを付けて下さい。"},
      {"reversed", TMessageKind::Error, "下限周波数と上限周波数が逆転しています。"},
  };
  for (const Case& c : cases) {
    TModalRecorder modal;
    TMainForm form;
    const std::string setup = c.setup;
    if (setup != "empty") form.AddSrcFile("/m/a.wav");
    if (setup == "unchecked") form.SrcFileList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    if (setup == "reversed") {
      // The bars' handlers keep the band in order; only a program can put it upside down.
      const QSignalBlocker block(form.LowFreqBar);
      form.LowFreqBar->setValue(390);
    }
    form.ProcessMenu->trigger();
    ASSERT_EQ(modal.Messages.size(), 1u) << c.setup;
    EXPECT_EQ(modal.Messages[0].Kind, c.kind) << c.setup;
    EXPECT_EQ(modal.Messages[0].Text, QString::fromUtf8(c.text)) << c.setup;
    EXPECT_TRUE(modal.FolderTitles.isEmpty()) << c.setup;
  }
}

TEST_F(MainForm, CancelledChooserLeavesDestDirAndUnlocksNothing) {
  Form.AddSrcFile("/m/a.wav");
  Form.DestDir = "/out";
  Form.ProcessButtonClick();
  EXPECT_EQ(Modal.FolderTitles, QStringList{"出力先フォルダを選択して下さい。"});
  EXPECT_EQ(Modal.FolderInitial, QStringList{"/out"});
  EXPECT_EQ(Form.DestDir, "/out");
  EXPECT_TRUE(Form.ProcessButton->isEnabled());
  EXPECT_TRUE(Form.SrcFileList->isEnabled());
}

#ifdef HUSHWAVE_CLI
TEST_F(MainForm, RunOverTwoFilesMatchesTheCommandLineToolByteForByte) {
  TTempDir dir;
  fs::create_directories(dir / "gui");
  fs::create_directories(dir / "cli");
  MakeSong(dir / "one.wav", 44100, 440.0);
  MakeSong(dir / "two.wav", 30000, 660.0);
  Form.AddDroppedFiles({Q(dir / "one.wav"), Q(dir / "two.wav")});
  Form.SrcFileList->topLevelItem(1)->setSelected(true);
  Form.KeyShiftBar->setValue(2);
  Form.ModeSelectGroup->button(1)->setChecked(true);
  Form.FrameSizeBox->setCurrentIndex(1);
  Form.BalanceBar->setValue(45);
  Modal.ChosenFolder = Q(dir / "gui");

  QSignalSpy progress(Form.ProgressBar, &QProgressBar::valueChanged);
  Form.ProcessButtonClick();
  EXPECT_FALSE(Form.ProcessButton->isEnabled());
  EXPECT_FALSE(Form.AcceptingFiles());
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_TRUE(Form.ProcessButton->isEnabled());
  EXPECT_TRUE(Form.AcceptingFiles());
  EXPECT_EQ(Form.ProgressBar->value(), 0);
  EXPECT_EQ(Form.BatchProgressBar->value(), 0);
  EXPECT_EQ(Form.StatusLabel->text(), "");
  EXPECT_EQ(Form.DestDir, Q(dir / "gui"));
  EXPECT_GT(progress.count(), 2);
  EXPECT_TRUE(Modal.Messages.empty());
  EXPECT_FALSE(Form.SrcFileList->topLevelItem(0)->toolTip(0).isEmpty());   // the outcome is shown

  // Each file as the command-line tool runs it, with its own key shift.
  for (const auto& [name, key] : {std::pair{"one", 0}, std::pair{"two", 2}}) {
    const std::string command = std::string(HUSHWAVE_CLI) + " -q -m extract --frame 4096 --balance 45 -k " +
                                std::to_string(key) + " -o " + ShellQuote((dir / "cli").string()) + " " +
                                ShellQuote((dir / (std::string(name) + ".wav")).string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  for (const char* out : {"one_ext.wav", "two_ext_s2.wav"}) {
    ASSERT_TRUE(fs::exists(dir / "gui" / out)) << out;
    EXPECT_EQ(ReadBytes(dir / "gui" / out), ReadBytes(dir / "cli" / out)) << out;
  }
}
#endif

TEST_F(MainForm, CompressedSongsAreNamedAfterTheOriginalAndABadOneDoesNotStopTheRun) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeSong(dir / "source.wav", 44100);
  const std::string encode =
      "ffmpeg -v error -y -i " + ShellQuote((dir / "source.wav").string()) + " " + ShellQuote((dir / "song.mp3").string());
  ASSERT_EQ(std::system(encode.c_str()), 0);
  WriteBytes(dir / "notes.mp3", {'h', 'e', 'l', 'l', 'o'});
  Form.AddDroppedFiles({Q(dir / "notes.mp3"), Q(dir / "song.mp3")});
  Modal.ChosenFolder = Q(dir / "out");
  Form.ProcessButtonClick();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  EXPECT_TRUE(Modal.Messages.empty());   // no box stops the run; the row and the summary say why
  EXPECT_FALSE(fs::exists(dir / "out" / "notes_rem.wav"));
  EXPECT_TRUE(fs::exists(dir / "out" / "song_rem.wav"));
  // The row says why, in the words of the message.
  const QString why = Form.SrcFileList->topLevelItem(0)->toolTip(0);
  EXPECT_TRUE(why.startsWith("処理に失敗しました。")) << why.toStdString();
  EXPECT_TRUE(why.contains(QString::fromUtf8(Messages::AudioUnreadable))) << why.toStdString();
  EXPECT_EQ(Form.SrcFileList->topLevelItem(1)->toolTip(0), "処理が完了しました。");
}

TEST_F(MainForm, StopCommandEndsTheRunAndStartsNoFurtherFile) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeSong(dir / "long.wav", 44100 * 60);
  MakeSong(dir / "next.wav", 44100);
  Form.AddDroppedFiles({Q(dir / "long.wav"), Q(dir / "next.wav")});
  Form.ModeSelectGroup->button(0)->setChecked(true);
  Form.Jobs = 1;   // one song after another, in the list's order
  Modal.ChosenFolder = Q(dir / "out");
  Activate();
  // The stop command's shortcut, as soon as the first file shows progress.
  QObject::connect(Form.ProgressBar, &QProgressBar::valueChanged, &Form, [this](int value) {
    if (value > 0 && !Form.BreakRequestedFlag()) QTest::keyClick(&Form, Qt::Key_C, Qt::ControlModifier);
  });
  Form.ProcessButtonClick();
  ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  // The stopped song leaves no result, nor any piece of one; the next was never started.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_EQ(Form.ProgressBar->value(), 0);
  EXPECT_EQ(Form.SrcFileList->topLevelItem(0)->toolTip(0), "処理を中止しました。");
  // The song that never started counts as stopped too, in the row as in the summary.
  EXPECT_EQ(Form.SrcFileList->topLevelItem(1)->toolTip(0), "処理を中止しました。");
}

TEST(MainFormClose, ClosingDuringARunWaitsForTheStageToStopThenGoes) {
  TModalRecorder modal;
  TTempDir dir;
  fs::create_directories(dir / "out");
  MakeSong(dir / "long.wav", 44100 * 60);
  auto form = std::make_unique<TMainForm>();
  form->show();
  form->AddDroppedFiles({Q(dir / "long.wav")});
  modal.ChosenFolder = Q(dir / "out");
  form->ProcessButtonClick();
  ASSERT_TRUE(WaitFor([&] { return form->ProgressBar->value() > 0; }));
  EXPECT_FALSE(form->close());   // refused for now: the stage stops first
  EXPECT_TRUE(form->BreakRequestedFlag());
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  form.reset();
}

TEST_F(MainForm, PopupItemsAndShortcutsRunTheirHandlers) {
  Activate();
  Modal.FilesToOpen = {"/m/a.wav", "/m/b.wav"};
  QTest::keyClick(&Form, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(Form.SrcFileList->topLevelItemCount(), 2);
  Form.SrcFileList->topLevelItem(0)->setSelected(true);
  Form.DeleteSrcFileMenu->trigger();
  EXPECT_EQ(Form.SrcFileList->topLevelItemCount(), 1);
  QTest::keyClick(&Form, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(Form.SrcFileList->topLevelItemCount(), 0);
  QTest::keyClick(&Form, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(Modal.Messages.size(), 1u);
  EXPECT_EQ(Modal.Messages[0].Text, "まずソースファイルを追加して下さい。");

  const QStringList expected{"ファイルを追加...", "リストから削除", "リストをクリア", "", "処理開始...", "中止", "",
                             "リアルタイム再生", "停止", "", "WAV変換ツールを入手(&W)", "ヘルプ(&H)"};
  QStringList captions;
  for (const QAction* a : Form.MainPopupMenu->actions()) captions << (a->isSeparator() ? QString() : a->text());
  EXPECT_EQ(captions, expected);
}

TEST_F(MainForm, EveryTextShowsWholeAndNoControlCoversAnother) {
  Form.show();
  EXPECT_EQ(LayoutProblems(Form.centralWidget()), QStringList());
  EXPECT_EQ(Form.windowTitle(), "Hushwave");
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize());   // fixed size
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200);
  EXPECT_EQ(Form.AParamBar->toolTipDuration(), 10000);
  EXPECT_EQ(Form.AParamBar->toolTip(), "左右チャンネルの振幅ずれの許容度を設定します。右へ行くほど効果は強くなります。");
}
