#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class TMainForm;

using TPathList = std::vector<std::filesystem::path>;

// One running copy of the program per user.
//
// The running copy holds the lock "Hushwave.lock" in the user's runtime folder (a lock left by a copy
// that crashed is cleared by the next start) and listens on a local socket beside it, in that
// folder that only the user can enter. A second copy started with files hands them over on that
// socket and ends. The hand-over ends with an empty name after the last one (two NULs in a row);
// the running copy answers it, once its check is done, with the number of files it took as a
// decimal line. A peer that closes without that end has the names it sent checked all the same,
// and is not answered.
//
// What the running copy takes from one hand-over: absolute names of existing regular files whose
// extension is a song format the list takes, each once, at most MaxFiles of them, and only names
// that end within the first MaxBytes bytes. Names travel as the file system's bytes, each ended
// by a NUL (the one byte no path holds), so a name that is not UTF-8 arrives unchanged. The check
// asks the file system about every name, which a hung network mount can make slow: it runs on a
// worker thread of this object, one hand-over after the other, and FilesReceived reports the
// outcome on the GUI thread in the order the hand-overs came.
//
// GUI thread only; needs a QCoreApplication (QApplication for the refusal box).
class TSingleInstance : public QObject {
  Q_OBJECT

public:
  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;  // waits for a check under way, which stops after its current name

  // Nothing when this process is to run: it holds the lock and takes other copies' files from now
  // on (once the event loop runs). Otherwise the exit status: 0 when the running copy took some
  // of `files`; 1 when it took none of them (its status line says so), and 1 after the refusal
  // box when there were no files or the running copy did not answer the hand-over.
  // When the lock cannot be made at all (no runtime folder), the program runs unguarded.
  std::optional<int> Start(const TPathList& files);

  // The lock and socket names inside the runtime folder.
  static QString LockPath();
  static QString SocketPath();

  // 10,000 songs is more than any folder a user drops; the byte cap leaves ~800 bytes per name.
  static constexpr int MaxFiles = 10000;
  static constexpr qint64 MaxBytes = 8 * 1024 * 1024;

signals:
  // The files of one hand-over that passed the check, lexically normal ("/a/./b//c.wav" comes as
  // "/a/b/c.wav"), in the order sent; `refused` counts the names that did not.
  void FilesReceived(const TPathList& files, int refused);

private:
  struct TMessage;
  void Listen();
  void Receive(QLocalSocket* socket);
  void Check(const std::shared_ptr<TMessage>& message, QLocalSocket* socket);
  // The number of files the running copy took; nothing when it did not answer.
  static std::optional<int> HandOver(const TPathList& files);
  static constexpr int AnswerWaitMs = 10000;

  std::unique_ptr<QLockFile> Lock;
  QLocalServer* Server = nullptr;
  QThreadPool Checker;
  std::atomic<bool> Stopping{false};
};

// What the window does with a hand-over: while it takes files (no run is working), those of
// `files` that it does not list yet are added as a drop adds them; when any name was refused or
// was listed already, the status line says how many once. The window is then brought forward.
void AddHandedFiles(TMainForm& form, const TPathList& files, int refused);

// "別のHushwaveがすでに開かれています。" with the caption "確認", an error icon and OK; modal,
// shown before any window exists.
void ShowAlreadyRunning();
