#pragma once

#include <QGroupBox>
#include <QList>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class TWaveformOverview;
class TWaveformView;

// The preview panel (リアルタイムプレビュー): play, stop and pause, the volume, the playing position,
// the song's waveform with the time played, the song's name and the practice loop, the loop's
// clearing, and the switch between the processed sound and the original. It owns the transport's controls and reports
// the user's commands through its signals; the window runs the preview and shows its position here.
//
// Its controls are private; they carry their names as object names (RealtimePreviewButton,
// StopButton, PauseButton, VolumeLabel, VolumeBar, PlayPosLabel, PlayPosBar, WaveformView,
// OriginalButton, ClearLoopButton).
//
// Threading contract: GUI thread only.
class TPreviewPanel : public QGroupBox {
  Q_OBJECT

public:
  explicit TPreviewPanel(QWidget* parent = nullptr);

  // Moves the position bar to where the preview plays (0 … PlayPosBarMax) without asking for a seek.
  void ShowPosition(int position);
  // Where the device plays, a share of the song (0.0 … 1.0): the waveform's line and the time
  // played. Repaints only what changed.
  void ShowHeardPosition(double position);
  // The song playing (an empty name: none) and its length; the time shown starts at 0:00.
  void SetSong(const QString& name, double seconds);
  // The song's waveform; nullptr while there is none.
  void SetSongOverview(std::shared_ptr<const TWaveformOverview> overview);
  // Sets the A/B button without asking for a switch.
  void ShowPlayOriginal(bool original);
  // Sets the pause button without asking for a pause.
  void ShowPaused(bool paused);
  // Shows the loop's marks on the waveform (either may be missing).
  void ShowLoop(std::optional<double> a, std::optional<double> b);
  // True while the waveform shows a song's overview.
  bool HasSongOverview() const;

  // The volume bar's position (0 … 200); setting it reports VolumeChanged as the user's move does.
  int VolumePosition() const;
  void SetVolumePosition(int position);

  // While a preview plays or a run works, play is locked: its button is disabled.
  void SetPlayLocked(bool locked);

  // The controls in the order Tab visits them, for the window's tab order.
  QList<QWidget*> TabChain() const;

signals:
  void PlayRequested();
  void StopRequested();
  void SeekRequested(int position);           // the user moved the position bar
  void SeekToRequested(double position);      // the user clicked or dragged in the waveform, 0.0 … 1.0
  void PlayOriginalRequested(bool original);  // the user switched between processed and original
  void PauseRequested(bool paused);           // the user paused or resumed
  void LoopRequested(double a, double b);     // the user dragged across the waveform from a to b
  void ClearLoopRequested();
  void VolumeChanged(int position);

private:
  void ShowOriginalLook();
  void ShowTime();

  QPushButton* Play = nullptr;
  QPushButton* Stop = nullptr;
  QPushButton* Pause = nullptr;
  QPushButton* ClearLoop = nullptr;
  QLabel* VolumeText = nullptr;
  QSlider* Volume = nullptr;
  QLabel* PositionText = nullptr;
  QSlider* Position = nullptr;
  TWaveformView* Wave = nullptr;
  QPushButton* Original = nullptr;
  QLabel* SongText = nullptr;
  QLabel* TimeText = nullptr;
  bool ShowingPosition = false;  // the bar moves because the preview played on
  double Seconds = 0.0;          // the song's length
  int ShownSecond = -1;          // the whole seconds played the time label shows
};

// "m:ss" for a time of that many seconds (whole seconds, rounded down); minutes go on past 59.
QString MinutesAndSeconds(double seconds);
