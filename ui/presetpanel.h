#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

// The preset panel (ユーザー設定): the choice between the initial settings and the ten user presets,
// and the command that stores the current settings in the chosen one. It knows neither the
// presets nor the settings: it reports the user's choice and the store command through its
// signals, and the window (with its TPresetStore and the parameter panel) does the rest.
//
// A preset may have a name: the name field beside the box is stored with the settings, and the
// box shows a named preset by its name (shortened to the room of an unnamed entry, whole in its
// tooltip).
//
// Its controls are private; they carry the names the window knew them by as object names
// (PresetBox, PresetNameEdit, StorePresetButton).
//
// Threading contract: GUI thread only.
class TPresetPanel : public QGroupBox {
  Q_OBJECT

public:
  explicit TPresetPanel(QWidget* parent = nullptr);

  // Lists the initial settings and the presets (with the names in `names`, by slot; a slot without
  // a name shows its number), chooses the initial settings, and keeps the list wide enough for
  // its longest entry.
  void FillEntries(const QStringList& names = {});
  // The entry of preset `slot` (0 … UserSetCount-1) shows `name`, or its number when empty.
  void ShowEntryName(int slot, const QString& name);
  // The name field: what the user typed, or the chosen preset's name as the window shows it.
  QString Name() const;
  void ShowName(const QString& name);
  // The chosen entry: 0 the initial settings, 1 … UserSetCount a preset.
  int Chosen() const;

  // While a preview plays or a run works the choice is locked; storing stays open.
  void SetChoiceLocked(bool locked);

  // The controls in the order Tab visits them, for the window's tab order.
  QList<QWidget*> TabChain() const;

signals:
  void ChoiceActivated();  // the user chose an entry (the program's choice is not reported)
  void StoreRequested();

private:
  QComboBox* Choice = nullptr;
  QLineEdit* NameEdit = nullptr;
  QPushButton* Store = nullptr;
};
