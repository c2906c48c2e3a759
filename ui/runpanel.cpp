#include "ui/runpanel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panelparts.h"
#include "ui/statuslabel.h"

TRunPanel::TRunPanel(QWidget* parent) : QGroupBox(QCoreApplication::translate("TMainForm", "ファイル出力"), parent) {
  Start = MakeButton(QCoreApplication::translate("TMainForm", "処理開始..."), this);
  Start->setDefault(true);
  Hint(Start, QCoreApplication::translate("TMainForm", "出力先フォルダを指定して処理を開始します。"));
  Stop = MakeButton(QCoreApplication::translate("TMainForm", "中止"), this);
  Hint(Stop, QCoreApplication::translate("TMainForm", "処理を中断します。"));
  Songs = new QProgressBar(this);
  Songs->setAccessibleName(QCoreApplication::translate("TMainForm", "処理済みのファイル"));
  Song = new QProgressBar(this);
  Song->setAccessibleName(QCoreApplication::translate("TMainForm", "処理中のファイルの進み具合"));
  // Each bar says how far it is: the songs done of the run's ("2 / 5"), the song's percentage.
  for (QProgressBar* p : {Songs, Song}) {
    p->setRange(0, 100);
    p->setValue(0);
    p->setFormat(QString());
  }
  StatusLine = new TStatusLabel(this);
  StatusLine->setAccessibleName(QCoreApplication::translate("TMainForm", "状態"));
  StatusLine->setMinimumHeight(fontMetrics().height());
  NameObjects({{Start, "ProcessButton"},
               {Stop, "BreakButton"},
               {Songs, "BatchProgressBar"},
               {Song, "ProgressBar"},
               {StatusLine, "StatusLabel"}});
  auto* grid = new QGridLayout(this);
  grid->addWidget(Start, 0, 0);
  grid->addWidget(Stop, 1, 0);
  auto* bars = new QVBoxLayout;
  bars->addWidget(Songs);
  bars->addWidget(Song);
  bars->addWidget(StatusLine);
  grid->addLayout(bars, 0, 1, 2, 1);
  grid->setColumnStretch(1, 1);

  connect(Start, &QPushButton::clicked, this, &TRunPanel::StartRequested);
  connect(Stop, &QPushButton::clicked, this, &TRunPanel::StopRequested);
}

void TRunPanel::Follow(const TBatchRun& run) {
  // With several songs at once the bar and the status line follow the song that reported last.
  connect(&run, &TBatchRun::SongProgress, this, [this](quint64, int percent, const QString& status) {
    ShowSongProgress(percent);
    StatusLine->setText(status);
  });
  connect(&run, &TBatchRun::RunProgress, this, [this](int finished, int total) {
    Songs->setValue(total > 0 ? finished * 100 / total : 0);
    Songs->setFormat(total > 0 ? QStringLiteral("%1 / %2").arg(finished).arg(total) : QString());
  });
  connect(&run, &TBatchRun::SongFinished, this, [this] { ShowSongProgress(0); });
}

void TRunPanel::Begin() {
  Songs->setRange(0, 100);
  Songs->setValue(0);
}

void TRunPanel::Complete() { Songs->setValue(100); }

void TRunPanel::Clear() {
  Songs->setValue(0);
  Songs->setFormat(QString());
  StatusLine->setText(QString());
}

void TRunPanel::ShowStatus(const QString& text) { StatusLine->setText(text); }

QString TRunPanel::Status() const { return StatusLine->text(); }

void TRunPanel::ShowSongProgress(int percent) {
  Song->setValue(percent);
  Song->setFormat(percent > 0 ? QStringLiteral("%p%") : QString());
}

void TRunPanel::SetStartLocked(bool locked) { Start->setEnabled(!locked); }

bool TRunPanel::StartLocked() const { return !Start->isEnabled(); }

void TRunPanel::PressStart() {
  if (Start->isEnabled()) Start->animateClick();
}

QList<QWidget*> TRunPanel::TabChain() const { return {Start, Stop}; }
