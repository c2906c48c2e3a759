#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running copy of the program per user.
//
// The running copy holds the lock "Hushwave.lock" in the user's runtime folder (a lock left by a copy
// that crashed is cleared by the next start) and listens on a local socket beside it, in that
// folder that only the user can enter. A second copy started with files hands them over on that
// socket and ends; the running copy reports them with FilesReceived.
//
// GUI thread only; needs a QCoreApplication (QApplication for the refusal box).
class TSingleInstance : public QObject {
  Q_OBJECT

public:
  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Nothing when this process is to run: it holds the lock and takes other copies' files from now
  // on (once the event loop runs). Otherwise the exit status, 1, after handing `files` over to
  // the running copy or, without files or when the hand-over failed, after the refusal box.
  // When the lock cannot be made at all (no runtime folder), the program runs unguarded.
  std::optional<int> Start(const QStringList& files);

  // The lock and socket names inside the runtime folder.
  static QString LockPath();
  static QString SocketPath();

signals:
  // Absolute paths, in the order the other copy was given them.
  void FilesReceived(const QStringList& files);

private:
  void Listen();
  void Receive(QLocalSocket* socket);
  static bool HandOver(const QStringList& files);

  std::unique_ptr<QLockFile> Lock;
  QLocalServer* Server = nullptr;
};

// "別のHushwaveがすでに開かれています。" with the caption "確認", an error icon and OK; modal,
// shown before any window exists.
void ShowAlreadyRunning();
