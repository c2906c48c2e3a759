#include "ui/mainform.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
#include <QDesktopServices>
#include <QCoreApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "engine/sourcelist.h"
#include "engine/tempfolder.h"
#include "song/processsong.h"
#include "ui/batchrun.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "ui/previewpanel.h"
#include "ui/runpanel.h"
#include "ui/runtexts.h"
#include "ui/panelparts.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/freqscale.h"
#include "ui/inifile.h"
#include "ui/language.h"
#include "ui/logoimage.h"
#include "ui/mainformtexts.h"
#include "ui/sourcelistmodel.h"
#include "ui/sliderthumb.h"
#include "ui/sourcelistview.h"
#include "ui/sourcepanel.h"
#include "ui/nativepath.h"
#include "ui/systemtext.h"
#include "ui/wavetomididialog.h"

namespace {

// Tooltips appear 200 ms after the mouse comes to rest; their display time is set per control.
class TToolTipTimingStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 200;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// A drop-down list is never narrower than its longest entry: a layout may squeeze a combo box
// below that otherwise.
void KeepEntriesWhole(QComboBox* box) {
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  box->setMinimumWidth(box->sizeHint().width());
}

// A value label keeps the width of its widest text, so the bar beside it does not move when the
// value changes.
void ReserveWidth(QLabel* label, const QString& widest) {
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 2);
}

// The tooltip that shows a bar's position above its thumb while it is dragged.
void ShowPositionWhileDragged(QSlider* s) {
  QObject::connect(s, &QSlider::sliderMoved, s, [s](int value) {
    const QRect thumb = SliderThumb(s, value);
    QToolTip::showText(s->mapToGlobal(QPoint(thumb.center().x(), thumb.top() - 24)), QString::number(value), s);
  });
}

TSourceListModel::TOutcome ListOutcome(TBatchRun::TOutcome outcome) {
  switch (outcome) {
    case TBatchRun::TOutcome::Done: return TSourceListModel::TOutcome::Done;
    case TBatchRun::TOutcome::Failed: return TSourceListModel::TOutcome::Failed;
    case TBatchRun::TOutcome::Cancelled: return TSourceListModel::TOutcome::Cancelled;
    case TBatchRun::TOutcome::Skipped: return TSourceListModel::TOutcome::Skipped;
  }
  return TSourceListModel::TOutcome::None;
}

