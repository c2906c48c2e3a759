#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <filesystem>
#include <memory>

#include "engine/settings.h"
#include "ui/sourcelistview.h"
#include "ui/sourcepanel.h"
#include "ui/presetpanel.h"
#include "ui/presetstore.h"
#include "ui/previewpanel.h"
#include "ui/runpanel.h"
#include "ui/statuslabel.h"
#include "ui/userset.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QPushButton;
class TSourceListModel;
class TLogoImage;
class TWaveToMidiDialog;
class TIniFile;
class TMainFormPreview;
class TStereoHistogram;
class TParameterPanel;
class TPerSongSettings;
class TSongAnalysisJob;
class TDecodedCopies;
class TRunController;

// The one main window: the shell that puts the panels together (sources, parameters, presets, run,
// preview) and wires them, and owns the settings it loads and saves, the preview, the run (through
// its TRunController) and the analysis of the selected song. The parameters reach it as the
// parameter panel's one value.
//
// Threading contract: every member is touched on the GUI thread only. The run processes files on
// worker threads of its own (TRunController's TBatchRun) and reaches the window only through queued
// calls; the preview produces its blocks on a thread of its own in the same way.
class TMainForm : public QMainWindow {
  Q_OBJECT

public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- the source file list ---
  // The file system's bytes of an entry's full path (QByteArray::toStdString gives them back
  // unchanged); empty outside the list.
  QByteArray GetSrcFileName(int index) const;
  int GetKeyShift(int index) const;           // key shift, 0 outside the list
  QByteArray GetSelectedSrcFileName() const;  // requires exactly one selected entry
  int SelectedCount() const;
  // Appends one entry (checked, key shift 0) and makes its folder SourceDir. The path is taken as
  // the file system's bytes; the QString form is for names that came in as text (QFile::encodeName).
  void AddSrcFile(const std::filesystem::path& path);
  void AddSrcFile(const QString& path);
  // Adds the files among `paths` that the list takes (by extension, any case); others and
  // folders are skipped without a message. What a drop, the command line and a hand-over do, during
  // a run too: entries added then are checked and wait for the next run.
  void AddDroppedFiles(const QList<QByteArray>& paths);
  void AddDroppedFiles(const QStringList& paths);

  // --- processing parameters ---
  // The mode, the key change, the options and the advanced settings, with their history.
  TParameterPanel* ParameterPanel() const { return Parameters; }
  // The values of every parameter control, in the engine's units, as they stand.
  TSettings TakeSnapshot() const;
  // The settings a run and the preview take for the list's entry at `row`: its own, or the
  // panel's when it follows the panel (and outside the list).
  TSettings SongSnapshot(int row) const;
  // The results' format as the output panel has it, their titles in the window's language.
  TResultOptions ResultOptions() const;

  // The decoded copies of compressed songs that the analysis and the preview share.
  const TDecodedCopies& DecodedCopiesShared() const { return *DecodedCopies; }

  // The status line of the run panel, for news that is not a run's (a hand-over of files).
  void ShowStatus(const QString& text);

  // --- shared state ---
  QString IniFileName;
  QString DocumentsDir;
  QString SourceDir;
  QString DestDir;
  QString TempDir;
  QString ProcessTempPath;
  QString PreviewTempPath;
  QString AppBaseUrl;
  QString PageExt;
  int Jobs = 1;          // songs a run processes at once ([Settings] Jobs)
  TPresetStore Presets;  // the ten user presets and their sections of the settings file

  // True while a batch run works; the window then refuses a second run and the preview.
  bool IsProcessing() const;
  // The batch run's cancel flag; the stop command raises it.
  bool BreakRequestedFlag() const;

  // --- commands (a control and its menu item run the same one) ---
  void AddSongs();
  void RemoveSelectedSongs();
  void ClearSongs();
  void ShowSelectedSong(int row, bool selected);
  void SetSelectedKeyShift(int semitones);
  void EditTranscriptionSettings();
  void StartRun();
  void StopRun();

  // The preview (ui/mainformpreview.cpp).
  void StartPreview();
  void StopPlayback();
  void SeekPreview(int position);
  void ApplyVolume();
  void StopPreview();             // shut-down: stop a running preview or its decoding, nothing heard after
  void ConnectPreviewHandlers();  // wires the preview's controls; once per set of controls

  // Settings and presets (ui/mainformsettings.cpp).
  void LoadSettings();
  bool SaveSettings();  // false (after its one message) when a write failed
  // The box that says the settings file could not be written and why (the last write's reason).
  void ShowNotSaved(const TIniFile& ini);
  void RecallPreset();
  void StorePreset();

