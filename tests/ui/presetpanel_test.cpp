#include "ui/presetpanel.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/userset.h"
#include "uitesting.h"

// The panel lists the initial settings and every preset, and reports only what the user does.
TEST(PresetPanel, ReportsTheUsersChoiceAndStoreCommandOnly) {
  TPresetPanel panel;
  auto* box = Child<QComboBox>(panel, "UserSetBox");
  auto* store = Child<QPushButton>(panel, "UserSetButton");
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
