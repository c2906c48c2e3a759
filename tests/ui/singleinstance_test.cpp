#include "ui/singleinstance.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QMessageBox>
#include <QLockFile>
#include <QLocalServer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "testfiles.h"
#include "ui/mainform.h"
#include "uitesting.h"

// The copies of the program are real processes: this test executable started again with
// HUSHWAVE_INSTANCE_CHILD set, which then runs only the child below. The child goes through the
// same start as the program, with a window of its own that it does not show, and reports on its
// standard output what a user would see: "running" when it became the running copy; for each
// hand-over the files as they arrived ("got|PATH", the file system's bytes), then the window's
// list ("listed|PATH"), its status line ("status|TEXT") and "done"; and the refusal box as
// "box|caption|text|icon|buttons" (it closes the box itself, as a user clicking OK).

namespace {

constexpr const char* ChildVariable = "HUSHWAVE_INSTANCE_CHILD";
// The files the copy is started with, in hexadecimal and one per line, so that bytes that are
// not UTF-8 pass through the environment unchanged.
constexpr const char* FilesVariable = "HUSHWAVE_INSTANCE_FILES";
// The test's runtime folder, which the child takes over after the test main gave it one of its own.
constexpr const char* RuntimeVariable = "HUSHWAVE_INSTANCE_RUNTIME";

void Say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// An entry's full path as bytes, in whichever form the window's list gives it.
[[maybe_unused]] QByteArray PathBytes(const QString& path) { return QFile::encodeName(path); }
[[maybe_unused]] QByteArray PathBytes(const QByteArray& path) { return path; }

class TChildTest : public ::testing::Test {
  void TestBody() override {
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Say(QStringLiteral("box|%1|%2|%3|%4")
                .arg(box->windowTitle(), box->text())
                .arg(static_cast<int>(box->icon()))
                .arg(static_cast<int>(box->standardButtons()))
                .toUtf8());
        box->button(QMessageBox::Ok)->click();
      }
    });
    boxCloser.start(20);

    TPathList files;
    for (const QByteArray& hex : qgetenv(FilesVariable).split('\n')) {
      if (!hex.isEmpty()) files.emplace_back(QByteArray::fromHex(hex).toStdString());
    }
    qputenv("XDG_RUNTIME_DIR", qgetenv(RuntimeVariable));
    TSingleInstance instance;
    if (const auto status = instance.Start(files)) std::exit(*status);
    TMainForm form;
    QObject::connect(&instance, &TSingleInstance::FilesReceived, [&form](const TPathList& received, int refused) {
      for (const auto& file : received) Say("got|" + QByteArray::fromStdString(file.native()));
      AddHandedFiles(form, received, refused);
      for (int i = 0;; ++i) {
        const QByteArray name = PathBytes(form.GetSrcFileName(i));
        if (name.isEmpty()) break;
        Say("listed|" + name);
      }
      Say("status|" + Child<QLabel>(form, "StatusLabel")->text().toUtf8());
      Say("done");
    });
    Say("running");
    QApplication::exec();  // until the test ends this process
  }
};

