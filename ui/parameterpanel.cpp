/*
 * Builds the main window's parameter panel and runs its controls, readouts and undo history.
 * CreateControls makes and lays out the widgets, ConnectHandlers wires them, and the constructor
 * then puts on the start-up state. A user's change reaches ControlChanged, which opens a history
 * action from Settled and queues one Settle, so the moves of one action become a single step.
 * Program changes go through ApplyPositions with ProgramApplying set and skip the history. Steps
 * made elsewhere are kept as undo and redo calls under tokens beside the history. A song's
 * analysis feeds the stereo field view and enables the suggestion.
 */
#include "ui/parameterpanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "song/analysesong.h"
#include "ui/freqscale.h"
#include "ui/panelparts.h"
#include "ui/songanalysisjob.h"
#include "ui/stereofieldview.h"

namespace {

// The number of mode buttons; ApplyUserSet takes a stored mode only below it.
constexpr int ModeCount = 5;

}  // namespace

// CreateControls must run before ConnectHandlers: the handlers connect to the widgets it makes,
// and the values it sets before that send no handler anything.
TParameterPanel::TParameterPanel(QWidget* groupParent, QObject* owner) : QObject(owner) {
  CreateControls(groupParent);
  ConnectHandlers();
  // The start-up state: vocal removal with its defaults, the band limited, the default frame size.
  ProgramApplying = true;
  FollowModeWithMidi();
  SetDefault();
  WriteParamLabels();
  // Constructed is still false here, so the ControlChanged calls these changes cause return at
  // once; no history action opens and no ValueChanged goes out.
  FrameSizeBox->setCurrentIndex(FrameIndexDefault);
  BandLimitBox->setChecked(true);
  ProgramApplying = false;
  Constructed = true;
  // Settled holds the start-up positions as the base from which the first user action opens.
  Settled = Positions();
  StereoFieldView->SetPositions(Settled);
  UpdateCommands();
}

TParameterPanel::~TParameterPanel() = default;

// ---------------------------------------------------------------------------------------------
// The controls

