#include "preview/previewcontroller.h"

#include "preview/previewmessages.h"

TPreviewController::~TPreviewController() {
  Stop();
}

bool TPreviewController::Refuse(const char* text) {
  View.ShowPreviewMessage({TPreviewMessage::TKind::Error, text});
  return false;
}

bool TPreviewController::Start(const TPreviewStart& start) {
  using TKind = TPreviewMessage::TKind;
  if (start.ListCount <= 0) {
    View.ShowPreviewMessage({TKind::Info, PreviewMessages::EmptyList});
    return false;
  }
  if (IsPlaying()) return false;
  if (start.Controls.ModeIndex == 4) View.ShowPreviewMessage({TKind::Info, PreviewMessages::KeyOnlyNotice});
  if (start.FrameSizeIndex <= 1) View.ShowPreviewMessage({TKind::Warning, PreviewMessages::SmallFrameWarning});
  // Equal edges are allowed; only the order is checked, and only here.
  if (BarPositionToFreq(start.Controls.LowFreqBar) > BarPositionToFreq(start.Controls.HighFreqBar)) {
    return Refuse(PreviewMessages::ReversedBand);
  }
  const std::filesystem::path& source = start.SelectedSource ? *start.SelectedSource : start.FirstSource;
  const int frameLength = FrameLengthFromIndex(start.FrameSizeIndex);

  auto block = std::make_unique<TPreviewBlock>(frameLength);
  if (!block->Open(source)) return Refuse(PreviewMessages::UnreadableFile);
  if (block->Reader.Format.nChannels != 2) return Refuse(PreviewMessages::MonoSource);
  const int rate = block->SampleRate();
  if (!TWaveOut::QueryWaveOutDevice(rate)) return Refuse(PreviewMessages::FormatNotPlayable);
  if (!WaveOut.OpenWaveOutDevice(rate)) return Refuse(PreviewMessages::DeviceUnusable);

  View.EnablePreviewControls(false);
  PreviewFrameLength = frameLength;
  WaveOut.AllocWaveBuf(frameLength);
  Mailbox.Publish(start.Controls);
  TPreviewListener& listener = *this;
  Session = std::make_unique<TPreviewSession>(++SessionId, std::move(block), WaveOut, Mailbox, listener);
  Session->Start();
  return true;
}

void TPreviewController::TearDown() {
  Session->Stop();
  WaveOut.StopPlayWave();
  WaveOut.FreeWaveBuf();
  WaveOut.CloseWaveOutDevice();
  Session.reset();   // closes the reader
  View.EnablePreviewControls(true);
  ShowPosition(PlayPosBarMin);
}

void TPreviewController::Stop() {
  if (IsPlaying()) TearDown();
}

void TPreviewController::PlayPosBarChange(int position) {
  if (IsPlaying() && !PositionUpdating) Session->Seek(position);
}

void TPreviewController::ShowPosition(int position) {
  PositionUpdating = true;
  View.ShowPlayPosition(position);
  PositionUpdating = false;
}

// The preview thread's news travels as queued calls; by the time one runs, the preview it came
// from may have been stopped (and another started), so each names its preview.
void TPreviewController::PreviewPosition(std::uint64_t session, int position) {
  View.Post([this, session, position] {
    if (IsPlaying() && session == SessionId) ShowPosition(position);
  });
}

void TPreviewController::PreviewEnded(std::uint64_t session) {
  View.Post([this, session] {
    if (IsPlaying() && session == SessionId) TearDown();
  });
}

void TPreviewController::PreviewBlockQueued(std::uint64_t session, std::uint64_t block, std::uint64_t generation) {
  if (BlockObserver) BlockObserver->PreviewBlockQueued(session, block, generation);
}
