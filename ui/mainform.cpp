#include "ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>

#include "engine/sourcelist.h"
#include "engine/tempfolder.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "song/processsong.h"
#include "ui/batchrun.h"
#include "ui/runtexts.h"
#include "ui/dialogs.h"
#include "ui/inifile.h"
#include "ui/fonts.h"
#include "ui/layoutcheck.h"
#include "ui/logoimage.h"
#include "ui/mainformtexts.h"
#include "ui/wavetomididialog.h"

namespace {

// The window's layout is drawn for an 11-pixel UI font (8 points at 96 dpi). With the desktop's
// font, which is usually larger and carries Noto Sans CJK for the kana, every coordinate grows by
// the ratio of the widths of a Japanese glyph, so no caption is clipped.
double LayoutScale(const QFont& font) {
  const QFontMetricsF metrics(font);
  const double glyph = metrics.horizontalAdvance(QStringLiteral("処理中")) / 3.0;
  return std::max(1.0, glyph / 11.0);
}

// Role ids of the source list's items.
constexpr int EntryIdRole = Qt::UserRole + 1;

enum TListColumn { NameColumn = 0, FolderColumn = 1, KeyColumn = 2 };


// Tooltips appear 200 ms after the mouse comes to rest; their display time is set per control.
class TToolTipTimingStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 200;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  AppBaseUrl = QString::fromUtf8(MainFormTexts::AppBaseUrl);
  PageExt = QStringLiteral(".php");
  setWindowTitle(QStringLiteral("Hushwave"));
  if (!dynamic_cast<TToolTipTimingStyle*>(QApplication::style())) QApplication::setStyle(new TToolTipTimingStyle);
  setFont(DesktopFontWithJapanese());
  // The layout starts at the scale of the desktop's font and grows until every caption shows
  // whole; a few steps at most with the usual fonts.
  for (double scale = LayoutScale(font());; scale += 0.05) {
    CreateControls(scale);
    if (scale >= 2.5 || LayoutProblems(centralWidget()).isEmpty()) break;
  }
  CreatePopupMenu();
  ConnectHandlers();
  WaveToMidiDialog = new TWaveToMidiDialog(this);
  BatchRun = std::make_unique<TBatchRun>();
  // With several songs at once the bar and the status line follow the song that reported last.
  connect(BatchRun.get(), &TBatchRun::SongProgress, this, [this](quint64, int percent, const QString& status) {
    ProgressBar->setValue(percent);
    StatusLabel->setText(status);
  });
  connect(BatchRun.get(), &TBatchRun::RunProgress, this, [this](int finished, int total) {
    BatchProgressBar->setValue(total > 0 ? finished * 100 / total : 0);
  });
  connect(BatchRun.get(), &TBatchRun::SongFinished, this,
          [this](quint64 entryId, TBatchRun::TOutcome outcome, const QString& detail) {
    ProgressBar->setValue(0);
    for (int i = 0; i < SrcFileList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = SrcFileList->topLevelItem(i);
      if (item->data(NameColumn, EntryIdRole).toULongLong() != entryId) continue;
      switch (outcome) {
        case TBatchRun::TOutcome::Done:
          item->setIcon(NameColumn, style()->standardIcon(QStyle::SP_DialogApplyButton));
          item->setToolTip(NameColumn, QString::fromUtf8(MainFormTexts::OutcomeDone) +
                                           (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail));
          break;
        case TBatchRun::TOutcome::Failed:
          item->setIcon(NameColumn, style()->standardIcon(QStyle::SP_MessageBoxCritical));
          item->setToolTip(NameColumn, QString::fromUtf8(MainFormTexts::OutcomeFailed) +
                                           (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail));
          break;
        case TBatchRun::TOutcome::Cancelled:
          item->setIcon(NameColumn, style()->standardIcon(QStyle::SP_BrowserStop));
          item->setToolTip(NameColumn, QString::fromUtf8(MainFormTexts::OutcomeCancelled));
          break;
        case TBatchRun::TOutcome::Skipped:
          item->setIcon(NameColumn, style()->standardIcon(QStyle::SP_DialogApplyButton));
          item->setToolTip(NameColumn, QCoreApplication::translate("Messages", RunTexts::OutcomeSkipped));
          break;
      }
    }
  });
  connect(BatchRun.get(), &TBatchRun::Finished, this,
          [this](const QString& folder, const TBatchRun::TSummary& summary) {
            BatchFinished(folder, true);
            ShowRunSummary(folder, summary);
          });
  FormCreate();
}