void TParameterPanel::CreateControls(QWidget* groupParent) {
  // Sizes follow the group's font, so they scale with the text. With a 16-pixel line height, a
  // tolerance or band bar is at least 160 pixels long, the balance and phase bars 80, and the key
  // bar 128.
  const QFontMetrics metrics(groupParent->font());
  // The least length of a bar: room for its ticks to be told apart and its thumb to be aimed.
  const int barMinimum = metrics.height() * 10;

  // --- Processing mode: five items in three columns, filled column by column ---
  ModeGroup = new QGroupBox(TParameterPanel::tr("処理モード"), groupParent);
  ModeButtons = new QButtonGroup(ModeGroup);
  {
    // The button ids are these indices, and checkedId() is cast to TMode elsewhere, so this order
    // must follow TMode's values.
    const QString modeNames[] = {TParameterPanel::tr("ボーカル除去"), TParameterPanel::tr("ボーカル抽出"),
                                 TParameterPanel::tr("帯域除去"), TParameterPanel::tr("帯域抽出"),
                                 TParameterPanel::tr("キーチェンジのみ")};
    auto* grid = new QGridLayout(ModeGroup);
    for (int i = 0; i < 5; ++i) {
      auto* radio = new QRadioButton(modeNames[i], ModeGroup);
      // Two rows: item 3, for example, goes to row 1, column 1, and item 4 to row 0, column 2.
      grid->addWidget(radio, i % 2, i / 2);
      ModeButtons->addButton(radio, i);
    }
    ModeButtons->button(0)->setChecked(true);
  }
  Hint(ModeGroup, TParameterPanel::tr("ボーカルを除去（低減）するか、ボーカルを抽出（強調）するかを選択します。"
                                      "周波数帯域内だけを除去・抽出したり、キーチェンジだけを行うこともできます。"));
  // Each radio repeats the group's tooltip, so hovering a button shows it as well as hovering the
  // frame.
  for (QAbstractButton* radio : ModeButtons->buttons()) Hint(radio, ModeGroup->toolTip());

  // --- Key change of the selected file ---
  KeyChangeGroup = new QGroupBox(TParameterPanel::tr("キーチェンジ"), groupParent);
  FlatLabel = new QLabel(QStringLiteral("♭"), KeyChangeGroup);
  // Fifteen positions, seven semitones down to seven up. The handlers are not connected yet, so
  // the description for 0 is set by hand.
  KeyShiftBar = MakeBar(KeyChangeGroup, -7, 7, 1, 1);
  KeyShiftBar->setValue(0);
  KeyShiftBar->setAccessibleDescription(KeyShiftShown(0));
  KeyShiftBar->setMinimumWidth(metrics.height() * 8);
  KeyShiftBar->setAccessibleName(TParameterPanel::tr("選択した曲のキー（半音）"));
  Hint(KeyShiftBar,
       TParameterPanel::tr(
           "ファイルリストで選択した曲のキーを半音単位で上下します。＃はキーを高くし、♭はキーを低くします。"));
  SharpLabel = new QLabel(QStringLiteral("＃"), KeyChangeGroup);
  // The selected song's key, as the list shows it, in the room of the widest.
  KeyShiftLabel = new QLabel(KeyShiftShown(0), KeyChangeGroup);
  KeyShiftLabel->setAlignment(Qt::AlignCenter);
  {
    QString widest;
    // Every shift from the bar's minimum to its maximum is measured in the label's font and the
    // widest is kept, because the translated flat and sharp texts may differ in width.
    for (int semitones = KeyShiftBar->minimum(); semitones <= KeyShiftBar->maximum(); ++semitones) {
      const QString text = KeyShiftShown(semitones);
      if (KeyShiftLabel->fontMetrics().horizontalAdvance(text) > KeyShiftLabel->fontMetrics().horizontalAdvance(widest))
        widest = text;
    }
    ReserveWidth(KeyShiftLabel, widest);
  }
  {
    auto* row = new QHBoxLayout(KeyChangeGroup);
    row->addWidget(FlatLabel);
    row->addWidget(KeyShiftBar, 1);
    row->addWidget(SharpLabel);
    row->addSpacing(metrics.averageCharWidth());
    row->addWidget(KeyShiftLabel);
  }

  // --- Options ---
  OptionsGroup = new QGroupBox(TParameterPanel::tr("オプション"), groupParent);
  NormalizeBox = new QCheckBox(TParameterPanel::tr("ノーマライズする"), OptionsGroup);
  NormalizeBox->setChecked(true);
  Hint(NormalizeBox, TParameterPanel::tr("処理後の音量を歪まない範囲で最大まで引き上げます。"));
  // FollowModeWithMidi enables this box and SetSMFButton only in vocal extraction.
  OutSMFBox = new QCheckBox(TParameterPanel::tr("MIDIファイルを出力する"), OptionsGroup);
  Hint(OutSMFBox, TParameterPanel::tr(
                      "ボーカルから自動採譜してMIDIファイルを出力します。ボーカル抽出モードのときしか機能しません。"));
  SetSMFButton = MakeButton(TParameterPanel::tr("自動採譜の設定..."), OptionsGroup);
  Hint(SetSMFButton, TParameterPanel::tr("自動採譜の詳細な設定を行います。"));
  AutoSettingsBox = new QCheckBox(TParameterPanel::tr("曲ごとのおすすめ設定"), OptionsGroup);
  Hint(AutoSettingsBox, TParameterPanel::tr("処理の前に曲ごとに分析し、その曲のおすすめ設定で処理します。"));
  {
    auto* rows = new QVBoxLayout(OptionsGroup);
    auto* row = new QHBoxLayout;
    row->addWidget(NormalizeBox);
    row->addWidget(OutSMFBox);
    row->addStretch(1);
    row->addWidget(SetSMFButton);
    rows->addLayout(row);
    rows->addWidget(AutoSettingsBox);
  }

  // --- Advanced settings ---
  AdvancedGroup = new QGroupBox(TParameterPanel::tr("詳細設定"), groupParent);
  WeakEffectLabel = new QLabel(TParameterPanel::tr("←効果弱"), AdvancedGroup);
  ExtractReversedLabel = new QLabel(TParameterPanel::tr("抽出モードのときは逆になります"), AdvancedGroup);
  ExtractReversedLabel->setAlignment(Qt::AlignCenter);
  StrongEffectLabel = new QLabel(TParameterPanel::tr("効果強→"), AdvancedGroup);
  LevelToleranceCaption = new QLabel(TParameterPanel::tr("振幅許容度"), AdvancedGroup);
  LevelToleranceBar = MakeBar(AdvancedGroup, ToleranceBarMin, ToleranceBarMax, 5, 5);
  // The level bar counts tenths of a dB (10 reads "1.0dB"); the phase bar counts degrees (15 reads
  // "15°"), as ShowLevelTolerance and ShowPhaseTolerance write them.
  LevelToleranceBar->setValue(10);
  Hint(LevelToleranceBar,
       TParameterPanel::tr("左右チャンネルの振幅ずれの許容度を設定します。右へ行くほど効果は強くなります。"));
  LevelToleranceLabel = new QLabel(AdvancedGroup);
  PhaseToleranceCaption = new QLabel(TParameterPanel::tr("位相許容度"), AdvancedGroup);
  PhaseToleranceBar = MakeBar(AdvancedGroup, ToleranceBarMin, ToleranceBarMax, 5, 5);
  PhaseToleranceBar->setValue(15);
  Hint(PhaseToleranceBar,
       TParameterPanel::tr("左右チャンネルの位相ずれの許容度を設定します。右へ行くほど効果は強くなります。"));
  PhaseToleranceLabel = new QLabel(AdvancedGroup);
  BandLimitBox = new QCheckBox(TParameterPanel::tr("帯域制限する"), AdvancedGroup);
  BandLimitBox->setChecked(true);
  Hint(BandLimitBox, TParameterPanel::tr("チェックを外すと下の設定は無視され、全周波数帯域が処理対象になります。"));
  FreqPresetCaption = new QLabel(TParameterPanel::tr("帯域プリセット"), AdvancedGroup);
  SetFreqRangeBox = new QComboBox(AdvancedGroup);
  {
    // The names of the band presets, in the order of FreqRange.
    const QString presetNames[] = {TParameterPanel::tr("標準のボーカル除去"), TParameterPanel::tr("標準のボーカル抽出"),
                                   TParameterPanel::tr("男性ボーカル除去"),   TParameterPanel::tr("女性ボーカル除去"),
                                   TParameterPanel::tr("男性ボーカル抽出"),   TParameterPanel::tr("女性ボーカル抽出"),
                                   TParameterPanel::tr("ベースカット／抽出")};
    // The box's index is the index into FreqRange, so the names must match its presets one for
    // one; a different count fails to compile.
    static_assert(std::size(presetNames) == std::tuple_size_v<decltype(FreqRange)>);
    for (const QString& name : presetNames) SetFreqRangeBox->addItem(name);
  }
  KeepEntriesWhole(SetFreqRangeBox);
  Hint(SetFreqRangeBox, TParameterPanel::tr("音源に応じて最適な周波数帯域を設定します。"));
  LowFreqCaption = new QLabel(TParameterPanel::tr("下限周波数"), AdvancedGroup);
  LowFreqBar = MakeBar(AdvancedGroup, FreqBarMin, FreqBarMax, 10, 100);
  // The band starts full: the low bar at its minimum and the high bar at its maximum. SetDefault
  // in the constructor then moves both to the mode's preset.
  LowFreqBar->setValue(FreqBarMin);
  Hint(LowFreqBar, TParameterPanel::tr(
                       "処理を行う周波数帯域の下限を設定します。下限周波数は上限周波数より小さくなければなりません。"));
  // The band readouts use a fixed-pitch font at the group's point size, so the padded "%7.1f"
  // digits keep their columns as the frequency changes.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSizeF(groupParent->font().pointSizeF());
  LowFreqLabel = new QLabel(AdvancedGroup);
  LowFreqLabel->setFont(fixed);
  FreqScale = new TFreqScale(LowFreqBar, AdvancedGroup);
  HighFreqCaption = new QLabel(TParameterPanel::tr("上限周波数"), AdvancedGroup);
  HighFreqBar = MakeBar(AdvancedGroup, FreqBarMin, FreqBarMax, 10, 100);
  HighFreqBar->setValue(FreqBarMax);
  Hint(HighFreqBar,
       TParameterPanel::tr(
           "処理を行う周波数帯域の上限を設定します。上限周波数は下限周波数より大きくなければなりません。"));
  HighFreqLabel = new QLabel(AdvancedGroup);
  HighFreqLabel->setFont(fixed);
  FrameSizeCaption = new QLabel(TParameterPanel::tr("フレームサイズ"), AdvancedGroup);
  FrameSizeBox = new QComboBox(AdvancedGroup);
  FrameSizeBox->addItems({QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                          QStringLiteral("16384"), QStringLiteral("32768")});
  // The entries are frame lengths in samples. Positions, TUserSet and the checks against
  // FrameIndexMin and FrameIndexMax use their index, not the number shown.
  FrameSizeBox->setCurrentIndex(FrameIndexDefault);
  KeepEntriesWhole(FrameSizeBox);
  Hint(FrameSizeBox,
       TParameterPanel::tr(
           "FFTを行う際のサンプル数を設定します。大きくするほど周波数分解能は上がりますが、時間分解能が下がります。"));
  BalanceCaption = new QLabel(TParameterPanel::tr("定位補正"), AdvancedGroup);
  BalanceBar = MakeBar(AdvancedGroup, BalanceBarMin, BalanceBarMax, 5, 49);
  BalanceBar->setValue(BalanceBarCentre);
  Hint(BalanceBar,
       TParameterPanel::tr("ボーカルの定位を補正します。ボーカルの定位が中央からずれている場合に有効です。"));
  BalanceResetButton = MakeButton(TParameterPanel::tr("中央"), AdvancedGroup);
  BalanceResetButton->setAccessibleName(TParameterPanel::tr("定位補正を中央に戻す"));
  Hint(BalanceResetButton, TParameterPanel::tr("定位補正を中央に戻します。"));
  PhaseCaption = new QLabel(TParameterPanel::tr("位相補正"), AdvancedGroup);
  PhaseBar = MakeBar(AdvancedGroup, PhaseBarMin, PhaseBarMax, 5, 15);
  PhaseBar->setValue(0);
  Hint(PhaseBar, TParameterPanel::tr("ボーカルの位相を補正します。ボーカルの位相が左右にずれている場合に有効です。"));
  PhaseResetButton = MakeButton(QStringLiteral("±0"), AdvancedGroup);
  PhaseResetButton->setAccessibleName(TParameterPanel::tr("位相補正を0に戻す"));
  Hint(PhaseResetButton, TParameterPanel::tr("位相補正を0に戻します。"));
  // Tolerance and band bars get the full least length. The balance and phase bars get half, since
  // each shares its row with a reset button.
  for (QSlider* bar : {LevelToleranceBar, PhaseToleranceBar, LowFreqBar, HighFreqBar}) bar->setMinimumWidth(barMinimum);
  for (QSlider* bar : {BalanceBar, PhaseBar}) bar->setMinimumWidth(barMinimum / 2);
  NameBy(LevelToleranceBar, LevelToleranceCaption);
  NameBy(PhaseToleranceBar, PhaseToleranceCaption);
  NameBy(SetFreqRangeBox, FreqPresetCaption);
  NameBy(LowFreqBar, LowFreqCaption);
  NameBy(HighFreqBar, HighFreqCaption);
  NameBy(FrameSizeBox, FrameSizeCaption);
  NameBy(BalanceBar, BalanceCaption);
  NameBy(PhaseBar, PhaseCaption);
  // The value labels hold their widest texts' room.
  ReserveWidth(LevelToleranceLabel, QStringLiteral("6.0dB"));
  ReserveWidth(PhaseToleranceLabel, QStringLiteral("60°"));
  ReserveWidth(LowFreqLabel, QStringLiteral("21929.6Hz"));
  ReserveWidth(HighFreqLabel, QStringLiteral("21929.6Hz"));
  // --- The stereo field, the song's analysis and the suggestion ---
  StereoFieldView = new TStereoFieldView(AdvancedGroup);
  // The field takes the height of the rows beside it and asks for no more width than a small
  // plot (128 × 96: 2.7 pixels a dB across, 3.75 degrees a pixel up), so the window's least size
  // stays within a 1280 × 720 screen in either language and a larger window goes to the song list.
  StereoFieldView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  StereoFieldView->setMinimumSize(128, 96);
  AnalysisLabel = new QLabel(AdvancedGroup);
  AnalysisLabel->setWordWrap(true);
  AnalysisLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Hidden until ShowAnalysisState has text for it.
  AnalysisLabel->hide();
  SuggestButton = MakeButton(TParameterPanel::tr("おすすめ設定"), AdvancedGroup);
  Hint(SuggestButton,
       TParameterPanel::tr("選択した曲の分析から、ボーカルの定位に合わせた設定を選びます。元に戻すこともできます。"));
  // Stays disabled until UpdateCommands finds a finished analysis and a vocal mode.
  SuggestButton->setEnabled(false);

  {
    auto* grid = new QGridLayout(AdvancedGroup);
    auto* head = new QHBoxLayout;
    head->addWidget(WeakEffectLabel);
    head->addWidget(ExtractReversedLabel, 1);
    head->addWidget(StrongEffectLabel);
    // The effect-strength heading spans the bar and readout columns (1 and 2), above the two
    // tolerance bars it describes.
    grid->addLayout(head, 0, 1, 1, 2);
    grid->addWidget(LevelToleranceCaption, 1, 0);
    grid->addWidget(LevelToleranceBar, 1, 1);
    grid->addWidget(LevelToleranceLabel, 1, 2);
    grid->addWidget(PhaseToleranceCaption, 2, 0);
    grid->addWidget(PhaseToleranceBar, 2, 1);
    grid->addWidget(PhaseToleranceLabel, 2, 2);
    auto* band = new QHBoxLayout;
    band->addWidget(BandLimitBox);
    band->addStretch(1);
    band->addWidget(FreqPresetCaption);
    band->addWidget(SetFreqRangeBox);
    grid->addLayout(band, 3, 0, 1, 3);
    grid->addWidget(LowFreqCaption, 4, 0);
    grid->addWidget(LowFreqBar, 4, 1);
    grid->addWidget(LowFreqLabel, 4, 2);
    grid->addWidget(FreqScale, 5, 1);
    grid->addWidget(HighFreqCaption, 6, 0);
    grid->addWidget(HighFreqBar, 6, 1);
    grid->addWidget(HighFreqLabel, 6, 2);
    auto* bottom = new QGridLayout;
    bottom->addWidget(FrameSizeCaption, 0, 0);
    bottom->addWidget(FrameSizeBox, 0, 1);
    bottom->addItem(new QSpacerItem(metrics.height(), 0), 0, 2);
    bottom->addWidget(BalanceCaption, 0, 3);
    bottom->addWidget(BalanceBar, 0, 4);
    bottom->addWidget(BalanceResetButton, 0, 5);
    bottom->addWidget(PhaseCaption, 1, 3);
    bottom->addWidget(PhaseBar, 1, 4);
    bottom->addWidget(PhaseResetButton, 1, 5);
    // The suggestion under the frame size, whose choice it may change.
    bottom->addWidget(SuggestButton, 1, 0, 1, 2);
    bottom->setColumnStretch(4, 1);
    grid->addLayout(bottom, 7, 0, 1, 3);
    // The stereo field beside all the rows, the analysis's state under it.
    auto* field = new QVBoxLayout;
    field->addWidget(StereoFieldView, 1);
    field->addWidget(AnalysisLabel);
    // Column 3 spans all eight rows. Its stretch equals that of the bars' column, so extra width
    // is shared between the bars and the field. Row 8 takes any spare height, so the rows stay
    // packed at the top.
    grid->addLayout(field, 0, 3, 8, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(8, 1);
  }

  // The undo and redo actions belong to the panel. Their shortcuts act anywhere in whichever
  // window the actions are added to.
  UndoCommand = new QAction(TParameterPanel::tr("元に戻す"), this);
  UndoCommand->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  RedoCommand = new QAction(TParameterPanel::tr("やり直し"), this);
  RedoCommand->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  for (QAction* command : {UndoCommand, RedoCommand}) command->setShortcutContext(Qt::WindowShortcut);

  // While dragged, these three bars show their raw position in a tooltip above the thumb.
  for (QSlider* s : {KeyShiftBar, BalanceBar, PhaseBar}) ShowPositionWhileDragged(s);

  // Each control is found by the name it is known by, in the tests as in the code.
  NameObjects({
      {ModeGroup, "ModeGroup"},
      {ModeButtons, "ModeButtons"},
      {KeyChangeGroup, "KeyChangeGroup"},
      {KeyShiftBar, "KeyShiftBar"},
      {SharpLabel, "SharpLabel"},
      {FlatLabel, "FlatLabel"},
      {KeyShiftLabel, "KeyShiftLabel"},
      {OptionsGroup, "OptionsGroup"},
      {NormalizeBox, "NormalizeBox"},
      {OutSMFBox, "OutSMFBox"},
      {SetSMFButton, "SetSMFButton"},
      {AutoSettingsBox, "AutoSettingsBox"},
      {AdvancedGroup, "AdvancedGroup"},
      {WeakEffectLabel, "WeakEffectLabel"},
      {ExtractReversedLabel, "ExtractReversedLabel"},
      {StrongEffectLabel, "StrongEffectLabel"},
      {LevelToleranceCaption, "LevelToleranceCaption"},
      {LevelToleranceBar, "LevelToleranceBar"},
      {LevelToleranceLabel, "LevelToleranceLabel"},
      {PhaseToleranceCaption, "PhaseToleranceCaption"},
      {PhaseToleranceBar, "PhaseToleranceBar"},
      {PhaseToleranceLabel, "PhaseToleranceLabel"},
      {BandLimitBox, "BandLimitBox"},
      {FreqPresetCaption, "FreqPresetCaption"},
      {SetFreqRangeBox, "SetFreqRangeBox"},
      {LowFreqCaption, "LowFreqCaption"},
      {LowFreqBar, "LowFreqBar"},
      {LowFreqLabel, "LowFreqLabel"},
      {FreqScale, "FreqScale"},
      {HighFreqCaption, "HighFreqCaption"},
      {HighFreqBar, "HighFreqBar"},
      {HighFreqLabel, "HighFreqLabel"},
      {FrameSizeCaption, "FrameSizeCaption"},
      {FrameSizeBox, "FrameSizeBox"},
      {BalanceCaption, "BalanceCaption"},
      {BalanceBar, "BalanceBar"},
      {BalanceResetButton, "BalanceResetButton"},
      {PhaseCaption, "PhaseCaption"},
      {PhaseBar, "PhaseBar"},
      {PhaseResetButton, "PhaseResetButton"},
      {StereoFieldView, "StereoFieldView"},
      {AnalysisLabel, "AnalysisLabel"},
      {SuggestButton, "SuggestButton"},
      {UndoCommand, "UndoMenu"},
      {RedoCommand, "RedoMenu"},
  });
}

// The focus order of the panel's left column: the five mode buttons, then the key bar and the
// options.
QList<QWidget*> TParameterPanel::LeftTabChain() const {
  QList<QWidget*> chain;
  for (QAbstractButton* radio : ModeButtons->buttons()) chain << radio;
  chain << QList<QWidget*>{KeyShiftBar, NormalizeBox, OutSMFBox, SetSMFButton, AutoSettingsBox};
  return chain;
}

// The focus order of the advanced settings, top to bottom and left to right, ending at the
// suggestion.
QList<QWidget*> TParameterPanel::RightTabChain() const {
  return {LevelToleranceBar, PhaseToleranceBar, BandLimitBox,       SetFreqRangeBox, LowFreqBar,       HighFreqBar,
          FrameSizeBox,      BalanceBar,        BalanceResetButton, PhaseBar,        PhaseResetButton, SuggestButton};
}

void TParameterPanel::ConnectHandlers() {
  // The key bar has two handlers: its readout and description, and the KeyShiftChanged signal. It
  // is not among the bars that report to ControlChanged, so a key shift never enters this panel's
  // history.
  connect(KeyShiftBar, &QSlider::valueChanged, this,
          [this](int semitones) { ShowReadout(KeyShiftBar, KeyShiftLabel, KeyShiftShown(semitones)); });
  connect(KeyShiftBar, &QSlider::valueChanged, this, &TParameterPanel::KeyShiftChanged);
  connect(LevelToleranceBar, &QSlider::valueChanged, this, &TParameterPanel::ShowLevelTolerance);
  connect(PhaseToleranceBar, &QSlider::valueChanged, this, &TParameterPanel::ShowPhaseTolerance);
  connect(LowFreqBar, &QSlider::valueChanged, this, &TParameterPanel::FollowLowEdge);
  connect(HighFreqBar, &QSlider::valueChanged, this, &TParameterPanel::FollowHighEdge);
  // Only the user's choice runs the preset's handler; a selection made by the program does not.
  connect(SetFreqRangeBox, &QComboBox::activated, this, &TParameterPanel::ApplyBandPreset);
  // A click in the exclusive group toggles the old button off and the new one on. Only the newly
  // checked one passes, so FollowMode runs once per change.
  connect(ModeButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) FollowMode();
  });
  // The balance and the phase correction have no readout: a screen reader hears the level
  // difference the balance aims at (left over right) and the correction in degrees.
  const auto describeAim = [this] {
    // The balance factor is shown as a level in dB: a factor of 0.5 reads "+6.0 dB", and 1 reads
    // "+0.0 dB". The lambda also runs once right away, so both bars are described before any
    // change.
    const double aimDb = -20.0 * std::log10(GetBalance(BalanceBar->value()));
    BalanceBar->setAccessibleDescription(QString::asprintf("%+.1f dB", aimDb));
    PhaseBar->setAccessibleDescription(QString::asprintf("%+d", PhaseBar->value()) + QStringLiteral("°"));
  };
  describeAim();
  connect(BalanceBar, &QSlider::valueChanged, this, describeAim);
  connect(PhaseBar, &QSlider::valueChanged, this, describeAim);
  // The reset buttons go through setValue, so the reset reaches ControlChanged and the history the
  // same way a drag does.
  connect(BalanceResetButton, &QPushButton::clicked, this, [this] { BalanceBar->setValue(BalanceBarCentre); });
  connect(PhaseResetButton, &QPushButton::clicked, this, [this] { PhaseBar->setValue(0); });
  connect(SetSMFButton, &QPushButton::clicked, this, &TParameterPanel::TranscriptionSetupRequested);

  // Every control of the value reports here, after its own handler.
  for (QSlider* bar : {LevelToleranceBar, PhaseToleranceBar, LowFreqBar, HighFreqBar, BalanceBar, PhaseBar}) {
    connect(bar, &QSlider::valueChanged, this, &TParameterPanel::ControlChanged);
    // A release settles the drag, which Settle skipped while the thumb was held.
    connect(bar, &QSlider::sliderReleased, this, &TParameterPanel::RequestSettle);
  }
  connect(ModeButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) ControlChanged();
  });
  connect(BandLimitBox, &QCheckBox::toggled, this, &TParameterPanel::ControlChanged);
  // The histogram follows the new frame length before ControlChanged refreshes the field's
  // positions.
  connect(FrameSizeBox, &QComboBox::currentIndexChanged, this, [this] {
    ShowHistogramForFrame();
    ControlChanged();
  });

  // A drag in the stereo field is one action from press to release.
  // The positions are taken by value: the view's own copy changes while the controls follow it.
  connect(StereoFieldView, &TStereoFieldView::PositionsEdited, this, [this](TControlPositions positions) {
    // Every move of a drag opens from the same Settled, which changes only when EditFinished
    // settles. ApplyPositions sets ProgramApplying, so the moves queue no settle of their own; the
    // whole drag becomes one step at release.
    History.Begin(Settled);
    ApplyPositions(positions);
  });
  connect(StereoFieldView, &TStereoFieldView::EditFinished, this, &TParameterPanel::Settle);
  connect(SuggestButton, &QPushButton::clicked, this, &TParameterPanel::Suggest);
  connect(UndoCommand, &QAction::triggered, this, &TParameterPanel::Undo);
  connect(RedoCommand, &QAction::triggered, this, &TParameterPanel::Redo);
}