  // Web links, the manual and the update check (ui/mainformweb.cpp).
  void OpenManual();  // the manual that ships with the program, in the window's language
  void OpenConverterPage();
  // Hands `url` to the desktop; the status line says when that failed and why.
  void OpenLinkOrSay(const QUrl& url);
  void OpenMakerPage();
  // At the first show: asks for the consent when it has never been given or refused, then starts
  // the check when the user allows it.
  void StartUpdateCheck();
  // The menu's "check for updates at start": writes [Network] UpdateCheck at once.
  void SetUpdateCheckAtStart(bool checked);
  // The menu's language choice: writes [Settings] Language ("auto", "ja" or "en") at once; it
  // applies from the next start.
  void ChooseLanguage(const QString& setting);

  // The start-up sequence's steps that the constructor runs once the controls exist.
  void PrepareStart();
  void SettleOnScreen();
  void ShutDown();

  // Closes the window as the program's own decision (a signal, the end of the session): nothing is
  // asked, a run is stopped and the window goes once it has.
  void CloseUnasked();

  // The window's content, in its scroll area; what the layout check looks at.
  QWidget* Content() const { return ContentWidget; }
  // Sets the least size the layout allows, bounded by the screen's work area (the scroll area
  // takes over below that), and brings the window within the work area.
  void FitToScreen();

signals:
  // The stereo histogram of the block the preview plays, at most 15 times a second while a preview
  // plays, and an empty one (TotalEnergy() 0) when it ends; the reference is valid during the call
  // only.
  void BlockHistogram(const TStereoHistogram& histogram);
  // The window has closed for good (its settings are saved): the program ends with it.
  void Gone();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateControls();
  void CreateMenus();
  void SetTabOrder();
  void ConnectHandlers();
  void CreateRun();
  void SetProcessingLocked(bool locked);
  void SetPreviewLocked(bool locked);
  void BatchFinished(const QString& folder, bool confirmed);
  void FollowSelectedSong();
  void SongsRemoved();

  // The panels and the window's own controls. They carry their names as object names, by which
  // the tests find them; the panels' controls are private to the panels.
  QMenuBar* MainMenuBar = nullptr;
  TSourcePanel* SourcePanel = nullptr;    // ソースファイル
  TRunPanel* RunPanel = nullptr;          // ファイル出力
  TPresetPanel* PresetPanel = nullptr;    // ユーザー設定
  TPreviewPanel* PreviewPanel = nullptr;  // リアルタイムプレビュー
  TParameterPanel* Parameters = nullptr;  // 処理モード, キーチェンジ, オプション, 詳細設定
  // The list of songs, which the source panel shows and the run and the preview read.
  TSourceListModel* SourceList = nullptr;
  // Each song's own settings, between the parameter panel and the list.
  TPerSongSettings* SongSettings = nullptr;

  TLogoImage* LogoImage = nullptr;
  QLabel* VersionLabel = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* GetConverterButton = nullptr;

  QMenu* MainPopupMenu = nullptr;
  QAction* AddSrcFileMenu = nullptr;
  QAction* DeleteSrcFileMenu = nullptr;
  QAction* ClearSrcListMenu = nullptr;
  QAction* ProcessMenu = nullptr;
  QAction* BreakMenu = nullptr;
  QAction* PreviewMenu = nullptr;
  QAction* StopMenu = nullptr;  // 停止: stops the preview
  QAction* GetConverterMenu = nullptr;
  QAction* HelpMenu = nullptr;
  QAction* QuitMenu = nullptr;
  QAction* UpdateCheckMenu = nullptr;         // checkable: [Network] UpdateCheck
  QActionGroup* LanguageMenuGroup = nullptr;  // auto, 日本語, English: [Settings] Language

  TWaveToMidiDialog* WaveToMidiDialog = nullptr;

  std::unique_ptr<TRunController> Run;  // the batch run: its questions, its workers and its summary
  bool Processing = false;              // from the start of a run until the window is unlocked again
  // Closing is decided (the user said Yes, or the program closes): the window goes as soon as the
  // run has stopped, and nothing is asked or shown on the way.
  bool Quitting = false;
  bool Destroyed = false;
  bool Shown = false;
  bool AskUpdateConsent = false;        // no answer stored yet: the first show asks (StartUpdateCheck)
  bool Settling = false;                // from the first show until the user first clicks or types (SettleOnScreen)
  TMainFormPreview* Preview = nullptr;  // the transport, a child of the window
  // The decoded copies of compressed songs, shared by the analysis and the preview.
  std::shared_ptr<TDecodedCopies> DecodedCopies;
  TSongAnalysisJob* SongAnalysis = nullptr;  // the selected song's, for the stereo field and the suggestion
  std::filesystem::path AnalysedSong;        // the song whose analysis the panel has
  QScrollArea* Scroll = nullptr;
  QSplitter* Columns = nullptr;  // the two columns, side by side or one under the other
  QWidget* ContentWidget = nullptr;
};