TMainForm::~TMainForm() {
  FormDestroy();
}

// ---------------------------------------------------------------------------------------------
// Layout

void TMainForm::CreateControls(double scale) {
  auto* client = new QWidget(this);
  setCentralWidget(client);   // deletes the controls of an earlier, smaller try
  auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  // Places a control at its design position; a control whose caption would not fit its design
  // size with the desktop's fonts grows until it does.
  auto place = [&](QWidget* w, int x, int y, int width = -1, int height = -1) {
    if (width < 0) {
      w->adjustSize();
      w->move(px(x), px(y));
      return;
    }
    const QSize needed = NeededSize(w);
    w->setGeometry(px(x), px(y), std::max(px(width), needed.width()), std::max(px(height), needed.height()));
  };
  auto group = [&](const char* caption, int x, int y, int w, int h) {
    auto* box = new QGroupBox(QString::fromUtf8(caption), client);
    place(box, x, y, w, h);
    return box;
  };
  auto label = [&](QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    place(l, x, y);
    return l;
  };
  auto button = [&](QWidget* parent, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setAutoDefault(false);
    place(b, x, y, w, h);
    return b;
  };
  auto bar = [&](QWidget* parent, int x, int y, int w, int h, int min, int max, int page, int tick) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(min, max);
    s->setPageStep(page);
    s->setSingleStep(1);
    if (tick > 0) {
      s->setTickPosition(QSlider::TicksBelow);
      s->setTickInterval(tick);
    }
    place(s, x, y, w, h);
    return s;
  };
  auto hint = [](QWidget* w, const char* text) {
    w->setToolTip(QString::fromUtf8(text));
    w->setToolTipDuration(10000);
  };

  // Source files.
  GroupBox1 = group("ソースファイル", 8, 8, 566, 225);
  SrcFileList = new QTreeWidget(GroupBox1);
  place(SrcFileList, 7, 22, 550, 163);
  SrcFileList->setColumnCount(3);
  SrcFileList->setHeaderLabels({QStringLiteral("ファイル名"), QStringLiteral("フォルダ"), QStringLiteral("ｷｰﾁｪﾝｼﾞ")});
  SrcFileList->setRootIsDecorated(false);
  SrcFileList->setUniformRowHeights(true);
  SrcFileList->setSelectionMode(QAbstractItemView::SingleSelection);
  SrcFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
  SrcFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SrcFileList->setAllColumnsShowFocus(true);
  SrcFileList->header()->setSectionsClickable(false);
  SrcFileList->header()->setSectionsMovable(false);
  SrcFileList->header()->setStretchLastSection(false);
  SrcFileList->setColumnWidth(NameColumn, px(240));
  SrcFileList->setColumnWidth(FolderColumn, px(225));
  SrcFileList->setColumnWidth(KeyColumn, px(60));
  SrcFileList->headerItem()->setTextAlignment(KeyColumn, Qt::AlignCenter);
  SrcFileList->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                                            "border-bottom: 1px solid palette(midlight); }"));
  hint(SrcFileList, "処理したいWAVファイルをここに登録します。");
  CheckAllBox = new QCheckBox(GroupBox1);
  place(CheckAllBox, 11, 195, 15, 17);
  CheckAllBox->setChecked(true);
  hint(CheckAllBox, "すべての項目にチェックを付け外しします。");
  AddSrcFileButton = button(GroupBox1, "ファイルを追加...", 32, 191, 99, 25);
  hint(AddSrcFileButton, "ダイアログからファイルを選んでリストに追加します。");
  DeleteSrcFileButton = button(GroupBox1, "リストから削除", 137, 191, 90, 25);
  hint(DeleteSrcFileButton, "選択したファイルをリストから削除します。");
  ClearSrcListButton = button(GroupBox1, "クリア", 233, 191, 43, 25);
  hint(ClearSrcListButton, "リストに登録されているファイルをすべてクリアします。");
  Label7 = label(GroupBox1, "ドラッグ&ドロップでもファイルを追加できます。", 347, 197);
  // Japanese glyphs are wider than the design font's; the hint ends at the frame's right margin.
  Label7->move(std::min(Label7->x(), GroupBox1->width() - px(9) - Label7->width()), Label7->y());

  // Advanced settings.
  GroupBox2 = group("詳細設定", 580, 8, 414, 289);
  Label1 = label(GroupBox2, "←効果弱", 64, 16);
  Label12 = label(GroupBox2, "抽出モードのときは逆になります", 145, 16);
  Label2 = label(GroupBox2, "効果強→", 323, 16);
  Label4 = label(GroupBox2, "振幅許容度", 10, 37);
  AParamBar = bar(GroupBox2, 70, 35, 280, 32, ToleranceBarMin, ToleranceBarMax, 5, 5);
  AParamBar->setValue(10);
  hint(AParamBar, "左右チャンネルの振幅ずれの許容度を設定します。右へ行くほど効果は強くなります。");
  AParamLabel = label(GroupBox2, "", 350, 37);
  Label3 = label(GroupBox2, "位相許容度", 10, 70);
  PParamBar = bar(GroupBox2, 70, 68, 280, 32, ToleranceBarMin, ToleranceBarMax, 5, 5);
  PParamBar->setValue(15);
  hint(PParamBar, "左右チャンネルの位相ずれの許容度を設定します。右へ行くほど効果は強くなります。");
  PParamLabel = label(GroupBox2, "", 350, 70);
  FullRangeBox = new QCheckBox(QStringLiteral("帯域制限する"), GroupBox2);
  place(FullRangeBox, 45, 108, 93, 17);
  FullRangeBox->setChecked(true);
  hint(FullRangeBox, "チェックを外すと下の設定は無視され、全周波数帯域が処理対象になります。");
  Label9 = label(GroupBox2, "帯域プリセット", 176, 110);
  SetFreqRangeBox = new QComboBox(GroupBox2);
  for (const char* name : Messages::FreqPresetNames) SetFreqRangeBox->addItem(QString::fromUtf8(name));
  place(SetFreqRangeBox, 247, 106, 129, 21);
  hint(SetFreqRangeBox, "音源に応じて最適な周波数帯域を設定します。");
  Label5 = label(GroupBox2, "下限周波数", 10, 142);
  LowFreqBar = bar(GroupBox2, 70, 140, 280, 32, FreqBarMin, FreqBarMax, 10, 100);
  LowFreqBar->setValue(FreqBarMin);
  hint(LowFreqBar, "処理を行う周波数帯域の下限を設定します。下限周波数は上限周波数より小さくなければなりません。");
  const QFont fixed = [&] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(font().pointSizeF());
    return f;
  }();
  LowFreqLabel = label(GroupBox2, "", 350, 142);
  LowFreqLabel->setFont(fixed);
  Label13 = label(GroupBox2, "20", 76, 170);
  Label14 = label(GroupBox2, "200", 158, 170);
  Label15 = label(GroupBox2, "2000", 239, 170);
  Label16 = label(GroupBox2, "20000", 321, 170);
  Label6 = label(GroupBox2, "上限周波数", 10, 189);
  HighFreqBar = bar(GroupBox2, 70, 187, 280, 32, FreqBarMin, FreqBarMax, 10, 100);
  HighFreqBar->setValue(FreqBarMax);
  hint(HighFreqBar, "処理を行う周波数帯域の上限を設定します。上限周波数は下限周波数より大きくなければなりません。");
  HighFreqLabel = label(GroupBox2, "", 350, 189);
  HighFreqLabel->setFont(fixed);
  Label8 = label(GroupBox2, "フレームサイズ", 10, 229);
  FrameSizeBox = new QComboBox(GroupBox2);
  FrameSizeBox->addItems({QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                          QStringLiteral("16384"), QStringLiteral("32768")});
  FrameSizeBox->setCurrentIndex(FrameIndexDefault);
  place(FrameSizeBox, 82, 225, 55, 21);
  hint(FrameSizeBox, "FFTを行う際のサンプル数を設定します。大きくするほど周波数分解能は上がりますが、時間分解能が下がります。");
  Label17 = label(GroupBox2, "定位補正", 151, 226);
  BalanceBar = bar(GroupBox2, 197, 223, 153, 25, BalanceBarMin, BalanceBarMax, 5, 49);
  BalanceBar->setValue(BalanceBarCentre);
  hint(BalanceBar, "ボーカルの定位を補正します。ボーカルの定位が中央からずれている場合に有効です。");
  BalanceResetButton = button(GroupBox2, "中央", 356, 223, 45, 25);
  hint(BalanceResetButton, "定位補正を中央に戻します。");
  Label19 = label(GroupBox2, "位相補正", 151, 257);
  PhaseBar = bar(GroupBox2, 197, 254, 153, 25, PhaseBarMin, PhaseBarMax, 5, 15);
  PhaseBar->setValue(0);
  hint(PhaseBar, "ボーカルの位相を補正します。ボーカルの位相が左右にずれている場合に有効です。");
  PhaseResetButton = button(GroupBox2, "±0", 356, 254, 45, 25);
  hint(PhaseResetButton, "位相補正を0に戻します。");

  // Processing mode: five items in three columns, filled column by column.
  ModeSelectButton = group("処理モード", 8, 239, 361, 66);
  ModeSelectGroup = new QButtonGroup(client);
  const char* modeNames[] = {"ボーカル除去", "ボーカル抽出", "帯域除去", "帯域抽出", "キーチェンジのみ"};
  for (int i = 0; i < 5; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(modeNames[i]), ModeSelectButton);
    place(radio, 10 + (i / 2) * 117, 18 + (i % 2) * 22, 112, 20);
    ModeSelectGroup->addButton(radio, i);
  }
  ModeSelectGroup->button(0)->setChecked(true);
  hint(ModeSelectButton,
       "ボーカルを除去（低減）するか、ボーカルを抽出（強調）するかを選択します。周波数帯域内だけを除去・抽出したり、キーチェンジだけを行うこともできます。");

  // Key change of the selected file.
  GroupBox4 = group("キーチェンジ", 376, 239, 197, 66);
  Label11 = label(GroupBox4, "♭", 11, 29);
  KeyShiftBar = bar(GroupBox4, 24, 26, 150, 26, -7, 7, 1, 1);
  KeyShiftBar->setValue(0);
  hint(KeyShiftBar,
       "ファイルリストで選択した曲のキーを半音単位で上下します。＃はキーを高くし、♭はキーを低くします。");
  Label10 = label(GroupBox4, "＃", 174, 29);

  // Options.
  GroupBox5 = group("オプション", 8, 311, 368, 57);
  NormalizeBox = new QCheckBox(QStringLiteral("ノーマライズする"), GroupBox5);
  place(NormalizeBox, 14, 23);
  NormalizeBox->setChecked(true);
  hint(NormalizeBox, "処理後の音量を歪まない範囲で最大まで引き上げます。");
  OutSMFBox = new QCheckBox(QStringLiteral("MIDIファイルを出力する"), GroupBox5);
  place(OutSMFBox, 113, 23);
  hint(OutSMFBox, "ボーカルから自動採譜してMIDIファイルを出力します。ボーカル抽出モードのときしか機能しません。");
  SetSMFButton = button(GroupBox5, "自動採譜の設定...", 247, 19, 114, 25);
  hint(SetSMFButton, "自動採譜の詳細な設定を行います。");

  // User presets.
  GroupBox6 = group("ユーザー設定", 383, 311, 191, 57);
  UserSetBox = new QComboBox(GroupBox6);
  place(UserSetBox, 11, 21, 103, 21);
  hint(UserSetBox, "あらかじめ登録したユーザー設定を呼び出します。");
  UserSetButton = button(GroupBox6, "登録", 120, 19, 59, 25);
  hint(UserSetButton, "現在の設定を選択したユーザー設定に登録します。");

  // File output: the run's commands, its two bars and the status line.
  GroupBox3 = group("ファイル出力", 8, 374, 566, 75);
  ProcessButton = button(GroupBox3, "処理開始...", 10, 18, 92, 25);
  ProcessButton->setDefault(true);
  hint(ProcessButton, "出力先フォルダを指定して処理を開始します。");
  BreakButton = button(GroupBox3, "中止", 10, 45, 92, 25);
  hint(BreakButton, "処理を中断します。");
  BatchProgressBar = new QProgressBar(GroupBox3);
  place(BatchProgressBar, 110, 20, 446, 14);
  ProgressBar = new QProgressBar(GroupBox3);
  place(ProgressBar, 110, 38, 446, 14);
  for (QProgressBar* p : {BatchProgressBar, ProgressBar}) {
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
  }
  StatusLabel = new QLabel(GroupBox3);
  place(StatusLabel, 110, 54, 446, 17);

  // Real-time preview.
  GroupBox7 = group("リアルタイムプレビュー", 580, 303, 414, 89);
  RealtimePreviewButton = button(GroupBox7, "再生", 10, 22, 75, 27);
  RealtimePreviewButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  hint(RealtimePreviewButton, "選択中のファイルを再生しながら処理の効果を確認します。");
  StopButton = button(GroupBox7, "停止", 10, 54, 75, 27);
  StopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  hint(StopButton, "再生を停止して先頭に戻します。");
  VolumeLabel = label(GroupBox7, "音量", 96, 28);
  VolumeBar = bar(GroupBox7, 150, 22, 256, 28, 0, 200, 10, 20);
  VolumeBar->setValue(40);
  hint(VolumeBar, "再生音量を調整します。");
  PlayPosLabel = label(GroupBox7, "再生位置", 96, 58);
  PlayPosBar = bar(GroupBox7, 150, 54, 256, 24, 0, 400, 10, 0);
  hint(PlayPosBar, "現在の再生位置を表示・変更します。");

  // The maker's logo, the version, help and the converter page.
  LogoImage = new TLogoImage(client);
  place(LogoImage, 580, 398, 200, 48);
  VersionLabel = new QLabel(client);
  QFont versionFont = font();
  versionFont.setPixelSize(px(13));
  VersionLabel->setFont(versionFont);
  place(VersionLabel, 793, 403, 110, 20);
  HelpButton = button(client, "ヘルプ(&H)", 915, 410, 79, 25);
  HelpButton->setIcon(QIcon::fromTheme(QStringLiteral("help-browser")));
  hint(HelpButton, "オンラインマニュアルを開きます。");
  GetConverterButton = button(client, "WAV変換ツールを入手(&W)", 847, 455, 147, 25);

  // The tooltip that shows a bar's position above its thumb while it is dragged.
  for (QSlider* s : {KeyShiftBar, BalanceBar, PhaseBar}) {
    connect(s, &QSlider::sliderMoved, s, [s](int value) {
      QStyleOptionSlider option;
      option.initFrom(s);
      option.orientation = s->orientation();
      option.minimum = s->minimum();
      option.maximum = s->maximum();
      option.sliderPosition = value;
      option.sliderValue = value;
      const QRect thumb = s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s);
      QToolTip::showText(s->mapToGlobal(QPoint(thumb.center().x(), thumb.top() - 24)), QString::number(value), s);
    });
  }

  // The value labels hold their widest texts while the layout is checked.
  AParamLabel->setText(QStringLiteral("6.0dB"));
  PParamLabel->setText(QStringLiteral("60°"));
  LowFreqLabel->setText(QStringLiteral("21929.6Hz"));
  HighFreqLabel->setText(QStringLiteral("21929.6Hz"));
  VersionLabel->setText(QStringLiteral("Version %1").arg(QString::fromUtf8(MainFormTexts::Version)));
  for (QLabel* l : {AParamLabel, PParamLabel, LowFreqLabel, HighFreqLabel}) l->adjustSize();

  client->setFixedSize(px(1002), px(489));
  setFixedSize(px(1002), px(489));
  setAcceptDrops(true);
}

