/*
 * The GUI-thread transport for previews. Start is CheckStart, which shows notices and picks the
 * source, followed by Play, which opens a TPreviewBlock, checks it against the device and hands it
 * to a new TPreviewSession with this object as listener. TearDown undoes Play in reverse, dropping
 * the session (and its reader) before any temporary source is deleted. Loop marks are kept as
 * shares of the song and passed to the session through Loop(). Queued news from the preview thread
 * is checked against SessionId.
 */
#include "preview/previewcontroller.h"

#include <system_error>

TPreviewController::~TPreviewController() { Stop(); }

// Returns false so that a failing check can show its error and set ok in one expression.
bool TPreviewController::Refuse(TPreviewNotice notice) {
  View.ShowPreviewMessage({TPreviewMessage::TKind::Error, notice});
  return false;
}

bool TPreviewController::Start(const TPreviewStart& start) {
  const auto source = CheckStart(start);
  return source && Play(*source, start);
}

std::optional<std::filesystem::path> TPreviewController::CheckStart(const TPreviewStart& start) {
  using TKind = TPreviewMessage::TKind;
  if (start.ListCount <= 0) {
    View.ShowPreviewMessage({TKind::Info, TPreviewNotice::EmptyList});
    return std::nullopt;
  }
  // A preview running or being readied ends the start without any message.
  if (IsPlaying() || Readying) return std::nullopt;
  const TSettings& settings = start.Controls.Settings;
  // 2048 and 4096 frames: blocks of 46 or 93 ms at 44.1 kHz leave the device little slack.
  if (start.FrameLength < 8192) View.ShowPreviewMessage({TKind::Warning, TPreviewNotice::SmallFrameWarning});
  // Equal edges are allowed; only the order is checked, and only here.
  if (settings.Band.LowHz > settings.Band.HighHz) {
    Refuse(TPreviewNotice::ReversedBand);
    return std::nullopt;
  }
  return start.SelectedSource ? *start.SelectedSource : start.FirstSource;
}

bool TPreviewController::Play(const std::filesystem::path& source, const TPreviewStart& start, bool temporarySource) {
  if (IsPlaying()) return false;
  // Whatever way this start ends, a temporary source is not left behind.
  TemporarySource = temporarySource ? source : std::filesystem::path();
  const int frameLength = start.FrameLength;

  auto block = std::make_unique<TPreviewBlock>(frameLength);
  bool ok = block->Open(source);
  if (!ok) {
    Refuse(TPreviewNotice::UnreadableFile);
  } else if (block->Reader.Format.nChannels != 2) {
    ok = Refuse(TPreviewNotice::MonoSource);
  } else if (!TWaveOut::QueryWaveOutDevice(block->SampleRate())) {
    ok = Refuse(TPreviewNotice::FormatNotPlayable);
  } else if (!WaveOut.OpenWaveOutDevice(block->SampleRate())) {
    ok = Refuse(TPreviewNotice::DeviceUnusable);
  }
  if (!ok) {
    block.reset();  // the reader lets go of the file first
    RemoveTemporarySource();
    return false;
  }

  View.EnablePreviewControls(false);
  PreviewFrameLength = frameLength;
  // For example, at 44.1 kHz with N = 16384, ChunkFramesFor gives buffers of 4096 frames.
  WaveOut.AllocWaveBuf(TPreviewSession::ChunkFramesFor(block->SampleRate(), frameLength));
  Marks.Clear();
  // Published before the session starts, so that the first block already takes these controls.
  Mailbox.Publish(start.Controls);
  TPreviewListener& listener = *this;
  // A new mailbox is made each start, sized for N points; it is null when histograms are off.
  Histograms = WantHistograms ? std::make_unique<THistogramMailbox>(frameLength) : nullptr;
  // The new id makes queued news from any earlier session fail the check in PreviewPosition and
  // PreviewEnded.
  Session = std::make_unique<TPreviewSession>(++SessionId, std::move(block), WaveOut, Mailbox, listener,
                                              Histograms.get());
  Session->Start();
  return true;
}

