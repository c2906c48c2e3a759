#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>

#include "engine/settings.h"
#include "ui/batchrun.h"
#include "midi/wavetomidiparam.h"
#include "ui/userset.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;
class TLogoImage;
class TWaveToMidiDialog;
class TMainFormPreview;

// The one main window. It owns every control, the settings it loads and saves, the transcription
// settings, the preview and the batch run.
//
// Threading contract: every member is touched on the GUI thread only. The batch run processes
// files on a worker thread of its own (TBatchRun) and reaches the window only through queued
// calls; the preview produces its blocks on a thread of its own in the same way.
class TMainForm : public QMainWindow {
  Q_OBJECT

public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- the source file list ---
  QString GetSrcFileName(int index) const;      // full path, "" outside the list
  int GetKeyShift(int index) const;             // key shift, 0 outside the list
  QString GetSelectedSrcFileName() const;       // requires exactly one selected entry
  int SelectedCount() const;
  // Appends one entry (name, folder, "0", checked) and makes its folder SourceDir.
  void AddSrcFile(const QString& path);
  // Adds the files among `paths` that the list takes (by extension, any case); others and
  // folders are skipped without a message. What a drop and the command line do.
  void AddDroppedFiles(const QStringList& paths);

  // --- processing parameters from the controls ---
  double GetLowFreq() const;
  double GetHighFreq() const;
  void SetLowFreq(double freq);
  void SetHighFreq(double freq);
  void SetDefault();
  // The values of every parameter control, in the engine's units, as a batch run takes them.
  TSettings TakeSnapshot() const;

  // --- controls (public so that the other modules of the window and the tests reach them) ---
  QGroupBox* GroupBox1 = nullptr;   // ソースファイル
  QGroupBox* GroupBox2 = nullptr;   // 詳細設定
  QGroupBox* GroupBox3 = nullptr;   // ファイル出力
  QGroupBox* GroupBox4 = nullptr;   // キーチェンジ
  QGroupBox* GroupBox5 = nullptr;   // オプション
  QGroupBox* GroupBox6 = nullptr;   // ユーザー設定
  QGroupBox* GroupBox7 = nullptr;   // リアルタイムプレビュー
  QGroupBox* ModeSelectButton = nullptr;
  QButtonGroup* ModeSelectGroup = nullptr;

  QTreeWidget* SrcFileList = nullptr;
  QCheckBox* CheckAllBox = nullptr;
  QPushButton* AddSrcFileButton = nullptr;
  QPushButton* DeleteSrcFileButton = nullptr;
  QPushButton* ClearSrcListButton = nullptr;
  QLabel* Label7 = nullptr;
  QSlider* KeyShiftBar = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;

  QLabel* Label1 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label4 = nullptr;
  QSlider* AParamBar = nullptr;
  QLabel* AParamLabel = nullptr;
  QLabel* Label3 = nullptr;
  QSlider* PParamBar = nullptr;
  QLabel* PParamLabel = nullptr;
  QCheckBox* FullRangeBox = nullptr;
  QLabel* Label9 = nullptr;
  QComboBox* SetFreqRangeBox = nullptr;
  QLabel* Label5 = nullptr;
  QSlider* LowFreqBar = nullptr;
  QLabel* LowFreqLabel = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Label14 = nullptr;
  QLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  QLabel* Label6 = nullptr;
  QSlider* HighFreqBar = nullptr;
  QLabel* HighFreqLabel = nullptr;
  QLabel* Label8 = nullptr;
  QComboBox* FrameSizeBox = nullptr;
  QLabel* Label17 = nullptr;
  QSlider* BalanceBar = nullptr;
  QPushButton* BalanceResetButton = nullptr;
  QLabel* Label19 = nullptr;
  QSlider* PhaseBar = nullptr;
  QPushButton* PhaseResetButton = nullptr;

  QCheckBox* NormalizeBox = nullptr;
  QCheckBox* OutSMFBox = nullptr;
  QPushButton* SetSMFButton = nullptr;

