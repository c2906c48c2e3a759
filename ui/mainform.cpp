#include "ui/mainform.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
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
#include <QScrollBar>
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
#include "ui/batchrun.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/messages.h"
#include "ui/previewpanel.h"
#include "ui/runcontroller.h"
#include "ui/runpanel.h"
#include "ui/panelparts.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/freqscale.h"
#include "ui/appsettings.h"
#include "ui/inifile.h"
#include "ui/language.h"
#include "ui/logoimage.h"
#include "ui/appinfo.h"
#include "ui/sourcelistmodel.h"
#include "ui/sliderthumb.h"
#include "ui/sourcelistview.h"
#include "ui/sourcepanel.h"
#include "ui/nativepath.h"
#include "ui/parameterpanel.h"
#include "ui/persongsettings.h"
#include "ui/songanalysisjob.h"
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

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  PageExt = QStringLiteral(".php");
  setWindowTitle(QStringLiteral("Hushwave"));
  if (!dynamic_cast<TToolTipTimingStyle*>(QApplication::style())) QApplication::setStyle(new TToolTipTimingStyle);
  setFont(DesktopFontWithJapanese());
  SourceList = new TSourceListModel(this);
  SourceList->setObjectName(QStringLiteral("SourceList"));
  DecodedCopies = std::make_shared<TDecodedCopies>();
  SongAnalysis = new TSongAnalysisJob(this);
  SongAnalysis->SetDecodedCopies(DecodedCopies);
  SongAnalysis->setObjectName(QStringLiteral("SongAnalysis"));
  CreateControls();
  CreateMenus();
  SetTabOrder();
  ConnectHandlers();
  WaveToMidiDialog = new TWaveToMidiDialog(this);
  WaveToMidiDialog->setObjectName(QStringLiteral("WaveToMidiDialog"));
  CreateRun();
  PrepareStart();
}

TMainForm::~TMainForm() { ShutDown(); }

// ---------------------------------------------------------------------------------------------
// Layout
//
// Sources top left, then the mode and key change, the options and presets, and the run; the
// advanced settings top right with the preview below them and the maker's corner under that.
// The source list takes whatever room the window gains. Below the least size the layout allows,
// which fits a 1280 × 720 work area in either language, the content scrolls; on a screen
// narrower than the two columns need, the right column stands under the left (FitToScreen).

void TMainForm::CreateControls() {
  Scroll = new QScrollArea(this);
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setWidgetResizable(true);
  ContentWidget = new QWidget;
  ContentWidget->setObjectName(QStringLiteral("Content"));
  Scroll->setWidget(ContentWidget);
  setCentralWidget(Scroll);
  ContentWidget->installEventFilter(this);
  // --- Source files ---
  SourcePanel = new TSourcePanel(*SourceList, ContentWidget);

  // --- Processing mode, key change, options and advanced settings: the parameter panel ---
  Parameters = new TParameterPanel(ContentWidget, this);
  SongSettings = new TPerSongSettings(*Parameters, *SourcePanel, *SourceList, this);

  // --- User presets ---
  PresetPanel = new TPresetPanel(ContentWidget);

  // --- File output: the run panel ---
  RunPanel = new TRunPanel(ContentWidget);

  // --- Real-time preview: the preview panel ---
  PreviewPanel = new TPreviewPanel(ContentWidget);

  // --- The maker's logo, the version, help and the converter page ---
  LogoImage = new TLogoImage(ContentWidget);
  LogoImage->setFixedSize(200, 48);
  LogoImage->setAccessibleName(QStringLiteral("Tallowmere"));
  VersionLabel = new QLabel(ContentWidget);
  QFont versionFont = font();
  versionFont.setPointSizeF(font().pointSizeF() * 13.0 / 11.0);  // 13 pixels beside the 11 of the design
  VersionLabel->setFont(versionFont);
  VersionLabel->setText(QStringLiteral("Version %1").arg(QString::fromUtf8(AppInfo::Version)));
  HelpButton = MakeButton(tr("ヘルプ(&H)"), ContentWidget);
  HelpButton->setIcon(QIcon::fromTheme(QStringLiteral("help-browser")));
  Hint(HelpButton, tr("マニュアルを開きます。"));
  GetConverterButton = MakeButton(tr("WAV変換ツールを入手(&W)"), ContentWidget);
  Hint(GetConverterButton, tr("あらゆるフォーマットをWAV形式に変換するツールのご案内です。"));

  NameObjects({{SourcePanel, "SourcePanel"},
               {PresetPanel, "PresetPanel"},
               {RunPanel, "RunPanel"},
               {PreviewPanel, "PreviewPanel"},
               {LogoImage, "LogoImage"},
               {VersionLabel, "VersionLabel"},
               {HelpButton, "HelpButton"},
               {GetConverterButton, "GetConverterButton"}});

  // --- The two columns ---
  auto* left = new QWidget;
  {
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(Parameters->ModeChoice(), 1);
    modeRow->addWidget(Parameters->KeyGroup());
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(Parameters->OptionsPanel(), 1);
    optionsRow->addWidget(PresetPanel);
    column->addWidget(SourcePanel, 1);
    column->addLayout(modeRow);
    column->addLayout(optionsRow);
    column->addWidget(RunPanel);
  }
  auto* right = new QWidget;
  {
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Parameters->AdvancedPanel());
    column->addWidget(PreviewPanel);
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
  Columns = new QSplitter(Qt::Horizontal, ContentWidget);
  Columns->setObjectName(QStringLiteral("Columns"));
  Columns->setChildrenCollapsible(false);
  Columns->addWidget(left);
  Columns->addWidget(right);
  Columns->setStretchFactor(0, 1);
  Columns->setStretchFactor(1, 0);
  auto* content = new QVBoxLayout(ContentWidget);
  content->addWidget(Columns);
  setAcceptDrops(true);
}

