// The window's side of the live preview: the transport's handlers, the controls' values handed to
// the preview thread whenever one changes, and the preview's news brought back to the GUI thread.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include "preview/previewcontroller.h"
#include "ui/dialogs.h"
#include "ui/mainform.h"

namespace {

TPreviewControls ControlsOf(const TMainForm& form) {
  TPreviewControls c;
  c.ModeIndex = form.ModeSelectGroup->checkedId();
  c.AParamBar = form.AParamBar->value();
  c.PParamBar = form.PParamBar->value();
  c.FullRangeBoxChecked = form.FullRangeBox->isChecked();
  c.LowFreqBar = form.LowFreqBar->value();
  c.HighFreqBar = form.HighFreqBar->value();
  c.BalanceBar = form.BalanceBar->value();
  c.PhaseBar = form.PhaseBar->value();
  c.VolumeBar = form.VolumeBar->value();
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
    const QString text = QString::fromUtf8(message.Text);
    switch (message.Kind) {
      case TPreviewMessage::TKind::Info: InfoDialog(text, &Form); break;
      case TPreviewMessage::TKind::Warning: WarningDialog(text, &Form); break;
      case TPreviewMessage::TKind::Error: ErrorDialog(text, &Form); break;
    }
  }
  void EnablePreviewControls(bool enabled) override {
    if (!Detached) Enable(enabled);
  }
  void ShowPlayPosition(int position) override {
    if (!Detached) ShowPosition(position);
  }
  void Post(std::function<void()> call) override {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  }

  // Hands the controls' values to the preview thread once the user action that changed them has
  // been handled whole. One action may move several controls (a mode switch resets the tolerances
  // and the band, one bar at a time); the preview thread never takes half of it.
  void RequestPublish() {
    if (PublishPending) return;
    PublishPending = true;
    QMetaObject::invokeMethod(this, [this] {
      PublishPending = false;
      Controller.PublishControls(ControlsOf(Form));
    }, Qt::QueuedConnection);
  }

  TMainForm& Form;
  // Set by the window, which alone may reach its private helpers.
  std::function<void(bool)> Enable;
  std::function<void(int)> ShowPosition;
  const QWidget* WiredTo = nullptr;   // the play button the handlers were connected for
  bool Detached = false;
  bool PublishPending = false;   // a hand-over of the controls is queued
  TPreviewController Controller{*this};
};


void TMainForm::ConnectPreviewHandlers() {
  if (!Preview) {
    Preview = new TMainFormPreview(*this);
    Preview->Enable = [this](bool enabled) { SetPreviewLocked(!enabled); };
    Preview->ShowPosition = [this](int position) {
      PreviewPositionUpdating = true;
      PlayPosBar->setValue(position);
      PreviewPositionUpdating = false;
    };
  }
  // The controls are made anew when the layout grows; wire each set once.
  if (Preview->WiredTo == RealtimePreviewButton) return;
  Preview->WiredTo = RealtimePreviewButton;

  connect(RealtimePreviewButton, &QPushButton::clicked, this, &TMainForm::RealtimePreviewButtonClick);
  connect(PreviewMenu, &QAction::triggered, this, &TMainForm::RealtimePreviewButtonClick, Qt::UniqueConnection);
  connect(StopButton, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
  connect(N2, &QAction::triggered, this, &TMainForm::StopButtonClick, Qt::UniqueConnection);
  connect(PlayPosBar, &QSlider::valueChanged, this, &TMainForm::PlayPosBarChange);

  connect(VolumeBar, &QSlider::valueChanged, this, &TMainForm::VolumeBarChange);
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
  start.FrameSizeIndex = FrameSizeBox->currentIndex();
  start.Controls = ControlsOf(*this);
  Preview->Controller.Start(start);
}

void TMainForm::StopButtonClick() {
  if (Preview) Preview->Controller.Stop();
}

void TMainForm::PlayPosBarChange() {
  if (Preview && !PreviewPositionUpdating) Preview->Controller.PlayPosBarChange(PlayPosBar->value());
}

// The volume is read at every block, as the other controls are.
void TMainForm::VolumeBarChange() {
  if (Preview) Preview->RequestPublish();
}

void TMainForm::StopPreview() {
  if (Preview) Preview->Controller.Stop();
}
