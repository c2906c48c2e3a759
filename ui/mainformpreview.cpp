// The window's side of the live preview: the transport's handlers, the controls' values handed to
// the preview thread whenever one changes, and the preview's news brought back to the GUI thread.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "decode/audiodecode.h"
#include "engine/outputnames.h"
#include "preview/overviewreader.h"
#include "preview/previewcontroller.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "ui/dialogs.h"
#include "ui/failuretext.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/nativepath.h"
#include "ui/parameterpanel.h"
#include "ui/persongsettings.h"
#include "ui/previewpanel.h"
#include "ui/previewdecode.h"
#include "ui/runpanel.h"
#include "ui/queuedcall.h"
#include "ui/songanalysisjob.h"
#include "ui/statuslabel.h"
#include "ui/sourcelistmodel.h"
#include "ui/waveformview.h"

namespace {

// The settings and the key of `song` (its list entry's own settings or the panel's, and its
// shift; the panel's and 0 when it has left the list), at the volume as it stands.
TPreviewControls ControlsOf(const TMainForm& form, const TPreviewPanel& panel, const TSourceListModel& list,
                            const std::filesystem::path& song) {
  TPreviewControls c;
  int entry = -1;
  for (int row = 0; row < list.rowCount() && entry < 0; ++row)
    if (list.Path(row) == song) entry = row;
  c.Settings = form.SongSnapshot(entry);
  c.KeyShift = list.KeyShift(entry);
  c.Volume = VolumeGain(panel.VolumePosition());
  return c;
}

}  // namespace

// The transport and the window's part of its contract. A child of the window, so it goes with
// it; posted calls whose window is gone are dropped by Qt with it. It shows the preview in the
// preview panel, and a decoding stage in the run panel's song bar and status line.
class TMainFormPreview : public QObject, public TPreviewView {
public:
  TMainFormPreview(TMainForm& form, TPreviewPanel& panel, TRunPanel& run, const TSourceListModel& list,
                   std::shared_ptr<TDecodedCopies> copies)
      : QObject(&form), Form(form), Panel(panel), Run(run), List(list), Decode(std::move(copies)) {
    // 30 times a second: the line moves by a pixel or less at a time over a few minutes' song.
    Views.setInterval(33);
    connect(&Views, &QTimer::timeout, this, [this] { FollowDevice(); });
    // The block histograms cost the preview thread one transform per block and the hand-over a
    // copy at most 15 times a second; the window's views take them whenever one plays.
    Controller.SetBlockHistograms(true);
  }
  // The controller is destroyed first and stops a preview still running; by then the window's
  // controls may be gone, so its last calls into the window go nowhere.
  ~TMainFormPreview() override { Detached = true; }

  void ShowPreviewMessage(const TPreviewMessage& message) override {
    const QString text = InUiLanguage(PreviewNoticeText(message.Notice));
    switch (message.Kind) {
      case TPreviewMessage::TKind::Info: InfoDialog(text, &Form); break;
      case TPreviewMessage::TKind::Warning: WarningDialog(text, &Form); break;
      case TPreviewMessage::TKind::Error: ErrorDialog(text, &Form); break;
    }
  }
  void EnablePreviewControls(bool enabled) override {
    if (Detached) return;
    Enable(enabled);
    // Enabled again: the preview has ended or been stopped.
    if (enabled) {
      PlayedCopy.reset();  // the reader has let go of it
      ShowPractice();
      Views.stop();
      Panel.ShowHeardPosition(0.0);
      if (HistogramsShown) {
        // No block plays any more: an empty histogram clears what the views show of the last one.
        HistogramsShown = false;
        if (!NoBlock) NoBlock = std::make_unique<TStereoHistogram>(2);
        emit Form.BlockHistogram(*NoBlock);
      }
    }
  }
  void ShowPlayPosition(double position) override {
    if (!Detached) ShowPosition(static_cast<int>(position * PlayPosBarMax));
  }
  // Called from the preview's thread.
  void Post(std::function<void()> call) override { PostQueued(this, std::move(call)); }

