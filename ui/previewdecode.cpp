/*
 * Wraps one request to the shared decoded copies at a time. Decoding-thread callbacks only post to
 * this object, and each posted call checks Busy and the run id, so news from an abandoned or
 * replaced run is dropped. Finish calls done at most once per run.
 */
#include "ui/previewdecode.h"

#include "engine/progress.h"
#include "ui/queuedcall.h"

void TPreviewDecode::Start(const std::filesystem::path& source, const std::filesystem::path& tempParent,
                           std::function<void(int)> progress, TDone done) {
  // An earlier run is withdrawn and its done is dropped without being called.
  Abandon();
  Busy = true;
  Cancelled = false;
  Progress = std::move(progress);
  Done = std::move(done);
  const std::uint64_t run = ++RunId;
  // The calls come on the decoding thread (or here, when the copy is there): they only post.
  Ticket = Copies->Request(
      source, tempParent,
      [this, run, last = -1](double fraction) mutable {
        const int percent = PercentOf(fraction);
        // Only a change in the whole percent is posted.
        if (percent == last) return;
        last = percent;
        PostQueued(this, [this, run, percent] {
          if (Busy && RunId == run && Progress) Progress(percent);
        });
      },
      [this, run](const TDecodedCopies::TResult& result) {
        PostQueued(this, [this, run, result] {
          if (Busy && RunId == run) Finish(result.File, result.Failure);
        });
      });
}

void TPreviewDecode::Cancel() {
  // Does nothing when idle or already cancelled.
  if (!Busy || Cancelled) return;
  Cancelled = true;
  Copies->Withdraw(Ticket);
  // If the copy's Finish was already queued, it runs first and reports nothing because Cancelled
  // is set; this later call then finds Busy false and does nothing.
  PostQueued(this, [this, run = RunId] {
    if (Busy && RunId == run) Finish(nullptr, std::nullopt);
  });
}

void TPreviewDecode::Finish(std::shared_ptr<const TDecodedFile> copy, const std::optional<TFailure>& failure) {
  Busy = false;
  // Cleared before the call, so a done that calls Start again finds a fresh state.
  TDone done = std::move(Done);
  Done = nullptr;
  Progress = nullptr;
  // A stop that came after the copy was ready but before this call still wins.
  if (Cancelled) {
    if (done) done(nullptr, std::nullopt);
    return;
  }
  if (done) done(std::move(copy), failure);
}

void TPreviewDecode::Abandon() {
  if (Busy) Copies->Withdraw(Ticket);
  Busy = false;
  Done = nullptr;
  Progress = nullptr;
}
