/*
 * Builds the run panel's controls in one grid and keeps them in step with a run and with the
 * chosen format. The buttons sit in column 0 and the format with its setting in columns 1 and 2.
 * Both bars and the status line are stacked in column 3 across both rows, and that column takes
 * the spare width. Follow connects a TBatchRun's progress signals to the bars and the status line.
 * SetFormat keeps the combo box and the setting's range, caption, suffix and hint matched to the
 * chosen format. The combo box's indices follow AllResultFormats, which Format, SetFormat and the
 * activated handler all rely on.
 */
#include "ui/runpanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/panelparts.h"
#include "ui/statuslabel.h"

namespace {

// A format as the list shows it.
QString FormatLabel(TResultFormat format) {
  switch (format) {
    case TResultFormat::Wav: return QStringLiteral("WAV (16bit)");
    case TResultFormat::Wav24: return QStringLiteral("WAV (24bit)");
    case TResultFormat::Flac: return QStringLiteral("FLAC");
    case TResultFormat::Mp3: return QStringLiteral("MP3");
    case TResultFormat::Ogg: return QStringLiteral("Ogg Vorbis");
    case TResultFormat::Opus: return QStringLiteral("Opus");
    case TResultFormat::M4a: return QStringLiteral("M4A (AAC)");
  }
  // A format outside the switch gets an empty label.
  return {};
}

}  // namespace

TRunPanel::TRunPanel(QWidget* parent) : QGroupBox(TRunPanel::tr("ファイル出力"), parent) {
  Start = MakeButton(TRunPanel::tr("処理開始..."), this);
  Start->setDefault(true);
  Hint(Start, TRunPanel::tr("出力先フォルダを指定して処理を開始します。"));
  Stop = MakeButton(TRunPanel::tr("中止"), this);
  Hint(Stop, TRunPanel::tr("処理を中断します。"));
  Songs = new QProgressBar(this);
  Songs->setAccessibleName(TRunPanel::tr("処理済みのファイル"));
  Song = new QProgressBar(this);
  Song->setAccessibleName(TRunPanel::tr("処理中のファイルの進み具合"));
  // Each bar says how far it is: the songs done of the run's ("2 / 5"), the song's percentage.
  for (QProgressBar* p : {Songs, Song}) {
    // Both bars count percent, and an empty format hides their text until progress sets one.
    p->setRange(0, 100);
    p->setValue(0);
    p->setFormat(QString());
  }
  StatusLine = new TStatusLabel(this);
  StatusLine->setAccessibleName(TRunPanel::tr("状態"));
  StatusLine->setMinimumHeight(fontMetrics().height());
  auto* formatCaption = new QLabel(TRunPanel::tr("形式:"), this);
  Formats = new QComboBox(this);
  // Items are added in AllResultFormats order, each carrying the format's name as its data.
  for (const TResultFormat format : AllResultFormats)
    Formats->addItem(FormatLabel(format), QString::fromLatin1(ResultFormatName(format)));
  NameBy(Formats, formatCaption);
  Hint(Formats, TRunPanel::tr("結果のファイル形式です。WAV以外には曲のタグとジャケット画像を付けます。"));
  SettingCaption = new QLabel(this);
  Setting = new QSpinBox(this);
  NameObjects({{Start, "ProcessButton"},
               {Stop, "BreakButton"},
               {Songs, "BatchProgressBar"},
               {Song, "ProgressBar"},
               {StatusLine, "StatusLabel"},
               {Formats, "FormatBox"},
               {Setting, "FormatSetting"}});
  // The format beside the buttons, in their two rows, so that the panel grows no taller.
  auto* grid = new QGridLayout(this);
  grid->addWidget(Start, 0, 0);
  grid->addWidget(Stop, 1, 0);
  grid->addWidget(formatCaption, 0, 1);
  grid->addWidget(Formats, 0, 2);
  grid->addWidget(SettingCaption, 1, 1);
  grid->addWidget(Setting, 1, 2);
  auto* bars = new QVBoxLayout;
  bars->addWidget(Songs);
  bars->addWidget(Song);
  bars->addWidget(StatusLine);
  grid->addLayout(bars, 0, 3, 2, 1);
  grid->setColumnStretch(3, 1);
  // Sets the caption, range and hint for WAV at once, so the panel never shows a setting that
  // belongs to no format.
  SetFormat(TResultFormat::Wav);
  // activated comes only from the user, not from setCurrentIndex, so SetFormat's own change of
  // index does not call it again.
  connect(Formats, &QComboBox::activated, this, [this](int index) { SetFormat(AllResultFormats[index]); });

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
    // Integer percent: 2 songs finished of 5 give 40 and the text "2 / 5". A total of 0 gives 0
    // and no text.
    Songs->setValue(total > 0 ? finished * 100 / total : 0);
    Songs->setFormat(total > 0 ? QStringLiteral("%1 / %2").arg(finished).arg(total) : QString());
  });
  // Whichever song finishes, the song bar drops back to 0 and its text goes.
  connect(&run, &TBatchRun::SongFinished, this, [this] { ShowSongProgress(0); });
}

