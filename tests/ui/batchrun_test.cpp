// The batch run as a user meets it: a bad song among good ones does not stop the run, several songs
// go at once with the very results of one at a time, earlier results are asked about once, and the
// run ends with a summary.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <numbers>

#include <gtest/gtest.h>

#include "testfiles.h"
#include "ui/controls/messages.h"
#include "ui/dialogs.h"
#include "ui/mainform.h"
#include "ui/sourcelistmodel.h"
#include "ui/weblinks.h"
#include "uitesting.h"

namespace fs = std::filesystem;

namespace {

// Answers every question with `Answer` and hands out `Folder` as the chosen output folder.
class TAnswers {
public:
  TAnswers() {
    TModalSeam seam;
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool) {
      Asked.push_back({kind, text});
      return Answer;
    };
    seam.Folder = [this](QString& folder, const QString&, QWidget*, const QString&) {
      folder = Folder;
      return !Folder.isEmpty();
    };
    seam.Exec = [](QWidget*) { return 0; };
    SetModalSeam(seam);
  }
  ~TAnswers() { SetModalSeam({}); }

  std::vector<std::pair<TMessageKind, QString>> Asked;
  TConfirmResult Answer = TConfirmResult::No;
  QString Folder;
};

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// The summary box the run leaves open (it waits for nobody), closed again by the test.
QMessageBox* TakeSummary() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "RunSummary") return box;
  return nullptr;
}

class BatchRun : public ::testing::Test {
protected:
  void Run() {
    Form.StartRun();
    ASSERT_TRUE(WaitFor([&] { return !Form.IsProcessing(); }));
  }
  void TearDown() override {
    while (QMessageBox* box = TakeSummary()) delete box;
  }
  TTempDir Dir;
  TAnswers Answers;
  TMainForm Form;
};

}  // namespace

TEST_F(BatchRun, ABadSongAmongGoodOnesIsReportedAndTheRunGoesOn) {
  fs::create_directory(Dir / "out");
  MakeRunSong(Dir / "one.wav", 20000, 440.0);
  WriteBytes(Dir / "fake.mp3", {'t', 'e', 'x', 't'});
  MakeRunSong(Dir / "three.wav", 20000, 330.0);
  Form.AddDroppedFiles({Q(Dir / "one.wav"), Q(Dir / "fake.mp3"), Q(Dir / "three.wav")});
  Answers.Folder = Q(Dir / "out");
  Run();

  EXPECT_TRUE(Answers.Asked.empty());  // no box held the run up
  EXPECT_TRUE(fs::exists(Dir / "out" / "one_rem.wav"));
  EXPECT_TRUE(fs::exists(Dir / "out" / "three_rem.wav"));
  const QString why = InUiLanguage(Messages::AudioUnreadable);
  EXPECT_TRUE(Child<TSourceListModel>(Form, "SourceList")
                  ->data(Child<TSourceListModel>(Form, "SourceList")->index(1, 0), Qt::ToolTipRole)
                  .toString()
                  .contains(why));
  QMessageBox* summary = TakeSummary();
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->text().contains("2")) << summary->text().toStdString();
  EXPECT_TRUE(summary->detailedText().contains("fake.mp3")) << summary->detailedText().toStdString();
  EXPECT_TRUE(summary->detailedText().contains(why.section('\n', 0, 0)));
  // The button that opens the output folder is there.
  bool hasOpen = false;
  for (QAbstractButton* b : summary->buttons()) hasOpen |= summary->buttonRole(b) == QMessageBox::ActionRole;
  EXPECT_TRUE(hasOpen);
}