[[maybe_unused]] const bool ChildRegistered = [] {
  if (!std::getenv(ChildVariable)) return false;
  ::testing::RegisterTest("SingleInstanceChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new TChildTest; });
  return true;
}();

QByteArray Bytes(const std::filesystem::path& path) { return QByteArray::fromStdString(path.native()); }

class TCopy {
public:
  TCopy(const QString& runtimeFolder, const TPathList& files = {}, const std::filesystem::path& workingFolder = {},
        const QString& language = {}) {
    QByteArray list;
    for (const auto& file : files) list += Bytes(file).toHex() + '\n';
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    env.insert(QString::fromLatin1(FilesVariable), QString::fromLatin1(list));
    env.insert(QString::fromLatin1(RuntimeVariable), runtimeFolder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!language.isEmpty()) env.insert(QStringLiteral("HUSHWAVE_TEST_SETUP"), language);
    Process.setProcessEnvironment(env);
    if (!workingFolder.empty()) Process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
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
  bool WaitFor(const QByteArray& prefix, int milliseconds = 30000) {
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
  // The reports of one hand-over, up to its "done", without that line; Lines starts anew.
  QList<QByteArray> TakeHandOver() {
    QList<QByteArray> reports;
    if (!WaitFor("done")) return {"no report"};
    Lines.removeLast();
    reports.swap(Lines);
    if (!reports.isEmpty() && reports.front() == "running") reports.removeFirst();
    return reports;
  }
  QList<QByteArray> Lines;
  QProcess Process;

private:
  // The child's reports, not the test framework's own lines around them.
  bool ReadReport() {
    const QByteArray line = Process.readLine().chopped(1);
    static const QByteArray Kinds[] = {"running", "got|", "listed|", "status|", "done", "box|"};
    for (const QByteArray& kind : Kinds) {
      if (line.startsWith(kind)) {
        Lines << line;
        return true;
      }
    }
    return false;
  }
};

// The status line after a hand-over of which `refused` names were not taken.
QByteArray RefusedStatus(int refused) {
  return "status|" +
         QStringLiteral("渡されたファイルのうち%1個は追加しませんでした（見つからない・曲でない・登録済み）。")
             .arg(refused)
             .toUtf8();
}

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    Runtime = QString::fromStdString((Dir / "runtime").string());
    std::filesystem::create_directory(Dir / "runtime");
    ::chmod((Dir / "runtime").c_str(), 0700);  // the runtime folder's rule; Qt checks it
    std::filesystem::create_directory(Dir / "work");
    std::filesystem::create_directory(Dir / "songs");
  }
  // A song file of the fixture; what it holds does not matter to the list.
  std::filesystem::path Song(const std::string& name) {
    auto path = Dir / "songs" / name;
    std::ofstream(path) << "RIFF";
    return path;
  }
  TTempDir Dir;
  QString Runtime;
};

TEST_F(SingleInstanceTest, SecondCopyIsRefusedWithTheBox) {
  TCopy first(Runtime);
  ASSERT_TRUE(first.WaitFor("running"));

  TCopy second(Runtime);
  EXPECT_EQ(second.Finish(), 1);
  const QString expected = QStringLiteral("box|確認|%1|%2|%3")
                               .arg(Shown("TSingleInstance", "別のHushwaveがすでに開かれています。"))
                               .arg(static_cast<int>(QMessageBox::Critical))
                               .arg(static_cast<int>(QMessageBox::Ok));
  EXPECT_EQ(second.Lines, QList<QByteArray>{expected.toUtf8()});
  EXPECT_EQ(first.Process.state(), QProcess::Running);
  EXPECT_EQ(first.Lines, QList<QByteArray>{"running"});
}

// A relative name is meant in the second copy's folder, not the running copy's; a name that is
// not UTF-8 arrives as the same bytes.
TEST_F(SingleInstanceTest, SecondCopyHandsItsFilesOver) {
  TCopy first(Runtime);
  ASSERT_TRUE(first.WaitFor("running"));

  std::ofstream(Dir / "work" / "歌 1.wav") << "RIFF";
  const auto other = Song("b.wav");
  const auto notUtf8 = Song("\xff\xfe song.wav");
  TCopy second(Runtime, {"歌 1.wav", other, notUtf8}, Dir / "work");
  EXPECT_EQ(second.Finish(), 0);                                                 // the running copy took them
  EXPECT_TRUE(second.Lines.isEmpty()) << second.Lines.join('\n').toStdString();  // no box
  const QList<QByteArray> reports = first.TakeHandOver();
  ASSERT_GE(reports.size(), 3);
  EXPECT_EQ(reports.mid(0, 3), (QList<QByteArray>{"got|" + Bytes(Dir / "work" / "歌 1.wav"), "got|" + Bytes(other),
                                                  "got|" + Bytes(notUtf8)}));
  EXPECT_TRUE(reports.contains("listed|" + Bytes(Dir / "work" / "歌 1.wav")));
  EXPECT_TRUE(reports.contains("listed|" + Bytes(other)));
  EXPECT_EQ(reports.back(), "status|");
}

TEST_F(SingleInstanceTest, LockOfAKilledCopyDoesNotBlockTheNext) {
  {
    TCopy crashed(Runtime);
    ASSERT_TRUE(crashed.WaitFor("running"));
    crashed.Process.kill();
    ASSERT_TRUE(crashed.Process.waitForFinished(5000));
  }
  ASSERT_TRUE(QFileInfo::exists(Runtime + QStringLiteral("/Hushwave.lock")));  // left behind

  TCopy next(Runtime);
  ASSERT_TRUE(next.WaitFor("running")) << next.Lines.join('\n').toStdString();
  // Its socket replaced the dead copy's, so a hand-over reaches it.
  const auto song = Song("x.wav");
  TCopy third(Runtime, {song});
  EXPECT_EQ(third.Finish(), 0);
  EXPECT_TRUE(next.WaitFor("got|" + Bytes(song)));
}

// A hand-over of which the running copy took nothing ends with 1 and no box: the running copy's
// status line says why, in its own language.
TEST_F(SingleInstanceTest, HandOverTakenByNoneEndsWithOne) {
  for (const QString& language : {QStringLiteral("ja"), QStringLiteral("en")}) {
    SCOPED_TRACE(language.toStdString());
    TCopy running(Runtime, {}, {}, language);
    ASSERT_TRUE(running.WaitFor("running"));
    TCopy second(Runtime, {Dir / "songs" / "gone.wav", Dir / "songs" / "notes.txt"});
    EXPECT_EQ(second.Finish(), 1);
    EXPECT_TRUE(second.Lines.isEmpty()) << second.Lines.join('\n').toStdString();  // no box
    const QByteArray status =
        language == QLatin1String("en")
            ? QByteArray("status|2 of the files handed over were not added (not found, not a song, or listed already).")
            : RefusedStatus(2);
    EXPECT_EQ(running.TakeHandOver(), QList<QByteArray>{status});
    running.Process.kill();
    running.Process.waitForFinished(5000);
  }
}

// A running copy that takes the hand-over but never answers it: the new copy gives up, shows the
// refusal box and ends with 1.
TEST_F(SingleInstanceTest, HandOverWithoutAnAnswerEndsWithTheBox) {
  QLockFile lock(Runtime + QStringLiteral("/Hushwave.lock"));
  ASSERT_TRUE(lock.tryLock(0));
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(Runtime + QStringLiteral("/Hushwave.socket")));
  TCopy second(Runtime, {Song("a.wav")});
  EXPECT_EQ(second.Finish(30000), 1);
  ASSERT_EQ(second.Lines.size(), 1);
  EXPECT_TRUE(second.Lines[0].startsWith("box|")) << second.Lines[0].toStdString();
}