// ---------------------------------------------------------------------------------------------
// The handlers

double TParameterPanel::LowFreq() const { return BarPositionToFreq(LowFreqBar->value()); }
// The bars hold the band; frequencies are read and written through BarPositionToFreq and
// FreqToBarPosition.
double TParameterPanel::HighFreq() const { return BarPositionToFreq(HighFreqBar->value()); }
void TParameterPanel::SetLowFreq(double freq) { LowFreqBar->setValue(FreqToBarPosition(freq)); }
void TParameterPanel::SetHighFreq(double freq) { HighFreqBar->setValue(FreqToBarPosition(freq)); }

// Moves both band bars to a band that is itself in order. The bar that moves away from the other
// goes first, so neither is held back by the other's old position and the band is always reached
// in full, whatever the bars showed before.
void TParameterPanel::SetBandBars(int low, int high) {
  // Bars at 10 and 50 with a band of 60 to 90: 60 > 50, so the high bar goes to 90 before the low
  // bar moves to 60. For a band of 5 to 8, the low bar goes to 5 first, and neither passes the
  // other.
  if (low > HighFreqBar->value()) {
    HighFreqBar->setValue(high);
    LowFreqBar->setValue(low);
  } else {
    LowFreqBar->setValue(low);
    HighFreqBar->setValue(high);
  }
}

