#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/failure.h"
#include "song/decodedcopy.h"

// Readies a preview's source that is not a plain WAV file: its decoded copy, taken from the copies
// the window shares with the song's analysis (decoded there once, on a thread of their own, by
// whichever asks first), with the decoding's progress and a cancel.
//
// Threading contract: Start, Cancel, Abandon, Running and the destructor are called on the GUI
// thread, and the callbacks run there. The decoding reaches the GUI thread only through queued
// calls on this object, which go with it; it never waits for the window.
class TPreviewDecode : public QObject {
public:
  // Runs once: with the decoded copy (held as long as the copy is wanted), or with nothing and
  // `failure` saying why, empty after a cancel.
  using TDone = std::function<void(std::shared_ptr<const TDecodedFile> copy, const std::optional<TFailure>& failure)>;

  explicit TPreviewDecode(std::shared_ptr<TDecodedCopies> copies, QObject* parent = nullptr)
      : QObject(parent), Copies(std::move(copies)) {}
  ~TPreviewDecode() override { Abandon(); }

  // `progress` is given the per-file bar's position (0 … 100) as the decoding goes on;
  // `tempParent` is where the copy is made when nobody has made it yet.
  void Start(const std::filesystem::path& source, const std::filesystem::path& tempParent,
             std::function<void(int)> progress, TDone done);
  // The stop command: `done` follows with nothing, even when the copy had just come. A decoding
  // that the analysis still waits for goes on for it.
  void Cancel();
  // The window goes: the request is withdrawn and `done` dropped.
  void Abandon();
  // From Start until `done` has been called.
  bool Running() const { return Busy; }

private:
  void Finish(std::shared_ptr<const TDecodedFile> copy, const std::optional<TFailure>& failure);

  std::shared_ptr<TDecodedCopies> Copies;
  bool Busy = false;
  bool Cancelled = false;
  std::uint64_t RunId = 0;   // each Start takes the next; news of an earlier run is dropped
  std::uint64_t Ticket = 0;  // the request of the run under way
  std::function<void(int)> Progress;
  TDone Done;
};
