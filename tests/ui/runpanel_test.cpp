#include "ui/runpanel.h"

#include <algorithm>

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/statuslabel.h"
#include "uitesting.h"

// The panel shows what a run reports, whatever order several songs report in, and asks for a
// start or a stop only through its signals.
TEST(RunPanel, BarsAndStatusFollowTheRunsSignals) {
  TBatchRun run;
  TRunPanel panel;
  panel.Follow(run);
  panel.Begin();
  EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->value(), 0);

  emit run.SongProgress(7, 40, QStringLiteral("a.wav：one"));
  EXPECT_EQ(Child<QProgressBar>(panel, "ProgressBar")->value(), 40);
  EXPECT_EQ(Child<TStatusLabel>(panel, "StatusLabel")->text(), QStringLiteral("a.wav：one"));
  emit run.SongProgress(8, 10, QStringLiteral("b.wav：two"));  // the song that reported last
  EXPECT_EQ(Child<QProgressBar>(panel, "ProgressBar")->value(), 10);
  EXPECT_EQ(Child<QProgressBar>(panel, "ProgressBar")->text(), QStringLiteral("10%"));  // how far it is
  EXPECT_EQ(Child<TStatusLabel>(panel, "StatusLabel")->text(), QStringLiteral("b.wav：two"));

  struct Case {
    int finished, total, shown;
    const char* text;  // the bar's words: the songs done of the run's
  };
  for (const Case& c :
       {Case{1, 4, 25, "1 / 4"}, Case{2, 3, 66, "2 / 3"}, Case{0, 0, 0, ""}, Case{3, 3, 100, "3 / 3"}}) {
    emit run.RunProgress(c.finished, c.total);
    EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->value(), c.shown) << c.finished << "/" << c.total;
    EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->text(), QString::fromUtf8(c.text));
  }
  emit run.SongFinished(8, TBatchRun::TOutcome::Done, QString());
  EXPECT_EQ(Child<QProgressBar>(panel, "ProgressBar")->value(), 0);
  EXPECT_EQ(Child<QProgressBar>(panel, "ProgressBar")->text(), QString());

  panel.Complete();
  EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->value(), 100);
  panel.Clear();
  EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->value(), 0);
  EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->text(), QString());
  EXPECT_EQ(Child<TStatusLabel>(panel, "StatusLabel")->text(), QString());
}

TEST(RunPanel, ButtonsAskThroughSignals) {
  TRunPanel panel;
  QSignalSpy start(&panel, &TRunPanel::StartRequested);
  QSignalSpy stop(&panel, &TRunPanel::StopRequested);
  Child<QPushButton>(panel, "ProcessButton")->click();
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(stop.count(), 0);
  Child<QPushButton>(panel, "BreakButton")->click();
  Child<QPushButton>(panel, "BreakButton")->click();
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(stop.count(), 2);
}

// A run or a preview locks the start: its button is disabled and pressing it (Return in the list)
// asks for nothing until it is unlocked.
TEST(RunPanel, ALockedStartAsksForNothing) {
  TRunPanel panel;
  QSignalSpy start(&panel, &TRunPanel::StartRequested);
  auto* button = Child<QPushButton>(panel, "ProcessButton");
  for (const bool locked : {true, false}) {
    panel.SetStartLocked(locked);
    EXPECT_EQ(panel.StartLocked(), locked);
    EXPECT_EQ(button->isEnabled(), !locked);
    start.clear();
    panel.PressStart();
    EXPECT_EQ(button->isDown(), !locked) << locked;  // pressed visibly, the click follows
    if (!locked) EXPECT_TRUE(WaitFor([&] { return !start.isEmpty(); }));
    EXPECT_EQ(start.count(), locked ? 0 : 1) << locked;
  }
}

// Work outside a run (a preview's decoding) shows its stage in the song bar and the status line.
TEST(RunPanel, ShowsAStageOutsideARun) {
  TRunPanel panel;
  panel.ShowStatus(QStringLiteral("a.mp3：decoding"));
  panel.ShowSongProgress(35);
  EXPECT_EQ(Child<QProgressBar>(panel, "ProgressBar")->value(), 35);
  EXPECT_EQ(Child<QProgressBar>(panel, "BatchProgressBar")->value(), 0);
  EXPECT_EQ(Child<TStatusLabel>(panel, "StatusLabel")->text(), QStringLiteral("a.mp3：decoding"));
}

// A long status text (a path with its reason) keeps the panel's least width and is shown elided,
// whole in the label's text and tooltip.
TEST(RunPanel, ALongStatusNeitherWidensThePanelNorIsLost) {
  TRunPanel panel;
  const int least = panel.minimumSizeHint().width();
  panel.resize(std::max(least, 600), panel.minimumSizeHint().height());
  panel.show();
  const QString text = QStringLiteral("song.wav：") + QString(400, QLatin1Char('x')) + QStringLiteral(" (reason)");
  panel.ShowStatus(text);
  auto* line = Child<TStatusLabel>(panel, "StatusLabel");
  EXPECT_EQ(panel.minimumSizeHint().width(), least);
  EXPECT_EQ(line->text(), text);
  EXPECT_EQ(line->toolTip(), text);
  EXPECT_LT(line->ShownText().size(), text.size());
  EXPECT_TRUE(line->ShownText().startsWith(QStringLiteral("song.wav："))) << line->ShownText().toStdString();
  EXPECT_TRUE(line->ShownText().endsWith(QStringLiteral("(reason)"))) << line->ShownText().toStdString();
}