  // Space pauses the preview, except where it already means something: a focused button, box,
  // list or text field keeps its own Space (the shortcut gives way to it).
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      auto* widget = qobject_cast<QWidget*>(watched);
      if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && widget && Form.isAncestorOf(widget) &&
          (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
           qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget))) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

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
          Controller.PublishControls(Controls());
        },
        Qt::QueuedConnection);
  }

  // Plays `played` (the user's song `shown`, or its decoded copy) and, once it plays, shows the
  // song's name, length and waveform and has the views follow the device.
  bool PlayAndFollow(const std::filesystem::path& shown, const std::filesystem::path& played,
                     const TPreviewStart& start) {
    PlayingSong = shown;
    TPreviewStart now = start;
    now.Controls = Controls();
    if (!Controller.Play(played, now)) return false;
    ShowPractice();
    Panel.SetSong(TSourceListModel::DisplayName(shown), Controller.SourceSeconds());
    if (shown == AnalysedSong && AnalysedOverview) {
      // The window's analysis of the song has its overview already: nothing to read.
      ++OverviewRun;
      OverviewSong = shown;
      Panel.SetSongOverview(AnalysedOverview);
    } else if (shown != OverviewSong || !Panel.HasSongOverview()) {
      Panel.SetSongOverview(nullptr);
      OverviewSong = shown;
      const std::uint64_t run = ++OverviewRun;
      // The worker reads its own copy of the file; it stops with this object at the latest.
      Overviews.Start(played, [this, run](std::shared_ptr<const TWaveformOverview> overview) {
        PostQueued(this, [this, run, overview = std::move(overview)] {
          if (!Detached && run == OverviewRun && overview) Panel.SetSongOverview(overview);
        });
      });
    }
    Views.start();
    return true;
  }

  // The overview of a song the window has analysed (the selected one, `seconds` long): kept for
  // the song's next preview; shown at once when nothing plays, so the panel shows the song that
  // Play would start, and when that song plays while its own read is still under way.
  void OfferOverview(const std::filesystem::path& song, std::shared_ptr<const TWaveformOverview> overview,
                     double seconds) {
    AnalysedSong = song;
    AnalysedOverview = std::move(overview);
    if (!Controller.IsPlaying()) {
      ++OverviewRun;
      OverviewSong = song;
      Panel.SetSong(TSourceListModel::DisplayName(song), seconds);
      Panel.SetSongOverview(AnalysedOverview);
    } else if (song == OverviewSong && !Panel.HasSongOverview()) {
      ++OverviewRun;
      Panel.SetSongOverview(AnalysedOverview);
    }
  }

  // Songs have left the list: a song that is gone is neither played nor shown (its name, time and
  // waveform), and its analysis's overview is dropped.
  void ForgetUnlisted(const TSourceListModel& list) {
    const auto listed = [&list](const std::filesystem::path& song) {
      for (int row = 0; row < list.rowCount(); ++row)
        if (list.Path(row) == song) return true;
      return false;
    };
    if (!AnalysedSong.empty() && !listed(AnalysedSong)) {
      AnalysedSong.clear();
      AnalysedOverview.reset();
    }
    if (OverviewSong.empty() || listed(OverviewSong)) return;
    if (Controller.IsPlaying()) Controller.Stop();  // what plays is the song the panel shows
    ++OverviewRun;
    OverviewSong.clear();
    Panel.SetSong(QString(), 0.0);
    Panel.SetSongOverview(nullptr);
  }

  // A/B: the button, the menu command and the device in one state.
  void SetPlayOriginal(bool original) {
    Controller.SetPlayOriginal(original);
    Panel.ShowPlayOriginal(original);
    const QSignalBlocker quiet(OriginalCommand);
    OriginalCommand->setChecked(original);
    // The status line says so while the original plays, and forgets only its own words.
    const QString word = QCoreApplication::translate("TMainForm", "原音を再生しています。");
    if (original) {
      Run.ShowStatus(word);
    } else if (Run.Status() == word) {
      Run.ShowStatus(QString());
    }
  }

  // A source that is not a plain WAV file is played from its decoded copy, the one the song's
  // analysis uses too (made once, by whichever asks first), with the decoding's progress and
  // status line and the six controls locked as during playback while it is made. The preview
  // holds the copy while it plays.
  void DecodeThenPlay(const std::filesystem::path& source, const TPreviewStart& start) {
    // Without our private folder the copy would land wherever we were started.
    if (Form.TempDir.isEmpty()) {
      ErrorDialog(InUiLanguage(Messages::TempWriteFailed), &Form);
      return;
    }
    Controller.SetReadying(true);
    Enable(false);
    Run.ShowStatus(
        TStatusLabel::SongLine(DisplayName(source), InUiLanguage(StageText(TStage::Decode, TMode::KeyOnly))));
    Decode.Start(
        source, NativePath(Form.TempDir), [this](int position) { Run.ShowSongProgress(position); },
        [this, start, source](const std::shared_ptr<const TDecodedFile>& copy, const std::optional<TFailure>& failure) {
          Controller.SetReadying(false);
          Run.ShowSongProgress(0);
          Run.ShowStatus(QString());
          if (copy) {
            // The controls may have moved while the decoding ran; the preview starts with them as
            // they stand. FrameSizeBox was locked, so N is the one the checks were made for.
            PlayedCopy = copy;
            if (PlayAndFollow(source, copy->Wave(), start)) return;
            PlayedCopy.reset();
          }
          Enable(true);
          if (failure) ErrorDialog(FailureText(*failure, source), &Form);
        });
  }

  // The controls as they stand, with the key of the song that plays (or is about to).
  TPreviewControls Controls() const { return ControlsOf(Form, Panel, List, PlayingSong); }

  // The pause and the loop's marks as the transport has them, on the panel.
  void ShowPractice() {
    if (Detached) return;
    const bool playing = Controller.IsPlaying();
    Panel.ShowPaused(playing && Controller.IsPaused());
    const TLoopMarks& marks = Controller.LoopMarks();
    Panel.ShowLoop(playing ? marks.MarkA() : std::nullopt, playing ? marks.MarkB() : std::nullopt);
  }
  // Runs a practice command on the transport and shows where it leaves the pause and the loop.
  void Practice(const std::function<void(TPreviewController&)>& command) {
    command(Controller);
    ShowPractice();
  }

  TMainForm& Form;
  TPreviewPanel& Panel;
  TRunPanel& Run;
  const TSourceListModel& List;
  std::filesystem::path PlayingSong;  // the list's entry that plays or is being readied
  // Set by the window, which alone may reach its private helpers.
  std::function<void(bool)> Enable;
  std::function<void(int)> ShowPosition;
  const QWidget* WiredTo = nullptr;  // the preview panel the handlers were connected for
  bool Detached = false;
  bool PublishPending = false;         // a hand-over of the controls is queued
  QAction* OriginalCommand = nullptr;  // 原音 (A/B) in the menu bar's preview menu, key B
  TPreviewDecode Decode;
  std::shared_ptr<const TDecodedFile> PlayedCopy;  // the decoded copy that plays, if one does
  TOverviewReader Overviews;
  std::filesystem::path OverviewSong;  // the song whose waveform the panel shows or awaits
  std::uint64_t OverviewRun = 0;       // the read whose waveform is awaited
  std::filesystem::path AnalysedSong;  // the song the window analysed last, and its overview
  std::shared_ptr<const TWaveformOverview> AnalysedOverview;
  QTimer Views;  // runs while a preview plays
  TPreviewController Controller{*this};

