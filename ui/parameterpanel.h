#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/settings.h"
#include "midi/wavetomidiparam.h"
#include "ui/controls/controlscale.h"
#include "ui/controls/settingshistory.h"
#include "ui/userset.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class TFreqScale;
class TStereoFieldView;
struct TSongAnalysisResult;
struct TStereoHistogram;

// The run's parameters: the processing mode (処理モード), the key change of the selected song
// (キーチェンジ), the options (オプション) and the advanced settings (詳細設定) with the stereo
// field view, the suggestion and undo. The window lays out the four groups where they belong (the
// first three below the source list, the advanced settings top right), so the panel is not one
// widget but the owner of four; their controls are private to it and carry their names as object
// names.
//
// The value: Positions() are the parameter controls as the history records them; Settings() adds
// normalisation, MIDI output and the transcription settings, as a run takes them. SetPositions
// puts a value on the controls as the program's doing (nothing recorded); everything the user
// does to them (a slider dragged from press to release, a key, a mode switch with the defaults it
// brings, a preset, the suggestion, a drag in the stereo field) is one step of the history, which
// Undo and Redo walk. The key change and the options are not part of the recorded value.
//
// Signals: ValueChanged whenever a control of the value moved, by anyone (the preview follows it);
// Edited once per user action recorded.
//
// Threading contract: GUI thread only. The panel never runs long work itself: the window analyses
// songs on a worker (TSongAnalysisJob) and hands the results in.
class TParameterPanel : public QObject {
  Q_OBJECT

public:
  // Makes the groups as children of `groupParent`; the panel itself is a child of `owner`.
  TParameterPanel(QWidget* groupParent, QObject* owner);
  ~TParameterPanel() override;

  // The groups, for the window's layout and tab order.
  QGroupBox* ModeChoice() const { return ModeGroup; }
  QGroupBox* KeyGroup() const { return KeyChangeGroup; }
  QGroupBox* OptionsPanel() const { return OptionsGroup; }
  QGroupBox* AdvancedPanel() const { return AdvancedGroup; }
  // The controls in the order Tab visits them: mode, key change and options, then the advanced
  // settings.
  QList<QWidget*> LeftTabChain() const;
  QList<QWidget*> RightTabChain() const;

  TControlPositions Positions() const;
  void SetPositions(const TControlPositions& positions);
  TSettings Settings() const;
  const TWaveToMidiParam& Transcription() const { return TranscriptionParam; }
  void SetTranscription(const TWaveToMidiParam& param) { TranscriptionParam = param; }

  // The band bars in Hz (the nearest bar position is taken).
  double LowFreq() const;
  double HighFreq() const;
  void SetLowFreq(double freq);
  void SetHighFreq(double freq);
  // The current mode's defaults (the vocal modes only), as choosing the mode brings them.
  void SetDefault();

  // A preset, as one user action. With `modeBringsDefaults` a mode switch brings the new mode's
  // defaults before the preset's values apply (the initial set); otherwise the preset's mode comes
  // alone. A mode or frame size no control has is left out.
  void ApplyUserSet(const TUserSet& set, bool modeBringsDefaults);
  TUserSet CurrentUserSet() const;

  // "曲ごとのおすすめ設定": a run analyses each song and processes it with the settings suggested
  // for it (vocal modes only; the box is disabled in the others).
  bool SuggestPerSong() const;
  void SetSuggestPerSong(bool perSong);

  // The key change shows the selected song's key shift without reporting it back.
  void ShowKeyShift(int semitones);
  int KeyShift() const;

  // A preview plays: the frame size keeps still (undo leaves it). The key change stays free: the
  // preview plays the song at its key as it is moved.
  void SetPreviewLocked(bool locked);
  // A run works: the key change keeps still.
  void SetKeyLocked(bool locked);

  // The song whose analysis the stereo field and the suggestion use. SongAnalysisStarted says
  // the selected song is being analysed; SetSongAnalysis gives its result, or nullptr when no
  // song (or none analysed) is selected.
  void SongAnalysisStarted();
  void ShowSongAnalysisProgress(double fraction);
  void SetSongAnalysis(std::shared_ptr<const TSongAnalysisResult> result);

  // The undo and redo commands, which the window puts into its menu bar.
  QAction* UndoAction() const { return UndoCommand; }
  QAction* RedoAction() const { return RedoCommand; }
  void Undo();
  void Redo();
  // A step of another part of the window (the list's Clear and Delete) joins the history in its
  // turn: Undo and Redo call `undo` and `redo` when they reach it. A call that returns false (the
  // step cannot be taken now) leaves the history where it was.
  void RecordOutsideStep(std::function<bool()> undo, std::function<bool()> redo);
  // Sets the controls from the selected song's analysis, as one user action.
  void Suggest();