void TParameterPanel::SetDefault() {
  // If ModeDefaults gives nothing for the checked mode, no control moves.
  const auto defaults = ModeDefaults(static_cast<TMode>(ModeButtons->checkedId()));
  if (!defaults) return;
  LevelToleranceBar->setValue(defaults->AmpBar);
  PhaseToleranceBar->setValue(defaults->PhaseBar);
  // Setting the index by program sends no activated signal, so ApplyBandPreset does not run; the
  // preset's bars are set here instead.
  SetFreqRangeBox->setCurrentIndex(defaults->PresetIndex);
  const TFreqPreset& preset = FreqRange[static_cast<size_t>(defaults->PresetIndex)];
  SetBandBars(FreqToBarPosition(preset.Low), FreqToBarPosition(preset.High));
}

// A band bar's label: its frequency right-aligned in seven characters, "  151.7Hz".
static void WriteFreqLabel(QLabel* label, QSlider* bar) {
  ShowReadout(bar, label, QString::asprintf("%7.1fHz", BarPositionToFreq(bar->value())));
  label->adjustSize();
}

void TParameterPanel::WriteParamLabels() {
  ShowLevelTolerance();
  ShowPhaseTolerance();
  WriteFreqLabel(LowFreqLabel, LowFreqBar);
  WriteFreqLabel(HighFreqLabel, HighFreqBar);
}

