// The window's side of the live preview: the transport's handlers, the controls' values handed to
// the preview thread whenever one changes, and the preview's news brought back to the GUI thread.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include "decode/audiodecode.h"
#include "engine/outputnames.h"
#include "preview/previewcontroller.h"
#include "ui/systemtext.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "ui/dialogs.h"
#include "ui/failuretext.h"
#include "ui/mainform.h"
#include "ui/previewpanel.h"
#include "ui/previewdecode.h"
#include "ui/queuedcall.h"

namespace {

TPreviewControls ControlsOf(const TMainForm& form) {
  TPreviewControls c;
  c.Settings = form.TakeSnapshot();
  c.Volume = VolumeGain(form.VolumeBar->value());
  return c;
}

}  // namespace

// The transport and the window's part of its contract. A child of the window, so it goes with
// it; posted calls whose window is gone are dropped by Qt with it.
class TMainFormPreview : public QObject, public TPreviewView {
public:
  explicit TMainFormPreview(TMainForm& form) : QObject(&form), Form(form) {}
  // The controller is destroyed first and stops a preview still running; by then the window's
  // controls may be gone, so its last calls into the window go nowhere.
  ~TMainFormPreview() override { Detached = true; }

  void ShowPreviewMessage(const TPreviewMessage& message) override {
    const QString text = SystemText(QString::fromUtf8(PreviewNoticeText(message.Notice)));
    switch (message.Kind) {
      case TPreviewMessage::TKind::Info: InfoDialog(text, &Form); break;
      case TPreviewMessage::TKind::Warning: WarningDialog(text, &Form); break;
      case TPreviewMessage::TKind::Error: ErrorDialog(text, &Form); break;
    }
  }
  void EnablePreviewControls(bool enabled) override {
    if (!Detached) Enable(enabled);
  }
  void ShowPlayPosition(double position) override {
    if (!Detached) ShowPosition(static_cast<int>(position * PlayPosBarMax));
  }
  // Called from the preview's thread.
  void Post(std::function<void()> call) override { PostQueued(this, std::move(call)); }

  // Hands the controls' values to the preview thread once the user action that changed them has
  // been handled whole. One action may move several controls (a mode switch resets the tolerances
  // and the band, one bar at a time); the preview thread never takes half of it.
  void RequestPublish() {
    if (PublishPending) return;
    PublishPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          PublishPending = false;
          Controller.PublishControls(ControlsOf(Form));
        },
        Qt::QueuedConnection);
  }

  // A source that is not a plain WAV file is decoded into the window's reserved preview file
  // first, with the stage's progress and status line and the seven controls locked as during
  // playback; the preview then plays the decoded copy, which goes when the preview does.
  void DecodeThenPlay(const std::filesystem::path& source, const TPreviewStart& start) {
    // Without our private folder the reserved name would land wherever we were started.
    if (Form.TempDir.isEmpty()) {
      ErrorDialog(SystemText(QString::fromUtf8(Messages::TempWriteFailed)), &Form);
      return;
    }
    const std::filesystem::path decoded = Form.PreviewTempPath.toStdString();
    Controller.SetReadying(true);
    Enable(false);
    Form.StatusLabel->setText(StatusText(DisplayName(source), StageText(TStage::Decode, TMode::KeyOnly)));
    Decode.Start(
        source, decoded, [this](int position) { Form.ProgressBar->setValue(position); },
        [this, decoded, start, source](bool ok, const std::optional<TFailure>& failure) {
          Controller.SetReadying(false);
          Form.ProgressBar->setValue(0);
          Form.StatusLabel->setText(QString());
          if (ok) {
            // The controls may have moved while the decoding ran; the preview starts with them as
            // they stand. FrameSizeBox was locked, so N is the one the checks were made for.
            TPreviewStart now = start;
            now.Controls = ControlsOf(Form);
            if (Controller.Play(decoded, now, true)) return;
          }
          Enable(true);
          if (failure) ErrorDialog(FailureText(*failure, source), &Form);
        });
  }

  TMainForm& Form;
  // Set by the window, which alone may reach its private helpers.
  std::function<void(bool)> Enable;
  std::function<void(int)> ShowPosition;
  const QWidget* WiredTo = nullptr;  // the play button the handlers were connected for
  bool Detached = false;
  bool PublishPending = false;  // a hand-over of the controls is queued
  TPreviewDecode Decode;
  TPreviewController Controller{*this};
};

void TMainForm::ConnectPreviewHandlers() {
  if (!Preview) {
    Preview = new TMainFormPreview(*this);
    Preview->Enable = [this](bool enabled) { SetPreviewLocked(!enabled); };
    Preview->ShowPosition = [this](int position) { PreviewGroup->ShowPosition(position); };
  }
  // The controls are made anew when the layout grows; wire each set once.
  if (Preview->WiredTo == RealtimePreviewButton) return;
  Preview->WiredTo = RealtimePreviewButton;

  connect(PreviewGroup, &TPreviewPanel::PlayRequested, this, &TMainForm::RealtimePreviewButtonClick);
  connect(PreviewMenu, &QAction::triggered, this, &TMainForm::RealtimePreviewButtonClick, Qt::UniqueConnection);
  connect(PreviewGroup, &TPreviewPanel::StopRequested, this, &TMainForm::StopButtonClick);
  connect(N2, &QAction::triggered, this, &TMainForm::StopButtonClick, Qt::UniqueConnection);
  connect(PreviewGroup, &TPreviewPanel::SeekRequested, this, &TMainForm::PlayPosBarChange);

  connect(PreviewGroup, &TPreviewPanel::VolumeChanged, this, &TMainForm::VolumeBarChange);
  // Every other control a block reads.
  auto publish = [this] { Preview->RequestPublish(); };
  connect(ModeSelectGroup, &QButtonGroup::idToggled, Preview, publish);
  for (QSlider* bar : {AParamBar, PParamBar, LowFreqBar, HighFreqBar, BalanceBar, PhaseBar}) {
    connect(bar, &QSlider::valueChanged, Preview, publish);
  }
  connect(FullRangeBox, &QCheckBox::toggled, Preview, publish);
}

void TMainForm::RealtimePreviewButtonClick() {
  if (!Preview) return;
  TPreviewStart start;
  start.ListCount = SrcFileList->topLevelItemCount();
  if (SelectedCount() == 1) start.SelectedSource = std::filesystem::path(GetSelectedSrcFileName().toStdString());
  start.FirstSource = std::filesystem::path(GetSrcFileName(0).toStdString());
  start.FrameLength = FrameLengthFromIndex(FrameSizeBox->currentIndex());
  start.Controls = ControlsOf(*this);
  const auto source = Preview->Controller.CheckStart(start);
  if (!source) return;
  if (IsPlainWave(*source)) {
    Preview->Controller.Play(*source, start);
  } else {
    Preview->DecodeThenPlay(*source, start);
  }
}

void TMainForm::StopButtonClick() {
  if (!Preview) return;
  Preview->Decode.Cancel();  // the decoding's end unlocks the controls
  Preview->Controller.Stop();
}

void TMainForm::PlayPosBarChange() {
  if (Preview) Preview->Controller.SeekTo(static_cast<double>(PlayPosBar->value()) / PlayPosBarMax);
}

// The volume is read at every block, as the other controls are.
void TMainForm::VolumeBarChange() {
  if (Preview) Preview->RequestPublish();
}

void TMainForm::StopPreview() {
  if (!Preview) return;
  Preview->Decode.Abandon();
  Preview->Controller.Stop();
}