private:
  // Where the device plays now, and the playing block's histogram when a new one has come.
  void FollowDevice() {
    if (Detached || !Controller.IsPlaying()) return;
    Panel.ShowHeardPosition(Controller.HeardPosition());
    if (const TStereoHistogram* histogram = Controller.TakeBlockHistogram()) {
      HistogramsShown = true;
      emit Form.BlockHistogram(*histogram);
    }
  }

  bool HistogramsShown = false;               // since the preview started
  std::unique_ptr<TStereoHistogram> NoBlock;  // empty; made the first time a preview ends
};

void TMainForm::ConnectPreviewHandlers() {
  if (!Preview) {
    Preview = new TMainFormPreview(*this, *PreviewPanel, *RunPanel, *SourceList, DecodedCopies);
    Preview->Enable = [this](bool enabled) { SetPreviewLocked(!enabled); };
    Preview->ShowPosition = [this](int position) { PreviewPanel->ShowPosition(position); };
    // The A/B command sits after the stop command in the menu bar's preview menu.
    Preview->OriginalCommand = new QAction(tr("原音 (A/B)"), Preview);
    Preview->OriginalCommand->setObjectName(QStringLiteral("OriginalMenu"));
    Preview->OriginalCommand->setCheckable(true);
    Preview->OriginalCommand->setShortcut(QKeySequence(Qt::Key_B));
    QMenu* previewMenu = nullptr;
    for (QObject* holder : PreviewMenu->associatedObjects()) {
      auto* menu = qobject_cast<QMenu*>(holder);
      if (menu && MainMenuBar->actions().contains(menu->menuAction())) {
        const auto actions = menu->actions();
        const auto stop = actions.indexOf(StopMenu);
        menu->insertAction(stop >= 0 && stop + 1 < actions.size() ? actions[stop + 1] : nullptr,
                           Preview->OriginalCommand);
        previewMenu = menu;
      }
    }
    addAction(Preview->OriginalCommand);
    connect(Preview->OriginalCommand, &QAction::toggled, Preview,
            [this](bool original) { Preview->SetPlayOriginal(original); });
    // Practice: pause, and the loop's marks set where the song plays, after the A/B command.
    const std::pair<const char*, std::function<void(TPreviewController&)>> practice[] = {
        {QT_TRANSLATE_NOOP("TMainForm", "一時停止"), [](TPreviewController& c) { c.SetPaused(!c.IsPaused()); }},
        {QT_TRANSLATE_NOOP("TMainForm", "ループの始点 (A)"), [](TPreviewController& c) { c.SetLoopA(); }},
        {QT_TRANSLATE_NOOP("TMainForm", "ループの終点 (B)"), [](TPreviewController& c) { c.SetLoopB(); }},
        {QT_TRANSLATE_NOOP("TMainForm", "ループ解除"), [](TPreviewController& c) { c.ClearLoop(); }},
    };
    const QKeySequence keys[] = {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_BracketLeft),
                                 QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::Key_Backslash)};
    const char* names[] = {"PauseMenu", "LoopAMenu", "LoopBMenu", "ClearLoopMenu"};
    QAction* after = previewMenu
                         ? previewMenu->actions().value(previewMenu->actions().indexOf(Preview->OriginalCommand) + 1)
                         : nullptr;
    for (std::size_t i = 0; i < std::size(practice); ++i) {
      auto* action = new QAction(tr(practice[i].first), Preview);
      action->setObjectName(QString::fromLatin1(names[i]));
      action->setShortcut(keys[i]);
      if (previewMenu) previewMenu->insertAction(after, action);
      addAction(action);
      connect(action, &QAction::triggered, Preview,
              [this, command = practice[i].second] { Preview->Practice(command); });
    }
    qApp->installEventFilter(Preview);
    // The key of the song playing is its list entry's.
    connect(SourceList, &QAbstractItemModel::dataChanged, Preview, [this] { Preview->RequestPublish(); });
    // The selected song's analysis brings its waveform overview along.
    connect(SongAnalysis, &TSongAnalysisJob::Finished, Preview,
            [this](const std::shared_ptr<const TSongAnalysisResult>& result) {
              if (result && result->Analysis.Outcome == TAnalysisOutcome::Done) {
                const TSongAnalysis& analysis = result->Analysis;
                Preview->OfferOverview(SongAnalysis->Song(),
                                       std::shared_ptr<const TWaveformOverview>(result, &analysis.Overview),
                                       static_cast<double>(analysis.Frames) / analysis.SampleRate);
              }
            });
  }
  // The panel is made anew when the layout grows; wire each one once.
  if (Preview->WiredTo == PreviewPanel) return;
  Preview->WiredTo = PreviewPanel;

  // The playing block over the song in the stereo field; the empty one at the end clears it.
  connect(this, &TMainForm::BlockHistogram, Parameters, [this](const TStereoHistogram& histogram) {
    if (histogram.TotalEnergy() > 0.0) {
      Parameters->SetBlockHistogram(histogram);
    } else {
      Parameters->ClearBlockHistogram();
    }
  });

  connect(PreviewPanel, &TPreviewPanel::PlayRequested, this, &TMainForm::StartPreview);
  connect(PreviewMenu, &QAction::triggered, this, &TMainForm::StartPreview, Qt::UniqueConnection);
  connect(PreviewPanel, &TPreviewPanel::StopRequested, this, &TMainForm::StopPlayback);
  connect(StopMenu, &QAction::triggered, this, &TMainForm::StopPlayback, Qt::UniqueConnection);
  connect(PreviewPanel, &TPreviewPanel::SeekRequested, this, &TMainForm::SeekPreview);
  connect(PreviewPanel, &TPreviewPanel::SeekToRequested, Preview,
          [this](double position) { Preview->Controller.SeekTo(position); });
  connect(PreviewPanel, &TPreviewPanel::PlayOriginalRequested, Preview,
          [this](bool original) { Preview->SetPlayOriginal(original); });
  connect(PreviewPanel, &TPreviewPanel::PauseRequested, Preview,
          [this](bool paused) { Preview->Practice([paused](TPreviewController& c) { c.SetPaused(paused); }); });
  connect(PreviewPanel, &TPreviewPanel::LoopRequested, Preview,
          [this](double a, double b) { Preview->Practice([a, b](TPreviewController& c) { c.SetLoop(a, b); }); });
  connect(PreviewPanel, &TPreviewPanel::ClearLoopRequested, Preview,
          [this] { Preview->Practice([](TPreviewController& c) { c.ClearLoop(); }); });
  PreviewPanel->ShowPlayOriginal(Preview->Controller.PlaysOriginal());

  connect(PreviewPanel, &TPreviewPanel::VolumeChanged, this, &TMainForm::ApplyVolume);
  // Every other control a block reads, and the songs' own settings.
  connect(Parameters, &TParameterPanel::ValueChanged, Preview, [this] { Preview->RequestPublish(); });
  connect(SongSettings, &TPerSongSettings::Changed, Preview, [this] { Preview->RequestPublish(); });
}

