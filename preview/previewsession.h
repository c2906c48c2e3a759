#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "preview/controlsmailbox.h"
#include "preview/histogrammailbox.h"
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
// - Every block is queued in both forms, processed and original (TWaveOut::SetPlayOriginal picks).
// - With a histogram mailbox, each block's stereo histogram is made with the block and put into
//   the mailbox when the block starts to play, at most HistogramsPerSecond times a second; the
//   three histograms (one per buffer) are made by the constructor.
// - Seek and Stop may be called from any thread; Stop joins the thread and is safe to repeat.
class TPreviewSession {
public:
  TPreviewSession(std::uint64_t id, std::unique_ptr<TPreviewBlock> block, TWaveOut& device,
                  const TControlsMailbox& controls, TPreviewListener& listener,
                  THistogramMailbox* histograms = nullptr);
  ~TPreviewSession();
  TPreviewSession(const TPreviewSession&) = delete;
  TPreviewSession& operator=(const TPreviewSession&) = delete;

  void Start();
  void Stop();
  // A share of the source, 0.0 … 1.0; the next block reads from there.
  void Seek(double position) { PendingSeek.store(position, std::memory_order_relaxed); }

  // Any thread: the share of the source being handed to the device now (0.0 … 1.0), from the
  // block playing and how far into it the device has got; finer than PreviewPosition, which
  // counts what has been read, up to three blocks ahead.
  double HeardPosition() const;
  // The source's length in frames and its rate, as the header gives them.
  std::uint64_t SourceFrames() const { return Frames; }
  int SampleRate() const { return Rate; }

  static constexpr int HistogramsPerSecond = 15;

private:
  void Run();
  bool Refill();  // true when the block was queued
  void PublishPlayingHistogram();
  void WaitForDeviceToTakeLastBlock();

  const std::uint64_t Id;
  std::unique_ptr<TPreviewBlock> Block;
  TWaveOut& Device;
  const TControlsMailbox& Controls;
  TPreviewListener& Listener;
  THistogramMailbox* const Histograms;
  const std::uint64_t Frames;
  const int Rate;

  std::atomic<bool> StopRequested{false};
  std::atomic<double> PendingSeek{-1.0};  // below 0: no seek pending
  bool LastReadGotFrames = false;         // preview thread only
  std::uint64_t BlocksQueued = 0;         // preview thread only
  // Per buffer: the source frame its block starts at (written by the preview thread before the
  // block is queued) and the block's histogram (preview thread only).
  std::array<std::atomic<std::int64_t>, TWaveOut::BufferCount> Origins{};
  std::vector<TStereoHistogram> BlockHistograms;
  std::uint64_t HistogramBlock = ~std::uint64_t{0};    // preview thread: the block put last
  std::chrono::steady_clock::time_point HistogramPut;  // and when
  std::thread Thread;
};
