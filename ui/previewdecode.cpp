#include "ui/previewdecode.h"

#include <chrono>
#include <cstdint>
#include <system_error>

#include "decode/audiodecode.h"
#include "ui/queuedcall.h"

// The decoder's host on the worker thread. The decoder reports at most one failure, as its last
// act; it is kept and handed over with the end.
class TPreviewDecode::THost final : public TStageHost {
public:
  THost(TPreviewDecode& owner, std::uint64_t run) : Owner(owner), Run(run) {}

  void SetProgress(int position) override {
    if (position == LastProgress) return;
    LastProgress = position;
    PostQueued(&Owner, [owner = &Owner, run = Run, position] {
      if (owner->Busy && owner->RunId == run && owner->Progress) owner->Progress(position);
    });
  }
  void BeginStage(TStage) override {}  // the window writes the stage's line itself
  void EndStage() override {}
  bool BreakRequested() const override { return Owner.CancelRequested.load(); }
  void Fail(const TFailure& failure) override {
    if (!Failure) Failure = failure;
  }

  std::optional<TFailure> Failure;

private:
  TPreviewDecode& Owner;
  const std::uint64_t Run;
  int LastProgress = -1;
};

void TPreviewDecode::Start(const std::filesystem::path& source, const std::filesystem::path& wavPath,
                           std::function<void(int)> progress, TDone done) {
  Abandon();  // nothing runs here; a worker that has posted its end is joined
  CancelRequested.store(false);
  Busy = true;
  WavPath = wavPath;
  Progress = std::move(progress);
  Done = std::move(done);
  Worker = std::thread([this, source, wavPath, run = ++RunId] {
    THost host(*this, run);
    const bool ok = DecodeToWave(source, wavPath, host);
    PostQueued(this, [this, run, ok, failure = host.Failure] {
      if (Busy && RunId == run) Finish(ok, failure);
    });
  });
}

void TPreviewDecode::Finish(bool ok, const std::optional<TFailure>& failure) {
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
  if (done) done(ok, failure);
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