// currentIndex is -1 when nothing is chosen; the clamp reads that as the first format.
TResultFormat TRunPanel::Format() const { return AllResultFormats[std::max(0, Formats->currentIndex())]; }

std::optional<int> TRunPanel::FormatSetting() const {
  // The box is disabled exactly for a format without a setting, which is read as no setting.
  if (!Setting->isEnabled()) return std::nullopt;
  return Setting->value();
}

void TRunPanel::SetFormat(TResultFormat format, std::optional<int> setting) {
  for (int i = 0; i < Formats->count(); ++i)
    if (AllResultFormats[i] == format) Formats->setCurrentIndex(i);
  const auto range = WindowSettingRange(format);
  // The setting is a bit rate when the format has a window range but no quality range; the
  // caption, suffix and hint follow from that.
  const bool bitrate = range && !QualityRange(format);
  SettingCaption->setText(bitrate ? TRunPanel::tr("ビットレート:") : TRunPanel::tr("品質:"));
  NameBy(Setting, SettingCaption);
  // The box's own text field is where a screen reader lands: it carries the caption as well.
  if (auto* field = Setting->findChild<QLineEdit*>()) field->setAccessibleName(SettingCaption->text());
  Setting->setSuffix(bitrate ? QStringLiteral(" kbit/s") : QString());
  Hint(Setting, format == TResultFormat::Flac
                    ? TRunPanel::tr("FLACの圧縮レベルです。大きいほど小さなファイルになります。")
                : format == TResultFormat::Mp3 ? TRunPanel::tr("MP3のVBR品質です。0が最高品質です。")
                : bitrate ? TRunPanel::tr("1秒あたりのビット数です。大きいほど高音質です。")
                          : TRunPanel::tr("Vorbisの品質です。大きいほど高音質です。"));
  Setting->setEnabled(range.has_value());
  SettingCaption->setEnabled(range.has_value());
  if (!range) {
    // Without a range the disabled box is pinned to 0.
    Setting->setRange(0, 0);
    return;
  }
  Setting->setRange(range->Low, range->High);
  // A given `setting` outside the format's range is clamped by QSpinBox to the nearest end.
  Setting->setValue(setting.value_or(range->Default));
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
  // "%p%" shows the bar's percentage, and 0 shows no text at all.
  Song->setFormat(percent > 0 ? QStringLiteral("%p%") : QString());
}

void TRunPanel::SetStartLocked(bool locked) { Start->setEnabled(!locked); }

bool TRunPanel::StartLocked() const { return !Start->isEnabled(); }

void TRunPanel::PressStart() {
  // animateClick shows the press and then emits clicked, which reaches StartRequested like a real
  // click.
  if (Start->isEnabled()) Start->animateClick();
}

QList<QWidget*> TRunPanel::TabChain() const { return {Start, Stop, Formats, Setting}; }
