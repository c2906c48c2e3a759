#include "ui/mainform.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "preview/previewmessages.h"
#include "tests/preview/previewtesting.h"
#include "ui/dialogs.h"

// The window's preview, played through SDL's disk driver, which is paced like a sound card and
// writes what it was given to a file. Underruns are the device layer's tests' business; here the
// silence a starved machine leaves inside the stream is let through (see FindPlay).
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

TPreviewControls ControlsShown(const TMainForm& form) {
  TPreviewControls c;
  c.ModeIndex = form.ModeSelectGroup->checkedId();
  c.AParamBar = form.AParamBar->value();
  c.PParamBar = form.PParamBar->value();
  c.FullRangeBoxChecked = form.FullRangeBox->isChecked();
  c.LowFreqBar = form.LowFreqBar->value();
  c.HighFreqBar = form.HighFreqBar->value();
  c.BalanceBar = form.BalanceBar->value();
  c.PhaseBar = form.PhaseBar->value();
  c.VolumeBar = form.VolumeBar->value();
  return c;
}

class MainFormPreview : public ::testing::Test {
protected:
  MainFormPreview() {
    setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Capture.c_str(), 1);
    TModalSeam seam;
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool) {
      Messages.push_back({kind, text});
      return ConfirmNo;
    };
    SetModalSeam(seam);
    Form = std::make_unique<TMainForm>();
    Form->ConnectPreviewHandlers();
  }
  ~MainFormPreview() override {
    Form.reset();
    SetModalSeam({});
  }

  void AddSong(int frames) {
    MakeSong(Song, frames);
    Form->AddSrcFile(QString::fromStdString(Song.string()));
  }
  // The seven controls a preview disables.
  std::vector<bool> LockedControlsEnabled() const {
    return {Form->ProcessButton->isEnabled(), Form->RealtimePreviewButton->isEnabled(), Form->UserSetBox->isEnabled(),
            Form->KeyShiftBar->isEnabled(),   Form->FrameSizeBox->isEnabled(),          Form->ProcessMenu->isEnabled(),
            Form->PreviewMenu->isEnabled()};
  }
  bool Playing() const { return !Form->RealtimePreviewButton->isEnabled(); }

  TTempDir Dir;
  fs::path Capture = Dir / "capture.raw";
  fs::path Song = Dir / "song.wav";
  std::vector<std::pair<TMessageKind, QString>> Messages;
  std::unique_ptr<TMainForm> Form;
};

const std::vector<bool> AllOn(7, true), AllOff(7, false);

TEST_F(MainFormPreview, AnEmptyListShowsItsNoticeAndPlaysNothing) {
  Form->PreviewMenu->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, TMessageKind::Info);
  EXPECT_EQ(Messages[0].second, QString::fromUtf8(PreviewMessages::EmptyList));
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
}

// The play button locks the seven controls; the preview moves the slider as it reads, without the
// slider's own change event seeking; at the end the controls come back and the slider is at 0.
TEST_F(MainFormPreview, PlaysToTheEndWithTheControlsLockedAndTheSliderFollowing) {
  AddSong(12 * 2048);
  Form->FrameSizeBox->setCurrentIndex(0);
  QSignalSpy positions(Form->PlayPosBar, &QSlider::valueChanged);
  Form->RealtimePreviewButton->click();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, TMessageKind::Warning);
  EXPECT_EQ(Messages[0].second, QString::fromUtf8(PreviewMessages::SmallFrameWarning));
  EXPECT_EQ(LockedControlsEnabled(), AllOff);
  EXPECT_TRUE(Form->StopButton->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));

  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(Form->PlayPosBar->value(), 0);
  ASSERT_GE(positions.size(), 3);
  EXPECT_EQ(positions.at(positions.size() - 2).at(0).toInt(), 400);
  EXPECT_TRUE(FindPlay(ReadBytes(Capture), ExpectedPlay(Song, 2048, ControlsShown(*Form))).has_value());
}

