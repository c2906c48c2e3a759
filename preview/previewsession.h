#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "preview/controlsmailbox.h"
#include "preview/histogrammailbox.h"
#include "preview/previewblock.h"
#include "preview/previewloop.h"
#include "preview/previewstream.h"
#include "preview/waveout.h"

// What a running preview reports. Called on the preview thread: an implementation hands the
// news to its own thread (the window posts queued calls) and returns at once.
class TPreviewListener {
public:
  virtual ~TPreviewListener() = default;
  // The share of the source read after each buffer, 0.0 … 1.0.
  virtual void PreviewPosition(std::uint64_t session, double position) = 0;
  // The last buffer has been played out and the device has taken it: the preview may be torn down.
  virtual void PreviewEnded(std::uint64_t session) = 0;
  // A buffer was handed to the device: its index in playing order, the generation of the controls
  // its latest block was made with (the settings) and of those it was made with itself (the volume
  // and the key). For measurements; nothing needs it to play.
  virtual void PreviewBlockQueued(std::uint64_t /*session*/, std::uint64_t /*buffer*/,
                                  std::uint64_t /*blockGeneration*/, std::uint64_t /*bufferGeneration*/) {}
};

// One preview from priming to the end of the source, on a thread of its own that owns the sound's
// making (the stream: reader, windows, FFT frames, key shifter) and fills the device's buffers.
//
// - The device must be open with its buffers allocated for ChunkFramesFor(rate, N) frames, however
//   large N is: the buffers are short so that what the user changes (the key above all) is heard
//   soon, and the blocks of N are made as the buffers need them. The session primes the buffers,
//   starts the device and refills each buffer the device plays out, taking the volume and the key
//   afresh per buffer and one copy of the published controls per block.
// - The stream ends after the block carrying the song's last frames; once the device has played
//   it the preview has ended. A loop keeps it from ending until the loop is cleared.
// - Every buffer is queued in both forms, processed and original (TWaveOut::SetPlayOriginal picks).
// - With a histogram mailbox, each block's stereo histogram is made with the block and put into
//   the mailbox when the block starts to play, at most HistogramsPerSecond times a second.
// - Seek, SetLoop, SetPaused and Stop may be called from any thread; Stop joins the thread and is
//   safe to repeat. A paused preview keeps its place and its buffers; nothing is heard until it
//   resumes.
class TPreviewSession : private TStreamFeed {
public:
  TPreviewSession(std::uint64_t id, std::unique_ptr<TPreviewBlock> block, TWaveOut& device,
                  const TControlsMailbox& controls, TPreviewListener& listener,
                  THistogramMailbox* histograms = nullptr);
  ~TPreviewSession() override;
  TPreviewSession(const TPreviewSession&) = delete;
  TPreviewSession& operator=(const TPreviewSession&) = delete;

  void Start();
  void Stop();
  // A share of the source, 0.0 … 1.0; the next block reads from there.
  void Seek(double position) { PendingSeek.store(position, std::memory_order_relaxed); }
  // The stretch to repeat, in shares of the source, or none; read by the next block.
  void SetLoop(std::optional<std::pair<double, double>> shares);
  void SetPaused(bool paused) { Device.SetPaused(paused); }
  bool Paused() const { return Device.Paused(); }

  // Any thread: the share of the source being handed to the device now (0.0 … 1.0), from the
  // buffer playing and how far into it the device has got.
  double HeardPosition() const;
  // The source's length in frames and its rate, as the header gives them.
  std::uint64_t SourceFrames() const { return Frames; }
  int SampleRate() const { return Rate; }

  // The device's buffers for a song at this rate played in blocks of N: about a tenth of a second
  // each (4096 frames at 44.1 and 48 kHz) however large N is, N frames when N is less.
  static int ChunkFramesFor(int sampleRate, int frameLength);

  static constexpr int HistogramsPerSecond = 15;
  // Block histograms kept for the blocks made and not yet playing.
  static constexpr std::size_t HistogramSlots = 8;

private:
  TBlockOrders NextBlock(std::uint64_t block, std::uint64_t at) override;
  void Run();
  bool Refill();  // true when a buffer was queued
  void PublishPlayingHistogram();
  void WaitForDeviceToTakeLastBlock();

  const std::uint64_t Id;
  TWaveOut& Device;
  const TControlsMailbox& Controls;
  TPreviewListener& Listener;
  THistogramMailbox* const Histograms;
  const std::uint64_t Frames;
  const int Rate;
  TPreviewStream Stream;  // preview thread only, after Start

  std::atomic<bool> StopRequested{false};
  std::atomic<double> PendingSeek{-1.0};  // below 0: no seek pending
  mutable std::mutex LoopMutex;
  TLoopFrames Loop;              // under LoopMutex
  std::uint64_t Buffers = 0;     // preview thread only: buffers queued
  std::uint64_t Generation = 0;  // preview thread only: of the controls the latest block took
  // Per device buffer: the source frame its first frame stands for (written by the preview thread
  // before the buffer is queued).
  std::array<std::atomic<std::int64_t>, TWaveOut::BufferCount> Origins{};
  struct THistogramSlot {
    explicit THistogramSlot(int n) : Histogram(n) {}
    std::uint64_t Block = ~std::uint64_t{0};
    std::uint64_t At = 0;  // the stream frame the block starts at
    TStereoHistogram Histogram;
  };
  std::vector<THistogramSlot> BlockHistograms;         // preview thread only
  std::uint64_t HistogramBlock = ~std::uint64_t{0};    // preview thread: the block put last
  std::chrono::steady_clock::time_point HistogramPut;  // and when
  std::thread Thread;
};
