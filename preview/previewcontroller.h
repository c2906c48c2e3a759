#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "preview/controlsmailbox.h"
#include "preview/previewloop.h"
#include "preview/previewcontrols.h"
#include "preview/previewmessages.h"
#include "preview/previewsession.h"
#include "preview/waveout.h"

// A message the start of a preview shows, with the dialog that shows it.
struct TPreviewMessage {
  enum class TKind { Info, Warning, Error };
  TKind Kind;
  TPreviewNotice Notice;
};

// The window as the transport sees it. Every call comes on the GUI thread, except Post.
class TPreviewView {
public:
  virtual ~TPreviewView() = default;
  // Shows the message modally and returns when it is closed.
  virtual void ShowPreviewMessage(const TPreviewMessage& message) = 0;
  // Enables or disables ProcessButton, RealtimePreviewButton, PresetBox, FrameSizeBox,
  // ProcessMenu and PreviewMenu.
  virtual void EnablePreviewControls(bool enabled) = 0;
  // Shows the play position, a share of the source (0.0 … 1.0). The position control's change
  // event may call SeekTo; it is told apart.
  virtual void ShowPlayPosition(double position) = 0;
  // Runs call on the GUI thread later, in order of posting; called from the preview thread.
  virtual void Post(std::function<void()> call) = 0;
};

// What the start needs of the window at the moment of the click.
struct TPreviewStart {
  int ListCount = 0;                                    // entries in the source list
  std::optional<std::filesystem::path> SelectedSource;  // set when exactly one entry is selected
  std::filesystem::path FirstSource;                    // the list's first entry
  int FrameLength = 16384;                              // N for the whole preview
  TPreviewControls Controls;
};

// The preview's transport: start, stop, seek, pause, the practice loop and the controls' values,
// on the GUI thread.
//
// - One preview at a time; N (FrameLength) is fixed from its start to its end.
// - The loop's marks belong to the song playing: each start clears them.
// - Position and end-of-playback news from the preview thread reach the window through
//   TPreviewView::Post; news from a preview that has since been stopped is dropped.
// - The destructor stops a running preview: nothing is heard once it returns.
class TPreviewController : private TPreviewListener {
public:
  explicit TPreviewController(TPreviewView& view) : View(view) {}
  ~TPreviewController() override;
  TPreviewController(const TPreviewController&) = delete;
  TPreviewController& operator=(const TPreviewController&) = delete;

  // StartPreview: every check of the start in its order; true when a preview runs.
  bool Start(const TPreviewStart& start);
  // The start in two halves, for a window that readies the source (decodes it) in between.
  // CheckStart: the notices and checks up to the choice of the source, in their order; the source,
  // or nothing when the start ends here (after its message, if any) or a preview runs or is being
  // readied. Play: the rest of the start on `source`, with N = start.FrameLength. A temporary
  // source (a decoded copy) is removed when Play fails and when the preview it starts ends or is
  // stopped, after the reader has let go of it.
  std::optional<std::filesystem::path> CheckStart(const TPreviewStart& start);
  bool Play(const std::filesystem::path& source, const TPreviewStart& start, bool temporarySource = false);
  // While set, a start counts as running: a second click is ignored as it is during playback.
  void SetReadying(bool readying) { Readying = readying; }
  // StopPlayback, and the first step of the window's destruction.
  void Stop();
  // Whenever a control a block reads changes (volume included).
  void PublishControls(const TPreviewControls& controls) { Mailbox.Publish(controls); }
  // The position control's change event: seeks to that share of the source (0.0 … 1.0) when a
  // preview runs and the change came from the user.
  void SeekTo(double position);

  // Pause: the preview holds where it is, or goes on from there. Nothing while no preview plays;
  // a start or a stop ends a pause.
  void SetPaused(bool paused);
  bool IsPaused() const { return Session && Session->Paused(); }

  // The practice loop, from mark A to mark B (TLoopMarks): SetLoopA and SetLoopB put a mark where
  // the device plays now, SetLoop puts both (shares of the song, either order). Once both marks
  // make a loop the preview repeats it, and when the device plays outside it, it goes to A at once.
  // Nothing while no preview plays.
  void SetLoopA();
  void SetLoopB();
  void SetLoop(double a, double b);
  void ClearLoop();
  const TLoopMarks& LoopMarks() const { return Marks; }
  // The loop being repeated, in shares of the song; none while the marks make no loop.
  std::optional<std::pair<double, double>> Loop() const;
  // The shortest loop, in seconds.
  static constexpr double ShortestLoopSeconds = 0.1;

  // A/B: whether the device plays the original instead of the processed sound. Heard within one
  // device buffer while a preview plays; kept for the next preview.
  void SetPlayOriginal(bool original) { WaveOut.SetPlayOriginal(original); }
  bool PlaysOriginal() const { return WaveOut.PlaysOriginal(); }
  // Whether the previews started from now on make the playing block's stereo histogram.
  void SetBlockHistograms(bool enabled) { WantHistograms = enabled; }
  // The playing block's histogram when a new one has come since the last call, else nullptr;
  // valid until the next call or the next start. GUI thread.
  const TStereoHistogram* TakeBlockHistogram() { return IsPlaying() && Histograms ? Histograms->Take() : nullptr; }
  // Where the device plays now, a share of the source (0 when no preview plays), and the source's
  // length in seconds.
  double HeardPosition() const { return Session ? Session->HeardPosition() : 0.0; }
  double SourceSeconds() const;

  bool IsPlaying() const { return Session != nullptr; }
  int FrameLength() const { return PreviewFrameLength; }
  const TWaveOut& Device() const { return WaveOut; }
  // Frames per device buffer of the preview playing.
  int ChunkFrames() const { return WaveOut.BufferFrames(); }

  // For measurements: told of every block queued (on the preview thread); set before a start.
  TPreviewListener* BlockObserver = nullptr;

private:
  void PreviewPosition(std::uint64_t session, double position) override;
  void PreviewEnded(std::uint64_t session) override;
  void PreviewBlockQueued(std::uint64_t session, std::uint64_t buffer, std::uint64_t blockGeneration,
                          std::uint64_t bufferGeneration) override;
  bool Refuse(TPreviewNotice notice);
  void ShowPosition(double position);
  void TearDown();
  void RemoveTemporarySource();
  void LoopChanged();

  TPreviewView& View;
  TControlsMailbox Mailbox;
  TWaveOut WaveOut;
  std::unique_ptr<THistogramMailbox> Histograms;  // outlives the session that fills it
  bool WantHistograms = false;
  std::unique_ptr<TPreviewSession> Session;
  std::uint64_t SessionId = 0;  // GUI thread; each start takes the next
  int PreviewFrameLength = 0;
  bool PositionUpdating = false;  // set while the transport moves the position control itself
  bool Readying = false;
  TLoopMarks Marks;
  std::filesystem::path TemporarySource;  // removed with the preview; empty for the user's own file
};