void TMainForm::CreatePopupMenu() {
  // "処理開始..." is the window's default button: Enter starts a run wherever the focus is.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QAction(this);
    enter->setShortcut(QKeySequence(key));
    connect(enter, &QAction::triggered, this, [this] {
      if (ProcessButton->isEnabled()) ProcessButton->animateClick();
    });
    addAction(enter);
  }

  MainPopupMenu = new QMenu(this);
  auto item = [this](const char* caption, const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);   // shortcuts work while the window has the focus, menu open or not
    MainPopupMenu->addAction(action);
    return action;
  };
  AddSrcFileMenu = item("ファイルを追加...", QKeySequence(Qt::CTRL | Qt::Key_O));
  DeleteSrcFileMenu = item("リストから削除", QKeySequence(Qt::Key_Delete));
  ClearSrcListMenu = item("リストをクリア", QKeySequence(Qt::CTRL | Qt::Key_L));
  MainPopupMenu->addSeparator();
  ProcessMenu = item("処理開始...", QKeySequence(Qt::CTRL | Qt::Key_P));
  BreakMenu = item("中止", QKeySequence(Qt::CTRL | Qt::Key_C));
  MainPopupMenu->addSeparator();
  PreviewMenu = item("リアルタイム再生", QKeySequence(Qt::CTRL | Qt::Key_T));
  N2 = item("停止", QKeySequence(Qt::CTRL | Qt::Key_S));
  MainPopupMenu->addSeparator();
  WAVW1 = item("WAV変換ツールを入手(&W)", QKeySequence());
  HelpMenu = item("ヘルプ(&H)", QKeySequence());
}