// ---------------------------------------------------------------------------------------------
// What the running copy takes from whatever is written to its socket

// Writes `message` to the running copy's socket as any process of the user could, and closes.
bool Send(const QString& runtime, const QByteArray& message) {
  QLocalSocket socket;
  socket.connectToServer(runtime + QStringLiteral("/Hushwave.socket"));
  if (!socket.waitForConnected(10000)) return false;
  socket.write(message);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(10000)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(10000);
  return true;
}

struct THandOverCase {
  const char* Name;
  // The names sent, each followed by a NUL; "songs/…" and "/songs/…" stand for the fixture's
  // folder, "@N" for N short names of files that are not there, "#N" for N such names of a
  // thousand bytes each.
  std::vector<std::string> Sent;
  std::vector<std::string> Taken;  // the files taken, in order
  int Refused;
  bool LastNul = true;  // false: the last name ends with the connection, not a NUL
};

// A list entry as the list holds names today: a name that is not UTF-8 may come back with
// replacement characters, and compares equal either way.
QByteArray AsListed(const QByteArray& line) { return QFile::encodeName(QFile::decodeName(line)); }

class HandOverTest : public SingleInstanceTest, public ::testing::WithParamInterface<THandOverCase> {};

TEST_P(HandOverTest, TakesOnlyExistingSongFilesOnce) {
  const auto& c = GetParam();
  for (const char* name : {"a.wav", "b.MP3", "c.flac", "notes.txt", "\xff\xfe song.wav"}) Song(name);
  std::filesystem::create_directory(Dir / "songs" / "folder.wav");
  ASSERT_EQ(::mkfifo((Dir / "songs" / "fifo.wav").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", Dir / "songs" / "zero.wav");
  std::filesystem::create_symlink("a.wav", Dir / "songs" / "link.wav");

  auto expand = [&](const std::string& name) -> std::string {
    if (name.rfind("songs", 0) == 0) return (Dir.Path() / name).string();
    if (name.rfind("/songs", 0) == 0) return Dir.Path().string() + name;  // with odd separators
    return name;
  };
  QByteArray message;
  for (const std::string& name : c.Sent) {
    if (name.front() == '@' || name.front() == '#') {
      const QByteArray missing = name.front() == '@' ? "/missing/m.wav" : "/missing/" + QByteArray(986, 'm') + ".wav";
      for (int i = std::stoi(name.substr(1)); i > 0; --i) message += missing + '\0';
      continue;
    }
    message += QByteArray::fromStdString(expand(name)) + '\0';
  }
  if (!c.LastNul) message.chop(1);

  TCopy running(Runtime);
  ASSERT_TRUE(running.WaitFor("running"));
  ASSERT_TRUE(Send(Runtime, message));
  QList<QByteArray> expected;
  for (const std::string& name : c.Taken) expected << "got|" + QByteArray::fromStdString(expand(name));
  for (const std::string& name : c.Taken) expected << AsListed("listed|" + QByteArray::fromStdString(expand(name)));
  expected << (c.Refused > 0 ? RefusedStatus(c.Refused) : QByteArray("status|"));
  QList<QByteArray> reports = running.TakeHandOver();
  for (QByteArray& line : reports) {
    if (line.startsWith("listed|")) line = AsListed(line);
  }
  EXPECT_EQ(reports, expected) << reports.join('\n').left(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, HandOverTest,
    ::testing::Values(
        THandOverCase{
            "Songs", {"songs/a.wav", "songs/b.MP3", "songs/c.flac"}, {"songs/a.wav", "songs/b.MP3", "songs/c.flac"}, 0},
        THandOverCase{"Missing", {"songs/a.wav", "songs/gone.wav"}, {"songs/a.wav"}, 1},
        // Relative names would be looked up in the running copy's folder, which the sender never meant.
        THandOverCase{"Relative", {"a.wav", "./a.wav", "../songs/a.wav"}, {}, 3},
        THandOverCase{"NotASong", {"songs/notes.txt", "songs/b.MP3"}, {"songs/b.MP3"}, 1},
        THandOverCase{"NotARegularFile", {"songs/folder.wav", "songs/fifo.wav", "songs/zero.wav"}, {}, 3},
        THandOverCase{"LinkToASong", {"songs/link.wav"}, {"songs/link.wav"}, 0},
        THandOverCase{"NotUtf8", {"songs/\xff\xfe song.wav"}, {"songs/\xff\xfe song.wav"}, 0},
        THandOverCase{"Duplicates",
                      {"songs/a.wav", "songs/a.wav", "/songs/./a.wav", "//songs//a.wav", "songs/b.MP3", "songs/a.wav"},
                      {"songs/a.wav", "songs/b.MP3"},
                      4},
        THandOverCase{"Unnormalised", {"/songs/../songs/c.flac"}, {"songs/c.flac"}, 0},
        THandOverCase{"EmptyNames", {"", "songs/a.wav", "", ""}, {"songs/a.wav"}, 0},
        THandOverCase{
            "LastNameWithoutItsNul", {"songs/a.wav", "songs/c.flac"}, {"songs/a.wav", "songs/c.flac"}, 0, false},
        // 10,000 names are taken at the most; the byte cap (8 MiB) stops a message of fewer,
        // longer names, and a name cut by it is refused whole.
        THandOverCase{"LastNameWithinTheFileCap", {"@9999", "songs/a.wav"}, {"songs/a.wav"}, 9999},
        THandOverCase{"NamesPastTheFileCap", {"@10000", "songs/a.wav", "songs/b.MP3"}, {}, 10002},
        THandOverCase{"NamesPastTheByteCap", {"#8400", "songs/a.wav"}, {}, 8401}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file the window lists already is not listed again, and the status line says so.
TEST_F(SingleInstanceTest, FileListedAlreadyIsNotAddedAgain) {
  const auto a = Song("a.wav");
  const auto b = Song("b.wav");
  TCopy running(Runtime);
  ASSERT_TRUE(running.WaitFor("running"));
  ASSERT_TRUE(Send(Runtime, Bytes(a) + '\0'));
  EXPECT_EQ(running.TakeHandOver(), (QList<QByteArray>{"got|" + Bytes(a), "listed|" + Bytes(a), "status|"}));
  ASSERT_TRUE(Send(Runtime, Bytes(a) + '\0' + Bytes(b) + '\0'));
  EXPECT_EQ(running.TakeHandOver(), (QList<QByteArray>{"got|" + Bytes(a), "got|" + Bytes(b), "listed|" + Bytes(a),
                                                       "listed|" + Bytes(b), RefusedStatus(1)}));
}

}  // namespace
