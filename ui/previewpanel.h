#pragma once

#include <QGroupBox>

class QLabel;
class QPushButton;
class QSlider;

// The preview panel (リアルタイムプレビュー): play and stop, the volume and the playing position.
// It owns the transport's controls and reports the user's commands through its signals; the window
// runs the preview and shows its position here.
//
// Threading contract: GUI thread only.
class TPreviewPanel : public QGroupBox {
  Q_OBJECT

public:
  explicit TPreviewPanel(QWidget* parent = nullptr);

  // Moves the position bar to where the preview plays (0 … PlayPosBarMax) without asking for a seek.
  void ShowPosition(int position);

  // The panel's controls, for the window's tab order and locks and for the tests.
  QPushButton* PlayButton() const { return Play; }
  QPushButton* StopButton() const { return Stop; }
  QLabel* VolumeCaption() const { return VolumeText; }
  QSlider* VolumeBar() const { return Volume; }
  QLabel* PositionCaption() const { return PositionText; }
  QSlider* PositionBar() const { return Position; }

signals:
  void PlayRequested();
  void StopRequested();
  void SeekRequested(int position);  // the user moved the position bar
  void VolumeChanged(int position);

private:
  QPushButton* Play = nullptr;
  QPushButton* Stop = nullptr;
  QLabel* VolumeText = nullptr;
  QSlider* Volume = nullptr;
  QLabel* PositionText = nullptr;
  QSlider* Position = nullptr;
  bool ShowingPosition = false;  // the bar moves because the preview played on
};