void TParameterPanel::ShowLevelTolerance() {
  // "%3.1f" of the value in tenths: 15 reads "1.5dB".
  ShowReadout(LevelToleranceBar, LevelToleranceLabel, QString::asprintf("%3.1fdB", LevelToleranceBar->value() / 10.0));
  LevelToleranceLabel->adjustSize();
}

void TParameterPanel::ShowPhaseTolerance() {
  // "%2d" pads single digits: 5 reads " 5°".
  ShowReadout(PhaseToleranceBar, PhaseToleranceLabel,
              QString::asprintf("%2d", PhaseToleranceBar->value()) + QStringLiteral("°"));
  PhaseToleranceLabel->adjustSize();
}

void TParameterPanel::FollowLowEdge() {
  // A low bar dragged past the high one is put back onto it. That setValue comes back here through
  // valueChanged, finds the edges equal and stops, then writes the label.
  if (LowFreq() > HighFreq()) LowFreqBar->setValue(HighFreqBar->value());
  WriteFreqLabel(LowFreqLabel, LowFreqBar);
}

void TParameterPanel::FollowHighEdge() {
  // The same rule seen from the high bar: it cannot go below the low one.
  if (LowFreq() > HighFreq()) HighFreqBar->setValue(LowFreqBar->value());
  WriteFreqLabel(HighFreqLabel, HighFreqBar);
}

