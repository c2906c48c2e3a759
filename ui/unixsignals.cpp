#include "ui/unixsignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may do nothing but write a byte and restore the default actions; the GUI thread
// reads the byte through the notifier.
int SignalPipe[2] = {-1, -1};

// Written and read on the GUI thread; atomic only because a test may ask from another thread.
std::atomic<bool> Received{false};

void SetAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void OnSignal(int) {
  const int saved = errno;
  SetAction(SIG_DFL);  // sigaction is async-signal-safe
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TUnixSignals::TUnixSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
  Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, [this] {
    char byte;
    [[maybe_unused]] const ssize_t got = ::read(SignalPipe[0], &byte, 1);
    Received.store(true);
    emit terminationRequested();
  });
  SetAction(OnSignal);
}

TUnixSignals::~TUnixSignals() { SetAction(SIG_DFL); }

bool TUnixSignals::TerminationReceived() { return Received.load(); }