// "Open output folder" hands the folder to the desktop; when nothing can open it, the status line
// says so instead of nothing happening.
TEST_F(BatchRun, OutputFolderThatCannotBeOpenedIsReported) {
  fs::create_directory(Dir / "out");
  MakeRunSong(Dir / "one.wav", 20000, 440.0);
  Form.AddDroppedFiles({Q(Dir / "one.wav")});
  Answers.Folder = Q(Dir / "out");
  Run();
  QMessageBox* summary = TakeSummary();
  ASSERT_NE(summary, nullptr);
  auto* status = Child<QLabel>(Form, "StatusLabel");
  ASSERT_TRUE(WaitFor([&] { return !status->text().isEmpty(); }));  // the summary line came first
  QStringList opened;
  SetOpenWebPageSeam([&](const QUrl& url) {
    opened << url.toLocalFile();
    return false;
  });
  for (QAbstractButton* b : summary->buttons()) {
    if (summary->buttonRole(b) == QMessageBox::ActionRole) b->click();
  }
  SetOpenWebPageSeam({});
  EXPECT_EQ(opened, QStringList{Q(Dir / "out")});
  EXPECT_TRUE(status->text().startsWith(
      Shown("WebLinks", "%1 を開けませんでした（%2）。").section(QStringLiteral("%1"), 0, 0) + Q(Dir / "out")))
      << status->text().toStdString();
}

// Songs processed side by side write exactly what one after another writes.
TEST_F(BatchRun, SeveralSongsAtOnceWriteTheResultsOfOneAtATime) {
  for (const char* folder : {"serial", "parallel"}) fs::create_directory(Dir / folder);
  QStringList songs;
  for (int i = 0; i < 4; ++i) {
    const fs::path song = Dir / ("song" + std::to_string(i) + ".wav");
    MakeRunSong(song, 30000 + 5000 * i, 220.0 * (i + 1));
    songs << Q(song);
  }
  Form.AddDroppedFiles(songs);
  Form.Jobs = 1;
  Answers.Folder = Q(Dir / "serial");
  Run();
  Form.Jobs = 3;
  Answers.Folder = Q(Dir / "parallel");
  Run();
  for (int i = 0; i < 4; ++i) {
    const std::string name = "song" + std::to_string(i) + "_rem.wav";
    ASSERT_TRUE(fs::exists(Dir / "parallel" / name)) << name;
    EXPECT_EQ(ReadBytes(Dir / "parallel" / name), ReadBytes(Dir / "serial" / name)) << name;
  }
}

// Results of an earlier run: one question; replace, skip those songs, or cancel the run.
TEST_F(BatchRun, ExistingResultsAreReplacedSkippedOrTheRunIsCancelled) {
  fs::create_directory(Dir / "out");
  MakeRunSong(Dir / "old.wav", 20000, 440.0);
  MakeRunSong(Dir / "new.wav", 20000, 330.0);
  Form.AddDroppedFiles({Q(Dir / "old.wav"), Q(Dir / "new.wav")});
  Answers.Folder = Q(Dir / "out");
  const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
  struct TCase {
    TConfirmResult answer;
    bool replaced;  // old_rem.wav is a fresh result
    bool ran;       // new_rem.wav was written
  };
  const TCase cases[] = {
      {TConfirmResult::Yes, true, true}, {TConfirmResult::No, false, true}, {TConfirmResult::Closed, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    fs::remove(Dir / "out" / "new_rem.wav");
    WriteBytes(Dir / "out" / "old_rem.wav", earlier);
    Answers.Asked.clear();
    Answers.Answer = c.answer;
    Run();
    ASSERT_EQ(Answers.Asked.size(), 1u);
    EXPECT_EQ(Answers.Asked[0].first, TMessageKind::Confirm);
    EXPECT_TRUE(Answers.Asked[0].second.contains("1"));
    EXPECT_EQ(ReadBytes(Dir / "out" / "old_rem.wav") != earlier, c.replaced);
    EXPECT_EQ(fs::exists(Dir / "out" / "new_rem.wav"), c.ran);
  }
}

// A song whose name is not UTF-8 goes to the engine as the file system's bytes: its result is
// written, named after those bytes, as the command-line tool names it.
TEST_F(BatchRun, ASongWhoseNameIsNotUtf8IsProcessed) {
  fs::create_directory(Dir / "out");
  const fs::path song = Dir / "caf\xe9.wav";
  MakeRunSong(song, 20000, 440.0);
  Form.AddSrcFile(song);
  Answers.Folder = Q(Dir / "out");
  Run();
  EXPECT_TRUE(fs::exists(Dir / "out" / "caf\xe9_rem.wav"));
  EXPECT_EQ(Child<TSourceListModel>(Form, "SourceList")->Outcome(0), TSourceListModel::TOutcome::Done);
}
