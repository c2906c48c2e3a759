#include "ui/presetpanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/panelparts.h"
#include "ui/userset.h"

TPresetPanel::TPresetPanel(QWidget* parent)
    : QGroupBox(QCoreApplication::translate("TMainForm", "ユーザー設定"), parent) {
  Choice = new QComboBox(this);
  Choice->setAccessibleName(QCoreApplication::translate("TMainForm", "呼び出すユーザー設定"));
  Hint(Choice, QCoreApplication::translate("TMainForm", "あらかじめ登録したユーザー設定を呼び出します。"));
  Store = MakeButton(QCoreApplication::translate("TMainForm", "登録"), this);
  Hint(Store, QCoreApplication::translate("TMainForm", "現在の設定を選択したユーザー設定に登録します。"));
  NameObjects({{Choice, "UserSetBox"}, {Store, "UserSetButton"}});
  auto* row = new QHBoxLayout(this);
  row->addWidget(Choice, 1);
  row->addWidget(Store);

  connect(Choice, &QComboBox::activated, this, &TPresetPanel::ChoiceActivated);
  connect(Store, &QPushButton::clicked, this, &TPresetPanel::StoreRequested);
}

void TPresetPanel::FillEntries() {
  Choice->clear();
  Choice->addItem(QCoreApplication::translate("TMainForm", "初期設定"));
  for (int slot = 0; slot < UserSetCount; ++slot)
    Choice->addItem(QCoreApplication::translate("TMainForm", "ユーザー設定%1").arg(slot + 1));
  Choice->setCurrentIndex(0);
  KeepEntriesWhole(Choice);
}

int TPresetPanel::Chosen() const { return Choice->currentIndex(); }

void TPresetPanel::SetChoiceLocked(bool locked) { Choice->setEnabled(!locked); }

QList<QWidget*> TPresetPanel::TabChain() const { return {Choice, Store}; }
