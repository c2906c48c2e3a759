#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "engine/failure.h"
#include "engine/tempfolder.h"

// A song that is not a plain WAV file, decoded into a WAV file in a folder of its own; the folder
// goes when the last holder lets go of the copy.
class TDecodedFile {
public:
  TDecodedFile(std::filesystem::path folder, std::filesystem::path source)
      : Folder(std::move(folder)), Source_(std::move(source)) {}
  const std::filesystem::path& Source() const { return Source_; }
  std::filesystem::path Wave() const { return Folder.Path() / TempNames::DecodedWave; }

private:
  TScratchFolder Folder;
  std::filesystem::path Source_;
};

// The decoded copies that the window's analysis and preview share: a song is decoded once, on a
// thread of this object's own, for however many ask for it while it is being decoded, and the
// latest copy is given to the next to ask as long as anyone still holds it. Nothing is kept on
// disk for nobody: a copy goes with its last holder, a stopped decoding's at once.
//
// Threading contract: every member may be called on any thread. A request's callbacks run on the
// decoding thread, or on the caller's at once when the copy is there; they run under this object's
// lock, so they must be short (hand the news on) and never call back into this object. After
// Withdraw returns, the request's callbacks are never called again. A decoding that nobody waits
// for any more stops at its next packet. The destructor stops every decoding and waits for it.
class TDecodedCopies {
public:
  struct TResult {
    std::shared_ptr<const TDecodedFile> File;  // nothing when the decoding failed or stopped
    std::optional<TFailure> Failure;           // why it failed; nothing after a stop
  };
  using TDone = std::function<void(const TResult& result)>;
  using TProgress = std::function<void(double fraction)>;  // the decoding's progress, 0 … 1

  TDecodedCopies() = default;
  ~TDecodedCopies();
  TDecodedCopies(const TDecodedCopies&) = delete;
  TDecodedCopies& operator=(const TDecodedCopies&) = delete;

  // Asks for the copy of `source`, decoded inside `tempParent` (empty: the user's private
  // temporary folder) unless it is there or under way; `done` is called once. Gives the ticket
  // that withdraws the request.
  std::uint64_t Request(const std::filesystem::path& source, const std::filesystem::path& tempParent,
                        TProgress progress, TDone done);
  void Withdraw(std::uint64_t ticket);
  // For a worker thread: waits for the copy of `source`, or until `stop` is requested (the result
  // is then empty, without a failure).
  TResult Take(const std::filesystem::path& source, const std::filesystem::path& tempParent,
               const std::stop_token& stop, const TProgress& progress = {});

  // How many decodings were started, for the tests that a song is decoded once.
  int Decodings() const;

private:
  struct TWaiter {
    TProgress Progress;
    TDone Done;
  };
  struct TDecoding {
    std::filesystem::path Source;
    std::map<std::uint64_t, TWaiter> Waiters;
    std::stop_source Stop;
    bool Finished = false;
    std::thread Worker;
  };
  void Decode(TDecoding& decoding, const std::filesystem::path& tempParent);
  void JoinFinished();  // with the lock held; never the calling thread's own decoding

  mutable std::mutex Lock;
  std::vector<std::unique_ptr<TDecoding>> Decodings_;
  std::weak_ptr<const TDecodedFile> Latest;
  std::uint64_t NextTicket = 0;
  int Started = 0;
};