void TMainForm::CreateMenus() {
  // Every command has one action: the pop-up menu and the menu bar show the same ones, and their
  // shortcuts work while the window has the focus, whichever menu is open.
  auto command = [this](const char* name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
  };
  AddSrcFileMenu = command("AddSrcFileMenu", tr("ファイルを追加..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  DeleteSrcFileMenu = command("DeleteSrcFileMenu", tr("リストから削除"), QKeySequence(Qt::Key_Delete));
  ClearSrcListMenu = command("ClearSrcListMenu", tr("リストをクリア"), QKeySequence(Qt::CTRL | Qt::Key_L));
  ProcessMenu = command("ProcessMenu", tr("処理開始..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  BreakMenu = command("BreakMenu", tr("中止"), QKeySequence(Qt::CTRL | Qt::Key_C));
  PreviewMenu = command("PreviewMenu", tr("リアルタイム再生"), QKeySequence(Qt::CTRL | Qt::Key_T));
  StopMenu = command("StopMenu", tr("停止"), QKeySequence(Qt::CTRL | Qt::Key_S));
  GetConverterMenu = command("GetConverterMenu", tr("WAV変換ツールを入手(&W)"), QKeySequence());
  HelpMenu = command("HelpMenu", tr("ヘルプ(&H)"), QKeySequence(Qt::Key_F1));
  QuitMenu = command("QuitMenu", tr("終了(&Q)"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  QuitMenu->setMenuRole(QAction::QuitRole);
  UpdateCheckMenu = new QAction(tr("起動時に更新を確認する(&U)"), this);
  UpdateCheckMenu->setObjectName(QStringLiteral("UpdateCheckMenu"));
  UpdateCheckMenu->setCheckable(true);

  MainPopupMenu = new QMenu(this);
  MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
  MainPopupMenu->addActions({AddSrcFileMenu, DeleteSrcFileMenu, ClearSrcListMenu});
  MainPopupMenu->addSeparator();
  MainPopupMenu->addActions({ProcessMenu, BreakMenu});
  MainPopupMenu->addSeparator();
  MainPopupMenu->addActions({PreviewMenu, StopMenu});
  MainPopupMenu->addSeparator();
  MainPopupMenu->addActions({GetConverterMenu, HelpMenu});
  SourcePanel->SetWindowCommands(MainPopupMenu->actions());

  MainMenuBar = menuBar();
  MainMenuBar->setObjectName(QStringLiteral("MainMenuBar"));
  QMenu* file = MainMenuBar->addMenu(tr("ファイル(&F)"));
  file->addActions({AddSrcFileMenu, DeleteSrcFileMenu, ClearSrcListMenu});
  file->addSeparator();
  file->addAction(QuitMenu);
  QMenu* edit = MainMenuBar->addMenu(tr("編集(&E)"));
  edit->addActions({Parameters->UndoAction(), Parameters->RedoAction()});
  addActions({Parameters->UndoAction(), Parameters->RedoAction()});
  QMenu* run = MainMenuBar->addMenu(tr("処理(&P)"));
  run->addActions({ProcessMenu, BreakMenu});
  QMenu* preview = MainMenuBar->addMenu(tr("プレビュー(&V)"));
  preview->addActions({PreviewMenu, StopMenu});
  QMenu* settings = MainMenuBar->addMenu(tr("設定(&S)"));
  settings->addAction(UpdateCheckMenu);
  QMenu* language = settings->addMenu(tr("表示言語(&L)"));
  LanguageMenuGroup = new QActionGroup(this);
  LanguageMenuGroup->setObjectName(QStringLiteral("LanguageMenuGroup"));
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
  QList<QWidget*> chain = SourcePanel->TabChain();
  chain << Parameters->LeftTabChain();
  chain << PresetPanel->TabChain();
  chain << RunPanel->TabChain();
  chain << Parameters->RightTabChain();
  chain << PreviewPanel->TabChain();
  chain << QList<QWidget*>{HelpButton, GetConverterButton};
  for (int i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void TMainForm::ConnectHandlers() {
  connect(SourcePanel, &TSourcePanel::AddRequested, this, &TMainForm::AddSongs);
  // Delete and Clear are steps of Edit › Undo, in their turn among the settings' steps.
  connect(SourcePanel, &TSourcePanel::Taken, this, [this](const TSourceListModel::TTaken& taken) {
    Parameters->RecordOutsideStep(
        [this, taken] {
          SourcePanel->PutBack(taken);
          return true;
        },
        [this, taken] { return SourcePanel->TakeAgain(taken); });
  });
  connect(AddSrcFileMenu, &QAction::triggered, this, &TMainForm::AddSongs);
  connect(DeleteSrcFileMenu, &QAction::triggered, this, &TMainForm::RemoveSelectedSongs);
  connect(ClearSrcListMenu, &QAction::triggered, this, &TMainForm::ClearSongs);
  connect(SourcePanel, &TSourcePanel::RowSelectionChanged, this, &TMainForm::ShowSelectedSong);
  // Return in the list starts a run, as the run's button would.
  connect(SourcePanel, &TSourcePanel::ReturnPressed, RunPanel, &TRunPanel::PressStart);
  connect(Parameters, &TParameterPanel::KeyShiftChanged, this, &TMainForm::SetSelectedKeyShift);
  connect(Parameters, &TParameterPanel::TranscriptionSetupRequested, this, &TMainForm::EditTranscriptionSettings);
  connect(Parameters, &TParameterPanel::StatusMessage, this, &TMainForm::ShowStatus);
  connect(SongSettings, &TPerSongSettings::StatusMessage, this, &TMainForm::ShowStatus);
  connect(SongSettings, &TPerSongSettings::StatusDone, this, [this](const QString& words) {
    if (RunPanel->Status() == words) RunPanel->ShowStatus(QString());
  });
  // Songs taken off the list (Remove, Clear) take their analysis and their preview with them.
  connect(SourceList, &QAbstractItemModel::rowsRemoved, this, &TMainForm::SongsRemoved);
  connect(SourceList, &QAbstractItemModel::modelReset, this, &TMainForm::SongsRemoved);
  connect(SongAnalysis, &TSongAnalysisJob::Progress, Parameters, &TParameterPanel::ShowSongAnalysisProgress);
  connect(SongAnalysis, &TSongAnalysisJob::Finished, this, [this](std::shared_ptr<const TSongAnalysisResult> result) {
    AnalysedSong = SongAnalysis->Song();
    Parameters->SetSongAnalysis(std::move(result));
  });
  connect(RunPanel, &TRunPanel::StartRequested, this, &TMainForm::StartRun);
  connect(ProcessMenu, &QAction::triggered, this, &TMainForm::StartRun);
  connect(RunPanel, &TRunPanel::StopRequested, this, &TMainForm::StopRun);
  connect(BreakMenu, &QAction::triggered, this, &TMainForm::StopRun);
  connect(QuitMenu, &QAction::triggered, this, &QWidget::close);
  connect(UpdateCheckMenu, &QAction::toggled, this, &TMainForm::SetUpdateCheckAtStart);
  connect(LanguageMenuGroup, &QActionGroup::triggered, this,
          [this](QAction* choice) { ChooseLanguage(choice->data().toString()); });
  ConnectPreviewHandlers();
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) { MainPopupMenu->popup(event->globalPos()); }

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void TMainForm::PrepareStart() {
  VersionLabel->setText(QStringLiteral("Version %1").arg(QString::fromUtf8(AppInfo::Version)));
  RunPanel->ShowStatus(QString());

  // Our private temporary folder; the fixed names below are safe only there.
  std::string error;
  if (const auto folder = PrivateTempFolder(error)) {
    TempDir = QString::fromStdString(folder->string());
    SweepLeftovers(*folder);  // what ended runs of this host left there
    if (!TempDir.endsWith(QLatin1Char('/'))) TempDir += QLatin1Char('/');
  }
  ProcessTempPath = TempDir + QString::fromUtf8(TempNames::ProcessWave);
  PreviewTempPath = TempDir + QString::fromUtf8(TempNames::PreviewWave);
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
  {
    QStringList names;
    for (const TUserSet& set : Presets.All()) names << QString::fromStdString(set.Name);
    PresetPanel->FillEntries(names);
  }
  FitToScreen();
  {
    const TIniFile ini(IniFileName.toStdString());
    const QSignalBlocker quiet(UpdateCheckMenu);
    UpdateCheckMenu->setChecked(!ini.ReadError() && ReadSetting(ini, AppSettings::UpdateCheck));
    const QString language = QString::fromStdString(ReadSetting(ini, AppSettings::Language)).trimmed().toLower();
    for (QAction* choice : LanguageMenuGroup->actions()) {
      if (choice->data().toString() == language) choice->setChecked(true);
    }
    if (!LanguageMenuGroup->checkedAction()) LanguageMenuGroup->actions().front()->setChecked(true);
  }
  // Only the user's choice applies a preset; the selection made above does not.
  connect(PresetPanel, &TPresetPanel::ChoiceActivated, this, &TMainForm::RecallPreset);
  connect(PresetPanel, &TPresetPanel::StoreRequested, this, &TMainForm::StorePreset);
  connect(HelpButton, &QPushButton::clicked, this, &TMainForm::OpenManual);
  connect(HelpMenu, &QAction::triggered, this, &TMainForm::OpenManual);
  connect(GetConverterButton, &QPushButton::clicked, this, &TMainForm::OpenConverterPage);
  connect(GetConverterMenu, &QAction::triggered, this, &TMainForm::OpenConverterPage);
  connect(LogoImage, &TLogoImage::clicked, this, &TMainForm::OpenMakerPage);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (Shown) return;
  Shown = true;
  SettleOnScreen();
}

void TMainForm::SettleOnScreen() {
  FitToScreen();
  // A window manager on a busy machine may frame, place and size the window a good while after it
  // was shown, and the window may grow once its fonts are in: until the user first clicks or types
  // in the program, every move is the window manager's and the window is kept within the screen.
  // From then on, moves are the user's.
  Settling = true;
  qApp->installEventFilter(this);
  // Once the window has painted, so that the consent question stands over a window that shows.
  QTimer::singleShot(0, this, &TMainForm::StartUpdateCheck);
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
  // A screen narrower than the two columns side by side need gets the right column under the left:
  // the content then scrolls down, never sideways.
  {
    const QMargins margins = ContentWidget->layout()->contentsMargins();
    const int sideBySide = Columns->widget(0)->minimumSizeHint().width() +
                           Columns->widget(1)->minimumSizeHint().width() + Columns->handleWidth() + margins.left() +
                           margins.right() + 1;
    const Qt::Orientation wanted = sideBySide <= room.width() ? Qt::Horizontal : Qt::Vertical;
    if (Columns->orientation() != wanted) {
      Columns->setOrientation(wanted);
      ContentWidget->layout()->activate();
    }
  }
  // The content's least and preferred sizes, with the menu bar above it, and a pixel to spare for
  // the rounding of a fractional scale factor (at 1.5 a 1098-pixel window may come out 1097.3).
  const QSize menu(1, MainMenuBar->sizeHint().height() + 1);
  QSize least = ContentWidget->minimumSizeHint() + menu;
  // Content taller than the screen scrolls down; the window is then wider by the scroll bar, so
  // that the bar does not take the content's width and make it scroll sideways as well.
  if (least.height() > room.height()) least.rwidth() += Scroll->verticalScrollBar()->sizeHint().width();
  setMinimumSize(least.boundedTo(room));
  if (!Shown) {
    resize((ContentWidget->sizeHint() + menu).expandedTo(least).boundedTo(room));
  } else if (width() > room.width() || height() > room.height()) {
    resize(size().boundedTo(room));
  }
  // Within the work area, as far as it goes. At a fractional scale factor the frame's size in
  // logical pixels is rounded, and its last device pixel may lie one beyond; a pixel of slack
  // keeps it inside.
  const qreal ratio = devicePixelRatioF();
  const int slack = ratio == std::floor(ratio) ? 0 : 1;
  const QRect outer(pos(), size() + frame + QSize(slack, slack));
  const int x = std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  if (QPoint(x, y) != outer.topLeft()) move(x, y);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (Settling && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    Settling = false;
    qApp->removeEventFilter(this);
  }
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

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A window that grew beyond the screen (its least size followed longer texts or larger fonts) is
  // brought back within it, as a settling one is.
  const QScreen* screen = this->screen();
  if (Settling || (screen && !screen->availableGeometry().contains(frameGeometry())))
    QTimer::singleShot(0, this, &TMainForm::FitToScreen);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // However the user closes the window (Quit, the close box, the window manager), a run that works
  // is stopped only when they say so; a close the program makes itself goes ahead (CloseUnasked).
  if (!Quitting && Run && Run->Running() &&
      ConfirmDialog(tr("処理中です。処理を中止して閉じますか？"), this, false) != TConfirmResult::Yes) {
    event->ignore();
    return;
  }
  Quitting = true;
  // The run stops at its next block; its end closes the window again (BatchFinished), and nobody
  // is left to read its summary.
  if (Run) {
    Run->Silence();
    Run->Stop();
  }
  if (Run && Run->Running()) {
    event->ignore();
    return;
  }
  // The summary of an earlier run goes with the window rather than keep the program alive.
  // (A box with its own button besides OK refuses a close; it is hidden and deleted instead.)
  for (QMessageBox* box : findChildren<QMessageBox*>(QStringLiteral("RunSummary"))) {
    box->hide();
    box->deleteLater();
  }
  ShutDown();
  event->accept();
  emit Gone();
}

void TMainForm::CloseUnasked() {
  Quitting = true;
  close();
}

void TMainForm::ShutDown() {
  if (Destroyed) return;
  Destroyed = true;
  StopPreview();  // nothing is heard once the window is gone
  SongAnalysis->Stop();
  Run.reset();     // joins a worker that may still be on its last block
  SaveSettings();  // a failure shows its message and the shut-down goes on
  // Without our private folder the name would be a bare one in whatever folder we were started in.
  if (!TempDir.isEmpty()) QFile::remove(PreviewTempPath);
}

// ---------------------------------------------------------------------------------------------
// Source file list

QByteArray TMainForm::GetSrcFileName(int index) const {
  return QByteArray::fromStdString(SourceList->Path(index).native());
}

int TMainForm::GetKeyShift(int index) const { return SourceList->KeyShift(index); }

int TMainForm::SelectedCount() const { return SourcePanel->SelectedCount(); }

QByteArray TMainForm::GetSelectedSrcFileName() const {
  const auto row = SourcePanel->SelectedRow();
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

void TMainForm::AddSongs() {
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
    WarningDialog(tr("次のファイルは曲として読めないため、追加しませんでした。\n"
                     "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。\n%1")
                      .arg(refused.join(QLatin1Char('\n'))),
                  this);
  }
}

// While a run works the list keeps its entries (the panel's removing is locked); adding stays open.
void TMainForm::RemoveSelectedSongs() { SourcePanel->RemoveSelected(); }
void TMainForm::ClearSongs() { SourcePanel->RemoveAll(); }

void TMainForm::ShowSelectedSong(int row, bool) {
  Parameters->ShowKeyShift(SourceList->KeyShift(row));
  FollowSelectedSong();
}

// The selected song is analysed for the stereo field and the suggestion (the previous song's
// analysis stops); with none selected, neither has a song.
void TMainForm::FollowSelectedSong() {
  const auto selected = SourcePanel->SelectedRow();
  if (!selected) {
    SongAnalysis->Stop();
    AnalysedSong.clear();
    Parameters->SetSongAnalysis(nullptr);
    return;
  }
  const std::filesystem::path song = SourceList->Path(*selected);
  if (SongAnalysis->Song() == song && (SongAnalysis->IsRunning() || AnalysedSong == song)) return;
  AnalysedSong.clear();
  Parameters->SongAnalysisStarted();
  SongAnalysis->Start(song, {}, TempDir.isEmpty() ? std::filesystem::path() : NativePath(TempDir));
}

void TMainForm::SetSelectedKeyShift(int semitones) {
  if (const auto row = SourcePanel->SelectedRow()) {
    SourceList->SetKeyShift(*row, semitones);
  } else if (SourceList->rowCount() == 1) {
    SourceList->SetKeyShift(0, semitones);
  }
}

void TMainForm::EditTranscriptionSettings() {
  TWaveToMidiParam param = Parameters->Transcription();
  WaveToMidiDialog->SetProperty(param);
  const int result = ModalSeam().Exec ? ModalSeam().Exec(WaveToMidiDialog) : WaveToMidiDialog->exec();
  if (result != QDialog::Accepted) return;
  WaveToMidiDialog->GetProperty(param);
  Parameters->SetTranscription(param);
}

TSettings TMainForm::TakeSnapshot() const { return Parameters->Settings(); }

TSettings TMainForm::SongSnapshot(int row) const { return SongSettings->SettingsOf(row); }

TResultOptions TMainForm::ResultOptions() const {
  TResultOptions options = WithWindowSetting(RunPanel->Format(), RunPanel->FormatSetting().value_or(0));
  options.Language = UiLanguage() == TUiLanguage::English ? TTitleLanguage::English : TTitleLanguage::Japanese;
  return options;
}

// ---------------------------------------------------------------------------------------------
// Batch run

bool TMainForm::IsProcessing() const { return Processing; }
bool TMainForm::BreakRequestedFlag() const { return Run && Run->BreakRaised(); }

void TMainForm::CreateRun() {
  TRunController::TSources sources;
  sources.PanelSettings = [this] { return SongSettings->PanelSettings(); };
  sources.OwnSettings = [this](int row) { return SongSettings->OwnSettingsOf(row); };
  sources.Result = [this] { return ResultOptions(); };
  sources.BandReversed = [this] { return Parameters->LowFreq() > Parameters->HighFreq(); };
  sources.SuggestPerSong = [this] { return Parameters->SuggestPerSong(); };
  Run = std::make_unique<TRunController>(*SourceList, std::move(sources),
                                         TRunController::BoxQuestions(this, [this](const QString& folder) {
                                           OpenLinkOrSay(QUrl::fromLocalFile(folder));
                                         }));
  RunPanel->Follow(Run->Batch());
  connect(Run.get(), &TRunController::Started, this, [this] {
    Processing = true;
    SetProcessingLocked(true);
    RunPanel->Begin();
  });
  connect(Run.get(), &TRunController::Ended, this, &TMainForm::BatchFinished);
}

void TMainForm::StartRun() {
  if (Processing || RunPanel->StartLocked()) return;  // a run or a preview is on
  Run->Start(DestDir, TempDir, Jobs);
}

void TMainForm::BatchFinished(const QString& folder, bool confirmed) {
  if (confirmed) {
    RunPanel->Complete();
    DestDir = folder;
  }
  if (Quitting) {
    close();
    return;
  }
  // The short pause lets the full bar be seen before both bars return to 0. A finished run's
  // summary (the run's, shown right after this) takes the status line in the same step, so
  // the window is never idle with the line still empty, however late the pause ends.
  QTimer::singleShot(200, this, [this, confirmed] {
    RunPanel->Clear();
    if (confirmed) {
      SetProcessingLocked(false);
      RunPanel->ShowStatus(Run->LastSummary());
    }
    Processing = false;
  });
}

void TMainForm::StopRun() { Run->Stop(); }

void TMainForm::ShowStatus(const QString& text) { RunPanel->ShowStatus(text); }

// A run locks what a preview locks, the key change and the list's removing commands besides; songs
// may still be added (they wait for the next run).
void TMainForm::SetProcessingLocked(bool locked) {
  SetPreviewLocked(locked);
  Parameters->SetKeyLocked(locked);
  SourcePanel->SetRemovingLocked(locked);
  DeleteSrcFileMenu->setEnabled(!locked);
  ClearSrcListMenu->setEnabled(!locked);
}

void TMainForm::SetPreviewLocked(bool locked) {
  RunPanel->SetStartLocked(locked);
  PreviewPanel->SetPlayLocked(locked);
  PresetPanel->SetChoiceLocked(locked);
  Parameters->SetPreviewLocked(locked);
  if (!locked) SongSettings->ShowSelected();  // the frame size the selected song has, held while it was locked
  ProcessMenu->setEnabled(!locked);
  PreviewMenu->setEnabled(!locked);
}
