#include "ui/previewpanel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

#include "ui/controls/controlscale.h"
#include "ui/panelparts.h"

TPreviewPanel::TPreviewPanel(QWidget* parent)
    : QGroupBox(QCoreApplication::translate("TMainForm", "リアルタイムプレビュー"), parent) {
  Play = MakeButton(QCoreApplication::translate("TMainForm", "再生"), this);
  Play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  Hint(Play, QCoreApplication::translate("TMainForm", "選択中のファイルを再生しながら処理の効果を確認します。"));
  Stop = MakeButton(QCoreApplication::translate("TMainForm", "停止"), this);
  Stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  Hint(Stop, QCoreApplication::translate("TMainForm", "再生を停止して先頭に戻します。"));
  VolumeText = new QLabel(QCoreApplication::translate("TMainForm", "音量"), this);
  Volume = MakeBar(this, 0, 200, 10, 20);
  Volume->setValue(40);
  Hint(Volume, QCoreApplication::translate("TMainForm", "再生音量を調整します。"));
  PositionText = new QLabel(QCoreApplication::translate("TMainForm", "再生位置"), this);
  Position = MakeBar(this, 0, PlayPosBarMax, 10, 0);
  Hint(Position, QCoreApplication::translate("TMainForm", "現在の再生位置を表示・変更します。"));
  NameBy(Volume, VolumeText);
  NameBy(Position, PositionText);
  // The least length of a bar: room for its ticks to be told apart and its thumb to be aimed.
  for (QSlider* bar : {Volume, Position}) bar->setMinimumWidth(fontMetrics().height() * 10);
  auto* grid = new QGridLayout(this);
  grid->addWidget(Play, 0, 0);
  grid->addWidget(Stop, 1, 0);
  grid->addWidget(VolumeText, 0, 1);
  grid->addWidget(Volume, 0, 2);
  grid->addWidget(PositionText, 1, 1);
  grid->addWidget(Position, 1, 2);
  grid->setColumnStretch(2, 1);

  connect(Play, &QPushButton::clicked, this, &TPreviewPanel::PlayRequested);
  connect(Stop, &QPushButton::clicked, this, &TPreviewPanel::StopRequested);
  connect(Volume, &QSlider::valueChanged, this, &TPreviewPanel::VolumeChanged);
  connect(Position, &QSlider::valueChanged, this, [this](int position) {
    if (!ShowingPosition) emit SeekRequested(position);
  });
}

void TPreviewPanel::ShowPosition(int position) {
  ShowingPosition = true;
  Position->setValue(position);
  ShowingPosition = false;
}
