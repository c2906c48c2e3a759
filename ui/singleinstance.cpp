#include "ui/singleinstance.h"

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>
#include <climits>
#include <string_view>
#include <unordered_set>

#include "engine/sourcelist.h"
#include "ui/mainform.h"
#include "ui/dialogs.h"
#include "ui/queuedcall.h"

namespace {

// A peer that goes on sending long past the byte cap is cut off; the names it sent up to then
// are counted as refused.
constexpr qint64 MaxReadBytes = 4 * TSingleInstance::MaxBytes;

// The longest name the system can open, its NUL included.
constexpr std::size_t MaxNameBytes = PATH_MAX;

QString RuntimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

// The names of a message as a list takes them: the checks of the class comment, in order.
// `stop` ends the check early (the program is ending); what is left is not reported.
void CheckNames(const QByteArray& bytes, bool cut, std::vector<std::filesystem::path>& accepted, int& refused,
                const std::atomic<bool>& stop) {
  std::unordered_set<std::string> seen;
  int count = 0;
  qsizetype start = 0;
  while (start < bytes.size() && !stop.load()) {
    qsizetype end = bytes.indexOf('\0', start);
    if (end < 0) {
      // A name that runs past the byte cap is not whole; a last name without its NUL is.
      if (cut) {
        ++refused;
        break;
      }
      end = bytes.size();
    }
    const std::string_view name(bytes.constData() + start, static_cast<std::size_t>(end - start));
    start = end + 1;
    if (name.empty()) continue;
    if (++count > TSingleInstance::MaxFiles) {
      ++refused;
      continue;
    }
    if (name.front() != '/' || name.size() >= MaxNameBytes || !IsSourceFileName(name)) {
      ++refused;
      continue;
    }
    std::filesystem::path path = std::filesystem::path(name).lexically_normal();
    struct stat info {};
    // stat, not lstat: a link to a song is a song, a link to /dev/zero is a device.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !seen.insert(path.native()).second) {
      ++refused;
      continue;
    }
    accepted.push_back(std::move(path));
  }
}

}  // namespace

// One hand-over as it arrives: the bytes within the cap, and a count of the names beyond it.
struct TSingleInstance::TMessage {
  QByteArray Bytes;
  bool Cut = false;     // the cap was reached; later bytes are only counted
  bool InName = false;  // past the cap: the last byte counted was part of a name
  int Beyond = 0;       // names that began past the cap
  qint64 Read = 0;
  bool AfterNul = false;  // the last byte was a name's end
  bool Ended = false;     // the empty name that ends a hand-over has come
  bool Checked = false;   // handed to the check; later bytes and the disconnect are ignored

  void Take(const QByteArray& chunk) {
    Read += chunk.size();
    for (const char byte : chunk) {
      if (byte == '\0' && AfterNul) Ended = true;
      AfterNul = byte == '\0';
    }
    qsizetype from = 0;
    if (!Cut) {
      const qint64 room = MaxBytes - Bytes.size();
      if (chunk.size() <= room) {
        Bytes += chunk;
        return;
      }
      Bytes += chunk.left(room);
      Cut = true;
      // A name cut by the cap is refused once, when the stored part is checked.
      InName = !Bytes.isEmpty() && Bytes.back() != '\0';
      from = room;
    }
    for (qsizetype i = from; i < chunk.size(); ++i) {
      if (chunk[i] == '\0') {
        InName = false;
      } else if (!InName) {
        InName = true;
        ++Beyond;
      }
    }
  }
};

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) { Checker.setMaxThreadCount(1); }

TSingleInstance::~TSingleInstance() {
  Stopping.store(true);
  Checker.clear();
  Checker.waitForDone();
}

QString TSingleInstance::LockPath() {
  const QString folder = RuntimeFolder();
  // "Hushwave" alone is the private temporary folder the pipeline keeps in the same place.
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/Hushwave.lock");
}

QString TSingleInstance::SocketPath() {
  const QString folder = RuntimeFolder();
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/Hushwave.socket");
}

std::optional<int> TSingleInstance::Start(const TPathList& files) {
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
  if (!files.empty()) {
    if (const auto taken = HandOver(files)) return *taken > 0 ? 0 : 1;
  }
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
  auto message = std::make_shared<TMessage>();
  auto take = [socket, message] {
    if (message->Read > MaxReadBytes) return;
    message->Take(socket->readAll());
    if (message->Read > MaxReadBytes) socket->abort();
  };
  // A hand-over that ended as it should is answered on its socket; one cut off by the peer is
  // checked all the same.
  auto finish = [this, socket, message, take] {
    take();
    if (message->Checked) return;
    message->Checked = true;
    socket->disconnect(this);
    if (message->Ended && socket->state() == QLocalSocket::ConnectedState) {
      Check(message, socket);
      return;
    }
    socket->deleteLater();
    Check(message, nullptr);
  };
  connect(socket, &QLocalSocket::readyRead, this, [message, take, finish] {
    take();
    if (message->Ended) finish();
  });
  connect(socket, &QLocalSocket::disconnected, this, finish);
  // The peer may have written everything, or gone, before the signals were connected.
  if (socket->bytesAvailable() > 0) take();
  if (message->Ended || socket->state() == QLocalSocket::UnconnectedState) finish();
}