void TMainForm::ConnectHandlers() {
  connect(AddSrcFileButton, &QPushButton::clicked, this, &TMainForm::AddSrcFileButtonClick);
  connect(AddSrcFileMenu, &QAction::triggered, this, &TMainForm::AddSrcFileButtonClick);
  connect(DeleteSrcFileButton, &QPushButton::clicked, this, &TMainForm::DeleteSrcFileButtonClick);
  connect(DeleteSrcFileMenu, &QAction::triggered, this, &TMainForm::DeleteSrcFileButtonClick);
  connect(ClearSrcListButton, &QPushButton::clicked, this, &TMainForm::ClearSrcListButtonClick);
  connect(ClearSrcListMenu, &QAction::triggered, this, &TMainForm::ClearSrcListButtonClick);
  connect(CheckAllBox, &QCheckBox::clicked, this, &TMainForm::CheckAllBoxClick);
  connect(SrcFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            for (const QModelIndex& index : deselected.indexes()) {
              if (index.column() == NameColumn && index.isValid()) {
                SrcFileListSelectItem(SrcFileList->topLevelItem(index.row()), false);
              }
            }
            for (const QModelIndex& index : selected.indexes()) {
              if (index.column() == NameColumn && index.isValid()) {
                SrcFileListSelectItem(SrcFileList->topLevelItem(index.row()), true);
              }
            }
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
  connect(ProcessButton, &QPushButton::clicked, this, &TMainForm::ProcessButtonClick);
  connect(ProcessMenu, &QAction::triggered, this, &TMainForm::ProcessButtonClick);
  connect(BreakButton, &QPushButton::clicked, this, &TMainForm::BreakButtonClick);
  connect(BreakMenu, &QAction::triggered, this, &TMainForm::BreakButtonClick);
  ConnectPreviewHandlers();
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
  MainPopupMenu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void TMainForm::FormCreate() {
  PresetApplying = false;
  PreviewPositionUpdating = false;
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
  LoadSettings();
  FillUserSetBox();
  // Only the user's choice applies a preset; the selection made above does not.
  connect(UserSetBox, &QComboBox::activated, this, &TMainForm::UserSetBoxChange);
  connect(UserSetButton, &QPushButton::clicked, this, &TMainForm::UserSetButtonClick);
  connect(HelpButton, &QPushButton::clicked, this, &TMainForm::HelpButtonClick);
  connect(HelpMenu, &QAction::triggered, this, &TMainForm::HelpButtonClick);
  connect(GetConverterButton, &QPushButton::clicked, this, &TMainForm::GetConverterButtonClick);
  connect(WAVW1, &QAction::triggered, this, &TMainForm::GetConverterButtonClick);
  connect(LogoImage, &TLogoImage::clicked, this, &TMainForm::LogoImageClick);

}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TMainForm::FormShow() { StartUpdateCheck(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing raises the cancel flag; a run that still works stops at its next block, and the
  // window goes once it has.
  // The user closing the window mid-run is asked first; a close the program makes itself (the
  // end of a session, a signal) goes ahead.
  if (BatchRun && BatchRun->Running() && event->spontaneous() && !CloseAfterRun &&
      ConfirmDialog(QCoreApplication::translate("Messages", RunTexts::StopAndClose), this, false) != ConfirmYes) {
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
  StopPreview();      // nothing is heard once the window is gone
  BatchRun.reset();   // joins a worker that may still be on its last block
  SaveSettings();     // a failure shows its message and the shut-down goes on
  // Without our private folder the name would be a bare one in whatever folder we were started in.
  if (!TempDir.isEmpty()) QFile::remove(PreviewTempPath);
}

// ---------------------------------------------------------------------------------------------
// Source file list

QString TMainForm::GetSrcFileName(int index) const {
  if (index < 0 || index >= SrcFileList->topLevelItemCount()) return {};
  const QTreeWidgetItem* item = SrcFileList->topLevelItem(index);
  return QString::fromStdString(
      JoinListPath(item->text(FolderColumn).toStdString(), item->text(NameColumn).toStdString()));
}

int TMainForm::GetKeyShift(int index) const {
  if (index < 0 || index >= SrcFileList->topLevelItemCount()) return 0;
  return SrcFileList->topLevelItem(index)->text(KeyColumn).toInt();
}

int TMainForm::SelectedCount() const {
  return static_cast<int>(SrcFileList->selectedItems().size());
}

QString TMainForm::GetSelectedSrcFileName() const {
  const QList<QTreeWidgetItem*> selected = SrcFileList->selectedItems();
  if (selected.size() != 1) return {};
  return GetSrcFileName(SrcFileList->indexOfTopLevelItem(selected.front()));
}

void TMainForm::AddSrcFile(const QString& path) {
  static quint64 nextEntryId = 1;
  const TListPath split = SplitListPath(QDir::cleanPath(path).toStdString());
  auto* item = new QTreeWidgetItem;
  item->setText(NameColumn, QString::fromStdString(split.Name));
  item->setText(FolderColumn, QString::fromStdString(split.Folder));
  item->setText(KeyColumn, QStringLiteral("0"));
  item->setTextAlignment(KeyColumn, Qt::AlignCenter);
  item->setCheckState(NameColumn, Qt::Checked);
  item->setData(NameColumn, EntryIdRole, nextEntryId++);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  SrcFileList->addTopLevelItem(item);
  SourceDir = QString::fromStdString(split.Folder);
}

void TMainForm::AddDroppedFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir()) continue;
    if (!IsSourceFileName(path.toStdString())) continue;
    AddSrcFile(info.absoluteFilePath());
  }
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptFiles && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  if (!AcceptFiles) return;
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  AddDroppedFiles(paths);
  event->acceptProposedAction();
}

void TMainForm::AddSrcFileButtonClick() {
  const QStringList filters{QString::fromUtf8(MainFormTexts::OpenFilter), QString::fromUtf8(MainFormTexts::OpenFilterAudio)};
  QStringList files;
  if (ModalSeam().OpenFiles) {
    files = ModalSeam().OpenFiles(this, SourceDir, filters.join(QStringLiteral(";;")));
  } else {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(SourceDir);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    if (dialog.exec() != QDialog::Accepted) return;
    files = dialog.selectedFiles();
  }
  for (const QString& file : files) AddSrcFile(file);
}

void TMainForm::DeleteSrcFileButtonClick() {
  const QList<QTreeWidgetItem*> selected = SrcFileList->selectedItems();
  if (selected.size() != 1) return;
  delete selected.front();
}

void TMainForm::ClearSrcListButtonClick() {
  SrcFileList->clear();
}

void TMainForm::CheckAllBoxClick() {
  const Qt::CheckState state = CheckAllBox->isChecked() ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < SrcFileList->topLevelItemCount(); ++i) SrcFileList->topLevelItem(i)->setCheckState(NameColumn, state);
}