void TParameterPanel::ApplyBandPreset() {
  const int index = SetFreqRangeBox->currentIndex();
  // An empty box gives -1, and nothing moves.
  if (index < 0 || index >= static_cast<int>(FreqRange.size())) return;
  const TFreqPreset& preset = FreqRange[static_cast<size_t>(index)];
  SetBandBars(FreqToBarPosition(preset.Low), FreqToBarPosition(preset.High));
  // The labels are written here too, for a preset whose bars already stand where it puts them;
  // setValue then sends no valueChanged.
  WriteFreqLabel(LowFreqLabel, LowFreqBar);
  WriteFreqLabel(HighFreqLabel, HighFreqBar);
}

// A mode chosen by the user brings its defaults; one that a preset or the history sets comes alone.
void TParameterPanel::FollowMode() {
  FollowModeWithMidi();
  // ProgramApplying covers ApplyPositions (history, drags, SetPositions). PresetApplying covers a
  // user set applied without its mode's defaults.
  if (!PresetApplying && !ProgramApplying) SetDefault();
}

// MIDI output transcribes the extracted voice, so only vocal extraction offers it.
void TParameterPanel::FollowModeWithMidi() {
  const bool extracting = ModeButtons->checkedId() == static_cast<int>(TMode::ExtractVocal);
  OutSMFBox->setEnabled(extracting);
  SetSMFButton->setEnabled(extracting);
  // Per-song suggestion is offered in every mode that IsVocalMode accepts.
  AutoSettingsBox->setEnabled(IsVocalMode(static_cast<TMode>(ModeButtons->checkedId())));
}

bool TParameterPanel::SuggestPerSong() const { return AutoSettingsBox->isChecked(); }

void TParameterPanel::SetSuggestPerSong(bool perSong) { AutoSettingsBox->setChecked(perSong); }

// ---------------------------------------------------------------------------------------------
// The value

TControlPositions TParameterPanel::Positions() const {
  // Only these nine values make up a history step. The key shift, normalization, MIDI output and
  // transcription settings are left out, so undo never touches them.
  TControlPositions positions;
  positions.Mode = ModeButtons->checkedId();
  positions.FrameIndex = FrameSizeBox->currentIndex();
  positions.AmpBar = LevelToleranceBar->value();
  positions.PhaseBar = PhaseToleranceBar->value();
  positions.BandLimitChecked = BandLimitBox->isChecked();
  positions.LowFreqBar = LowFreqBar->value();
  positions.HighFreqBar = HighFreqBar->value();
  positions.BalanceBar = BalanceBar->value();
  positions.PhaseCorrectionBar = PhaseBar->value();
  return positions;
}

TSettings TParameterPanel::Settings() const {
  TSettings rest;
  rest.Normalize = NormalizeBox->isChecked();
  rest.WriteMidi = OutSMFBox->isChecked();
  // The transcription settings are held in a field, not a control, and go into every run's
  // settings unchanged.
  rest.Transcription = TranscriptionParam;
  return SettingsFromPositions(Positions(), rest);
}

void TParameterPanel::SetPositions(const TControlPositions& positions) {
  ApplyPositions(positions);
  // Positions put on from outside become the base without a step, so the next user action opens
  // from them rather than from what the controls showed before.
  Settled = Positions();
}

// Puts `positions` on the controls as they stand, the mode without its defaults. While a preview
// plays the frame size stays (the preview's blocks are made for it).
void TParameterPanel::ApplyPositions(TControlPositions positions) {
  // The old flag is saved and restored, so an apply made inside another leaves ProgramApplying set
  // for the outer one.
  const bool wasApplying = std::exchange(ProgramApplying, true);
  // A mode id with no button leaves the mode as it is. With ProgramApplying set, a new mode brings
  // no defaults here.
  if (QAbstractButton* mode = ModeButtons->button(positions.Mode)) mode->setChecked(true);
  LevelToleranceBar->setValue(positions.AmpBar);
  PhaseToleranceBar->setValue(positions.PhaseBar);
  BandLimitBox->setChecked(positions.BandLimitChecked);
  SetBandBars(positions.LowFreqBar, positions.HighFreqBar);
  BalanceBar->setValue(positions.BalanceBar);
  PhaseBar->setValue(positions.PhaseCorrectionBar);
  // A frame index outside the range, or a box locked for a preview, leaves the frame size as it
  // is.
  if (FrameSizeBox->isEnabled() && positions.FrameIndex >= FrameIndexMin && positions.FrameIndex <= FrameIndexMax)
    FrameSizeBox->setCurrentIndex(positions.FrameIndex);
  ProgramApplying = wasApplying;
  // The field and the commands are refreshed once more after the flag is restored, with all
  // controls in place.
  StereoFieldView->SetPositions(Positions());
  UpdateCommands();
}

void TParameterPanel::ApplyUserSet(const TUserSet& set, bool modeBringsDefaults) {
  // The whole set becomes one step: the action opens before the first control moves, and Settle
  // closes it at the end.
  History.Begin(Settled);
  if (set.Mode >= 0 && set.Mode < ModeCount) {
    // With modeBringsDefaults false, PresetApplying keeps FollowMode from calling SetDefault, so
    // only the set's own values move the controls.
    PresetApplying = !modeBringsDefaults;
    ModeButtons->button(set.Mode)->setChecked(true);
    PresetApplying = false;
  }
  LevelToleranceBar->setValue(set.AParam);
  PhaseToleranceBar->setValue(set.PParam);
  if (set.FrameSize >= FrameIndexMin && set.FrameSize <= FrameIndexMax) FrameSizeBox->setCurrentIndex(set.FrameSize);
  BandLimitBox->setChecked(set.BandLimit);
  // The set stores frequencies, as CurrentUserSet writes them; they are turned back into bar
  // positions here.
  LowFreqBar->setValue(FreqToBarPosition(set.FRangeLow));
  HighFreqBar->setValue(FreqToBarPosition(set.FRangeHigh));
  // PresetStep tells Route, through Settle, that this step came from a user set; it is cleared
  // right after.
  PresetStep = true;
  Settle();
  PresetStep = false;
}