  QComboBox* UserSetBox = nullptr;
  QPushButton* UserSetButton = nullptr;

  QPushButton* ProcessButton = nullptr;
  QPushButton* BreakButton = nullptr;
  QProgressBar* BatchProgressBar = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* StatusLabel = nullptr;

  QPushButton* RealtimePreviewButton = nullptr;
  QPushButton* StopButton = nullptr;
  QLabel* VolumeLabel = nullptr;
  QSlider* VolumeBar = nullptr;
  QLabel* PlayPosLabel = nullptr;
  QSlider* PlayPosBar = nullptr;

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
  QAction* N2 = nullptr;
  QAction* WAVW1 = nullptr;
  QAction* HelpMenu = nullptr;

  TWaveToMidiDialog* WaveToMidiDialog = nullptr;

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
  int Jobs = 1;                     // songs a run processes at once ([Settings] Jobs)
  QString LastRunSummary;           // the status line's account of the last run
  std::array<TUserSet, UserSetCount> UserSets{};
  bool PresetApplying = false;
  TWaveToMidiParam WaveToMidiParam;

  // True while a batch run works; the window then refuses a second run and the preview.
  bool IsProcessing() const;
  // The batch run's cancel flag; the stop command raises it.
  bool BreakRequestedFlag() const;

  // --- event handlers (one per control event; pop-up items run the button's handler) ---
  void AddSrcFileButtonClick();
  void DeleteSrcFileButtonClick();
  void ClearSrcListButtonClick();
  void CheckAllBoxClick();
  void SrcFileListSelectItem(QTreeWidgetItem* item, bool selected);
  void KeyShiftBarChange();
  void AParamBarChange();
  void PParamBarChange();
  void LowFreqBarChange();
  void HighFreqBarChange();
  void SetFreqRangeBoxChange();
  void ModeSelectButtonClick();
  void BalanceResetButtonClick();
  void PhaseResetButtonClick();
  void SetSMFButtonClick();
  void ProcessButtonClick();
  void BreakButtonClick();

  // The preview (ui/mainformpreview.cpp).
  void RealtimePreviewButtonClick();
  void StopButtonClick();
  void PlayPosBarChange();
  void VolumeBarChange();
  void StopPreview();                 // shut-down: stop a running preview or its decoding, nothing heard after
  void ConnectPreviewHandlers();      // wires the preview's controls; once per set of controls

  // Settings and presets (ui/mainformsettings.cpp).
  void LoadSettings();
  bool SaveSettings();                // false (after its one message) when a write failed
  void FillUserSetBox();
  void UserSetBoxChange();
  void UserSetButtonClick();

  // Web links and the update check (ui/mainformweb.cpp).
  void HelpButtonClick();
  void GetConverterButtonClick();
  void LogoImageClick();
  void StartUpdateCheck();

  // The start-up sequence's steps that the constructor runs once the controls exist.
  void FormCreate();
  void FormShow();
  void FormDestroy();

  // While a run works, drops and the command-line hand-over are not taken.
  bool AcceptingFiles() const { return AcceptFiles; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void CreateControls(double scale);
  void CreatePopupMenu();
  void ConnectHandlers();
  void WriteParamLabels();
  void SetProcessingLocked(bool locked);
  void SetPreviewLocked(bool locked);
  void BatchFinished(const QString& folder, bool confirmed);

  enum class TExistingChoice { Replace, Skip, Cancel };
  TExistingChoice AskAboutExistingResults(int count);
  void ShowRunSummary(const QString& folder, const TBatchRun::TSummary& summary);

  std::unique_ptr<TBatchRun> BatchRun;
  bool AcceptFiles = true;
  bool Processing = false;   // from the start of a run until the window is unlocked again
  bool CloseAfterRun = false;
  bool Destroyed = false;
  bool Shown = false;
  bool PreviewPositionUpdating = false;
  TMainFormPreview* Preview = nullptr;   // the transport, a child of the window
};
