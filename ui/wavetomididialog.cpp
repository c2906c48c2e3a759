#include "ui/wavetomididialog.h"

#include "ui/controls/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>

#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/language.h"

namespace {

QComboBox* MakeList(QWidget* parent, const QStringList& items, const QString& hint) {
  auto* box = new QComboBox(parent);
  box->addItems(items);
  box->setToolTip(hint);
  return box;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& hint) {
  auto* edit = new QLineEdit(parent);
  edit->setToolTip(hint);
  return edit;
}

}  // namespace

TWaveToMidiDialog::TWaveToMidiDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("自動採譜の設定"));
  setFont(DesktopFontWithJapanese());
  CreateControls();
  FillControls();

  // The design's 207 × 208 client area was drawn for a narrower Windows face; the Japanese labels
  // and the longest programme names need more room with the desktop's fonts (and more again at
  // some scale factors), so the dialog takes whatever its rows ask for, never less than the design.
  ensurePolished();
  setFixedSize(layout()->sizeHint().expandedTo(QSize(DesignWidth, DesignHeight)));
}

void TWaveToMidiDialog::CreateControls() {
  ThresholdBox = MakeEdit(this, tr("これより低い入力レベルを無音とみなします。-100～0dBの範囲で設定します。"
                                   "余計な音を拾ってしまうときは高めに設定して下さい。"));
  ThresholdBox->setText(QStringLiteral("-45"));
  TempoBox = MakeEdit(this, tr("曲のテンポを1分間あたりの4分音符の数で指定します。"));
  TempoBox->setText(QStringLiteral("96"));
  QuantizeBox = MakeList(
      this, {tr("4分音符"), tr("8分音符"), tr("16分音符"), tr("32分音符"), tr("3連8分音符"), tr("3連16分音符")},
      tr("出力するノートの最も短い音符の長さを指定します。"));
  QuantizeBox->setCurrentIndex(2);

  QStringList beats;
  for (int i = 1; i <= WaveToMidiLimits::BeatsMax; ++i) beats << QString::number(i);
  BeatsBox = MakeList(this, beats, tr("1小節あたりの拍数を指定します。"));
  BeatsBox->setCurrentIndex(3);
  BaseBox = MakeList(this, {QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("16")},
                     tr("拍子の基準となる音価を指定します。"));
  BaseBox->setCurrentIndex(1);
  ProgramBox = MakeList(this, {}, tr("GMで定義された128音色から選択します。"));

  VelocityBox = MakeEdit(this, tr("出力するノートのベロシティーを0～127の範囲で入力します。"));
  VelocityBox->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), VelocityBox));
  VelocityBox->setText(QStringLiteral("96"));

  // Room for "-100.0" in the number fields, whatever the face and its size.
  const int editWidth = fontMetrics().horizontalAdvance(QStringLiteral("-100.00")) + 16;
  for (QLineEdit* edit : {ThresholdBox, TempoBox, VelocityBox}) edit->setFixedWidth(editWidth);

  OkButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("キャンセル"), this);
  connect(OkButton, &QPushButton::clicked, this, &TWaveToMidiDialog::AcceptIfValid);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // One row per setting: its name on the left, its control (and unit) on the right.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  int row = 0;
  // A row's name is its first control's accessible name; the others are named for what they hold.
  const auto addRow = [&](const QString& name, std::initializer_list<QWidget*> controls) {
    auto* caption = new QLabel(name, this);
    caption->setBuddy(*controls.begin());
    (*controls.begin())->setAccessibleName(name);
    grid->addWidget(caption, row, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    for (QWidget* control : controls) line->addWidget(control);
    line->addStretch(1);
    grid->addLayout(line, row, 1);
    ++row;
  };
  addRow(tr("入力感度"), {ThresholdBox, new QLabel(QStringLiteral("dB"), this)});
  addRow(tr("テンポ"), {TempoBox, new QLabel(QStringLiteral("BPM"), this)});
  addRow(tr("クオンタイズ"), {QuantizeBox});
  addRow(tr("拍子"), {BeatsBox, new QLabel(QStringLiteral("／"), this), BaseBox});
  BaseBox->setAccessibleName(tr("拍子の基準となる音価"));
  addRow(tr("音色"), {ProgramBox});
  addRow(tr("ベロシティー"), {VelocityBox});

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  grid->setRowMinimumHeight(row++, 4);
  grid->addLayout(buttons, row, 0, 1, 2);
  grid->setRowStretch(row - 1, 1);
}

void TWaveToMidiDialog::FillControls() {
  // The names of the system's own list under Japanese, their General MIDI names under English;
  // either way the entry's index is the programme number.
  const auto& names = UiLanguage() == TUiLanguage::Japanese ? ProgramNames : GeneralMidiNames;
  for (const char* name : names) ProgramBox->addItem(QString::fromLatin1(name));
}

void TWaveToMidiDialog::SetProperty(const TWaveToMidiParam& param) {
  const TWaveToMidiEntries entries = ::SetProperty(param);
  ThresholdBox->setText(QString::fromStdString(entries.threshold));
  TempoBox->setText(QString::fromStdString(entries.tempo));
  QuantizeBox->setCurrentIndex(entries.quantizeIndex);
  BeatsBox->setCurrentIndex(entries.beatsIndex);
  BaseBox->setCurrentIndex(entries.baseIndex);
  ProgramBox->setCurrentIndex(entries.programIndex);
  VelocityBox->setText(QString::fromStdString(entries.velocity));
}

bool TWaveToMidiDialog::GetProperty(TWaveToMidiParam& param) {
  TWaveToMidiEntries entries;
  entries.threshold = ThresholdBox->text().toStdString();
  entries.tempo = TempoBox->text().toStdString();
  entries.quantizeIndex = QuantizeBox->currentIndex();
  entries.beatsIndex = BeatsBox->currentIndex();
  entries.baseIndex = BaseBox->currentIndex();
  entries.programIndex = ProgramBox->currentIndex();
  entries.velocity = VelocityBox->text().toStdString();

  const QString message = InUiLanguage(TranscriptionProblemText(::GetProperty(entries, param)));
  if (message.isEmpty()) return true;
  ErrorDialog(message, this);
  return false;
}

void TWaveToMidiDialog::AcceptIfValid() {
  // The owner's record is read only after an Accepted result, so a refused entry never reaches it.
  TWaveToMidiParam scratch;
  if (GetProperty(scratch)) accept();
}
