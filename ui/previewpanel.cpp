#include "ui/previewpanel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <cmath>

#include "ui/controls/controlscale.h"
#include "ui/panelparts.h"
#include "ui/waveformview.h"

namespace {

// A label whose text, when it does not fit, is shown with its middle left out ("Harbour…ts.wav"),
// so that the end of a file name stays readable; text() keeps the whole of it.
class TElidedLabel : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const QRect room = contentsRect();
    painter.drawText(room, static_cast<int>(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
  }
};

}  // namespace

QString MinutesAndSeconds(double seconds) {
  const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

TPreviewPanel::TPreviewPanel(QWidget* parent) : QGroupBox(TPreviewPanel::tr("リアルタイムプレビュー"), parent) {
  Play = MakeButton(TPreviewPanel::tr("再生"), this);
  Play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  Hint(Play, TPreviewPanel::tr("選択中のファイルを再生しながら処理の効果を確認します。"));
  Stop = MakeButton(TPreviewPanel::tr("停止"), this);
  Stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  Hint(Stop, TPreviewPanel::tr("再生を停止して先頭に戻します。"));
  Pause = MakeButton(TPreviewPanel::tr("一時停止"), this);
  Pause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  Pause->setCheckable(true);
  Hint(Pause, TPreviewPanel::tr("再生を一時停止します。もう一度押すと続きから再生します (Space)。"));
  ClearLoop = MakeButton(TPreviewPanel::tr("ループ解除"), this);
  Hint(
      ClearLoop,
      TPreviewPanel::tr(
          "繰り返し再生をやめて、曲の最後まで再生します。波形をドラッグするか [ と ] で範囲を決めると、その範囲を繰り返します (\\)。"));
  VolumeText = new QLabel(TPreviewPanel::tr("音量"), this);
  Volume = MakeBar(this, 0, 200, 10, 20);
  Volume->setValue(40);
  Hint(Volume, TPreviewPanel::tr("再生音量を調整します。"));
  PositionText = new QLabel(TPreviewPanel::tr("再生位置"), this);
  Position = MakeBar(this, 0, PlayPosBarMax, 10, 0);
  Hint(Position, TPreviewPanel::tr("現在の再生位置を表示・変更します。"));
  NameBy(Volume, VolumeText);
  NameBy(Position, PositionText);
  // The least length of a bar: room for its ticks to be told apart and its thumb to be aimed.
  for (QSlider* bar : {Volume, Position}) bar->setMinimumWidth(fontMetrics().height() * 10);

  Wave = new TWaveformView(this);
  Wave->setAccessibleName(TPreviewPanel::tr("波形"));
  Hint(Wave,
       TPreviewPanel::tr("再生中の曲の波形です。クリックした位置から再生し、ドラッグした範囲を繰り返し再生します。"));
  // Tall enough to tell loud passages from quiet ones and to aim a click; the window's right column
  // has the room beside the taller left one.
  Wave->setMinimumHeight(2 * Play->sizeHint().height());
  Original = MakeButton(TPreviewPanel::tr("原音"), this);
  Original->setCheckable(true);
  Hint(Original, TPreviewPanel::tr("処理前の原音と処理後の音を切り替えて聞き比べます (B)。"));
  SongText = new TElidedLabel(this);
  // A long name is shortened in the middle rather than widening the window.
  SongText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  TimeText = new QLabel(this);
  TimeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  NameObjects({{Play, "RealtimePreviewButton"},
               {Stop, "StopButton"},
               {Pause, "PauseButton"},
               {ClearLoop, "ClearLoopButton"},
               {VolumeText, "VolumeLabel"},
               {Volume, "VolumeBar"},
               {PositionText, "PlayPosLabel"},
               {Position, "PlayPosBar"},
               {Wave, "WaveformView"},
               {Original, "OriginalButton"},
               {SongText, "PreviewSongLabel"},
               {TimeText, "PreviewTimeLabel"}});

  // The song on top, across the panel: the A/B button, its name and time, and its waveform; the
  // transport below.
  auto* grid = new QGridLayout(this);
  auto* song = new QHBoxLayout;
  song->addWidget(Original);
  song->addWidget(SongText, 1);
  song->addWidget(TimeText);
  grid->addLayout(song, 0, 0, 1, 3);
  grid->addWidget(Wave, 1, 0, 1, 3);
  grid->addWidget(Play, 2, 0);
  grid->addWidget(Stop, 3, 0);
  grid->addWidget(VolumeText, 2, 1);
  grid->addWidget(Volume, 2, 2);
  grid->addWidget(PositionText, 3, 1);
  grid->addWidget(Position, 3, 2);
  auto* practice = new QHBoxLayout;
  practice->addWidget(Pause);
  practice->addWidget(ClearLoop);
  practice->addStretch(1);
  grid->addLayout(practice, 4, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  SetSong(QString(), 0.0);

  connect(Play, &QPushButton::clicked, this, &TPreviewPanel::PlayRequested);
  connect(Stop, &QPushButton::clicked, this, &TPreviewPanel::StopRequested);
  connect(Volume, &QSlider::valueChanged, this, &TPreviewPanel::VolumeChanged);
  connect(Position, &QSlider::valueChanged, this, [this](int position) {
    if (!ShowingPosition) emit SeekRequested(position);
  });
  connect(Wave, &TWaveformView::SeekRequested, this, [this](double position) {
    ShowHeardPosition(position);
    emit SeekToRequested(position);
  });
  connect(Original, &QPushButton::toggled, this, &TPreviewPanel::ShowOriginalLook);
  connect(Original, &QPushButton::toggled, this, &TPreviewPanel::PlayOriginalRequested);
  connect(Pause, &QPushButton::toggled, this, &TPreviewPanel::PauseRequested);
  connect(ClearLoop, &QPushButton::clicked, this, &TPreviewPanel::ClearLoopRequested);
  connect(Wave, &TWaveformView::LoopRequested, this, &TPreviewPanel::LoopRequested);
}

void TPreviewPanel::ShowPosition(int position) {
  ShowingPosition = true;
  Position->setValue(position);
  ShowingPosition = false;
}

void TPreviewPanel::ShowHeardPosition(double position) {
  Wave->SetPosition(position);
  ShowTime();
}

void TPreviewPanel::ShowTime() {
  const double played = Wave->Position() * Seconds;
  const auto second = static_cast<int>(std::floor(played));
  if (second == ShownSecond) return;
  ShownSecond = second;
  TimeText->setText(MinutesAndSeconds(played) + QStringLiteral(" / ") + MinutesAndSeconds(Seconds));
}

void TPreviewPanel::SetSong(const QString& name, double seconds) {
  SongText->setText(name);
  SongText->setToolTip(name);
  Seconds = seconds;
  // The time label is as wide as the song's widest time and never changes its size while the song
  // plays: a label that may would have the whole window laid out again every second. The name
  // beside it stays put too.
  QString widest = MinutesAndSeconds(std::max(seconds, 600.0));  // at least "00:00"
  for (QChar& c : widest) {
    if (c.isDigit()) c = QLatin1Char('0');
  }
  TimeText->setText(widest + QStringLiteral(" / ") + widest);
  TimeText->setFixedSize(TimeText->sizeHint() + QSize(2, 0));
  ShownSecond = -1;
  Wave->SetPosition(0.0);
  ShowTime();
}

void TPreviewPanel::SetSongOverview(std::shared_ptr<const TWaveformOverview> overview) {
  Wave->SetOverview(std::move(overview));
}

void TPreviewPanel::ShowPlayOriginal(bool original) {
  const QSignalBlocker quiet(Original);
  Original->setChecked(original);
  ShowOriginalLook();
}

// While the original plays its button is drawn in the selection's colours, which every style
// sets apart from a plain button; a checked button alone is barely darker in some styles.
void TPreviewPanel::ShowOriginalLook() {
  QPalette look = palette();
  if (Original->isChecked()) {
    look.setColor(QPalette::Button, look.color(QPalette::Highlight));
    look.setColor(QPalette::ButtonText, look.color(QPalette::HighlightedText));
  }
  Original->setPalette(look);
}

void TPreviewPanel::ShowPaused(bool paused) {
  const QSignalBlocker quiet(Pause);
  Pause->setChecked(paused);
}

void TPreviewPanel::ShowLoop(std::optional<double> a, std::optional<double> b) { Wave->SetLoop(a, b); }

bool TPreviewPanel::HasSongOverview() const { return Wave->Overview() != nullptr; }

int TPreviewPanel::VolumePosition() const { return Volume->value(); }

void TPreviewPanel::SetVolumePosition(int position) { Volume->setValue(position); }

void TPreviewPanel::SetPlayLocked(bool locked) { Play->setEnabled(!locked); }

QList<QWidget*> TPreviewPanel::TabChain() const { return {Play, Stop, Volume, Position, Pause, ClearLoop}; }
