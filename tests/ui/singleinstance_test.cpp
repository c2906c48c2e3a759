#include "ui/singleinstance.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testfiles.h"
#include "ui/mainformtexts.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

// The copies of the program are real processes: this test executable started again with
// HUSHWAVE_INSTANCE_CHILD set, which then runs only the child below. The child goes through the
// same start as the program and reports on its standard output what a user would see: "running"
// when it became the running copy, "file|PATH" for every file handed to it, and the refusal box
// as "box|caption|text|icon|buttons" (it closes the box itself, as a user clicking OK).

namespace {

constexpr const char* ChildVariable = "HUSHWAVE_INSTANCE_CHILD";
constexpr const char* FilesVariable = "HUSHWAVE_INSTANCE_FILES";
// The test's runtime folder, which the child takes over after the test main gave it one of its own.
constexpr const char* RuntimeVariable = "HUSHWAVE_INSTANCE_RUNTIME";

void Say(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

class TChildTest : public ::testing::Test {
  void TestBody() override {
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Say(QStringLiteral("box|%1|%2|%3|%4")
                .arg(box->windowTitle(), box->text())
                .arg(static_cast<int>(box->icon()))
                .arg(static_cast<int>(box->standardButtons())));
        box->button(QMessageBox::Ok)->click();
      }
    });
    boxCloser.start(20);

    const QString list = qEnvironmentVariable(FilesVariable);
    const QStringList files = list.isEmpty() ? QStringList() : list.split(QLatin1Char('\n'));
    qputenv("XDG_RUNTIME_DIR", qgetenv(RuntimeVariable));
    TSingleInstance instance;
    if (const auto status = instance.Start(files)) std::exit(*status);
    QObject::connect(&instance, &TSingleInstance::FilesReceived, [](const QStringList& received) {
      for (const QString& file : received) Say(QStringLiteral("file|") + file);
    });
    Say(QStringLiteral("running"));
    QApplication::exec();  // until the test ends this process
  }
};

[[maybe_unused]] const bool ChildRegistered = [] {
  if (!std::getenv(ChildVariable)) return false;
  ::testing::RegisterTest("SingleInstanceChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new TChildTest; });
  return true;
}();

class TCopy {
public:
  TCopy(const QString& runtimeFolder, const QStringList& files = {}, const QString& workingFolder = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    env.insert(QString::fromLatin1(FilesVariable), files.join(QLatin1Char('\n')));
    env.insert(QString::fromLatin1(RuntimeVariable), runtimeFolder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) Process.setWorkingDirectory(workingFolder);
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstanceChild.Run")});
  }
  ~TCopy() {
    if (Process.state() != QProcess::NotRunning) {
      Process.kill();
      Process.waitForFinished(5000);
    }
  }

  // Waits for a report line that starts with `prefix`; every report read is kept in Lines.
  bool WaitFor(const QString& prefix, int milliseconds = 15000) {
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
      while (Process.canReadLine()) {
        if (ReadReport() && Lines.back().startsWith(prefix)) return true;
      }
      if (deadline.hasExpired() || Process.state() == QProcess::NotRunning) return false;
      Process.waitForReadyRead(100);
    }
  }
  // Waits for the end and gives the exit status (-1 if it did not end in time or crashed).
  int Finish(int milliseconds = 15000) {
    if (!Process.waitForFinished(milliseconds) && Process.state() != QProcess::NotRunning) return -1;
    while (Process.canReadLine()) ReadReport();
    return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  }
  QStringList Lines;
  QProcess Process;

private:
  // The child's reports, not the test framework's own lines around them.
  bool ReadReport() {
    const QString line = QString::fromUtf8(Process.readLine()).chopped(1);
    if (line != QLatin1String("running") && !line.startsWith(QLatin1String("file|")) &&
        !line.startsWith(QLatin1String("box|"))) {
      return false;
    }
    Lines << line;
    return true;
  }
};

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    Runtime = QString::fromStdString((Dir / "runtime").string());
    std::filesystem::create_directory(Dir / "runtime");
    ::chmod((Dir / "runtime").c_str(), 0700);  // the runtime folder's rule; Qt checks it
    std::filesystem::create_directory(Dir / "work");
  }
  TTempDir Dir;
  QString Runtime;
};

TEST_F(SingleInstanceTest, SecondCopyIsRefusedWithTheBox) {
  TCopy first(Runtime);
  ASSERT_TRUE(first.WaitFor(QStringLiteral("running"))) << first.Lines.join(QLatin1Char('\n')).toStdString();

  TCopy second(Runtime);
  EXPECT_EQ(second.Finish(), 1);
  const QString expected = QStringLiteral("box|確認|%1|%2|%3")
                               .arg(QString::fromUtf8(MainFormTexts::AnotherCopyRunning))
                               .arg(static_cast<int>(QMessageBox::Critical))
                               .arg(static_cast<int>(QMessageBox::Ok));
  EXPECT_EQ(second.Lines, QStringList{expected});
  EXPECT_EQ(first.Process.state(), QProcess::Running);
  EXPECT_EQ(first.Lines, QStringList{QStringLiteral("running")});
}

TEST_F(SingleInstanceTest, SecondCopyHandsItsFilesOver) {
  TCopy first(Runtime);
  ASSERT_TRUE(first.WaitFor(QStringLiteral("running")));

  // A relative name is meant in the second copy's folder, not the running copy's.
  const QString work = QString::fromStdString((Dir / "work").string());
  TCopy second(Runtime, {QStringLiteral("歌 1.wav"), QStringLiteral("/music/b.wav")}, work);
  EXPECT_EQ(second.Finish(), 1);
  EXPECT_TRUE(second.Lines.isEmpty()) << second.Lines.join(QLatin1Char('\n')).toStdString();  // no box
  ASSERT_TRUE(first.WaitFor(QStringLiteral("file|/music")));
  EXPECT_EQ(first.Lines, (QStringList{QStringLiteral("running"), QStringLiteral("file|") + work + QStringLiteral("/歌 1.wav"),
                                      QStringLiteral("file|/music/b.wav")}));
}

TEST_F(SingleInstanceTest, LockOfAKilledCopyDoesNotBlockTheNext) {
  {
    TCopy crashed(Runtime);
    ASSERT_TRUE(crashed.WaitFor(QStringLiteral("running")));
    crashed.Process.kill();
    ASSERT_TRUE(crashed.Process.waitForFinished(5000));
  }
  ASSERT_TRUE(QFileInfo::exists(Runtime + QStringLiteral("/Hushwave.lock")));  // left behind

  TCopy next(Runtime);
  ASSERT_TRUE(next.WaitFor(QStringLiteral("running"))) << next.Lines.join(QLatin1Char('\n')).toStdString();
  // Its socket replaced the dead copy's, so a hand-over reaches it.
  TCopy third(Runtime, {QStringLiteral("/x.wav")});
  EXPECT_EQ(third.Finish(), 1);
  EXPECT_TRUE(next.WaitFor(QStringLiteral("file|/x.wav")));
}

}  // namespace
