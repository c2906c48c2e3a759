#include "ui/runpanel.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/statuslabel.h"

// The panel shows what a run reports, whatever order several songs report in, and asks for a
// start or a stop only through its signals.
TEST(RunPanel, BarsAndStatusFollowTheRunsSignals) {
  TBatchRun run;
  TRunPanel panel;
  panel.Follow(run);
  panel.Begin();
  EXPECT_EQ(panel.SongsBar()->value(), 0);

  emit run.SongProgress(7, 40, QStringLiteral("a.wav：one"));
  EXPECT_EQ(panel.SongBar()->value(), 40);
  EXPECT_EQ(panel.Status()->text(), QStringLiteral("a.wav：one"));
  emit run.SongProgress(8, 10, QStringLiteral("b.wav：two"));  // the song that reported last
  EXPECT_EQ(panel.SongBar()->value(), 10);
  EXPECT_EQ(panel.Status()->text(), QStringLiteral("b.wav：two"));

  struct Case {
    int finished, total, shown;
  };
  for (const Case& c : {Case{1, 4, 25}, Case{2, 3, 66}, Case{0, 0, 0}, Case{3, 3, 100}}) {
    emit run.RunProgress(c.finished, c.total);
    EXPECT_EQ(panel.SongsBar()->value(), c.shown) << c.finished << "/" << c.total;
  }
  emit run.SongFinished(8, TBatchRun::TOutcome::Done, QString());
  EXPECT_EQ(panel.SongBar()->value(), 0);

  panel.Complete();
  EXPECT_EQ(panel.SongsBar()->value(), 100);
  panel.Clear();
  EXPECT_EQ(panel.SongsBar()->value(), 0);
  EXPECT_EQ(panel.Status()->text(), QString());
}

TEST(RunPanel, ButtonsAskThroughSignals) {
  TRunPanel panel;
  QSignalSpy start(&panel, &TRunPanel::StartRequested);
  QSignalSpy stop(&panel, &TRunPanel::StopRequested);
  panel.StartButton()->click();
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(stop.count(), 0);
  panel.StopButton()->click();
  panel.StopButton()->click();
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(stop.count(), 2);
}