void TMainForm::SrcFileListSelectItem(QTreeWidgetItem* item, bool) {
  if (item) KeyShiftBar->setValue(item->text(KeyColumn).toInt());
}

void TMainForm::KeyShiftBarChange() {
  QTreeWidgetItem* target = nullptr;
  const QList<QTreeWidgetItem*> selected = SrcFileList->selectedItems();
  if (selected.size() == 1) {
    target = selected.front();
  } else if (SrcFileList->topLevelItemCount() == 1) {
    target = SrcFileList->topLevelItem(0);
  }
  if (target) target->setText(KeyColumn, QString::number(KeyShiftBar->value()));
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
  if (!PresetApplying) SetDefault();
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
  if (Processing || !ProcessButton->isEnabled()) return;   // a run or a preview is on
  if (SrcFileList->topLevelItemCount() == 0) {
    InfoDialog(QString::fromUtf8(MainFormTexts::AddSourceFirst), this);
    return;
  }
  std::vector<TBatchRun::TJob> jobs;
  for (int i = 0; i < SrcFileList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = SrcFileList->topLevelItem(i);
    if (item->checkState(NameColumn) != Qt::Checked) continue;
    jobs.push_back({QFile::encodeName(GetSrcFileName(i)).toStdString(), GetKeyShift(i),
                    item->data(NameColumn, EntryIdRole).toULongLong()});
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
  const QString title = QString::fromUtf8(MainFormTexts::ChooseOutputFolder);
  bool confirmed = false;
  if (ModalSeam().Folder) {
    confirmed = ModalSeam().Folder(folder, title, this, DestDir);
  } else {
    const QString chosen = QFileDialog::getExistingDirectory(this, title, DestDir);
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
    bool any = false;
    for (const auto& result : SongOutputs({job.Path, out, job.KeyShift, {}, 1}, settings)) {
      std::error_code ec;
      if (std::filesystem::exists(result, ec)) ++existing, any = true;
    }
    if (any) skip.push_back(job.EntryId);
  }
  if (existing > 0) {
    switch (AskAboutExistingResults(existing)) {
      case TExistingChoice::Replace: skip.clear(); break;
      case TExistingChoice::Skip: break;
      case TExistingChoice::Cancel:
        BatchFinished(QString(), false);
        return;
    }
  }

  Processing = true;
  SetProcessingLocked(true);
  BatchProgressBar->setRange(0, 100);
  BatchProgressBar->setValue(0);
  for (int i = 0; i < SrcFileList->topLevelItemCount(); ++i) {
    SrcFileList->topLevelItem(i)->setIcon(NameColumn, QIcon());
    SrcFileList->topLevelItem(i)->setToolTip(NameColumn, QString());
  }
  BatchRun->Start(std::move(jobs), folder, settings, TempDir, Jobs, std::move(skip));
}

void TMainForm::BatchFinished(const QString& folder, bool confirmed) {
  if (confirmed) {
    BatchProgressBar->setValue(100);
    DestDir = folder;
  }
  if (CloseAfterRun) {
    close();
    return;
  }
  // The short pause lets the full bar be seen before both bars return to 0.
  QTimer::singleShot(200, this, [this, confirmed] {
    BatchProgressBar->setValue(0);
    StatusLabel->setText(QString());
    if (confirmed) SetProcessingLocked(false);
    Processing = false;
  });
}

TMainForm::TExistingChoice TMainForm::AskAboutExistingResults(int count) {
  const QString text = QCoreApplication::translate("Messages", RunTexts::ExistingResults).arg(count);
  if (ModalSeam().Message) {
    const int answer = ModalSeam().Message(TMessageKind::Confirm, text, this, true);
    return answer == ConfirmYes ? TExistingChoice::Replace
                                : answer == ConfirmNo ? TExistingChoice::Skip : TExistingChoice::Cancel;
  }
  QMessageBox box(QMessageBox::Question, MessageCaption(TMessageKind::Confirm), text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("Messages", RunTexts::Replace));
  box.button(QMessageBox::No)->setText(QCoreApplication::translate("Messages", RunTexts::SkipThose));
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
  const QString line = QCoreApplication::translate("Messages", RunTexts::Summary)
                           .arg(summary.Done)
                           .arg(summary.Failed)
                           .arg(summary.Stopped)
                           .arg(summary.Skipped);
  LastRunSummary = line;
  QTimer::singleShot(250, this, [this, line] { StatusLabel->setText(line); });   // after the bars' pause
  QString details;
  if (!summary.Failures.isEmpty())
    details += QCoreApplication::translate("Messages", RunTexts::FailuresHeading) + "\n" + summary.Failures.join("\n");
  if (!summary.Warnings.isEmpty())
    details += (details.isEmpty() ? QString() : QStringLiteral("\n\n")) +
               QCoreApplication::translate("Messages", RunTexts::WarningsHeading) + "\n" + summary.Warnings.join("\n");
  auto* box = new QMessageBox(summary.Failed > 0 ? QMessageBox::Warning : QMessageBox::Information,
                              MessageCaption(summary.Failed > 0 ? TMessageKind::Warning : TMessageKind::Info), line,
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("RunSummary"));
  if (!details.isEmpty()) box->setDetailedText(details);
  QPushButton* open = box->addButton(QCoreApplication::translate("Messages", RunTexts::OpenFolder),
                                     QMessageBox::ActionRole);
  connect(open, &QPushButton::clicked, this, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
  box->setModal(false);
  box->show();
}

void TMainForm::BreakButtonClick() {
  BatchRun->RequestBreak();
}

// A run locks what a preview locks, and the list with its buttons and drops besides.
void TMainForm::SetProcessingLocked(bool locked) {
  AcceptFiles = !locked;
  SetPreviewLocked(locked);
  for (QWidget* w : std::initializer_list<QWidget*>{SrcFileList, AddSrcFileButton, DeleteSrcFileButton,
                                                    ClearSrcListButton, CheckAllBox}) {
    w->setEnabled(!locked);
  }
}

void TMainForm::SetPreviewLocked(bool locked) {
  for (QWidget* w : std::initializer_list<QWidget*>{ProcessButton, RealtimePreviewButton, UserSetBox, KeyShiftBar,
                                                    FrameSizeBox}) {
    w->setEnabled(!locked);
  }
  ProcessMenu->setEnabled(!locked);
  PreviewMenu->setEnabled(!locked);
}