// Where the output-folder chooser opens: the last folder used while it exists, else the user's
// music folder, else home. A folder that is gone would leave the chooser with nothing to confirm.
QString OutputChooserStart(const QString& last) {
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (!music.isEmpty() && QFileInfo(music).isDir()) return music;
  return QDir::homePath();
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  AppBaseUrl = QString::fromUtf8(MainFormTexts::AppBaseUrl);
  PageExt = QStringLiteral(".php");
  setWindowTitle(QStringLiteral("Hushwave"));
  if (!dynamic_cast<TToolTipTimingStyle*>(QApplication::style())) QApplication::setStyle(new TToolTipTimingStyle);
  setFont(DesktopFontWithJapanese());
  SourceList = new TSourceListModel(this);
  CreateControls();
  CreateMenus();
  SetTabOrder();
  ConnectHandlers();
  WaveToMidiDialog = new TWaveToMidiDialog(this);
  BatchRun = std::make_unique<TBatchRun>();
  OutputGroup->Follow(*BatchRun);
  connect(BatchRun.get(), &TBatchRun::SongFinished, this,
          [this](quint64 entryId, TBatchRun::TOutcome outcome, const QString& detail) {
            SourceList->SetOutcome(entryId, ListOutcome(outcome), detail);
          });
  connect(BatchRun.get(), &TBatchRun::Finished, this,
          [this](const QString& folder, const TBatchRun::TSummary& summary) {
            BatchFinished(folder, true);
            ShowRunSummary(folder, summary);
          });
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

// ---------------------------------------------------------------------------------------------
// Layout
//
// Sources top left, then the mode and key change, the options and presets, and the run; the
// advanced settings top right with the preview below them and the maker's corner under that.
// The source list takes whatever room the window gains. Below the least size the layout allows,
// which fits a 1280 × 720 work area in either language, the content scrolls.

void TMainForm::CreateControls() {
  Scroll = new QScrollArea(this);
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setWidgetResizable(true);
  ContentWidget = new QWidget;
  ContentWidget->setObjectName(QStringLiteral("Content"));
  Scroll->setWidget(ContentWidget);
  setCentralWidget(Scroll);
  ContentWidget->installEventFilter(this);
  const QFontMetrics metrics(font());
  // The least length of a bar: room for its ticks to be told apart and its thumb to be aimed.
  const int barMinimum = metrics.height() * 10;

  // --- Source files ---
  SourceGroup = new TSourcePanel(*SourceList, ContentWidget);
  SrcFileList = SourceGroup->View();
  CheckAllBox = SourceGroup->CheckAllBox();
  AddSrcFileButton = SourceGroup->AddButton();
  DeleteSrcFileButton = SourceGroup->RemoveButton();
  ClearSrcListButton = SourceGroup->ClearButton();
  DropHintLabel = SourceGroup->DropHint();

  // --- Processing mode: five items in three columns, filled column by column ---
  ModeSelectButton = new QGroupBox(tr("処理モード"), ContentWidget);
  ModeSelectGroup = new QButtonGroup(ModeSelectButton);
  {
    const QString modeNames[] = {tr("ボーカル除去"), tr("ボーカル抽出"), tr("帯域除去"), tr("帯域抽出"),
                                 tr("キーチェンジのみ")};
    auto* grid = new QGridLayout(ModeSelectButton);
    for (int i = 0; i < 5; ++i) {
      auto* radio = new QRadioButton(modeNames[i], ModeSelectButton);
      grid->addWidget(radio, i % 2, i / 2);
      ModeSelectGroup->addButton(radio, i);
    }
    ModeSelectGroup->button(0)->setChecked(true);
  }
  Hint(ModeSelectButton, tr("ボーカルを除去（低減）するか、ボーカルを抽出（強調）するかを選択します。"
                            "周波数帯域内だけを除去・抽出したり、キーチェンジだけを行うこともできます。"));
  for (QAbstractButton* radio : ModeSelectGroup->buttons()) Hint(radio, ModeSelectButton->toolTip());

  // --- Key change of the selected file ---
  KeyChangeGroup = new QGroupBox(tr("キーチェンジ"), ContentWidget);
  FlatLabel = new QLabel(QStringLiteral("♭"), KeyChangeGroup);
  KeyShiftBar = MakeBar(KeyChangeGroup, -7, 7, 1, 1);
  KeyShiftBar->setValue(0);
  KeyShiftBar->setMinimumWidth(metrics.height() * 8);
  KeyShiftBar->setAccessibleName(tr("選択した曲のキー（半音）"));
  Hint(KeyShiftBar,
       tr("ファイルリストで選択した曲のキーを半音単位で上下します。＃はキーを高くし、♭はキーを低くします。"));
  SharpLabel = new QLabel(QStringLiteral("＃"), KeyChangeGroup);
  {
    auto* row = new QHBoxLayout(KeyChangeGroup);
    row->addWidget(FlatLabel);
    row->addWidget(KeyShiftBar, 1);
    row->addWidget(SharpLabel);
  }

  // --- Options ---
  OptionsGroup = new QGroupBox(tr("オプション"), ContentWidget);
  NormalizeBox = new QCheckBox(tr("ノーマライズする"), OptionsGroup);
  NormalizeBox->setChecked(true);
  Hint(NormalizeBox, tr("処理後の音量を歪まない範囲で最大まで引き上げます。"));
  OutSMFBox = new QCheckBox(tr("MIDIファイルを出力する"), OptionsGroup);
  Hint(OutSMFBox, tr("ボーカルから自動採譜してMIDIファイルを出力します。ボーカル抽出モードのときしか機能しません。"));
  SetSMFButton = MakeButton(tr("自動採譜の設定..."), OptionsGroup);
  Hint(SetSMFButton, tr("自動採譜の詳細な設定を行います。"));
  {
    auto* row = new QHBoxLayout(OptionsGroup);
    row->addWidget(NormalizeBox);
    row->addWidget(OutSMFBox);
    row->addStretch(1);
    row->addWidget(SetSMFButton);
  }

  // --- User presets ---
  UserSetGroup = new QGroupBox(tr("ユーザー設定"), ContentWidget);
  UserSetBox = new QComboBox(UserSetGroup);
  UserSetBox->setAccessibleName(tr("呼び出すユーザー設定"));
  Hint(UserSetBox, tr("あらかじめ登録したユーザー設定を呼び出します。"));
  UserSetButton = MakeButton(tr("登録"), UserSetGroup);
  Hint(UserSetButton, tr("現在の設定を選択したユーザー設定に登録します。"));
  {
    auto* row = new QHBoxLayout(UserSetGroup);
    row->addWidget(UserSetBox, 1);
    row->addWidget(UserSetButton);
  }

  // --- File output: the run panel ---
  OutputGroup = new TRunPanel(ContentWidget);
  ProcessButton = OutputGroup->StartButton();
  BreakButton = OutputGroup->StopButton();
  BatchProgressBar = OutputGroup->SongsBar();
  ProgressBar = OutputGroup->SongBar();
  StatusLabel = OutputGroup->Status();

  // --- Advanced settings ---
  AdvancedGroup = new QGroupBox(tr("詳細設定"), ContentWidget);
  WeakEffectLabel = new QLabel(tr("←効果弱"), AdvancedGroup);
  ExtractReversedLabel = new QLabel(tr("抽出モードのときは逆になります"), AdvancedGroup);
  ExtractReversedLabel->setAlignment(Qt::AlignCenter);
  StrongEffectLabel = new QLabel(tr("効果強→"), AdvancedGroup);
  AParamCaption = new QLabel(tr("振幅許容度"), AdvancedGroup);
  AParamBar = MakeBar(AdvancedGroup, ToleranceBarMin, ToleranceBarMax, 5, 5);
  AParamBar->setValue(10);
  Hint(AParamBar, tr("左右チャンネルの振幅ずれの許容度を設定します。右へ行くほど効果は強くなります。"));
  AParamLabel = new QLabel(AdvancedGroup);
  PParamCaption = new QLabel(tr("位相許容度"), AdvancedGroup);
  PParamBar = MakeBar(AdvancedGroup, ToleranceBarMin, ToleranceBarMax, 5, 5);
  PParamBar->setValue(15);
  Hint(PParamBar, tr("左右チャンネルの位相ずれの許容度を設定します。右へ行くほど効果は強くなります。"));
  PParamLabel = new QLabel(AdvancedGroup);
  FullRangeBox = new QCheckBox(tr("帯域制限する"), AdvancedGroup);
  FullRangeBox->setChecked(true);
  Hint(FullRangeBox, tr("チェックを外すと下の設定は無視され、全周波数帯域が処理対象になります。"));
  FreqPresetCaption = new QLabel(tr("帯域プリセット"), AdvancedGroup);
  SetFreqRangeBox = new QComboBox(AdvancedGroup);
  {
    // The names of the band presets, in the order of FreqRange.
    const QString presetNames[] = {tr("標準のボーカル除去"), tr("標準のボーカル抽出"), tr("男性ボーカル除去"),
                                   tr("女性ボーカル除去"),   tr("男性ボーカル抽出"),   tr("女性ボーカル抽出"),
                                   tr("ベースカット／抽出")};
    static_assert(std::size(presetNames) == std::tuple_size_v<decltype(FreqRange)>);
    for (const QString& name : presetNames) SetFreqRangeBox->addItem(name);
  }
  KeepEntriesWhole(SetFreqRangeBox);
  Hint(SetFreqRangeBox, tr("音源に応じて最適な周波数帯域を設定します。"));
  LowFreqCaption = new QLabel(tr("下限周波数"), AdvancedGroup);
  LowFreqBar = MakeBar(AdvancedGroup, FreqBarMin, FreqBarMax, 10, 100);
  LowFreqBar->setValue(FreqBarMin);
  Hint(LowFreqBar, tr("処理を行う周波数帯域の下限を設定します。下限周波数は上限周波数より小さくなければなりません。"));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSizeF(font().pointSizeF());
  LowFreqLabel = new QLabel(AdvancedGroup);
  LowFreqLabel->setFont(fixed);
  FreqScale = new TFreqScale(LowFreqBar, AdvancedGroup);
  HighFreqCaption = new QLabel(tr("上限周波数"), AdvancedGroup);
  HighFreqBar = MakeBar(AdvancedGroup, FreqBarMin, FreqBarMax, 10, 100);
  HighFreqBar->setValue(FreqBarMax);
  Hint(HighFreqBar, tr("処理を行う周波数帯域の上限を設定します。上限周波数は下限周波数より大きくなければなりません。"));
  HighFreqLabel = new QLabel(AdvancedGroup);
  HighFreqLabel->setFont(fixed);
  FrameSizeCaption = new QLabel(tr("フレームサイズ"), AdvancedGroup);
  FrameSizeBox = new QComboBox(AdvancedGroup);
  FrameSizeBox->addItems({QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                          QStringLiteral("16384"), QStringLiteral("32768")});
  FrameSizeBox->setCurrentIndex(FrameIndexDefault);
  KeepEntriesWhole(FrameSizeBox);
  Hint(FrameSizeBox,
       tr("FFTを行う際のサンプル数を設定します。大きくするほど周波数分解能は上がりますが、時間分解能が下がります。"));
  BalanceCaption = new QLabel(tr("定位補正"), AdvancedGroup);
  BalanceBar = MakeBar(AdvancedGroup, BalanceBarMin, BalanceBarMax, 5, 49);
  BalanceBar->setValue(BalanceBarCentre);
  Hint(BalanceBar, tr("ボーカルの定位を補正します。ボーカルの定位が中央からずれている場合に有効です。"));
  BalanceResetButton = MakeButton(tr("中央"), AdvancedGroup);
  BalanceResetButton->setAccessibleName(tr("定位補正を中央に戻す"));
  Hint(BalanceResetButton, tr("定位補正を中央に戻します。"));
  PhaseCaption = new QLabel(tr("位相補正"), AdvancedGroup);
  PhaseBar = MakeBar(AdvancedGroup, PhaseBarMin, PhaseBarMax, 5, 15);
  PhaseBar->setValue(0);
  Hint(PhaseBar, tr("ボーカルの位相を補正します。ボーカルの位相が左右にずれている場合に有効です。"));
  PhaseResetButton = MakeButton(QStringLiteral("±0"), AdvancedGroup);
  PhaseResetButton->setAccessibleName(tr("位相補正を0に戻す"));
  Hint(PhaseResetButton, tr("位相補正を0に戻します。"));
  for (QSlider* bar : {AParamBar, PParamBar, LowFreqBar, HighFreqBar}) bar->setMinimumWidth(barMinimum);
  for (QSlider* bar : {BalanceBar, PhaseBar}) bar->setMinimumWidth(barMinimum / 2);
  NameBy(AParamBar, AParamCaption);
  NameBy(PParamBar, PParamCaption);
  NameBy(SetFreqRangeBox, FreqPresetCaption);
  NameBy(LowFreqBar, LowFreqCaption);
  NameBy(HighFreqBar, HighFreqCaption);
  NameBy(FrameSizeBox, FrameSizeCaption);
  NameBy(BalanceBar, BalanceCaption);
  NameBy(PhaseBar, PhaseCaption);
  // The value labels hold their widest texts' room.
  ReserveWidth(AParamLabel, QStringLiteral("6.0dB"));
  ReserveWidth(PParamLabel, QStringLiteral("60°"));
  ReserveWidth(LowFreqLabel, QStringLiteral("21929.6Hz"));
  ReserveWidth(HighFreqLabel, QStringLiteral("21929.6Hz"));
  AParamLabel->setAccessibleName(AParamCaption->text());
  PParamLabel->setAccessibleName(PParamCaption->text());
  LowFreqLabel->setAccessibleName(LowFreqCaption->text());
  HighFreqLabel->setAccessibleName(HighFreqCaption->text());
  {
    auto* grid = new QGridLayout(AdvancedGroup);
    auto* head = new QHBoxLayout;
    head->addWidget(WeakEffectLabel);
    head->addWidget(ExtractReversedLabel, 1);
    head->addWidget(StrongEffectLabel);
    grid->addLayout(head, 0, 1, 1, 2);
    grid->addWidget(AParamCaption, 1, 0);
    grid->addWidget(AParamBar, 1, 1);
    grid->addWidget(AParamLabel, 1, 2);
    grid->addWidget(PParamCaption, 2, 0);
    grid->addWidget(PParamBar, 2, 1);
    grid->addWidget(PParamLabel, 2, 2);
    auto* band = new QHBoxLayout;
    band->addWidget(FullRangeBox);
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
    bottom->setColumnStretch(4, 1);
    grid->addLayout(bottom, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);
  }

  // --- Real-time preview: the preview panel ---
  PreviewGroup = new TPreviewPanel(ContentWidget);
  RealtimePreviewButton = PreviewGroup->PlayButton();
  StopButton = PreviewGroup->StopButton();
  VolumeLabel = PreviewGroup->VolumeCaption();
  VolumeBar = PreviewGroup->VolumeBar();
  PlayPosLabel = PreviewGroup->PositionCaption();
  PlayPosBar = PreviewGroup->PositionBar();

  // --- The maker's logo, the version, help and the converter page ---
  LogoImage = new TLogoImage(ContentWidget);
  LogoImage->setFixedSize(200, 48);
  LogoImage->setAccessibleName(QStringLiteral("Tallowmere"));
  VersionLabel = new QLabel(ContentWidget);
  QFont versionFont = font();
  versionFont.setPointSizeF(font().pointSizeF() * 13.0 / 11.0);  // 13 pixels beside the 11 of the design
  VersionLabel->setFont(versionFont);
  VersionLabel->setText(QStringLiteral("Version %1").arg(QString::fromUtf8(MainFormTexts::Version)));
  HelpButton = MakeButton(tr("ヘルプ(&H)"), ContentWidget);
  HelpButton->setIcon(QIcon::fromTheme(QStringLiteral("help-browser")));
  Hint(HelpButton, tr("マニュアルを開きます。"));
  GetConverterButton = MakeButton(tr("WAV変換ツールを入手(&W)"), ContentWidget);
  Hint(GetConverterButton, tr("あらゆるフォーマットをWAV形式に変換するツールのご案内です。"));

  for (QSlider* s : {KeyShiftBar, BalanceBar, PhaseBar}) ShowPositionWhileDragged(s);

  // --- The two columns ---
  auto* left = new QWidget;
  {
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(ModeSelectButton, 1);
    modeRow->addWidget(KeyChangeGroup);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(OptionsGroup, 1);
    optionsRow->addWidget(UserSetGroup);
    column->addWidget(SourceGroup, 1);
    column->addLayout(modeRow);
    column->addLayout(optionsRow);
    column->addWidget(OutputGroup);
  }
  auto* right = new QWidget;
  {
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(AdvancedGroup);
    column->addWidget(PreviewGroup);
    auto* corner = new QGridLayout;
    corner->addWidget(LogoImage, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    corner->addWidget(VersionLabel, 0, 1, Qt::AlignCenter);
    corner->addWidget(HelpButton, 0, 2);
    corner->addWidget(GetConverterButton, 1, 1, 1, 2, Qt::AlignRight);
    corner->setColumnStretch(1, 1);
    column->addLayout(corner);
    column->addStretch(1);
  }
  // Each column keeps the least width its controls need; the left one, with the list, takes
  // what the window gains.
  auto* splitter = new QSplitter(Qt::Horizontal, ContentWidget);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  auto* content = new QVBoxLayout(ContentWidget);
  content->addWidget(splitter);
  setAcceptDrops(true);
}

void TMainForm::CreateMenus() {
  // Every command has one action: the pop-up menu and the menu bar show the same ones, and their
  // shortcuts work while the window has the focus, whichever menu is open.
  auto command = [this](const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
  };
  AddSrcFileMenu = command(tr("ファイルを追加..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  DeleteSrcFileMenu = command(tr("リストから削除"), QKeySequence(Qt::Key_Delete));
  ClearSrcListMenu = command(tr("リストをクリア"), QKeySequence(Qt::CTRL | Qt::Key_L));
  ProcessMenu = command(tr("処理開始..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  BreakMenu = command(tr("中止"), QKeySequence(Qt::CTRL | Qt::Key_C));
  PreviewMenu = command(tr("リアルタイム再生"), QKeySequence(Qt::CTRL | Qt::Key_T));
  N2 = command(tr("停止"), QKeySequence(Qt::CTRL | Qt::Key_S));
  GetConverterMenu = command(tr("WAV変換ツールを入手(&W)"), QKeySequence());
  HelpMenu = command(tr("ヘルプ(&H)"), QKeySequence(Qt::Key_F1));
  QuitMenu = command(tr("終了(&Q)"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  QuitMenu->setMenuRole(QAction::QuitRole);
  UpdateCheckMenu = new QAction(tr("起動時に更新を確認する(&U)"), this);
  UpdateCheckMenu->setCheckable(true);

  MainPopupMenu = new QMenu(this);
  MainPopupMenu->addActions({AddSrcFileMenu, DeleteSrcFileMenu, ClearSrcListMenu});
  MainPopupMenu->addSeparator();
  MainPopupMenu->addActions({ProcessMenu, BreakMenu});
  MainPopupMenu->addSeparator();
  MainPopupMenu->addActions({PreviewMenu, N2});
  MainPopupMenu->addSeparator();
  MainPopupMenu->addActions({GetConverterMenu, HelpMenu});

  MainMenuBar = menuBar();
  QMenu* file = MainMenuBar->addMenu(tr("ファイル(&F)"));
  file->addActions({AddSrcFileMenu, DeleteSrcFileMenu, ClearSrcListMenu});
  file->addSeparator();
  file->addAction(QuitMenu);
  QMenu* run = MainMenuBar->addMenu(tr("処理(&P)"));
  run->addActions({ProcessMenu, BreakMenu});
  QMenu* preview = MainMenuBar->addMenu(tr("プレビュー(&V)"));
  preview->addActions({PreviewMenu, N2});
  QMenu* settings = MainMenuBar->addMenu(tr("設定(&S)"));
  settings->addAction(UpdateCheckMenu);
  QMenu* language = settings->addMenu(tr("表示言語(&L)"));
  LanguageMenuGroup = new QActionGroup(this);
  // The names of the languages are written in their own language, as a user looks for them.
  const std::pair<QString, QString> languages[] = {{tr("自動（ロケールに従う）"), QStringLiteral("auto")},
                                                   {QStringLiteral("日本語"), QStringLiteral("ja")},
                                                   {QStringLiteral("English"), QStringLiteral("en")}};
  for (const auto& [name, setting] : languages) {
    QAction* choice = language->addAction(name);
    choice->setCheckable(true);
    choice->setData(setting);
    LanguageMenuGroup->addAction(choice);
  }
  QMenu* help = MainMenuBar->addMenu(tr("ヘルプ(&H)"));
  help->addActions({HelpMenu, GetConverterMenu});
}

void TMainForm::SetTabOrder() {
  // The order a user works in: sources, mode, key change, options, presets, run; then the
  // advanced settings, the preview and the links.
  QList<QWidget*> chain{SrcFileList, CheckAllBox, AddSrcFileButton, DeleteSrcFileButton, ClearSrcListButton};
  for (QAbstractButton* radio : ModeSelectGroup->buttons()) chain << radio;
  chain << QList<QWidget*>{KeyShiftBar,   NormalizeBox,       OutSMFBox,   SetSMFButton,     UserSetBox,
                           UserSetButton, ProcessButton,      BreakButton, AParamBar,        PParamBar,
                           FullRangeBox,  SetFreqRangeBox,    LowFreqBar,  HighFreqBar,      FrameSizeBox,
                           BalanceBar,    BalanceResetButton, PhaseBar,    PhaseResetButton, RealtimePreviewButton,
                           StopButton,    VolumeBar,          PlayPosBar,  HelpButton,       GetConverterButton};
  for (int i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void TMainForm::ConnectHandlers() {
  connect(SourceGroup, &TSourcePanel::AddRequested, this, &TMainForm::AddSrcFileButtonClick);
  connect(AddSrcFileMenu, &QAction::triggered, this, &TMainForm::AddSrcFileButtonClick);
  connect(DeleteSrcFileMenu, &QAction::triggered, this, &TMainForm::DeleteSrcFileButtonClick);
  connect(ClearSrcListMenu, &QAction::triggered, this, &TMainForm::ClearSrcListButtonClick);
  connect(SourceGroup, &TSourcePanel::RowSelectionChanged, this, &TMainForm::SrcFileListSelectItem);
  // Return in the list starts a run, as the run's button would.
  connect(SourceGroup, &TSourcePanel::ReturnPressed, this, [this] {
    if (ProcessButton->isEnabled()) ProcessButton->animateClick();
  });
  connect(KeyShiftBar, &QSlider::valueChanged, this, &TMainForm::KeyShiftBarChange);
  connect(AParamBar, &QSlider::valueChanged, this, &TMainForm::AParamBarChange);
  connect(PParamBar, &QSlider::valueChanged, this, &TMainForm::PParamBarChange);
  connect(LowFreqBar, &QSlider::valueChanged, this, &TMainForm::LowFreqBarChange);
  connect(HighFreqBar, &QSlider::valueChanged, this, &TMainForm::HighFreqBarChange);
  // Only the user's choice runs the preset's handler; a selection made by the program does not.
  connect(SetFreqRangeBox, &QComboBox::activated, this, &TMainForm::SetFreqRangeBoxChange);
  connect(ModeSelectGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) ModeSelectButtonClick();
  });
  connect(BalanceResetButton, &QPushButton::clicked, this, &TMainForm::BalanceResetButtonClick);
  connect(PhaseResetButton, &QPushButton::clicked, this, &TMainForm::PhaseResetButtonClick);
  connect(SetSMFButton, &QPushButton::clicked, this, &TMainForm::SetSMFButtonClick);
  connect(OutputGroup, &TRunPanel::StartRequested, this, &TMainForm::ProcessButtonClick);
  connect(ProcessMenu, &QAction::triggered, this, &TMainForm::ProcessButtonClick);
  connect(OutputGroup, &TRunPanel::StopRequested, this, &TMainForm::BreakButtonClick);
  connect(BreakMenu, &QAction::triggered, this, &TMainForm::BreakButtonClick);
  connect(QuitMenu, &QAction::triggered, this, &QWidget::close);
  connect(UpdateCheckMenu, &QAction::toggled, this, &TMainForm::UpdateCheckMenuClick);
  connect(LanguageMenuGroup, &QActionGroup::triggered, this,
          [this](QAction* choice) { LanguageMenuClick(choice->data().toString()); });
  ConnectPreviewHandlers();
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) { MainPopupMenu->popup(event->globalPos()); }

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void TMainForm::FormCreate() {
  PresetApplying = false;
  FollowModeWithMidi();
  SetDefault();
  WriteParamLabels();
  FrameSizeBox->setCurrentIndex(FrameIndexDefault);
  FullRangeBox->setChecked(true);
  VersionLabel->setText(QStringLiteral("Version %1").arg(QString::fromUtf8(MainFormTexts::Version)));
  StatusLabel->setText(QString());

  // Our private temporary folder; the fixed names below are safe only there.
  std::string error;
  if (const auto folder = PrivateTempFolder(error)) {
    TempDir = QString::fromStdString(folder->string());
    if (!TempDir.endsWith(QLatin1Char('/'))) TempDir += QLatin1Char('/');
  }
  ProcessTempPath = TempDir + QString::fromUtf8(ProcessTempName);
  PreviewTempPath = TempDir + QStringLiteral("__Hushwave_preview.wav");
  DocumentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  SourceDir = DocumentsDir;
  DestDir = DocumentsDir;

  // The settings folder is made here; if that fails the defaults hold, and the save at exit says so.
  const std::filesystem::path iniFile = DefaultIniFileName();
  std::error_code ignored;
  std::filesystem::create_directories(iniFile.parent_path(), ignored);
  IniFileName = QString::fromStdString(iniFile.string());
  // The window starts at the size its layout prefers, within the screen, before the settings
  // place it; FitToScreen then keeps a stored position that no longer fits within the screen.
  FitToScreen();
  LoadSettings();
  FillUserSetBox();
  KeepEntriesWhole(UserSetBox);
  FitToScreen();
  {
    const TIniFile ini(IniFileName.toStdString());
    const QSignalBlocker quiet(UpdateCheckMenu);
    UpdateCheckMenu->setChecked(ini.ReadBool("Network", "UpdateCheck", true));
    const QString language = QString::fromStdString(ini.ReadString("Settings", "Language", "auto")).trimmed().toLower();
    for (QAction* choice : LanguageMenuGroup->actions()) {
      if (choice->data().toString() == language) choice->setChecked(true);
    }
    if (!LanguageMenuGroup->checkedAction()) LanguageMenuGroup->actions().front()->setChecked(true);
  }
  // Only the user's choice applies a preset; the selection made above does not.
  connect(UserSetBox, &QComboBox::activated, this, &TMainForm::UserSetBoxChange);
  connect(UserSetButton, &QPushButton::clicked, this, &TMainForm::UserSetButtonClick);
  connect(HelpButton, &QPushButton::clicked, this, &TMainForm::HelpButtonClick);
  connect(HelpMenu, &QAction::triggered, this, &TMainForm::HelpButtonClick);
  connect(GetConverterButton, &QPushButton::clicked, this, &TMainForm::GetConverterButtonClick);
  connect(GetConverterMenu, &QAction::triggered, this, &TMainForm::GetConverterButtonClick);
  connect(LogoImage, &TLogoImage::clicked, this, &TMainForm::LogoImageClick);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TMainForm::FormShow() {
  FitToScreen();
  Settling = true;
  QTimer::singleShot(1000, this, [this] {
    Settling = false;
    FitToScreen();
  });
  StartUpdateCheck();
}

void TMainForm::FitToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen || !ContentWidget) return;
  const QRect area = screen->availableGeometry();
  // What the frame adds around the client area. Until the window manager has framed the window it
  // is not known; a title bar and borders of the style's size stand in for it.
  QSize frame = frameGeometry().size() - size();
  if (frame.isNull()) {
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
  }
  const QSize room = area.size() - frame;
  // The content's least and preferred sizes, with the menu bar above it, and a pixel to spare for
  // the rounding of a fractional scale factor (at 1.5 a 1098-pixel window may come out 1097.3).
  const QSize menu(1, MainMenuBar->sizeHint().height() + 1);
  const QSize least = ContentWidget->minimumSizeHint() + menu;
  setMinimumSize(least.boundedTo(room));
  if (!Shown) {
    resize((ContentWidget->sizeHint() + menu).expandedTo(least).boundedTo(room));
  } else if (width() > room.width() || height() > room.height()) {
    resize(size().boundedTo(room));
  }
  // Within the work area, as far as it goes.
  const QRect outer(pos(), size() + frame);
  const int x = std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  if (QPoint(x, y) != outer.topLeft()) move(x, y);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The content's least size changes when its texts or fonts do (a style's polish at the first
  // show, a longer entry); the window's least size follows.
  if (watched == ContentWidget && event->type() == QEvent::LayoutRequest) {
    QTimer::singleShot(0, this, &TMainForm::FitToScreen);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // The window manager frames the window a moment after it is shown and may move it; until it has
  // settled the window is kept within the screen. Later moves are the user's.
  if (Settling) QTimer::singleShot(0, this, &TMainForm::FitToScreen);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing raises the cancel flag; a run that still works stops at its next block, and the
  // window goes once it has.
  // The user closing the window mid-run is asked first; a close the program makes itself (the
  // end of a session, a signal) goes ahead.
  if (BatchRun && BatchRun->Running() && event->spontaneous() && !CloseAfterRun &&
      ConfirmDialog(SystemText(QString::fromUtf8(RunTexts::StopAndClose)), this, false) != ConfirmYes) {
    event->ignore();
    return;
  }
  if (BatchRun) BatchRun->RequestBreak();
  if (BatchRun && BatchRun->Running()) {
    CloseAfterRun = true;
    event->ignore();
    return;
  }
  FormDestroy();
  event->accept();
}

void TMainForm::FormDestroy() {
  if (Destroyed) return;
  Destroyed = true;
  StopPreview();     // nothing is heard once the window is gone
  BatchRun.reset();  // joins a worker that may still be on its last block
  SaveSettings();    // a failure shows its message and the shut-down goes on
  // Without our private folder the name would be a bare one in whatever folder we were started in.
  if (!TempDir.isEmpty()) QFile::remove(PreviewTempPath);
}

// ---------------------------------------------------------------------------------------------
// Source file list

QByteArray TMainForm::GetSrcFileName(int index) const {
  return QByteArray::fromStdString(SourceList->Path(index).native());
}

int TMainForm::GetKeyShift(int index) const { return SourceList->KeyShift(index); }

int TMainForm::SelectedCount() const { return SourceGroup->SelectedCount(); }

QByteArray TMainForm::GetSelectedSrcFileName() const {
  const auto row = SourceGroup->SelectedRow();
  return row ? GetSrcFileName(*row) : QByteArray();
}

void TMainForm::AddSrcFile(const std::filesystem::path& path) {
  const std::filesystem::path clean = path.lexically_normal();
  SourceList->Append(clean);
  SourceDir = QFile::decodeName(QByteArray::fromStdString(SplitListPath(clean.native()).Folder));
}

void TMainForm::AddSrcFile(const QString& path) { AddSrcFile(NativePath(path)); }

void TMainForm::AddDroppedFiles(const QList<QByteArray>& paths) {
  for (const QByteArray& bytes : paths) {
    const std::filesystem::path path(bytes.toStdString());
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) continue;
    if (!IsSourceFileName(path.native())) continue;
    AddSrcFile(std::filesystem::absolute(path, error));
  }
}

void TMainForm::AddDroppedFiles(const QStringList& paths) {
  QList<QByteArray> bytes;
  for (const QString& path : paths) bytes << QByteArray::fromStdString(NativePath(path).native());
  AddDroppedFiles(bytes);
}

// Drops are taken during a run too: they join the list for the next run (TBatchRun took its
// songs when the run started).
void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  // A file URL carries the name's bytes percent-encoded; decoding them to text first would lose
  // the bytes of a name that is not UTF-8.
  QList<QByteArray> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  }
  AddDroppedFiles(paths);
  event->acceptProposedAction();
}

void TMainForm::AddSrcFileButtonClick() {
  // The dialog opens on every format the program takes; the first filter is the one shown.
  const QStringList filters{tr("音声ファイル (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)"),
                            tr("WAVファイル(*.wav)")};
  QStringList files;
  if (ModalSeam().OpenFiles) {
    files = ModalSeam().OpenFiles(this, SourceDir, filters.join(QStringLiteral(";;")));
  } else {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(SourceDir);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, !NativeDialogsSpeakUiLanguage());
    if (dialog.exec() != QDialog::Accepted) return;
    files = dialog.selectedFiles();
  }
  // A name typed into the dialog may be anything; what the program cannot take is named once.
  QStringList refused;
  for (const QString& file : files) {
    if (IsSourceFileName(NativePath(file).native()))
      AddSrcFile(file);
    else
      refused << QFileInfo(file).fileName();
  }
  if (!refused.isEmpty()) {
    WarningDialog(SystemText(QString::fromUtf8(MainFormTexts::NotSongFiles)).arg(refused.join(QLatin1Char('\n'))),
                  this);
  }
}

// While a run works the list keeps its entries (the panel's removing is locked); adding stays open.
void TMainForm::DeleteSrcFileButtonClick() { SourceGroup->RemoveSelected(); }
void TMainForm::ClearSrcListButtonClick() { SourceGroup->RemoveAll(); }
void TMainForm::CheckAllBoxClick() { SourceGroup->CheckAll(CheckAllBox->isChecked()); }

void TMainForm::SrcFileListSelectItem(int row, bool) { KeyShiftBar->setValue(SourceList->KeyShift(row)); }

void TMainForm::KeyShiftBarChange() {
  if (const auto row = SourceGroup->SelectedRow()) {
    SourceList->SetKeyShift(*row, KeyShiftBar->value());
  } else if (SourceList->rowCount() == 1) {
    SourceList->SetKeyShift(0, KeyShiftBar->value());
  }
}

// ---------------------------------------------------------------------------------------------
// Parameter panel

double TMainForm::GetLowFreq() const { return BarPositionToFreq(LowFreqBar->value()); }
double TMainForm::GetHighFreq() const { return BarPositionToFreq(HighFreqBar->value()); }
void TMainForm::SetLowFreq(double freq) { LowFreqBar->setValue(FreqToBarPosition(freq)); }
void TMainForm::SetHighFreq(double freq) { HighFreqBar->setValue(FreqToBarPosition(freq)); }

// Moves both band bars to a band that is itself in order. The bar that moves away from the other
// goes first, so neither is held back by the other's old position and the band is always reached
// in full, whatever the bars showed before.
static void SetBandBars(TMainForm& form, double low, double high) {
  if (FreqToBarPosition(low) > form.HighFreqBar->value()) {
    form.SetHighFreq(high);
    form.SetLowFreq(low);
  } else {
    form.SetLowFreq(low);
    form.SetHighFreq(high);
  }
}

void TMainForm::SetDefault() {
  const auto defaults = ModeDefaults(static_cast<TMode>(ModeSelectGroup->checkedId()));
  if (!defaults) return;
  AParamBar->setValue(defaults->AmpBar);
  PParamBar->setValue(defaults->PhaseBar);
  SetFreqRangeBox->setCurrentIndex(defaults->PresetIndex);
  const TFreqPreset& preset = FreqRange[static_cast<size_t>(defaults->PresetIndex)];
  SetBandBars(*this, preset.Low, preset.High);
}

// A band bar's label: its frequency right-aligned in seven characters, "  151.7Hz".
static void WriteFreqLabel(QLabel* label, const QSlider* bar) {
  label->setText(QString::asprintf("%7.1fHz", BarPositionToFreq(bar->value())));
  label->adjustSize();
}

void TMainForm::WriteParamLabels() {
  AParamBarChange();
  PParamBarChange();
  WriteFreqLabel(LowFreqLabel, LowFreqBar);
  WriteFreqLabel(HighFreqLabel, HighFreqBar);
}

void TMainForm::AParamBarChange() {
  AParamLabel->setText(QString::asprintf("%3.1fdB", AParamBar->value() / 10.0));
  AParamLabel->adjustSize();
}

void TMainForm::PParamBarChange() {
  PParamLabel->setText(QString::asprintf("%2d", PParamBar->value()) + QStringLiteral("°"));
  PParamLabel->adjustSize();
}

void TMainForm::LowFreqBarChange() {
  if (GetLowFreq() > GetHighFreq()) LowFreqBar->setValue(HighFreqBar->value());
  WriteFreqLabel(LowFreqLabel, LowFreqBar);
}

void TMainForm::HighFreqBarChange() {
  if (GetLowFreq() > GetHighFreq()) HighFreqBar->setValue(LowFreqBar->value());
  WriteFreqLabel(HighFreqLabel, HighFreqBar);
}

void TMainForm::SetFreqRangeBoxChange() {
  const int index = SetFreqRangeBox->currentIndex();
  if (index < 0 || index >= static_cast<int>(FreqRange.size())) return;
  const TFreqPreset& preset = FreqRange[static_cast<size_t>(index)];
  SetBandBars(*this, preset.Low, preset.High);
  WriteFreqLabel(LowFreqLabel, LowFreqBar);
  WriteFreqLabel(HighFreqLabel, HighFreqBar);
}

void TMainForm::ModeSelectButtonClick() {
  FollowModeWithMidi();
  if (!PresetApplying) SetDefault();
}

// MIDI output transcribes the extracted voice, so only vocal extraction offers it.
void TMainForm::FollowModeWithMidi() {
  const bool extracting = ModeSelectGroup->checkedId() == static_cast<int>(TMode::ExtractVocal);
  OutSMFBox->setEnabled(extracting);
  SetSMFButton->setEnabled(extracting);
}

void TMainForm::BalanceResetButtonClick() { BalanceBar->setValue(BalanceBarCentre); }
void TMainForm::PhaseResetButtonClick() { PhaseBar->setValue(0); }

void TMainForm::SetSMFButtonClick() {
  WaveToMidiDialog->SetProperty(WaveToMidiParam);
  const int result = ModalSeam().Exec ? ModalSeam().Exec(WaveToMidiDialog) : WaveToMidiDialog->exec();
  if (result == QDialog::Accepted) WaveToMidiDialog->GetProperty(WaveToMidiParam);
}

TSettings TMainForm::TakeSnapshot() const {
  TControlPositions positions;
  positions.Mode = ModeSelectGroup->checkedId();
  positions.FrameIndex = FrameSizeBox->currentIndex();
  positions.AmpBar = AParamBar->value();
  positions.PhaseBar = PParamBar->value();
  positions.BandLimitChecked = FullRangeBox->isChecked();
  positions.LowFreqBar = LowFreqBar->value();
  positions.HighFreqBar = HighFreqBar->value();
  positions.BalanceBar = BalanceBar->value();
  positions.PhaseCorrectionBar = PhaseBar->value();
  TSettings rest;
  rest.Normalize = NormalizeBox->isChecked();
  rest.WriteMidi = OutSMFBox->isChecked();
  rest.Transcription = WaveToMidiParam;
  return SettingsFromPositions(positions, rest);
}

// ---------------------------------------------------------------------------------------------
// Batch run

bool TMainForm::IsProcessing() const { return Processing; }
bool TMainForm::BreakRequestedFlag() const { return BatchRun && BatchRun->BreakRaised(); }

void TMainForm::ProcessButtonClick() {
  if (Processing || !ProcessButton->isEnabled()) return;  // a run or a preview is on
  if (SourceList->rowCount() == 0) {
    InfoDialog(QString::fromUtf8(MainFormTexts::AddSourceFirst), this);
    return;
  }
  std::vector<TBatchRun::TJob> jobs;
  for (int row = 0; row < SourceList->rowCount(); ++row) {
    if (!SourceList->Checked(row)) continue;
    jobs.push_back({SourceList->Path(row), GetKeyShift(row), SourceList->Id(row)});
  }
  if (jobs.empty()) {
    InfoDialog(QString::fromUtf8(MainFormTexts::CheckSourceFirst), this);
    return;
  }
  if (GetLowFreq() > GetHighFreq()) {
    ErrorDialog(QString::fromUtf8(MainFormTexts::ReversedBand), this);
    return;
  }

  QString folder;
  const QString title = SystemText(QString::fromUtf8(MainFormTexts::ChooseOutputFolder));
  bool confirmed = false;
  const QString initial = OutputChooserStart(DestDir);
  if (ModalSeam().Folder) {
    confirmed = ModalSeam().Folder(folder, title, this, initial);
  } else {
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!NativeDialogsSpeakUiLanguage()) options |= QFileDialog::DontUseNativeDialog;
    const QString chosen = QFileDialog::getExistingDirectory(this, title, initial, options);
    confirmed = !chosen.isEmpty();
    if (confirmed) folder = chosen;
  }
  if (!confirmed) {
    BatchFinished(QString(), false);
    return;
  }

  const TSettings settings = TakeSnapshot();
  // Results of an earlier run in the way: one question for all of them.
  std::vector<quint64> skip;
  const std::filesystem::path out = QFile::encodeName(folder).toStdString();
  int existing = 0;
  for (const TBatchRun::TJob& job : jobs) {
    const auto found = ExistingOutputs({job.Path, out, job.KeyShift, {}, 1}, settings);
    existing += static_cast<int>(found.size());
    if (!found.empty()) skip.push_back(job.EntryId);
  }
  if (existing > 0) {
    switch (AskAboutExistingResults(existing)) {
      case TExistingChoice::Replace: skip.clear(); break;
      case TExistingChoice::Skip: break;
      case TExistingChoice::Cancel: BatchFinished(QString(), false); return;
    }
  }

  Processing = true;
  SetProcessingLocked(true);
  OutputGroup->Begin();
  SourceList->ClearOutcomes();
  BatchRun->Start(std::move(jobs), folder, settings, TempDir, Jobs, std::move(skip));
}

void TMainForm::BatchFinished(const QString& folder, bool confirmed) {
  if (confirmed) {
    OutputGroup->Complete();
    DestDir = folder;
  }
  if (CloseAfterRun) {
    close();
    return;
  }
  // The short pause lets the full bar be seen before both bars return to 0.
  QTimer::singleShot(200, this, [this, confirmed] {
    OutputGroup->Clear();
    if (confirmed) SetProcessingLocked(false);
    Processing = false;
  });
}

TMainForm::TExistingChoice TMainForm::AskAboutExistingResults(int count) {
  const QString text = SystemText(QString::fromUtf8(RunTexts::ExistingResults)).arg(count);
  if (ModalSeam().Message) {
    const int answer = ModalSeam().Message(TMessageKind::Confirm, text, this, true);
    return answer == ConfirmYes  ? TExistingChoice::Replace
           : answer == ConfirmNo ? TExistingChoice::Skip
                                 : TExistingChoice::Cancel;
  }
  QMessageBox box(QMessageBox::Question, MessageCaption(TMessageKind::Confirm), text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.button(QMessageBox::Yes)->setText(SystemText(QString::fromUtf8(RunTexts::Replace)));
  box.button(QMessageBox::No)->setText(SystemText(QString::fromUtf8(RunTexts::SkipThose)));
  box.setDefaultButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return TExistingChoice::Replace;
    case QMessageBox::No: return TExistingChoice::Skip;
    default: return TExistingChoice::Cancel;
  }
}

// How the run went: in the status line, and in a box that does not wait for an answer, with the
// failures and their reasons and a button that opens the output folder.
void TMainForm::ShowRunSummary(const QString& folder, const TBatchRun::TSummary& summary) {
  const QString line = SystemText(QString::fromUtf8(RunTexts::Summary))
                           .arg(summary.Done)
                           .arg(summary.Failed)
                           .arg(summary.Stopped)
                           .arg(summary.Skipped);
  LastRunSummary = line;
  QTimer::singleShot(250, this, [this, line] { OutputGroup->ShowStatus(line); });  // after the bars' pause
  QString details;
  if (!summary.Failures.isEmpty())
    details += SystemText(QString::fromUtf8(RunTexts::FailuresHeading)) + "\n" + summary.Failures.join("\n");
  if (!summary.Warnings.isEmpty())
    details += (details.isEmpty() ? QString() : QStringLiteral("\n\n")) +
               SystemText(QString::fromUtf8(RunTexts::WarningsHeading)) + "\n" + summary.Warnings.join("\n");
  auto* box = new QMessageBox(summary.Failed > 0 ? QMessageBox::Warning : QMessageBox::Information,
                              MessageCaption(summary.Failed > 0 ? TMessageKind::Warning : TMessageKind::Info), line,
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("RunSummary"));
  if (!details.isEmpty()) box->setDetailedText(details);
  QPushButton* open = box->addButton(SystemText(QString::fromUtf8(RunTexts::OpenFolder)), QMessageBox::ActionRole);
  connect(open, &QPushButton::clicked, this, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
  box->setModal(false);
  box->show();
}

void TMainForm::BreakButtonClick() { BatchRun->RequestBreak(); }

// A run locks what a preview locks, and the list's removing commands besides; songs may still be
// added (they wait for the next run).
void TMainForm::SetProcessingLocked(bool locked) {
  SetPreviewLocked(locked);
  SourceGroup->SetRemovingLocked(locked);
  DeleteSrcFileMenu->setEnabled(!locked);
  ClearSrcListMenu->setEnabled(!locked);
}

void TMainForm::SetPreviewLocked(bool locked) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{ProcessButton, RealtimePreviewButton, UserSetBox, KeyShiftBar, FrameSizeBox}) {
    w->setEnabled(!locked);
  }
  ProcessMenu->setEnabled(!locked);
  PreviewMenu->setEnabled(!locked);
}
