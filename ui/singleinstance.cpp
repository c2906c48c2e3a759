#include "ui/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>

#include "ui/mainformtexts.h"

namespace {

// A hand-over carries file names, each ending in a NUL (the one byte no path can hold); the
// sender's closing the connection ends the list. Anything longer than this is not a list of
// files somebody dropped and is thrown away.
constexpr qint64 MaxHandOverBytes = 16 * 1024 * 1024;

QString RuntimeFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::LockPath() {
  const QString folder = RuntimeFolder();
  // "Hushwave" alone is the private temporary folder the pipeline keeps in the same place.
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/Hushwave.lock");
}

QString TSingleInstance::SocketPath() {
  const QString folder = RuntimeFolder();
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/Hushwave.socket");
}

std::optional<int> TSingleInstance::Start(const QStringList& files) {
  const QString lockPath = LockPath();
  if (lockPath.isEmpty()) return std::nullopt;
  Lock = std::make_unique<QLockFile>(lockPath);
  // A copy may run for days: the lock is stale only when its process is gone, never by age.
  Lock->setStaleLockTime(0);
  if (Lock->tryLock(0)) {
    Listen();
    return std::nullopt;
  }
  if (Lock->error() != QLockFile::LockFailedError) {
    // The folder cannot hold a lock at all; refusing to start would help nobody.
    Lock.reset();
    return std::nullopt;
  }
  Lock.reset();
  if (!files.isEmpty() && HandOver(files)) return 1;
  ShowAlreadyRunning();
  return 1;
}

void TSingleInstance::Listen() {
  const QString path = SocketPath();
  // We hold the lock, so a socket file already there was left by a copy that crashed.
  QLocalServer::removeServer(path);
  Server = new QLocalServer(this);
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!Server->listen(path)) return;  // other copies then fall back to the refusal box
  connect(Server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = Server->nextPendingConnection()) Receive(socket);
  });
}

void TSingleInstance::Receive(QLocalSocket* socket) {
  auto buffer = std::make_shared<QByteArray>();
  auto take = [socket, buffer] {
    buffer->append(socket->readAll());
    if (buffer->size() > MaxHandOverBytes) {
      buffer->clear();
      socket->abort();
    }
  };
  auto finish = [this, socket, buffer, take] {
    take();
    socket->deleteLater();
    QStringList files;
    for (const QByteArray& name : buffer->split('\0')) {
      if (!name.isEmpty()) files << QFile::decodeName(name);
    }
    buffer->clear();
    if (!files.isEmpty()) emit FilesReceived(files);
  };
  connect(socket, &QLocalSocket::readyRead, this, take);
  connect(socket, &QLocalSocket::disconnected, this, finish);
  // The peer may have written everything and gone before the signals were connected.
  if (socket->state() == QLocalSocket::UnconnectedState) finish();
}

bool TSingleInstance::HandOver(const QStringList& files) {
  QByteArray message;
  for (const QString& file : files) {
    // Our working folder is not the running copy's: names go over absolute.
    message += QFile::encodeName(QFileInfo(file).absoluteFilePath());
    message += '\0';
  }
  // The running copy may have taken the lock a moment ago and not be listening yet.
  QLocalSocket socket;
  const QDeadlineTimer deadline(3000);
  for (;;) {
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(1000)) break;
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  socket.write(message);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(3000)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(3000);
  return true;
}

void ShowAlreadyRunning() {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("確認"), QString::fromUtf8(MainFormTexts::AnotherCopyRunning),
                  QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}