TUserSet TParameterPanel::CurrentUserSet() const {
  TUserSet set;
  set.Mode = ModeButtons->checkedId();
  set.AParam = LevelToleranceBar->value();
  set.PParam = PhaseToleranceBar->value();
  set.FrameSize = FrameSizeBox->currentIndex();
  set.BandLimit = BandLimitBox->isChecked();
  // Frequencies rather than bar positions are stored, so a saved set reads in hertz.
  set.FRangeLow = BarPositionToFreq(LowFreqBar->value());
  set.FRangeHigh = BarPositionToFreq(HighFreqBar->value());
  return set;
}

// A different value sends valueChanged, so the readout and KeyShiftChanged follow just as for a
// user's move.
void TParameterPanel::ShowKeyShift(int semitones) { KeyShiftBar->setValue(semitones); }
int TParameterPanel::KeyShift() const { return KeyShiftBar->value(); }

// While a preview plays the frame size is locked; ApplyPositions checks the box's enabled state
// and keeps the size.
void TParameterPanel::SetPreviewLocked(bool locked) { FrameSizeBox->setEnabled(!locked); }

void TParameterPanel::SetKeyLocked(bool locked) { KeyShiftBar->setEnabled(!locked); }

// ---------------------------------------------------------------------------------------------
// The history

bool TParameterPanel::SliderHeld() const {
  // The key bar is not among them, since it takes no part in the history.
  for (const QSlider* bar : {LevelToleranceBar, PhaseToleranceBar, LowFreqBar, HighFreqBar, BalanceBar, PhaseBar}) {
    if (bar->isSliderDown()) return true;
  }
  return false;
}

void TParameterPanel::ControlChanged() {
  // Changes made while the panel is still being built are dropped.
  if (!Constructed) return;
  if (!ProgramApplying) {
    // A user action may move several controls one after another (a mode brings its defaults bar
    // by bar); they settle into one step once the action's events have all been handled.
    History.Begin(Settled);
    // RequestSettle queues at most one Settle, so a mode click and the four bars its defaults move
    // become one step.
    RequestSettle();
  }
  StereoFieldView->SetPositions(Positions());
  UpdateCommands();
  // ValueChanged goes out for program changes too, so listeners follow undo, redo and positions
  // set from outside.
  emit ValueChanged();
}

void TParameterPanel::RequestSettle() {
  // SettlePending is cleared inside the queued call before Settle runs, so a change that comes
  // later can queue a settle of its own.
  if (SettlePending) return;
  SettlePending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        SettlePending = false;
        Settle();
      },
      Qt::QueuedConnection);
}

void TParameterPanel::Settle() {
  if (SliderHeld()) return;  // the release settles it
  bool added = false;
  // With a Route set, an open action is not committed to the history. Its before and after go to
  // Route, and the undo and redo calls Route returns become an outside step. Cancel closes the
  // action either way; equal positions record nothing.
  if (Route && History.InAction()) {
    const TControlPositions before = *History.OpenBefore(), after = Positions();
    History.Cancel();
    if (before != after) {
      TStepCalls calls = Route(before, after, PresetStep);
      AddOutsideStep(std::move(calls.Undo), std::move(calls.Redo));
      added = true;
    }
  } else {
    // Commit reports whether a step was added, and Edited is sent only then.
    added = History.Commit(Positions());
  }
  // Settled follows the controls after every settle, recorded or not, as the base of the next
  // action.
  Settled = Positions();
  UpdateCommands();
  if (added) emit Edited();
}

// Settles now, not on the next turn of the event loop, unless a bar is held.
void TParameterPanel::SettleNow() {
  if (!SliderHeld()) Settle();
}

void TParameterPanel::Undo() {
  if (!SliderHeld()) Settle();  // a step the user just took is undone, not lost
  // A non-zero token marks an outside step at the history's position. Its own undo runs, and the
  // history moves back only when that call returns true, so a failed undo leaves the step in
  // place.
  if (const std::uint64_t token = History.OutsideUndoToken()) {
    if (OutsideSteps.at(token).Undo()) History.Undo();
  } else if (const auto before = History.Undo()) {
    // A positions step is put back without making a new step. Settled follows it, so the next
    // action opens from the restored state.
    ApplyPositions(*before);
    Settled = Positions();
  }
  UpdateCommands();
}

void TParameterPanel::Redo() {
  if (!SliderHeld()) Settle();
  if (const std::uint64_t token = History.OutsideRedoToken()) {
    // As in Undo: the history moves forward only if the outside step's redo returns true.
    if (OutsideSteps.at(token).Redo()) History.Redo();
  } else if (const auto after = History.Redo()) {
    ApplyPositions(*after);
    Settled = Positions();
  }
  UpdateCommands();
}

void TParameterPanel::RecordOutsideStep(std::function<bool()> undo, std::function<bool()> redo) {
  SettleNow();  // an action in progress is recorded before the outside step
  AddOutsideStep(std::move(undo), std::move(redo));
}

void TParameterPanel::AddOutsideStep(std::function<bool()> undo, std::function<bool()> redo) {
  // Each outside step gets the next token from a counter. The history holds only the token; the
  // calls live in OutsideSteps under it.
  const std::uint64_t token = NextOutsideToken++;
  History.RecordOutside(token);
  OutsideSteps[token] = {std::move(undo), std::move(redo)};
  // Steps the history no longer reaches (dropped as a redo tail or past its capacity) are
  // forgotten here too, with what they held.
  std::erase_if(OutsideSteps, [this](const auto& step) { return !History.Holds(step.first); });
  UpdateCommands();
}