TEST_F(MainFormPreview, StopFromTheMenuEndsAtOnceAndTheLateNewsChangesNothing) {
  AddSong(8 * 16384);
  Form->RealtimePreviewButton->click();
  ASSERT_TRUE(Playing());
  QTest::qWait(150);
  Form->N2->trigger();
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(Form->PlayPosBar->value(), 0);
  const auto stoppedAt = ReadBytes(Capture).size();
  QSignalSpy positions(Form->PlayPosBar, &QSlider::valueChanged);
  QTest::qWait(300);
  EXPECT_EQ(positions.size(), 0);
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(ReadBytes(Capture).size(), stoppedAt);
}

// The user's move of the slider seeks; the blocks after it come from the middle of the file.
TEST_F(MainFormPreview, MovingTheSliderTo200ContinuesInTheMiddle) {
  const int n = 4096;
  AddSong(16 * n);
  Form->FrameSizeBox->setCurrentIndex(1);
  Form->RealtimePreviewButton->click();
  ASSERT_TRUE(WaitFor([&] { return Form->PlayPosBar->value() >= 75; }));
  Form->PlayPosBar->setValue(200);
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));
  const auto capture = ReadBytes(Capture);
  bool found = false;
  for (int k = 3; k < 16 && !found; ++k) {
    found = FindPlay(capture, ExpectedPlay(Song, n, ControlsShown(*Form), std::pair{k, 200})).has_value();
  }
  EXPECT_TRUE(found);
}

// A user action that moves several controls reaches the preview as one set, within a few blocks:
// the capture is the removal up to some block and the new settings from there on.
struct TChangeCase {
  const char* Name;
  std::function<void(TMainForm&)> Change;
};

void PrintTo(const TChangeCase& c, std::ostream* os) { *os << c.Name; }

class MainFormPreviewChange : public MainFormPreview, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(MainFormPreviewChange, IsHeardAsOneSetWithinFourBlocks) {
  const int n = 2048;
  AddSong(40 * n);
  Form->FrameSizeBox->setCurrentIndex(0);
  const TPreviewControls before = ControlsShown(*Form);
  Form->RealtimePreviewButton->click();
  ASSERT_TRUE(WaitFor([&] { return Form->PlayPosBar->value() >= 60; }));
  // Blocks read so far, 10 slider steps each; with three blocks queued the device is playing the
  // one read three reads ago, so the next block read is heard as the fourth after the change.
  const int readAtChange = Form->PlayPosBar->value() / 10;
  GetParam().Change(*Form);
  const TPreviewControls after = ControlsShown(*Form);
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));

  const auto capture = ReadBytes(Capture);
  std::optional<int> first;
  for (int j = readAtChange; j <= readAtChange + 8 && !first; ++j) {
    if (FindPlay(capture, ExpectedPlay(Song, n, [&](int k) { return k < j ? before : after; }))) first = j;
  }
  ASSERT_TRUE(first.has_value()) << "read " << readAtChange << " blocks at the change";
  // The set is taken by the next read; the slider may lag the preview thread a little.
  EXPECT_LE(*first, readAtChange + 4);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MainFormPreviewChange,
    ::testing::Values(TChangeCase{"ModeSwitchToExtraction", [](TMainForm& f) { f.ModeSelectGroup->button(1)->click(); }},
                      TChangeCase{"VolumeTo200", [](TMainForm& f) { f.VolumeBar->setValue(200); }},
                      TChangeCase{"BandLimitOff", [](TMainForm& f) { f.FullRangeBox->click(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Closing the window while a preview plays stops the device before the window is gone.
TEST_F(MainFormPreview, ClosingTheWindowWhilePlayingSilencesTheDevice) {
  AddSong(20 * 8192);
  Form->FrameSizeBox->setCurrentIndex(2);
  Form->show();
  Form->RealtimePreviewButton->click();
  ASSERT_TRUE(WaitFor([&] { return Form->PlayPosBar->value() >= 60; }));
  Form->close();
  Form.reset();
  const auto closedAt = ReadBytes(Capture).size();
  EXPECT_GT(closedAt, 0u);
  QTest::qWait(300);
  EXPECT_EQ(ReadBytes(Capture).size(), closedAt);
}

}  // namespace
