/*
 * Builds the preset group box and relays its controls as signals: a combo box with the initial
 * settings at index 0 and one numbered entry per preset slot after it, a store button, and a name
 * field. Preset slot n is therefore combo item n + 1. FillEntries rebuilds every entry, so names
 * shown by ShowEntryName before it are lost.
 */
#include "ui/presetpanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/panelparts.h"
#include "ui/userset.h"

TPresetPanel::TPresetPanel(QWidget* parent) : QGroupBox(TPresetPanel::tr("ユーザー設定"), parent) {
  Choice = new QComboBox(this);
  Choice->setAccessibleName(TPresetPanel::tr("呼び出すユーザー設定"));
  Hint(Choice, TPresetPanel::tr("あらかじめ登録したユーザー設定を呼び出します。"));
  Store = MakeButton(TPresetPanel::tr("登録"), this);
  Hint(Store, TPresetPanel::tr("現在の設定を選択したユーザー設定に登録します。"));
  NameEdit = new QLineEdit(this);
  NameEdit->setMaxLength(40);
  NameEdit->setPlaceholderText(TPresetPanel::tr("名前"));
  NameEdit->setAccessibleName(TPresetPanel::tr("ユーザー設定の名前"));
  // About eight average characters, so a short name stays readable.
  NameEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 8);
  Hint(NameEdit, TPresetPanel::tr("登録するユーザー設定に付ける名前です。"));
  NameObjects({{Choice, "PresetBox"}, {NameEdit, "PresetNameEdit"}, {Store, "StorePresetButton"}});
  // The name under the box, in the height the options beside the panel take anyway.
  auto* grid = new QGridLayout(this);
  grid->addWidget(Choice, 0, 0);
  grid->addWidget(Store, 0, 1);
  grid->addWidget(NameEdit, 1, 0, 1, 2);
  grid->setColumnStretch(0, 1);

  // activated is emitted only for the user's choice, not for setCurrentIndex.
  connect(Choice, &QComboBox::activated, this, &TPresetPanel::ChoiceActivated);
  connect(Store, &QPushButton::clicked, this, &TPresetPanel::StoreRequested);
}

void TPresetPanel::FillEntries(const QStringList& names) {
  Choice->clear();
  Choice->addItem(TPresetPanel::tr("初期設定"));
  // Entries are numbered from 1, one per slot.
  for (int slot = 0; slot < UserSetCount; ++slot) Choice->addItem(TPresetPanel::tr("ユーザー設定%1").arg(slot + 1));
  Choice->setCurrentIndex(0);
  KeepEntriesWhole(Choice);
  // Extra names are ignored, and slots without a name keep their number.
  for (int slot = 0; slot < UserSetCount && slot < names.size(); ++slot) ShowEntryName(slot, names[slot]);
}

// A name takes no more room than the widest numbered entry, so the box keeps its width.
void TPresetPanel::ShowEntryName(int slot, const QString& name) {
  if (slot < 0 || slot >= UserSetCount) return;
  const QString numbered = TPresetPanel::tr("ユーザー設定%1").arg(slot + 1);
  // The entry with the highest number sets the room every name may take.
  const QString widest = TPresetPanel::tr("ユーザー設定%1").arg(UserSetCount);
  const int room = Choice->fontMetrics().horizontalAdvance(widest);
  const QString trimmed = name.trimmed();
  Choice->setItemText(slot + 1,
                      trimmed.isEmpty() ? numbered : Choice->fontMetrics().elidedText(trimmed, Qt::ElideRight, room));
  // The whole name goes in the tooltip; an unnamed entry gets an empty QVariant, which clears its
  // tooltip.
  Choice->setItemData(slot + 1, trimmed.isEmpty() ? QVariant() : QVariant(trimmed), Qt::ToolTipRole);
}

QString TPresetPanel::Name() const { return NameEdit->text().trimmed(); }

void TPresetPanel::ShowName(const QString& name) { NameEdit->setText(name); }

int TPresetPanel::Chosen() const { return Choice->currentIndex(); }

void TPresetPanel::SetChoiceLocked(bool locked) { Choice->setEnabled(!locked); }

QList<QWidget*> TPresetPanel::TabChain() const { return {Choice, NameEdit, Store}; }
