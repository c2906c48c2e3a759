#include "ui/presetpanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/userset.h"
#include "uitesting.h"

// The panel lists the initial settings and every preset, and reports only what the user does.
TEST(PresetPanel, ReportsTheUsersChoiceAndStoreCommandOnly) {
  TPresetPanel panel;
  auto* box = Child<QComboBox>(panel, "PresetBox");
  auto* store = Child<QPushButton>(panel, "StorePresetButton");
  panel.FillEntries();
  ASSERT_EQ(box->count(), UserSetCount + 1);
  EXPECT_EQ(panel.Chosen(), 0);
  EXPECT_GE(box->minimumWidth(), box->sizeHint().width());  // the longest entry stays whole

  QSignalSpy chosen(&panel, &TPresetPanel::ChoiceActivated);
  QSignalSpy stored(&panel, &TPresetPanel::StoreRequested);
  box->setCurrentIndex(3);  // the program's choice
  EXPECT_EQ(panel.Chosen(), 3);
  EXPECT_TRUE(chosen.isEmpty());
  emit box->activated(UserSetCount);  // the user's
  EXPECT_EQ(chosen.count(), 1);
  store->click();
  EXPECT_EQ(stored.count(), 1);

  // A preview or a run locks the choice; storing stays open.
  for (const bool locked : {true, false}) {
    panel.SetChoiceLocked(locked);
    EXPECT_EQ(box->isEnabled(), !locked) << locked;
    EXPECT_TRUE(store->isEnabled()) << locked;
  }
}

// A named preset shows its name, an unnamed one its number; a long name is shortened to the room
// of a numbered entry, so the box keeps its width, and its tooltip holds it whole.
TEST(PresetPanel, NamedPresetsShowTheirNamesWithinTheBoxsWidth) {
  TPresetPanel panel;
  auto* box = Child<QComboBox>(panel, "PresetBox");
  panel.FillEntries();
  const int width = box->minimumWidth();
  const QString longName = QString(60, QChar(u'W'));
  panel.FillEntries({QStringLiteral("Ballads"), QString(), QStringLiteral("  "), longName});
  EXPECT_EQ(box->itemText(1), QStringLiteral("Ballads"));
  EXPECT_EQ(box->itemText(2), QCoreApplication::translate("TPresetPanel", "ユーザー設定%1").arg(2));
  EXPECT_EQ(box->itemText(3), QCoreApplication::translate("TPresetPanel", "ユーザー設定%1").arg(3));  // blank
  EXPECT_NE(box->itemText(4), longName);
  EXPECT_TRUE(box->itemText(4).startsWith(QStringLiteral("WWW")));
  EXPECT_EQ(box->itemData(4, Qt::ToolTipRole).toString(), longName);
  EXPECT_EQ(box->minimumWidth(), width);
  EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(4)),
            box->fontMetrics().horizontalAdvance(box->itemText(UserSetCount)));
  panel.ShowEntryName(0, QString());  // a name taken away brings the number back
  EXPECT_EQ(box->itemText(1), QCoreApplication::translate("TPresetPanel", "ユーザー設定%1").arg(1));
}
