#pragma once

#include <QGroupBox>

#include "ui/batchrun.h"

class QProgressBar;
class QPushButton;
class TStatusLabel;

// The run panel (ファイル出力): the start and stop commands, the bar of songs done, the bar of the
// song that reported last and the status line. It knows nothing of the list or the settings: it
// asks for a start or a stop through its signals and shows what a TBatchRun reports.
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

  // The panel's controls, for the window's tab order and menus and for the tests.
  QPushButton* StartButton() const { return Start; }
  QPushButton* StopButton() const { return Stop; }
  QProgressBar* SongsBar() const { return Songs; }
  QProgressBar* SongBar() const { return Song; }
  TStatusLabel* Status() const { return StatusLine; }

signals:
  void StartRequested();
  void StopRequested();

private:
  QPushButton* Start = nullptr;
  QPushButton* Stop = nullptr;
  QProgressBar* Songs = nullptr;
  QProgressBar* Song = nullptr;
  TStatusLabel* StatusLine = nullptr;
};
