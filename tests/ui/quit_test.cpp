// Quitting ends the program: each way out of the window, during a run, answered Yes or No, in a
// copy of the program of its own, which must then end by itself with status 0 and free the lock
// that makes later starts hand their files over.
//
// The copy is this test program started again with HUSHWAVE_QUIT_CHILD set to "WAY ANSWER": it
// runs the window program as the real one does (RunProgram), starts a run into
// HUSHWAVE_QUIT_OUT over the song HUSHWAVE_QUIT_SONG, then closes the window WAY and answers the
// question ANSWER; after a No it closes again and answers Yes. It reports on standard output:
// "running" once the run works, "asked|TEXT" for each question, "kept" when a No left the window
// and the run going, and "exit|STATUS" when the program's event loop has ended.
#include <QApplication>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>

#include "testfiles.h"
#include "ui/dialogs.h"
#include "ui/mainform.h"
#include "ui/program.h"
#include "uitesting.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ChildVariable = "HUSHWAVE_QUIT_CHILD";
constexpr const char* SongVariable = "HUSHWAVE_QUIT_SONG";
constexpr const char* OutVariable = "HUSHWAVE_QUIT_OUT";
// The test's runtime folder, which the child takes over after the test main gave it one of its own.
constexpr const char* RuntimeVariable = "HUSHWAVE_QUIT_RUNTIME";

void Say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The ways out: the Quit command's key, the window's close(), and the close the window manager
// sends for its close box (a spontaneous event).
void CloseWindow(TMainForm& form, const QByteArray& way) {
  if (way == "ctrl-q") {
    QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
  } else if (way == "close") {
    form.close();
  } else {
    form.windowHandle()->close();
  }
}

class TChildTest : public ::testing::Test {
  void TestBody() override {
    const QList<QByteArray> plan = qgetenv(ChildVariable).split(' ');
    const QByteArray way = plan.value(0);
    TConfirmResult answer = plan.value(1) == "yes" ? TConfirmResult::Yes : TConfirmResult::No;
    qputenv("XDG_RUNTIME_DIR", qgetenv(RuntimeVariable));
    TModalSeam seam;
    seam.Message = [&answer](TMessageKind, const QString& text, QWidget*, bool) {
      Say("asked|" + text.toUtf8());
      return std::exchange(answer, TConfirmResult::Yes);
    };
    seam.Folder = [](QString& folder, const QString&, QWidget*, const QString&) {
      folder = qEnvironmentVariable(OutVariable);
      return true;
    };
    SetModalSeam(seam);
    const int status = RunProgram({qgetenv(SongVariable).toStdString()}, [way](TMainForm& form) {
      form.activateWindow();
      if (!QTest::qWaitForWindowActive(&form)) Say("inactive");
      form.StartRun();
      if (form.IsProcessing()) Say("running");
      CloseWindow(form, way);
      if (form.isVisible() && form.IsProcessing() && !form.BreakRequestedFlag()) {
        Say("kept");
        CloseWindow(form, way);
      }
    });
    SetModalSeam({});
    Say("exit|" + QByteArray::number(status));
  }
};

[[maybe_unused]] const bool ChildRegistered = [] {
  if (!std::getenv(ChildVariable)) return false;
  ::testing::RegisterTest("QuitChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new TChildTest; });
  return true;
}();

}  // namespace

TEST(Quit, EveryWayOutDuringARunEndsTheProgramAndFreesTheLock) {
  TTempDir dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  MakeRunSong(dir / "song.wav", 44100 * 20);
  const QString question = Shown("TMainForm", "処理中です。処理を中止して閉じますか？");
  for (const char* way : {"ctrl-q", "close", "window-manager"}) {
    for (const char* answer : {"no", "yes"}) {
      SCOPED_TRACE(std::string(way) + " " + answer);
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("%1 %2").arg(way, answer));
      env.insert(QString::fromLatin1(SongVariable), QString::fromStdString((dir / "song.wav").string()));
      env.insert(QString::fromLatin1(OutVariable), QString::fromStdString((dir / "out").string()));
      env.insert(QString::fromLatin1(RuntimeVariable), QString::fromStdString((dir / "runtime").string()));
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      child.start(QApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuitChild.Run")});
      // The program has to end by itself; the bound only keeps a hung copy from hanging the test.
      const bool ended = child.waitForFinished(180000);
      if (!ended) {
        child.kill();
        child.waitForFinished();
      }
      ASSERT_TRUE(ended) << "the program did not end";
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(child.exitCode(), 0);
      QList<QByteArray> reports;
      for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line == "running" || line == "kept" || line == "inactive" || line.startsWith("asked|") ||
            line.startsWith("exit|"))
          reports << line;
      }
      QList<QByteArray> expected{"running", "asked|" + question.toUtf8()};
      if (std::string(answer) == "no")
        expected << "kept"
                 << "asked|" + question.toUtf8();
      expected << "exit|0";
      EXPECT_EQ(reports, expected);
      // The lock is free: the next start runs its own window rather than hand its files over.
      EXPECT_FALSE(fs::exists(dir / "runtime" / "Hushwave.lock"));
      QLockFile lock(QString::fromStdString((dir / "runtime" / "Hushwave.lock").string()));
      EXPECT_TRUE(lock.tryLock(0));
      lock.unlock();
      // The stopped run left nothing in the output folder.
      EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
  }
}
