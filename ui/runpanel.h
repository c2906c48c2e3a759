#pragma once

#include <QGroupBox>
#include <QList>

#include <optional>

#include "engine/resultformat.h"
#include "ui/batchrun.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TStatusLabel;

// The run panel (ファイル出力): the start and stop commands, the bar of songs done, the bar of the
// song that reported last and the status line. It knows nothing of the list or the settings: it
// asks for a start or a stop through its signals and shows what a TBatchRun reports, and what the
// window tells it besides (a preview's decoding stage, a message in the status line).
//
// It also holds the choice of the results' format and its one setting (quality or bit rate), which
// the window reads when a run starts and keeps in its settings file.
//
// Its controls are private; they carry the names the window knew them by as object names
// (ProcessButton, BreakButton, BatchProgressBar, ProgressBar, StatusLabel, FormatBox, FormatSetting).
//
// Threading contract: GUI thread only; the run's signals reach it queued.
class TRunPanel : public QGroupBox {
  Q_OBJECT

public:
  explicit TRunPanel(QWidget* parent = nullptr);

  // Shows `run`'s progress from now on: its songs' stages and the share of songs done.
  void Follow(const TBatchRun& run);
  // A run starts: the bar of songs done from 0.
  void Begin();
  // The run is over and its folder chosen: the bar of songs done is full.
  void Complete();
  // Both bars back to 0 and the status line empty, as between runs.
  void Clear();
  void ShowStatus(const QString& text);
  QString Status() const;
  // The bar of the song at work, 0 … 100, for work outside a run (a preview's decoding).
  void ShowSongProgress(int percent);

  // While a run or a preview works the start command is locked: its button is disabled.
  void SetStartLocked(bool locked);
  bool StartLocked() const;
  // Presses the start button, visibly, as a click would; nothing while it is locked.
  void PressStart();

  // The results' format and its setting as chosen: the setting is nothing for a format without
  // one. Setting a format puts its setting at `setting`, or at the format's default.
  TResultFormat Format() const;
  std::optional<int> FormatSetting() const;
  void SetFormat(TResultFormat format, std::optional<int> setting = std::nullopt);

  // The controls in the order Tab visits them, for the window's tab order.
  QList<QWidget*> TabChain() const;

signals:
  void StartRequested();
  void StopRequested();

private:
  QPushButton* Start = nullptr;
  QPushButton* Stop = nullptr;
  QProgressBar* Songs = nullptr;
  QProgressBar* Song = nullptr;
  TStatusLabel* StatusLine = nullptr;
  QComboBox* Formats = nullptr;
  QLabel* SettingCaption = nullptr;
  QSpinBox* Setting = nullptr;
};