  // Where the user's actions go. Without a route each is a step of the controls' history, which
  // Undo puts back on the controls. With one, the route takes each action (the positions before
  // and after it, and whether it was a preset) and returns how to undo and redo it; the history
  // keeps those calls in their turn, as it keeps an outside step's.
  struct TStepCalls {
    std::function<bool()> Undo;
    std::function<bool()> Redo;
  };
  using TStepRoute =
      std::function<TStepCalls(const TControlPositions& before, const TControlPositions& after, bool preset)>;
  void SetStepRoute(TStepRoute route) { Route = std::move(route); }
  // The positions before the user's action in progress (a slider held, or a change whose step has
  // not settled yet), or nothing without one.
  std::optional<TControlPositions> ActionBefore() const { return History.OpenBefore(); }
  // Ends the user's action in progress now, unless a slider is still held.
  void SettleNow();

public slots:
  // The block the preview plays, drawn over the song in the stereo field.
  void SetBlockHistogram(const TStereoHistogram& histogram);
  void ClearBlockHistogram();

signals:
  void ValueChanged();
  void Edited();
  void KeyShiftChanged(int semitones);
  void TranscriptionSetupRequested();  // the transcription settings' button
  // A line for the window's status: how sure an applied suggestion is and why.
  void StatusMessage(const QString& text);

private:
  void CreateControls(QWidget* groupParent);
  void ConnectHandlers();
  void WriteParamLabels();
  void ShowLevelTolerance();
  void ShowPhaseTolerance();
  void FollowLowEdge();
  void FollowHighEdge();
  void ApplyBandPreset();
  void FollowMode();
  void FollowModeWithMidi();
  void SetBandBars(int low, int high);
  // Takes a copy: a caller's reference may be to a value that the controls' changes update.
  void ApplyPositions(TControlPositions positions);
  void ShowHistogramForFrame();
  void ShowAnalysisState(const QString& text);
  void UpdateCommands();
  // Every change of a control of the value comes here: the view and the preview follow, and a
  // change the user made joins the open history step.
  void ControlChanged();
  // Ends the user's action once no slider is held: one history step.
  void Settle();
  void RequestSettle();
  bool SliderHeld() const;
  void AddOutsideStep(std::function<bool()> undo, std::function<bool()> redo);

  QGroupBox* ModeGroup = nullptr;
  QButtonGroup* ModeButtons = nullptr;
  QGroupBox* KeyChangeGroup = nullptr;
  QSlider* KeyShiftBar = nullptr;
  QLabel* SharpLabel = nullptr;
  QLabel* FlatLabel = nullptr;
  QLabel* KeyShiftLabel = nullptr;  // the bar's value, as the list shows it
  QGroupBox* OptionsGroup = nullptr;
  QCheckBox* NormalizeBox = nullptr;
  QCheckBox* OutSMFBox = nullptr;
  QPushButton* SetSMFButton = nullptr;
  QCheckBox* AutoSettingsBox = nullptr;

  QGroupBox* AdvancedGroup = nullptr;
  QLabel* WeakEffectLabel = nullptr;
  QLabel* ExtractReversedLabel = nullptr;
  QLabel* StrongEffectLabel = nullptr;
  QLabel* LevelToleranceCaption = nullptr;
  QSlider* LevelToleranceBar = nullptr;
  QLabel* LevelToleranceLabel = nullptr;
  QLabel* PhaseToleranceCaption = nullptr;
  QSlider* PhaseToleranceBar = nullptr;
  QLabel* PhaseToleranceLabel = nullptr;
  QCheckBox* BandLimitBox = nullptr;
  QLabel* FreqPresetCaption = nullptr;
  QComboBox* SetFreqRangeBox = nullptr;
  QLabel* LowFreqCaption = nullptr;
  QSlider* LowFreqBar = nullptr;
  QLabel* LowFreqLabel = nullptr;
  TFreqScale* FreqScale = nullptr;
  QLabel* HighFreqCaption = nullptr;
  QSlider* HighFreqBar = nullptr;
  QLabel* HighFreqLabel = nullptr;
  QLabel* FrameSizeCaption = nullptr;
  QComboBox* FrameSizeBox = nullptr;
  QLabel* BalanceCaption = nullptr;
  QSlider* BalanceBar = nullptr;
  QPushButton* BalanceResetButton = nullptr;
  QLabel* PhaseCaption = nullptr;
  QSlider* PhaseBar = nullptr;
  QPushButton* PhaseResetButton = nullptr;
  TStereoFieldView* StereoFieldView = nullptr;
  QLabel* AnalysisLabel = nullptr;
  QPushButton* SuggestButton = nullptr;

  QAction* UndoCommand = nullptr;
  QAction* RedoCommand = nullptr;

  TWaveToMidiParam TranscriptionParam;
  std::shared_ptr<const TSongAnalysisResult> Analysis;
  TSettingsHistory History;
  struct TOutsideStep {
    std::function<bool()> Undo;
    std::function<bool()> Redo;
  };
  std::map<std::uint64_t, TOutsideStep> OutsideSteps;  // by their token in the history
  std::uint64_t NextOutsideToken = 1;
  TControlPositions Settled;     // the value as the last recorded step (or the program) left it
  bool ProgramApplying = false;  // the program sets the controls: nothing joins the history
  bool PresetApplying = false;   // a preset's mode comes without the mode's defaults
  bool PresetStep = false;       // the action that settles is a preset
  TStepRoute Route;
  bool SettlePending = false;
  bool Constructed = false;
};
