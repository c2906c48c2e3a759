#include "preview/previewsession.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

TPreviewSession::TPreviewSession(std::uint64_t id, std::unique_ptr<TPreviewBlock> block, TWaveOut& device,
                                 const TControlsMailbox& controls, TPreviewListener& listener,
                                 THistogramMailbox* histograms)
    : Id(id),
      Block(std::move(block)),
      Device(device),
      Controls(controls),
      Listener(listener),
      Histograms(histograms),
      Frames(Block->Reader.SampleCount),
      Rate(Block->SampleRate()) {
  if (Histograms) {
    BlockHistograms.reserve(TWaveOut::BufferCount);
    for (int i = 0; i < TWaveOut::BufferCount; ++i) BlockHistograms.emplace_back(Block->FrameLength());
  }
}

TPreviewSession::~TPreviewSession() { Stop(); }

void TPreviewSession::Start() {
  Thread = std::thread([this] { Run(); });
}

void TPreviewSession::Stop() {
  StopRequested.store(true);
  Device.WakeProducer();
  if (Thread.joinable()) Thread.join();
}

bool TPreviewSession::Refill() {
  const double seek = PendingSeek.exchange(-1.0, std::memory_order_relaxed);
  if (seek >= 0.0) Block->Seek(seek);

  PublishPlayingHistogram();

  std::uint64_t generation = 0;
  const TPreviewControls controls = Controls.Take(&generation);
  const std::size_t slot = BlocksQueued % TWaveOut::BufferCount;
  TPreviewBlock::TOutput output{Device.FillBuffer(), Device.FillOriginalBuffer(), nullptr};
  if (Histograms) output.Histogram = &BlockHistograms[slot];
  const bool gotFrames = Block->SetWaveOutData(output, controls);
  Origins[slot].store(Block->EmittedOrigin(), std::memory_order_release);
  Listener.PreviewPosition(Id, Block->PlayPosition());

  // The refill that reads nothing carries the block the previous refill read, the source's last:
  // it is played, and only the refill after it drops out.
  const bool play = gotFrames || LastReadGotFrames;
  LastReadGotFrames = gotFrames;
  // Once a read gives nothing, only the block carrying the last frames is left: an empty ring after
  // it is the drain, not an underrun.
  Device.SetSourceDone(!gotFrames);
  if (!play) return false;
  Device.QueueBuffer();
  Listener.PreviewBlockQueued(Id, BlocksQueued++, generation);
  return true;
}

// Called before each refill, which is when a buffer has been played out and the next block begins.
void TPreviewSession::PublishPlayingHistogram() {
  if (!Histograms) return;
  const std::uint64_t playing = Device.PlayedBlocks();
  if (playing >= BlocksQueued || playing == HistogramBlock) return;
  const auto now = std::chrono::steady_clock::now();
  if (HistogramBlock != ~std::uint64_t{0} && now - HistogramPut < std::chrono::seconds(1) / HistogramsPerSecond) return;
  Histograms->Put(BlockHistograms[playing % TWaveOut::BufferCount]);
  HistogramBlock = playing;
  HistogramPut = now;
}

double TPreviewSession::HeardPosition() const {
  if (Frames == 0) return 0.0;
  // Played is read before the frames copied, so the offset it gives is never short of the truth
  // by more than the piece a callback copies between the two loads.
  const std::uint64_t played = Device.PlayedBlocks();
  const std::uint64_t copied = Device.PlayedFrames();
  const auto n = static_cast<std::uint64_t>(Block->FrameLength());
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
