#pragma once

#include <QObject>
#include <optional>

#include "engine/failure.h"
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>

// Readies a preview's source that is not a plain WAV file: decodes it into a WAV file on a worker
// thread of its own, as a stage with progress and a cancel flag.
//
// Threading contract: Start, Cancel, Abandon, Running and the destructor are called on the GUI
// thread, and the callbacks run there. The worker reaches the GUI thread only through queued calls
// on this object, which go with it; it never waits for the window. The cancel flag is the one value
// both sides touch directly, and it is atomic.
class TPreviewDecode : public QObject {
public:
  // Runs once the worker has stopped: ok when wavPath holds the decoded source. Otherwise nothing
  // is left at wavPath and `failure` says why, empty after a cancel.
  using TDone = std::function<void(bool ok, const std::optional<TFailure>& failure)>;

  explicit TPreviewDecode(QObject* parent = nullptr) : QObject(parent) {}
  ~TPreviewDecode() override { Abandon(); }

  // `progress` is given the per-file bar's position (0 … 100) as the decoding goes on.
  void Start(const std::filesystem::path& source, const std::filesystem::path& wavPath,
             std::function<void(int)> progress, TDone done);
  // The stop command: the decoder stops at its next packet and `done` follows with ok false, even
  // when the decoding had just succeeded.
  void Cancel() { CancelRequested.store(true); }
  // The window goes: cancels, waits for the worker (one packet at most) and drops `done`.
  void Abandon();
  // From Start until `done` has been called.
  bool Running() const { return Busy; }

private:
  class THost;
  void Finish(bool ok, const std::optional<TFailure>& failure);

  std::atomic<bool> CancelRequested{false};
  bool Busy = false;
  std::uint64_t RunId = 0;  // each Start takes the next; news of an abandoned run is dropped
  std::filesystem::path WavPath;
  std::function<void(int)> Progress;
  TDone Done;
  std::thread Worker;
};
