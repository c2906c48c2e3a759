#include "preview/previewsession.h"

#include <algorithm>
#include <bit>
#include <chrono>

using namespace std::chrono_literals;

TPreviewSession::TPreviewSession(std::uint64_t id, std::unique_ptr<TPreviewBlock> block, TWaveOut& device,
                                 const TControlsMailbox& controls, TPreviewListener& listener,
                                 THistogramMailbox* histograms)
    : Id(id),
      Device(device),
      Controls(controls),
      Listener(listener),
      Histograms(histograms),
      Frames(block->Reader.SampleCount),
      Rate(block->SampleRate()),
      Stream(std::move(block), *this) {
  if (Histograms) {
    BlockHistograms.reserve(HistogramSlots);
    for (std::size_t i = 0; i < HistogramSlots; ++i) BlockHistograms.emplace_back(Stream.Blocks().FrameLength());
  }
}

TPreviewSession::~TPreviewSession() { Stop(); }

int TPreviewSession::ChunkFramesFor(int sampleRate, int frameLength) {
  const auto tenth = static_cast<unsigned>(std::max(sampleRate / 10, 512));
  return static_cast<int>(
      std::min({std::bit_floor(tenth), TPreviewStream::MaxPiece, static_cast<unsigned>(frameLength)}));
}

void TPreviewSession::Start() {
  Thread = std::thread([this] { Run(); });
}

void TPreviewSession::Stop() {
  StopRequested.store(true);
  Device.WakeProducer();
  if (Thread.joinable()) Thread.join();
}

void TPreviewSession::SetLoop(std::optional<std::pair<double, double>> shares) {
  const TLoopFrames loop = shares ? LoopFrames(*shares, Frames) : TLoopFrames{};
  std::lock_guard lock(LoopMutex);
  Loop = loop;
}

TBlockOrders TPreviewSession::NextBlock(std::uint64_t block, std::uint64_t at) {
  TBlockOrders orders;
  orders.Controls = Controls.Take(&Generation);
  orders.Seek = PendingSeek.exchange(-1.0, std::memory_order_relaxed);
  {
    std::lock_guard lock(LoopMutex);
    orders.Loop = Loop;
  }
  if (Histograms) {
    THistogramSlot& slot = BlockHistograms[block % HistogramSlots];
    slot.Block = block;
    slot.At = at;
    orders.Histogram = &slot.Histogram;
  }
  return orders;
}

bool TPreviewSession::Refill() {
  PublishPlayingHistogram();
  // The volume and the key as they stand now; the settings go with each block.
  std::uint64_t generation = 0;
  const TPreviewControls controls = Controls.Take(&generation);
  const std::size_t slot = Buffers % TWaveOut::BufferCount;
  Origins[slot].store(Stream.NextSourceFrame(), std::memory_order_release);
  const auto frames = static_cast<std::uint32_t>(Device.BufferFrames());
  const std::uint32_t made = Stream.Render(Device.FillBuffer(), Device.FillOriginalBuffer(), frames, controls.Volume,
                                           controls.KeyShift);
  Listener.PreviewPosition(Id, Stream.ReadPosition());
  // Once the stream has ended, only a buffer carrying its last frames is left: an empty ring after
  // it is the drain, not an underrun.
  Device.SetSourceDone(made < frames);
  if (made == 0) return false;
  Device.QueueBuffer();
  Listener.PreviewBlockQueued(Id, Buffers++, Generation, generation);
  return true;
}

// Called before each refill, which is when a buffer has been played out.
void TPreviewSession::PublishPlayingHistogram() {
  if (!Histograms) return;
  const std::uint64_t played = Device.PlayedFrames();
  const THistogramSlot* playing = nullptr;
  for (const THistogramSlot& slot : BlockHistograms) {
    if (slot.Block != ~std::uint64_t{0} && slot.At <= played && (!playing || slot.Block > playing->Block))
      playing = &slot;
  }
  if (!playing || playing->Block == HistogramBlock) return;
  const auto now = std::chrono::steady_clock::now();
  if (HistogramBlock != ~std::uint64_t{0} && now - HistogramPut < std::chrono::seconds(1) / HistogramsPerSecond) return;
  Histograms->Put(playing->Histogram);
  HistogramBlock = playing->Block;
  HistogramPut = now;
}

double TPreviewSession::HeardPosition() const {
  if (Frames == 0) return 0.0;
  // Played is read before the frames copied, so the offset it gives is never short of the truth
  // by more than the piece a callback copies between the two loads.
  const std::uint64_t played = Device.PlayedBlocks();
  const std::uint64_t copied = Device.PlayedFrames();
  const auto n = static_cast<std::uint64_t>(Device.BufferFrames());
  const std::uint64_t start = played * n;
  const auto into = static_cast<std::int64_t>(std::min(copied > start ? copied - start : 0, n));
  const std::int64_t frame = Origins[played % TWaveOut::BufferCount].load(std::memory_order_acquire) + into;
  return std::clamp(static_cast<double>(frame) / static_cast<double>(Frames), 0.0, 1.0);
}

void TPreviewSession::Run() {
  // True once a refill has dropped out: the source is spent, and the preview ends when the
  // device has played what is queued. An empty queue alone may be a device that outran us.
  bool dropped = false;
  for (int i = 0; i < TWaveOut::BufferCount && !dropped; ++i) {
    if (StopRequested.load() || !Device.WaitForFreeBuffer(0ms)) break;
    dropped = !Refill();
  }
  Device.StartDevice();

  // A wait that times out only re-checks the stop request; every played-out buffer wakes it.
  while (!StopRequested.load() && !(dropped && Device.IsPlayDone())) {
    if (!Device.WaitForFreeBuffer(100ms) || StopRequested.load()) continue;
    dropped = !Refill();
  }
  if (StopRequested.load()) return;
  WaitForDeviceToTakeLastBlock();
  if (!StopRequested.load()) Listener.PreviewEnded(Id);
}

// The callback that copied the last bytes has handed them to SDL, which writes them to the device
// after it returns; two more callbacks mean the device took them and played one buffer beyond, so
// closing it now cuts nothing off. A device that stops calling back is given up on after 2 s.
void TPreviewSession::WaitForDeviceToTakeLastBlock() {
  const std::uint64_t target = Device.Callbacks() + 2;
  const auto giveUp = std::chrono::steady_clock::now() + 2s;
  while (!StopRequested.load() && Device.Callbacks() < target && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(5ms);
  }
}
