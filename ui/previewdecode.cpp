#include "ui/previewdecode.h"

#include <QMetaObject>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "decode/audiodecode.h"

// The decoder's host on the worker thread. The decoder shows at most one message, as its last act,
// so the message is kept and handed over with the end instead of being shown while the worker waits.
class TPreviewDecode::THost final : public TProcessHost {
public:
  THost(TPreviewDecode& owner, std::uint64_t run) : Owner(owner), Run(run) {}

  void SetProgress(int position) override {
    if (position == LastProgress) return;
    LastProgress = position;
    QMetaObject::invokeMethod(&Owner, [owner = &Owner, run = Run, position] {
      if (owner->Busy && owner->RunId == run && owner->Progress) owner->Progress(position);
    }, Qt::QueuedConnection);
  }
  void SetStatus(const std::string&) override {}   // the window writes the stage's line itself
  void PumpMessages() override {}                  // the GUI thread runs its own loop
  bool BreakRequested() const override { return Owner.CancelRequested.load(); }
  void ErrorDialog(const std::string& text) override { Message = QString::fromStdString(text); }
  void Wait(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

  QString Message;

private:
  TPreviewDecode& Owner;
  const std::uint64_t Run;
  int LastProgress = -1;
};

void TPreviewDecode::Start(const std::filesystem::path& source, const std::filesystem::path& wavPath,
                           std::function<void(int)> progress, TDone done) {
  Abandon();   // nothing runs here; a worker that has posted its end is joined
  CancelRequested.store(false);
  Busy = true;
  WavPath = wavPath;
  Progress = std::move(progress);
  Done = std::move(done);
  Worker = std::thread([this, source, wavPath, run = ++RunId] {
    THost host(*this, run);
    const bool ok = DecodeToWave(source, wavPath, host);
    QMetaObject::invokeMethod(this, [this, run, ok, message = host.Message] {
      if (Busy && RunId == run) Finish(ok, message);
    }, Qt::QueuedConnection);
  });
}

void TPreviewDecode::Finish(bool ok, const QString& message) {
  if (Worker.joinable()) Worker.join();
  Busy = false;
  // A stop that came after the last packet but before this call still wins.
  if (ok && CancelRequested.load()) {
    std::error_code ignored;
    std::filesystem::remove(WavPath, ignored);
    ok = false;
  }
  TDone done = std::move(Done);
  Done = nullptr;
  Progress = nullptr;
  if (done) done(ok, message);
}

void TPreviewDecode::Abandon() {
  CancelRequested.store(true);
  if (Worker.joinable()) Worker.join();
  if (Busy) {
    // A decoding that had just succeeded leaves its file; nobody will play it now.
    std::error_code ignored;
    std::filesystem::remove(WavPath, ignored);
  }
  Busy = false;
  Done = nullptr;
  Progress = nullptr;
}