void TMainForm::StartPreview() {
  if (!Preview) return;
  TPreviewStart start;
  start.ListCount = SourceList->rowCount();
  if (SelectedCount() == 1) start.SelectedSource = std::filesystem::path(GetSelectedSrcFileName().toStdString());
  start.FirstSource = std::filesystem::path(GetSrcFileName(0).toStdString());
  // The song the start will choose plays with its own frame size, or the panel's.
  start.Controls = ControlsOf(*this, *PreviewPanel, *SourceList, start.SelectedSource.value_or(start.FirstSource));
  start.FrameLength = start.Controls.Settings.FrameLength;
  const auto source = Preview->Controller.CheckStart(start);
  if (!source) return;
  Preview->PlayingSong = *source;
  if (IsPlainWave(*source)) {
    Preview->PlayAndFollow(*source, *source, start);
  } else {
    Preview->DecodeThenPlay(*source, start);
  }
}

void TMainForm::StopPlayback() {
  if (!Preview) return;
  Preview->Decode.Cancel();  // the decoding's end unlocks the controls
  Preview->Controller.Stop();
}

void TMainForm::SeekPreview(int position) {
  if (Preview) Preview->Controller.SeekTo(static_cast<double>(position) / PlayPosBarMax);
}

// The volume is read at every block, as the other controls are.
void TMainForm::ApplyVolume() {
  if (Preview) Preview->RequestPublish();
}

// Songs taken off the list take their analysis with them, and their place in the preview panel.
void TMainForm::SongsRemoved() {
  FollowSelectedSong();
  if (Preview) Preview->ForgetUnlisted(*SourceList);
}

void TMainForm::StopPreview() {
  if (!Preview) return;
  Preview->Decode.Abandon();
  Preview->Overviews.Stop();
  Preview->Controller.Stop();
  Preview->PlayedCopy.reset();
}
