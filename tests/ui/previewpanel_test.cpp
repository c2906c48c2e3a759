#include "ui/previewpanel.h"

#include <QLabel>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "ui/waveformview.h"
#include "uitesting.h"

// The preview panel's waveform, time and A/B button, without a window or a device.
namespace {

constexpr int Width = 401;  // 400 steps from the first pixel column to the last

class PreviewPanelTest : public ::testing::Test {
protected:
  PreviewPanelTest() {
    Panel.show();
    // The waveform's own width, whatever room the layout gives it.
    Wave->setFixedWidth(Width);
    QTest::qWaitForWindowExposed(&Panel);
  }
  QString Time() const { return Panel.findChild<QLabel*>(QStringLiteral("PreviewTimeLabel"))->text(); }

  TPreviewPanel Panel;
  TWaveformView* Wave = Child<TWaveformView>(Panel, "WaveformView");
};

struct TClickCase {
  const char* Name;
  int X;
  double Position;
};

void PrintTo(const TClickCase& c, std::ostream* os) { *os << c.Name; }

class PreviewPanelClick : public PreviewPanelTest, public ::testing::WithParamInterface<TClickCase> {};

// A click at x asks to play from x / (width − 1) of the song, and the line and the time go there.
TEST_P(PreviewPanelClick, AClickSeeksToTheMatchingPosition) {
  const TClickCase& c = GetParam();
  Panel.SetSong(QStringLiteral("song.wav"), 200.0);
  QSignalSpy seeks(&Panel, &TPreviewPanel::SeekToRequested);
  QTest::mouseClick(Wave, Qt::LeftButton, {}, QPoint(c.X, Wave->height() / 2));
  ASSERT_EQ(seeks.size(), 1);
  EXPECT_DOUBLE_EQ(seeks.at(0).at(0).toDouble(), c.Position);
  EXPECT_DOUBLE_EQ(Wave->Position(), c.Position);
  EXPECT_EQ(Time(), MinutesAndSeconds(c.Position * 200.0) + QStringLiteral(" / 3:20"));
}

INSTANTIATE_TEST_SUITE_P(Places, PreviewPanelClick,
                         ::testing::Values(TClickCase{"Start", 0, 0.0}, TClickCase{"Quarter", 100, 0.25},
                                           TClickCase{"Middle", 200, 0.5}, TClickCase{"End", 400, 1.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A drag across the waveform plays from where it began and asks to repeat the stretch dragged over,
// shown as it goes; a wobble within the drag distance is still a click.
TEST_F(PreviewPanelTest, ADragAsksForALoopAndTheKeysStepThroughTheSong) {
  QSignalSpy seeks(&Panel, &TPreviewPanel::SeekToRequested);
  QSignalSpy loops(&Panel, &TPreviewPanel::LoopRequested);
  const auto move = [this](int x) {
    QMouseEvent event(QEvent::MouseMove, QPointF(x, 5), Wave->mapToGlobal(QPointF(x, 5)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Wave, &event);
  };
  QTest::mousePress(Wave, Qt::LeftButton, {}, QPoint(120, 5));
  move(121);
  QTest::mouseRelease(Wave, Qt::LeftButton, {}, QPoint(121, 5));
  EXPECT_EQ(loops.size(), 0);
  ASSERT_EQ(seeks.size(), 1);

  seeks.clear();
  QTest::mousePress(Wave, Qt::LeftButton, {}, QPoint(80, 5));
  move(60);
  move(40);
  EXPECT_EQ(Wave->Loop(), std::pair(std::optional(0.2), std::optional(0.1)));
  QTest::mouseRelease(Wave, Qt::LeftButton, {}, QPoint(40, 5));
  ASSERT_EQ(seeks.size(), 1);
  EXPECT_DOUBLE_EQ(seeks.at(0).at(0).toDouble(), 0.2);
  ASSERT_EQ(loops.size(), 1);
  EXPECT_DOUBLE_EQ(loops.at(0).at(0).toDouble(), 0.2);
  EXPECT_DOUBLE_EQ(loops.at(0).at(1).toDouble(), 0.1);
  Panel.ShowLoop(std::nullopt, std::nullopt);
  EXPECT_EQ(Wave->Loop(), std::pair(std::optional<double>(), std::optional<double>()));

  Wave->setFocus();
  const std::vector<std::pair<Qt::Key, double>> keys = {
      {Qt::Key_Right, 0.21}, {Qt::Key_Left, 0.2}, {Qt::Key_PageDown, 0.3}, {Qt::Key_End, 1.0},
      {Qt::Key_Right, 1.0},  {Qt::Key_Home, 0.0}, {Qt::Key_Left, 0.0},     {Qt::Key_PageUp, 0.0}};
  for (const auto& [key, position] : keys) {
    seeks.clear();
    QTest::keyClick(Wave, key);
    ASSERT_EQ(seeks.size(), 1) << key;
    EXPECT_NEAR(seeks.at(0).at(0).toDouble(), position, 1e-12) << key;
  }
  EXPECT_EQ(Wave->focusPolicy(), Qt::StrongFocus);
}

// The position the preview reports moves the line and the time without asking for a seek.
TEST_F(PreviewPanelTest, TheHeardPositionMovesTheLineAndTheTimeOnly) {
  Panel.SetSong(QStringLiteral("song.wav"), 225.0);
  EXPECT_EQ(Time(), QStringLiteral("0:00 / 3:45"));
  QSignalSpy seeks(&Panel, &TPreviewPanel::SeekToRequested);
  Panel.ShowHeardPosition(0.5);
  EXPECT_EQ(Time(), QStringLiteral("1:52 / 3:45"));
  EXPECT_EQ(Wave->LineX(Wave->Position()), 200);
  EXPECT_EQ(seeks.size(), 0);
  Panel.SetSong(QStringLiteral("next.wav"), 59.9);
  EXPECT_EQ(Time(), QStringLiteral("0:00 / 0:59"));
  EXPECT_EQ(Panel.findChild<QLabel*>(QStringLiteral("PreviewSongLabel"))->text(), QStringLiteral("next.wav"));
}

// The time changes every second while a song plays; a label that asked for a new layout each time
// would have the whole window laid out again. The label is sized once per song, wide enough for it.
TEST_F(PreviewPanelTest, TheRunningTimeAsksForNoLayout) {
  struct TLayoutRequests : QObject {
    int Count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::LayoutRequest) ++Count;
      return QObject::eventFilter(watched, event);
    }
  } requests;
  auto* label = Panel.findChild<QLabel*>(QStringLiteral("PreviewTimeLabel"));
  for (const double seconds : {225.0, 6000.0}) {
    Panel.SetSong(QStringLiteral("song.wav"), seconds);
    QCoreApplication::sendPostedEvents();
    Panel.installEventFilter(&requests);
    requests.Count = 0;
    for (int step = 1; step <= 20; ++step) {
      Panel.ShowHeardPosition(step / 20.0);
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(requests.Count, 0) << seconds;
    Panel.removeEventFilter(&requests);
  }
}

TEST(MinutesAndSeconds, WholeSecondsRoundedDownMinutesUnbounded) {
  const std::vector<std::pair<double, const char*>> cases = {{0.0, "0:00"},  {0.999, "0:00"}, {9.5, "0:09"},
                                                             {60.0, "1:00"}, {225.7, "3:45"}, {3725.0, "62:05"},
                                                             {-3.0, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(MinutesAndSeconds(seconds), QString::fromUtf8(text)) << seconds;
}

// The A/B button reports the user's switches only.
TEST_F(PreviewPanelTest, TheOriginalButtonReportsTheUsersSwitchesOnly) {
  QSignalSpy switches(&Panel, &TPreviewPanel::PlayOriginalRequested);
  Child<QPushButton>(Panel, "OriginalButton")->click();
  Child<QPushButton>(Panel, "OriginalButton")->click();
  Panel.ShowPlayOriginal(true);
  EXPECT_TRUE(Child<QPushButton>(Panel, "OriginalButton")->isChecked());
  ASSERT_EQ(switches.size(), 2);
  EXPECT_TRUE(switches.at(0).at(0).toBool());
  EXPECT_FALSE(switches.at(1).at(0).toBool());
}

// The A/B button's checked look stands out in every style: a quarter of its face or more changes colour
// clearly, whether the user or the program switched it, and switched off it looks plain again.
TEST_F(PreviewPanelTest, TheOriginalButtonLooksCheckedInEveryStyle) {
  auto* button = Child<QPushButton>(Panel, "OriginalButton");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
  const auto look = [&] { return button->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
  // The share of the face (its middle half across and down) whose colour moved by more than a
  // fifth of the range in some channel.
  const auto changed = [](const QImage& a, const QImage& b) {
    int moved = 0, count = 0;
    for (int y = a.height() / 4; y < a.height() * 3 / 4; ++y) {
      for (int x = a.width() / 4; x < a.width() * 3 / 4; ++x, ++count) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        const int d = std::max(
            {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        moved += d > 51 ? 1 : 0;
      }
    }
    return count ? static_cast<double>(moved) / count : 0.0;
  };
  for (const QString& styleName : QStringList{"Fusion", "Windows"}) {
    SCOPED_TRACE(styleName.toStdString());
    std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
    ASSERT_TRUE(style);
    button->setStyle(style.get());
    Panel.ShowPlayOriginal(false);
    const QImage plain = look();
    button->click();
    EXPECT_GT(changed(look(), plain), 0.25);
    button->click();
    EXPECT_EQ(changed(look(), plain), 0.0);
    Panel.ShowPlayOriginal(true);
    EXPECT_GT(changed(look(), plain), 0.25);
    button->setStyle(nullptr);
  }
}

// The volume is the bar's position, whoever moves it, and a move is reported either way; a locked
// play button is disabled while stop stays open.
TEST_F(PreviewPanelTest, VolumeAndPlayLockGoThroughThePanel) {
  QSignalSpy volumes(&Panel, &TPreviewPanel::VolumeChanged);
  auto* bar = Child<QSlider>(Panel, "VolumeBar");
  Panel.SetVolumePosition(150);
  EXPECT_EQ(bar->value(), 150);
  bar->setValue(70);
  EXPECT_EQ(Panel.VolumePosition(), 70);
  ASSERT_EQ(volumes.size(), 2);
  EXPECT_EQ(volumes.at(0).at(0).toInt(), 150);
  EXPECT_EQ(volumes.at(1).at(0).toInt(), 70);

  for (const bool locked : {true, false}) {
    Panel.SetPlayLocked(locked);
    EXPECT_EQ(Child<QPushButton>(Panel, "RealtimePreviewButton")->isEnabled(), !locked) << locked;
    EXPECT_TRUE(Child<QPushButton>(Panel, "StopButton")->isEnabled()) << locked;
  }
}

// A song loud on the left and silent on the right: the upper band is drawn tall, the lower one as
// its middle line only.
TEST_F(PreviewPanelTest, TheWaveformDrawsEachChannelInItsOwnBand) {
  const int frames = 10000;
  auto overview = std::make_shared<TWaveformOverview>(frames);
  std::vector<double> left(frames), right(frames, 0.0);
  for (int i = 0; i < frames; ++i) left[i] = (i % 2 ? 0.8 : -0.8);
  overview->Add(left.data(), right.data(), frames);
  Wave->setFixedHeight(80);
  EXPECT_FALSE(Panel.HasSongOverview());
  Panel.SetSongOverview(overview);
  EXPECT_EQ(Wave->Overview(), overview.get());
  EXPECT_TRUE(Panel.HasSongOverview());
  const QImage image = Wave->grab().toImage();
  const QRgb ink = Wave->palette().color(QPalette::Highlight).rgb();
  auto inkRows = [&](int x, int from, int to) {
    int rows = 0;
    for (int y = from; y < to; ++y) rows += image.pixel(x, y) == ink ? 1 : 0;
    return rows;
  };
  const int x = 100;
  EXPECT_GE(inkRows(x, 0, 40), 25);  // ±0.8 of a band of 40 pixels
  EXPECT_LE(inkRows(x, 40, 80), 2);
}

}  // namespace