void TSingleInstance::Check(const std::shared_ptr<TMessage>& message, QLocalSocket* socket) {
  // `answer` (when there is one) lives until the answer is written: its signals no longer reach
  // us, so only the server's end, which ends this object and the queued call with it, deletes it.
  QLocalSocket* answer = socket;
  Checker.start([this, message, answer] {
    auto accepted = std::make_shared<TPathList>();
    int refused = message->Beyond;
    CheckNames(message->Bytes, message->Cut, *accepted, refused, Stopping);
    if (Stopping.load()) return;
    // The destructor waits for this task, so the object is still there to receive the call.
    PostQueued(this, [this, accepted, refused, answer] {
      if (!accepted->empty() || refused > 0) emit FilesReceived(*accepted, refused);
      if (!answer) return;
      answer->write(QByteArray::number(static_cast<qulonglong>(accepted->size())) + '\n');
      connect(answer, &QLocalSocket::disconnected, answer, &QObject::deleteLater);
      answer->disconnectFromServer();  // after the answer has been written
    });
  });
}

std::optional<int> TSingleInstance::HandOver(const TPathList& files) {
  QByteArray message;
  for (const std::filesystem::path& file : files) {
    if (file.empty()) continue;  // an empty name ends the hand-over
    // Our working folder is not the running copy's: names go over absolute.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    const std::string name = ec ? file.native() : absolute.lexically_normal().native();
    message.append(name.data(), static_cast<qsizetype>(name.size()));
    message += '\0';
  }
  // The running copy may have taken the lock a moment ago and not be listening yet.
  QLocalSocket socket;
  const QDeadlineTimer deadline(3000);
  for (;;) {
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(1000)) break;
    if (deadline.hasExpired()) return std::nullopt;
    QThread::msleep(50);
  }
  message += '\0';
  socket.write(message);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(3000)) return std::nullopt;
  }
  // The answer comes once the running copy has looked at every name.
  const QDeadlineTimer answered(AnswerWaitMs);
  while (!socket.canReadLine()) {
    if (answered.hasExpired() || !socket.waitForReadyRead(static_cast<int>(answered.remainingTime()))) {
      return std::nullopt;
    }
  }
  bool number = false;
  const int taken = socket.readLine().trimmed().toInt(&number);
  socket.disconnectFromServer();
  return number ? std::optional<int>(taken) : std::nullopt;
}

namespace {

// An entry's full path as the file system's bytes, in whichever form the list gives it.
[[maybe_unused]] QByteArray PathBytes(const QString& path) { return QFile::encodeName(path); }
[[maybe_unused]] QByteArray PathBytes(const QByteArray& path) { return path; }

// Adds one file as the file system's bytes where the list takes them so; a list that takes only
// text gets the name decoded.
template <typename TForm>
void AddToList(TForm& form, const std::filesystem::path& file) {
  if constexpr (requires { form.AddSrcFile(file); }) {
    form.AddSrcFile(file);
  } else {
    form.AddSrcFile(QFile::decodeName(QByteArray::fromStdString(file.native())));
  }
}

}  // namespace

void AddHandedFiles(TMainForm& form, const TPathList& files, int refused) {
  // Taken during a run too; the run goes on with the songs it started with.
  // Compared as the bytes the file system has; the list's own names are cleaned the same way.
  std::unordered_set<std::string> listed;
  for (int i = 0;; ++i) {
    const QByteArray name = PathBytes(form.GetSrcFileName(i));
    if (name.isEmpty()) break;  // past the last entry
    listed.insert(name.toStdString());
  }
  for (const std::filesystem::path& file : files) {
    if (!listed.insert(file.native()).second) {
      ++refused;
      continue;
    }
    AddToList(form, file);
  }
  if (refused > 0)
    form.ShowStatus(
        TSingleInstance::tr("渡されたファイルのうち%1個は追加しませんでした（見つからない・曲でない・登録済み）。")
            .arg(refused));
  form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
  form.raise();
  form.activateWindow();
}

void ShowAlreadyRunning() {
  QMessageBox box(QMessageBox::Critical, MessageCaption(TMessageKind::Confirm),
                  TSingleInstance::tr("別のHushwaveがすでに開かれています。"), QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}
