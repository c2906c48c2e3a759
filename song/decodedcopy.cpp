#include "song/decodedcopy.h"

#include "decode/audiodecode.h"
#include "engine/stagehost.h"

namespace fs = std::filesystem;

TDecodedCopies::~TDecodedCopies() {
  {
    const std::lock_guard guard(Lock);
    for (const auto& decoding : Decodings_) {
      decoding->Waiters.clear();
      decoding->Stop.request_stop();
    }
  }
  // The workers take the lock once more on their way out; nothing else touches the list now.
  for (const auto& decoding : Decodings_)
    if (decoding->Worker.joinable()) decoding->Worker.join();
}

std::uint64_t TDecodedCopies::Request(const fs::path& source, const fs::path& tempParent, TProgress progress,
                                      TDone done) {
  const std::lock_guard guard(Lock);
  JoinFinished();
  const std::uint64_t ticket = ++NextTicket;
  if (const auto latest = Latest.lock(); latest && latest->Source() == source) {
    if (done) done({latest, std::nullopt});
    return ticket;
  }
  for (const auto& decoding : Decodings_) {
    if (!decoding->Finished && decoding->Source == source && !decoding->Stop.stop_requested()) {
      decoding->Waiters.emplace(ticket, TWaiter{std::move(progress), std::move(done)});
      return ticket;
    }
  }
  auto decoding = std::make_unique<TDecoding>();
  decoding->Source = source;
  decoding->Waiters.emplace(ticket, TWaiter{std::move(progress), std::move(done)});
  TDecoding& started = *decoding;
  Decodings_.push_back(std::move(decoding));
  ++Started;
  started.Worker = std::thread([this, &started, tempParent] { Decode(started, tempParent); });
  return ticket;
}

void TDecodedCopies::Withdraw(std::uint64_t ticket) {
  const std::lock_guard guard(Lock);
  for (const auto& decoding : Decodings_) {
    if (decoding->Waiters.erase(ticket) > 0 && decoding->Waiters.empty() && !decoding->Finished)
      decoding->Stop.request_stop();
  }
}

TDecodedCopies::TResult TDecodedCopies::Take(const fs::path& source, const fs::path& tempParent,
                                             const std::stop_token& stop, const TProgress& progress) {
  std::mutex mutex;
  std::condition_variable_any arrived;
  std::optional<TResult> got;
  const std::uint64_t ticket = Request(source, tempParent, progress, [&](const TResult& result) {
    const std::lock_guard guard(mutex);
    got = result;
    arrived.notify_all();
  });
  {
    std::unique_lock wait(mutex);
    if (arrived.wait(wait, stop, [&] { return got.has_value(); })) return *got;
  }
  Withdraw(ticket);  // no call comes after this
  const std::lock_guard guard(mutex);
  return got.value_or(TResult{});
}

int TDecodedCopies::Decodings() const {
  const std::lock_guard guard(Lock);
  return Started;
}

void TDecodedCopies::JoinFinished() {
  for (auto at = Decodings_.begin(); at != Decodings_.end();) {
    // A finished worker has left its last locked section (this thread holds the lock now).
    if ((*at)->Finished && (*at)->Worker.get_id() != std::this_thread::get_id()) {
      (*at)->Worker.join();
      at = Decodings_.erase(at);
    } else {
      ++at;
    }
  }
}

// The decoding thread: every waiter of the moment hears its progress and its end.
void TDecodedCopies::Decode(TDecoding& decoding, const fs::path& tempParent) {
  class THost final : public TStageHost {
  public:
    THost(TDecodedCopies& owner, TDecoding& decoding) : Owner(owner), Decoding(decoding) {}
    void BeginStage(TStage) override {}
    void EndStage() override {}
    void SetProgress(double fraction) override {
      if (fraction == Last) return;
      Last = fraction;
      const std::lock_guard guard(Owner.Lock);
      for (const auto& [ticket, waiter] : Decoding.Waiters)
        if (waiter.Progress) waiter.Progress(fraction);
    }
    bool BreakRequested() const override { return Decoding.Stop.stop_requested(); }

  private:
    TDecodedCopies& Owner;
    TDecoding& Decoding;
    double Last = -1.0;
  };

  THost host(*this, decoding);
  std::shared_ptr<TDecodedFile> file;
  TStageResult decoded;
  const auto parent = TempParentOr(tempParent);
  if (const auto folder = parent ? MakeUniqueFolder(*parent, TempNames::DecodedCopiesFolder) : std::nullopt) {
    file = std::make_shared<TDecodedFile>(*folder, decoding.Source);
    decoded = DecodeToWave(decoding.Source, file->Wave(), host);
  } else {
    decoded = TFailure{TFailureKind::TempFolder, parent.value_or(fs::path()), {}};
  }
  const std::lock_guard guard(Lock);
  decoding.Finished = true;
  TResult result;
  if (decoded && !decoding.Stop.stop_requested()) {
    result.File = file;
    Latest = file;
  } else if (!decoding.Stop.stop_requested()) {
    result.Failure = decoded.FailureIfAny();
  }
  for (const auto& [ticket, waiter] : decoding.Waiters)
    if (waiter.Done) waiter.Done(result);
  decoding.Waiters.clear();
  // This thread lets go of the copy as soon as its waiters have it: from then on it lasts as long
  // as they hold it, and a copy nobody took (a stopped decoding's) goes here and now.
  result = {};
  file.reset();
}
