#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "preview/controlsmailbox.h"
#include "preview/previewblock.h"
#include "preview/waveout.h"

// What a running preview reports. Called on the preview thread: an implementation hands the
// news to its own thread (the window posts queued calls) and returns at once.
class TPreviewListener {
public:
  virtual ~TPreviewListener() = default;
  // The share of the source read after each block, 0.0 … 1.0.
  virtual void PreviewPosition(std::uint64_t session, double position) = 0;
  // The last block has been played out and the device has taken it: the preview may be torn down.
  virtual void PreviewEnded(std::uint64_t session) = 0;
  // A block was handed to the device: its index in playing order and the generation of the
  // controls it was made with. For measurements; nothing needs it to play.
  virtual void PreviewBlockQueued(std::uint64_t /*session*/, std::uint64_t /*block*/, std::uint64_t /*generation*/) {}
};

// One preview from priming to the end of the source, on a thread of its own that owns the block
// processing (reader, windows, FFT frames) and fills the device's buffers.
//
// - The device must be open with its buffers allocated for block.FrameLength(); the session
//   primes up to three buffers, starts the device and refills each buffer the device plays out,
//   taking one copy of the published controls per block.
// - The refill that reads nothing still plays its block (the source's last one, delayed by one
//   block); the refill after it drops out, and once nothing is queued the preview has ended.
// - Seek and Stop may be called from any thread; Stop joins the thread and is safe to repeat.
class TPreviewSession {
public:
  TPreviewSession(std::uint64_t id, std::unique_ptr<TPreviewBlock> block, TWaveOut& device,
                  const TControlsMailbox& controls, TPreviewListener& listener);
  ~TPreviewSession();
  TPreviewSession(const TPreviewSession&) = delete;
  TPreviewSession& operator=(const TPreviewSession&) = delete;

  void Start();
  void Stop();
  // A share of the source, 0.0 … 1.0; the next block reads from there.
  void Seek(double position) { PendingSeek.store(position, std::memory_order_relaxed); }

private:
  void Run();
  bool Refill();  // true when the block was queued
  void WaitForDeviceToTakeLastBlock();

  const std::uint64_t Id;
  std::unique_ptr<TPreviewBlock> Block;
  TWaveOut& Device;
  const TControlsMailbox& Controls;
  TPreviewListener& Listener;

  std::atomic<bool> StopRequested{false};
  std::atomic<double> PendingSeek{-1.0};  // below 0: no seek pending
  bool LastReadGotFrames = false;         // preview thread only
  std::uint64_t BlocksQueued = 0;         // preview thread only
  std::thread Thread;
};