void TParameterPanel::UpdateCommands() {
  // Undo stays enabled while an action is open, because Undo settles it first and then takes it
  // back.
  UndoCommand->setEnabled(History.CanUndo() || History.InAction());
  RedoCommand->setEnabled(History.CanRedo());
  const bool analysed = Analysis && Analysis->Analysis.Outcome == TAnalysisOutcome::Done;
  // A suggestion needs a finished analysis and a vocal mode. Because ControlChanged calls this,
  // the button follows every mode change.
  SuggestButton->setEnabled(analysed && IsVocalMode(static_cast<TMode>(ModeButtons->checkedId())));
}

// ---------------------------------------------------------------------------------------------
// The song's analysis

void TParameterPanel::SongAnalysisStarted() {
  // The previous song's analysis, histogram and aim mark are cleared at once, so nothing of them
  // shows or can be suggested while the new analysis runs.
  Analysis.reset();
  StereoFieldView->SetSongHistogram(nullptr);
  StereoFieldView->SetAimMark(std::nullopt);
  StereoFieldView->setToolTip(QString());
  ShowAnalysisState(TParameterPanel::tr("曲を分析しています…"));
  UpdateCommands();
}

void TParameterPanel::ShowSongAnalysisProgress(double fraction) {
  // A fraction of 0.374 rounds to 37 and reads as "37%".
  ShowAnalysisState(
      TParameterPanel::tr("曲を分析しています… %1%").arg(static_cast<int>(std::lround(fraction * 100.0))));
}

void TParameterPanel::SetSongAnalysis(std::shared_ptr<const TSongAnalysisResult> result) {
  Analysis = std::move(result);
  StereoFieldView->SetAimMark(std::nullopt);
  ShowAnalysisState(QString());
  // A null result clears the tooltip and leaves no histogram and no suggestion; only a result that
  // did not finish gets the failure tooltip.
  if (Analysis && Analysis->Analysis.Outcome != TAnalysisOutcome::Done) {
    StereoFieldView->setToolTip(TParameterPanel::tr("この曲は分析できませんでした。"));
  } else {
    StereoFieldView->setToolTip(QString());
  }
  // The histogram is picked for the frame size chosen now; a later frame size change picks again
  // through its handler.
  ShowHistogramForFrame();
  UpdateCommands();
}

// The state line under the field is there only while it has something to say; the field takes its
// room otherwise.
void TParameterPanel::ShowAnalysisState(const QString& text) {
  AnalysisLabel->setText(text);
  AnalysisLabel->setVisible(!text.isEmpty());
}

// The song is shown as the frame length nearest the current one sees it.
void TParameterPanel::ShowHistogramForFrame() {
  // Returns while the field view has not been made.
  if (!StereoFieldView) return;
  const TViewHistogram* nearest = nullptr;
  if (Analysis && Analysis->Analysis.Outcome == TAnalysisOutcome::Done) {
    const int frame = FrameLengthFromIndex(FrameSizeBox->currentIndex());
    for (const TViewHistogram& view : Analysis->Analysis.Histograms) {
      // Views are compared by frame-length ratio on a log scale. For a frame of 8192, a 4096 view
      // (distance 1) beats a 32768 one (distance 2). On a tie, such as 4096 against 16384, the
      // strict comparison keeps the one listed first.
      if (!nearest || std::abs(std::log2(static_cast<double>(view.View.FrameLength) / frame)) <
                          std::abs(std::log2(static_cast<double>(nearest->View.FrameLength) / frame)))
        nearest = &view;
    }
  }
  StereoFieldView->SetSongHistogram(nearest ? &nearest->Histogram : nullptr);
}

namespace {

// How sure a suggestion is and why, as the status line says it ("おすすめ設定 確度 高: ボーカルは左に
// 2.1 dB、まとまっている").
QString SuggestionNote(const TSuggestionSummary& summary) {
  // Any confidence other than medium or high reads as low.
  QString confidence = TParameterPanel::tr("低");
  if (summary.Confidence == TSuggestionConfidence::Medium) confidence = TParameterPanel::tr("中");
  if (summary.Confidence == TSuggestionConfidence::High) confidence = TParameterPanel::tr("高");
  QString why;
  switch (summary.Basis) {
    case TSuggestionBasis::NoVoice: why = TParameterPanel::tr("目立つボーカルがない: 既定値"); break;
    case TSuggestionBasis::Centred: why = TParameterPanel::tr("中央にあり伴奏と分けられない: 既定値"); break;
    case TSuggestionBasis::Aimed: {
      const QString level = QString::number(summary.LevelDb, 'f', 1);
      // Only an exact 0.0 reads as centred. Any other level is shown with one decimal and its
      // side: 2.14 reads "2.1".
      if (summary.LevelDb == 0.0)
        why = TParameterPanel::tr("ボーカルは中央");
      else if (summary.Left)
        why = TParameterPanel::tr("ボーカルは左に %1 dB").arg(level);
      else
        why = TParameterPanel::tr("ボーカルは右に %1 dB").arg(level);
      // A phase of 0 is left out of the note.
      if (summary.PhaseDegrees != 0) why += TParameterPanel::tr("、位相 %1°").arg(summary.PhaseDegrees);
      why += summary.Narrow ? TParameterPanel::tr("、まとまっている") : TParameterPanel::tr("、広がっている");
      break;
    }
  }
  return TParameterPanel::tr("おすすめ設定 確度 %1: %2").arg(confidence, why);
}

}  // namespace

void TParameterPanel::Suggest() {
  // The suggestion needs the button enabled and an analysis present, the same conditions
  // UpdateCommands uses to enable the button.
  if (!SuggestButton->isEnabled() || !Analysis) return;
  const TVoiceSuggestion& suggestion = Analysis->Suggestion;
  const TSettings suggested = ApplySuggestion(Settings(), suggestion);
  // The suggested settings are turned into positions and applied inside one history action, which
  // Settle closes as a single step.
  History.Begin(Settled);
  ApplyPositions(PositionsFromSettings(suggested));
  Settle();
  // The field keeps this aim mark until the next analysis starts or arrives and clears it.
  StereoFieldView->SetAimMark(AimOf(suggestion.Settings));
  emit StatusMessage(SuggestionNote(Summarise(suggestion)));
}

// The current block's histogram is passed straight to the field; the panel keeps none of it, and
// the caller clears it through ClearBlockHistogram.
void TParameterPanel::SetBlockHistogram(const TStereoHistogram& histogram) {
  StereoFieldView->SetBlockHistogram(histogram);
}

void TParameterPanel::ClearBlockHistogram() { StereoFieldView->ClearBlockHistogram(); }