void TPreviewController::RemoveTemporarySource() {
  if (TemporarySource.empty()) return;
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing; the failure is ignored.
  std::filesystem::remove(TemporarySource, ignored);
  TemporarySource.clear();
}

void TPreviewController::TearDown() {
  // The session stops first, joining its thread, so that no refill runs while the device is
  // stopped and its buffers are freed.
  Session->Stop();
  WaveOut.StopPlayWave();
  WaveOut.FreeWaveBuf();
  WaveOut.CloseWaveOutDevice();
  Session.reset();  // closes the reader
  RemoveTemporarySource();
  View.EnablePreviewControls(true);
  // Goes through ShowPosition, so the control's change event is not taken as a user seek.
  ShowPosition(0.0);
}

double TPreviewController::SourceSeconds() const {
  if (!Session || Session->SampleRate() <= 0) return 0.0;
  return static_cast<double>(Session->SourceFrames()) / Session->SampleRate();
}

void TPreviewController::Stop() {
  if (IsPlaying()) TearDown();
}

void TPreviewController::SeekTo(double position) {
  // Position changes the transport makes itself raise PositionUpdating and are ignored here.
  if (IsPlaying() && !PositionUpdating) Session->Seek(position);
}

void TPreviewController::SetPaused(bool paused) {
  if (IsPlaying()) Session->SetPaused(paused);
}

void TPreviewController::SetLoopA() {
  if (!IsPlaying()) return;
  Marks.SetA(HeardPosition());
  LoopChanged();
}

void TPreviewController::SetLoopB() {
  if (!IsPlaying()) return;
  Marks.SetB(HeardPosition());
  LoopChanged();
}

void TPreviewController::SetLoop(double a, double b) {
  if (!IsPlaying()) return;
  Marks.Set(a, b);
  LoopChanged();
}

void TPreviewController::ClearLoop() {
  Marks.Clear();
  if (IsPlaying()) LoopChanged();
}

std::optional<std::pair<double, double>> TPreviewController::Loop() const {
  if (!Session || Session->SourceFrames() == 0) return std::nullopt;
  // The shortest loop as a share of the song: 0.1 s × 44100 = 4410 frames over a 4,410,000-frame
  // song gives 0.001.
  return Marks.Range(ShortestLoopSeconds * Session->SampleRate() / static_cast<double>(Session->SourceFrames()));
}

void TPreviewController::LoopChanged() {
  const auto loop = Loop();
  Session->SetLoop(loop);
  // A loop elsewhere in the song is gone to at once; one around the place playing is played into.
  const double heard = HeardPosition();
  // With a loop 0.2–0.4, hearing 0.5 seeks to 0.2, while hearing 0.3 plays on into it. Without a
  // loop, nothing moves.
  if (loop && (heard < loop->first || heard >= loop->second)) Session->Seek(loop->first);
}

void TPreviewController::ShowPosition(double position) {
  PositionUpdating = true;
  View.ShowPlayPosition(position);
  PositionUpdating = false;
}

// The preview thread's news travels as queued calls; by the time one runs, the preview it came
// from may have been stopped (and another started), so each names its preview.
void TPreviewController::PreviewPosition(std::uint64_t session, double position) {
  View.Post([this, session, position] {
    // Runs later on the GUI thread, so it is checked against the current preview.
    if (IsPlaying() && session == SessionId) ShowPosition(position);
  });
}

void TPreviewController::PreviewEnded(std::uint64_t session) {
  View.Post([this, session] {
    if (IsPlaying() && session == SessionId) TearDown();
  });
}

void TPreviewController::PreviewBlockQueued(std::uint64_t session, std::uint64_t buffer, std::uint64_t blockGeneration,
                                            std::uint64_t bufferGeneration) {
  // Forwarded directly on the preview thread, not posted.
  if (BlockObserver) BlockObserver->PreviewBlockQueued(session, buffer, blockGeneration, bufferGeneration);
}
