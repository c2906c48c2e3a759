#pragma once

#include <QDialog>

#include "midi/wavetomidiparam.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "自動採譜の設定": the modal dialog that shows and edits a copy of the transcription settings.
//
// Contract: the window creates it once and reuses it. Before every opening the owner calls
// SetProperty with its record; after an Accepted result it calls GetProperty with the same record,
// so the record changes only on OK and then all seven values together. OK closes the dialog only
// when every entry is valid (checked into a scratch record); otherwise it shows the one message
// and stays open with the user's entries. Cancel and Escape close it without checking anything.
// The checks, limits and texts are the engine's (midi/wavetomidiparam.h), so the dialog and the
// command line refuse exactly the same values. GUI thread only.
class TWaveToMidiDialog : public QDialog {
  Q_OBJECT

public:
  explicit TWaveToMidiDialog(QWidget* parent = nullptr);

  // Fills the controls from `param` (a quantize value the list does not offer shows "16分音符").
  void SetProperty(const TWaveToMidiParam& param);
  // Reads the controls into `param` in the engine's order. On the first invalid entry it shows that
  // entry's message with ErrorDialog, owned by this dialog, and returns false; values read before
  // that entry have already been written into `param`.
  bool GetProperty(TWaveToMidiParam& param);

  void AcceptIfValid();

  // The controls, public so that the window's tests reach them.
  QLineEdit* ThresholdBox = nullptr;
  QLineEdit* TempoBox = nullptr;
  QComboBox* QuantizeBox = nullptr;
  QComboBox* BeatsBox = nullptr;
  QComboBox* BaseBox = nullptr;
  QComboBox* ProgramBox = nullptr;
  QLineEdit* VelocityBox = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // The dialog's client area before it grows to fit its texts with the desktop's fonts.
  static constexpr int DesignWidth = 207;
  static constexpr int DesignHeight = 208;

private:
  void CreateControls();
  void FillControls();
};
