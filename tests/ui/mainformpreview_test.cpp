#include "ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "analysis/stereohistogram.h"
#include "decode/audiodecode.h"
#include "ui/controls/messages.h"
#include "preview/previewmessages.h"
#include "recordinghost.h"
#include "tests/decode/songfiles.h"
#include "tests/preview/previewtesting.h"
#include "ui/dialogs.h"
#include "ui/previewpanel.h"
#include "ui/songanalysisjob.h"
#include "ui/sourcelistmodel.h"
#include "ui/stereofieldview.h"
#include "ui/waveformview.h"
#include "uitesting.h"

// The window's preview, played through SDL's disk driver, which is paced like a sound card and
// writes what it was given to a file. Underruns are the device layer's tests' business; here the
// silence a starved machine leaves inside the stream is let through (see FindPlay).
namespace {

namespace fs = std::filesystem;

TTestControls ControlsShown(const TMainForm& form) {
  TTestControls c;
  c.ModeIndex = Child<QButtonGroup>(form, "ModeButtons")->checkedId();
  c.LevelToleranceBar = Child<QSlider>(form, "LevelToleranceBar")->value();
  c.PhaseToleranceBar = Child<QSlider>(form, "PhaseToleranceBar")->value();
  c.BandLimitBoxChecked = Child<QCheckBox>(form, "BandLimitBox")->isChecked();
  c.LowFreqBar = Child<QSlider>(form, "LowFreqBar")->value();
  c.HighFreqBar = Child<QSlider>(form, "HighFreqBar")->value();
  c.BalanceBar = Child<QSlider>(form, "BalanceBar")->value();
  c.PhaseBar = Child<QSlider>(form, "PhaseBar")->value();
  c.VolumeBar = Child<QSlider>(form, "VolumeBar")->value();
  return c;
}

class MainFormPreview : public ::testing::Test {
protected:
  MainFormPreview() {
    setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    // The update check answered (off), so that the first show asks nothing.
    std::filesystem::create_directories(Dir / "config/Tallowmere/Hushwave");
    std::ofstream(Dir / "config/Tallowmere/Hushwave/Hushwave.ini") << "[Network]\nUpdateCheck=0\n";
    // A private temporary folder of the test's own, so that nothing else meets the preview file.
    std::filesystem::create_directory(Dir / "run");
    setenv("XDG_RUNTIME_DIR", (Dir / "run").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Capture.c_str(), 1);
    TModalSeam seam;
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool) {
      Messages.push_back({kind, text});
      return TConfirmResult::No;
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
  // The six controls a preview disables (the key stays free: it is heard as it moves).
  std::vector<bool> LockedControlsEnabled() const {
    return {Child<QPushButton>(*Form, "ProcessButton")->isEnabled(),
            Child<QPushButton>(*Form, "RealtimePreviewButton")->isEnabled(),
            Child<QComboBox>(*Form, "PresetBox")->isEnabled(),
            Child<QComboBox>(*Form, "FrameSizeBox")->isEnabled(),
            Child<QAction>(*Form, "ProcessMenu")->isEnabled(),
            Child<QAction>(*Form, "PreviewMenu")->isEnabled()};
  }
  bool Playing() const { return !Child<QPushButton>(*Form, "RealtimePreviewButton")->isEnabled(); }

  TTempDir Dir;
  fs::path Capture = Dir / "capture.raw";
  fs::path Song = Dir / "song.wav";
  std::vector<std::pair<TMessageKind, QString>> Messages;
  std::unique_ptr<TMainForm> Form;
};

const std::vector<bool> AllOn(6, true), AllOff(6, false);

TEST_F(MainFormPreview, AnEmptyListShowsItsNoticeAndPlaysNothing) {
  Child<QAction>(*Form, "PreviewMenu")->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, TMessageKind::Info);
  EXPECT_EQ(Messages[0].second, InUiLanguage(Messages::EmptyList));
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
}

// The play button locks the six controls (not the key); the preview moves the slider as it reads, without the
// slider's own change event seeking; at the end the controls come back and the slider is at 0.
TEST_F(MainFormPreview, PlaysToTheEndWithTheControlsLockedAndTheSliderFollowing) {
  AddSong(12 * 2048);
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(0);
  QSignalSpy positions(Child<QSlider>(*Form, "PlayPosBar"), &QSlider::valueChanged);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, TMessageKind::Warning);
  EXPECT_EQ(Messages[0].second, InUiLanguage(Messages::SmallFrameWarning));
  EXPECT_EQ(LockedControlsEnabled(), AllOff);
  EXPECT_TRUE(Child<QPushButton>(*Form, "StopButton")->isEnabled());
  EXPECT_TRUE(Child<QSlider>(*Form, "KeyShiftBar")->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));

  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(Child<QSlider>(*Form, "PlayPosBar")->value(), 0);
  ASSERT_GE(positions.size(), 3);
  EXPECT_EQ(positions.at(positions.size() - 2).at(0).toInt(), 400);
  EXPECT_TRUE(FindPlay(ReadBytes(Capture), ExpectedPlay(Song, 2048, ControlsShown(*Form))).has_value());
}

TEST_F(MainFormPreview, StopFromTheMenuEndsAtOnceAndTheLateNewsChangesNothing) {
  AddSong(8 * 16384);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(Playing());
  QTest::qWait(150);
  Child<QAction>(*Form, "StopMenu")->trigger();
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(Child<QSlider>(*Form, "PlayPosBar")->value(), 0);
  const auto stoppedAt = ReadBytes(Capture).size();
  QSignalSpy positions(Child<QSlider>(*Form, "PlayPosBar"), &QSlider::valueChanged);
  QTest::qWait(300);
  EXPECT_EQ(positions.size(), 0);
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(ReadBytes(Capture).size(), stoppedAt);
}

// The user's move of the slider seeks; the blocks after it come from the middle of the file.
TEST_F(MainFormPreview, MovingTheSliderTo200ContinuesInTheMiddle) {
  const int n = 4096;
  AddSong(16 * n);
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(1);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() >= 75; }));
  Child<QSlider>(*Form, "PlayPosBar")->setValue(200);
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
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(0);
  const TTestControls before = ControlsShown(*Form);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() >= 60; }));
  // Blocks read so far, 10 slider steps each; with three blocks queued the device is playing the
  // one read three reads ago, so the next block read is heard as the fourth after the change.
  const int readAtChange = Child<QSlider>(*Form, "PlayPosBar")->value() / 10;
  GetParam().Change(*Form);
  const TTestControls after = ControlsShown(*Form);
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
    ::testing::Values(TChangeCase{"ModeSwitchToExtraction",
                                  [](TMainForm& f) { Child<QButtonGroup>(f, "ModeButtons")->button(1)->click(); }},
                      TChangeCase{"VolumeTo200", [](TMainForm& f) { Child<QSlider>(f, "VolumeBar")->setValue(200); }},
                      TChangeCase{"BandLimitOff", [](TMainForm& f) { Child<QCheckBox>(f, "BandLimitBox")->click(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Closing the window while a preview plays stops the device before the window is gone.
TEST_F(MainFormPreview, ClosingTheWindowWhilePlayingSilencesTheDevice) {
  AddSong(20 * 8192);
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(2);
  Form->show();
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() >= 60; }));
  Form->close();
  Form.reset();
  const auto closedAt = ReadBytes(Capture).size();
  EXPECT_GT(closedAt, 0u);
  QTest::qWait(300);
  EXPECT_EQ(ReadBytes(Capture).size(), closedAt);
}

// Songs as users have them: a source that is not a plain WAV file is decoded into the window's
// temporary folder on a worker thread first, then played as a WAV source is.
class MainFormPreviewDecode : public MainFormPreview {
protected:
  // Runs ffmpeg with the input and output options given, into `name` in the test's folder.
  fs::path Encode(const std::string& input, const std::string& output, const std::string& name) {
    fs::path file = Dir / name;
    EXPECT_TRUE(songfiles::Ffmpeg(input + " " + output + " " + songfiles::Quote(file)));
    return file;
  }
  // Five minutes of a plain tone as a small mono MP3: many packets to decode, quick to make.
  fs::path LongMp3() {
    return Encode("-f lavfi -i sine=f=440:d=300:r=22050", "-ac 1 -c:a libmp3lame -b:a 32k", "long.mp3");
  }
  // The window's private temporary folder, where the decoded copies are made.
  fs::path TempFolder() const { return Form->TempDir.toStdString(); }
  bool HasDecodedCopy() const {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(TempFolder(), error))
      if (entry.path().filename() == "song.wav") return true;
    return false;
  }
  // A copy goes with its last holder, which may be the decoding's thread a moment after the window
  // has heard of its end.
  bool TempFolderEmpty() const {
    return WaitFor([this] { return fs::is_empty(TempFolder()); });
  }
  // The play button is back: the decoding, and a preview after it, are over.
  bool Idle() const { return Child<QPushButton>(*Form, "RealtimePreviewButton")->isEnabled(); }
  bool WaitUntilIdle() {
    return WaitFor([this] { return Idle(); });
  }
};

TEST_F(MainFormPreviewDecode, AnMp3IsDecodedWithItsStatusAndProgressThenPlayedAndTheCopyGoesAfter) {
  const int n = 2048;
  MakeSong(Song, 40 * n);
  const fs::path mp3 = Encode("-i " + songfiles::Quote(Song), "-c:a libmp3lame -b:a 192k", "my song.mp3");
  // What the window must play: the decoder's own output for the same file.
  const fs::path reference = Dir / "reference.wav";
  TRecordingHost host;
  ASSERT_TRUE(DecodeToWave(mp3, reference, host));

  Form->AddSrcFile(QString::fromStdString(mp3.string()));
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(0);
  QSignalSpy progress(Child<QProgressBar>(*Form, "ProgressBar"), &QProgressBar::valueChanged);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  EXPECT_EQ(Child<QLabel>(*Form, "StatusLabel")->text(),
            QCoreApplication::translate("TStatusLabel", "%1：%2").arg("my song.mp3", InUiLanguage(Messages::Decoding)));
  EXPECT_EQ(LockedControlsEnabled(), AllOff);
  EXPECT_TRUE(Child<QPushButton>(*Form, "StopButton")->isEnabled());

  ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() > 0 || Idle(); }));
  EXPECT_TRUE(HasDecodedCopy()) << "the preview plays the decoded copy";
  EXPECT_EQ(Child<QLabel>(*Form, "StatusLabel")->text(), QString());
  ASSERT_TRUE(WaitUntilIdle());

  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].second, InUiLanguage(Messages::SmallFrameWarning));
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  int highest = 0;
  for (const auto& call : progress) highest = std::max(highest, call.at(0).toInt());
  EXPECT_GT(highest, 0);
  EXPECT_EQ(Child<QProgressBar>(*Form, "ProgressBar")->value(), 0);
  EXPECT_TRUE(FindPlay(ReadBytes(Capture), ExpectedPlay(reference, n, ControlsShown(*Form))).has_value());
  EXPECT_TRUE(TempFolderEmpty());
}

// A compressed song that is selected (and so analysed) and played at the same time is decoded
// once, whichever of the two asks first: the analysis and the preview share the copy, and it goes
// when both are done with it.
TEST_F(MainFormPreviewDecode, TheAnalysisAndThePreviewShareOneDecoding) {
  MakeSong(Song, 10 * 44100);
  const fs::path flac = Encode("-i " + songfiles::Quote(Song), "-c:a flac", "song.flac");
  const auto select = [&] {
    Child<TSourceListView>(*Form, "SrcFileList")
        ->setCurrentIndex(Child<TSourceListModel>(*Form, "SourceList")->index(0, 0));
  };
  const auto play = [&] { Child<QPushButton>(*Form, "RealtimePreviewButton")->click(); };
  const std::pair<const char*, std::function<void()>> orders[] = {
      {"the analysis first", [&] { select(), play(); }},
      {"the preview first", [&] { play(), select(); }},
  };
  int decodings = 0;
  for (const auto& [name, start] : orders) {
    SCOPED_TRACE(name);
    Form->AddSrcFile(QString::fromStdString(flac.string()));
    start();
    ASSERT_TRUE(WaitFor([&] { return Child<QPushButton>(*Form, "SuggestButton")->isEnabled(); }));
    ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() > 0; }));
    EXPECT_EQ(Form->DecodedCopiesShared().Decodings(), ++decodings);
    Child<QPushButton>(*Form, "StopButton")->click();
    ASSERT_TRUE(WaitUntilIdle());
    Child<QAction>(*Form, "ClearSrcListMenu")->trigger();
    EXPECT_TRUE(TempFolderEmpty());
  }
}

// The stop command cancels the decoding at once: nothing is played or left behind, the controls
// come back, and the next start decodes the file anew.
struct TStopCase {
  const char* Name;
  std::function<void(TMainForm&)> Stop;
};

void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Name; }

class MainFormPreviewDecodeStop : public MainFormPreviewDecode, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(MainFormPreviewDecodeStop, CancelsTheDecodingAndLeavesNothing) {
  const fs::path mp3 = LongMp3();
  Form->AddSrcFile(QString::fromStdString(mp3.string()));
  QSignalSpy progress(Child<QProgressBar>(*Form, "ProgressBar"), &QProgressBar::valueChanged);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_FALSE(Idle());
  GetParam().Stop(*Form);
  ASSERT_TRUE(WaitUntilIdle());

  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(Child<QLabel>(*Form, "StatusLabel")->text(), QString());
  EXPECT_EQ(Child<QProgressBar>(*Form, "ProgressBar")->value(), 0);
  // Decoded to the end, the bar would have passed half way before it went back to 0.
  int highest = 0;
  for (const auto& call : progress) highest = std::max(highest, call.at(0).toInt());
  EXPECT_LT(highest, 50);
  EXPECT_TRUE(TempFolderEmpty());
  EXPECT_TRUE(ReadBytes(Capture).empty());

  // Decoded whole this time, the mono copy is refused at the channel check and removed.
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, TMessageKind::Error);
  EXPECT_EQ(Messages[0].second, InUiLanguage(Messages::MonoSource));
  EXPECT_TRUE(TempFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MainFormPreviewDecodeStop,
    ::testing::Values(TStopCase{"StopButton", [](TMainForm& f) { Child<QPushButton>(f, "StopButton")->click(); }},
                      TStopCase{"StopMenuItem", [](TMainForm& f) { Child<QAction>(f, "StopMenu")->trigger(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainFormPreviewDecode, ATextFileNamedMp3ShowsTheDecodersMessageAndPlaysNothing) {
  const fs::path text = Dir / "notes.mp3";
  WriteBytes(text, std::vector<std::uint8_t>(4000, 'a'));
  Form->AddSrcFile(QString::fromStdString(text.string()));
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, TMessageKind::Error);
  EXPECT_EQ(Messages[0].second, InUiLanguage(Messages::AudioUnreadable));
  EXPECT_EQ(LockedControlsEnabled(), AllOn);
  EXPECT_EQ(Child<QLabel>(*Form, "StatusLabel")->text(), QString());
  EXPECT_TRUE(TempFolderEmpty());
  EXPECT_TRUE(ReadBytes(Capture).empty());
}

TEST_F(MainFormPreviewDecode, AWavSourceIsReadInPlaceWithNoTemporaryFile) {
  AddSong(20 * 8192);
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  EXPECT_EQ(Child<QLabel>(*Form, "StatusLabel")->text(), QString());
  ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() > 0 || Idle(); }));
  EXPECT_TRUE(TempFolderEmpty());
  Child<QPushButton>(*Form, "StopButton")->click();
  EXPECT_TRUE(Messages.empty());
}

// Closing the window stops the decoding; the window goes once the worker has, and nothing stays.
TEST_F(MainFormPreviewDecode, ClosingTheWindowWhileDecodingStopsTheWorkerAndLeavesNothing) {
  const fs::path mp3 = LongMp3();
  Form->AddSrcFile(QString::fromStdString(mp3.string()));
  Form->show();
  const fs::path folder = TempFolder();
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitFor([&] { return Child<QProgressBar>(*Form, "ProgressBar")->value() > 0 || Idle(); }));
  Form->close();
  Form.reset();
  QTest::qWait(100);  // anything the worker posted is dropped with the window
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(ReadBytes(Capture).empty());
}

// The A/B switch, by each of its commands before the start: the button, the key B and the menu's
// command agree, and the whole preview is the original, block for block, at the preview's volume.
struct TOriginalCase {
  const char* Name;
  std::function<void(TMainForm&)> Switch;
};

void PrintTo(const TOriginalCase& c, std::ostream* os) { *os << c.Name; }

class MainFormPreviewOriginal : public MainFormPreview, public ::testing::WithParamInterface<TOriginalCase> {};

TEST_P(MainFormPreviewOriginal, PlaysTheOriginalOnceSwitched) {
  AddSong(6 * 16384);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* command = Form->findChild<QAction*>(QStringLiteral("OriginalMenu"));
  ASSERT_NE(command, nullptr);
  const QString playingOriginal = QCoreApplication::translate("TMainForm", "原音を再生しています。");
  GetParam().Switch(*Form);
  EXPECT_TRUE(Child<QPushButton>(*Form, "OriginalButton")->isChecked());
  EXPECT_TRUE(command->isChecked());
  EXPECT_EQ(Child<QLabel>(*Form, "StatusLabel")->text(), playingOriginal);  // the word in the status line
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));
  EXPECT_TRUE(FindPlay(ReadBytes(Capture), ExpectedOriginal(Song, 16384, Child<QSlider>(*Form, "VolumeBar")->value()))
                  .has_value());
  // Switched back, by the key.
  QTest::keyClick(Form.get(), Qt::Key_B);
  EXPECT_FALSE(Child<QPushButton>(*Form, "OriginalButton")->isChecked());
  EXPECT_FALSE(command->isChecked());
  EXPECT_NE(Child<QLabel>(*Form, "StatusLabel")->text(), playingOriginal);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MainFormPreviewOriginal,
    ::testing::Values(TOriginalCase{"Button", [](TMainForm& f) { Child<QPushButton>(f, "OriginalButton")->click(); }},
                      TOriginalCase{"KeyB", [](TMainForm& f) { QTest::keyClick(&f, Qt::Key_B); }},
                      TOriginalCase{
                          "MenuCommand",
                          [](TMainForm& f) { f.findChild<QAction*>(QStringLiteral("OriginalMenu"))->trigger(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The practice commands in the window: Space and the pause button hold the song and let it go on
// (the line stays while the device writes silence); the key bar moved while the song plays is heard
// (a 441 Hz tone, up 4 semitones); [ and ] set the loop's marks where the song plays, shown on the
// waveform, and the song repeats the stretch between them; \ clears them; a drag across the
// waveform sets both; the stop clears what the panel shows.
TEST_F(MainFormPreview, PauseTheKeyAndTheLoopFromTheWindow) {
  MakeTone(Song, 20 * 44100);
  Form->AddSrcFile(QString::fromStdString(Song.string()));
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(2);
  Child<QButtonGroup>(*Form, "ModeButtons")->button(4)->click();
  Child<QSlider>(*Form, "VolumeBar")->setValue(200);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* wave = Child<TWaveformView>(*Form, "WaveformView");
  auto* pause = Child<QPushButton>(*Form, "PauseButton");
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(WaitFor([&] { return wave->Position() > 0.02; }));

  // A focused list keeps its own Space.
  auto* list = Form->findChild<QTreeView*>();
  ASSERT_NE(list, nullptr);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(pause->isChecked());
  wave->setFocus();
  QTest::keyClick(Form.get(), Qt::Key_Space);
  EXPECT_TRUE(pause->isChecked());
  const auto captured = [&] { return ReadBytes(Capture).size(); };
  const std::size_t before = captured();
  ASSERT_TRUE(WaitFor([&] { return captured() >= before + 4 * 44100 / 4; }));
  QCoreApplication::processEvents();
  const double held = wave->Position();
  ASSERT_TRUE(WaitFor([&] { return captured() >= before + 4 * 44100 / 2; }));
  EXPECT_EQ(wave->Position(), held);
  QTest::keyClick(Form.get(), Qt::Key_Space);
  EXPECT_FALSE(pause->isChecked());
  ASSERT_TRUE(WaitFor([&] { return wave->Position() > held; }));
  pause->click();
  EXPECT_TRUE(pause->isChecked());
  pause->click();
  EXPECT_FALSE(pause->isChecked());

  Child<QSlider>(*Form, "KeyShiftBar")->setValue(4);
  // Past the buffers queued (half a second of sound), the pitch of the next half second.
  const std::size_t from = captured() / 4;
  std::optional<double> pitch;
  ASSERT_TRUE(WaitFor([&] { return (pitch = PitchAgainst441(ReadBytes(Capture), from, 22050, 22050)).has_value(); }));
  EXPECT_NEAR(*pitch, std::pow(2.0, 4.0 / 12), 0.03);

  QTest::keyClick(Form.get(), Qt::Key_BracketLeft);
  ASSERT_TRUE(wave->Loop().first.has_value());
  const double a = *wave->Loop().first;
  ASSERT_TRUE(WaitFor([&] { return wave->Position() > a + 0.05; }));
  QTest::keyClick(Form.get(), Qt::Key_BracketRight);
  ASSERT_TRUE(wave->Loop().second.has_value());
  const double b = *wave->Loop().second;
  EXPECT_GT(b, a + 0.04);
  ASSERT_TRUE(WaitFor([&] { return wave->Position() < a + 0.02; })) << "the loop goes back to A";
  QTest::keyClick(Form.get(), Qt::Key_Backslash);
  EXPECT_EQ(wave->Loop(), std::pair(std::optional<double>(), std::optional<double>()));

  const int y = wave->height() / 2;
  QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(wave->width() / 2, y));
  QMouseEvent move(QEvent::MouseMove, QPointF(wave->width() * 0.7, y),
                   wave->mapToGlobal(QPointF(wave->width() * 0.7, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wave, &move);
  QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(static_cast<int>(wave->width() * 0.7), y));
  ASSERT_TRUE(wave->Loop().first && wave->Loop().second);
  EXPECT_NEAR(*wave->Loop().first, 0.5, 0.02);
  EXPECT_NEAR(*wave->Loop().second, 0.7, 0.02);

  Child<QPushButton>(*Form, "StopButton")->click();
  EXPECT_FALSE(Playing());
  EXPECT_EQ(wave->Loop(), std::pair(std::optional<double>(), std::optional<double>()));
  EXPECT_FALSE(pause->isChecked());
}

// While a song plays the panel names it, draws its waveform, moves the line and the time with the
// device, and the window hands out the playing block's histogram, which the stereo field shows; at
// the end the line is back at 0 and an empty histogram clears the field's block.
TEST_F(MainFormPreview, TheViewsFollowThePlayingSong) {
  const int frames = 6 * 16384;
  AddSong(frames);
  int histograms = 0;
  double energy = 0.0, last = -1.0;
  QObject::connect(Form.get(), &TMainForm::BlockHistogram, Form.get(), [&](const TStereoHistogram& histogram) {
    ++histograms;
    energy = std::max(energy, histogram.CellEnergy());
    last = histogram.TotalEnergy();
  });
  auto* waveform = Child<TWaveformView>(*Form, "WaveformView");
  auto* field = Form->findChild<TStereoFieldView*>();
  ASSERT_NE(field, nullptr);
  double furthest = 0.0;
  bool fieldShowedBlock = false;
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(Playing());
  EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("PreviewSongLabel"))->text(), QStringLiteral("song.wav"));
  EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("PreviewTimeLabel"))->text(), QStringLiteral("0:00 / 0:02"));
  ASSERT_TRUE(WaitFor([&] {
    furthest = std::max(furthest, waveform->Position());
    fieldShowedBlock = fieldShowedBlock || field->HasBlockHistogram();
    return !Playing();
  }));
  ASSERT_NE(waveform->Overview(), nullptr);
  EXPECT_EQ(waveform->Overview()->TotalFrames(), static_cast<std::uint64_t>(frames));
  EXPECT_GT(histograms, 0);
  EXPECT_GT(energy, 0.0);
  EXPECT_EQ(last, 0.0);  // the end clears the views' block
  EXPECT_TRUE(fieldShowedBlock);
  EXPECT_FALSE(field->HasBlockHistogram());
  EXPECT_GT(furthest, 0.5);
  EXPECT_EQ(waveform->Position(), 0.0);
}

// A song the window has analysed on its selection shows its name, length and waveform in the
// preview panel before anything plays, and keeps them the moment its preview starts: the
// analysis's overview, with nothing read again.
TEST_F(MainFormPreview, AnAnalysedSongShowsItsWaveformAsItsPreviewStarts) {
  const int frames = 6 * 16384;
  AddSong(frames);
  Child<TSourceListView>(*Form, "SrcFileList")
      ->setCurrentIndex(Child<TSourceListModel>(*Form, "SourceList")->index(0, 0));
  ASSERT_TRUE(WaitFor([&] { return Child<QPushButton>(*Form, "SuggestButton")->isEnabled(); }));
  const TWaveformOverview* selected = Child<TWaveformView>(*Form, "WaveformView")->Overview();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->TotalFrames(), static_cast<std::uint64_t>(frames));
  EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("PreviewSongLabel"))->text(), QStringLiteral("song.wav"));
  EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("PreviewTimeLabel"))->text(), QStringLiteral("0:00 / 0:02"));
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  ASSERT_TRUE(Playing());
  const TWaveformOverview* overview = Child<TWaveformView>(*Form, "WaveformView")->Overview();
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->TotalFrames(), static_cast<std::uint64_t>(frames));
  Child<QPushButton>(*Form, "StopButton")->click();
}

// A song taken off the list, by Remove or by Clear, leaves nothing of itself behind: its analysis
// stops, and the preview panel's name, time and waveform, the stereo field and the suggestion go
// with it, whether its analysis had finished or was still under way.
TEST_F(MainFormPreview, ARemovedSongTakesItsAnalysisAndItsPreviewWithIt) {
  const QString noTime = Child<QLabel>(*Form, "PreviewTimeLabel")->text();
  auto* analysis = Child<TSongAnalysisJob>(*Form, "SongAnalysis");
  auto* field = Form->findChild<TStereoFieldView*>();
  ASSERT_NE(field, nullptr);
  MakeSong(Song, 6 * 16384);
  const auto select = [&] {
    Form->AddSrcFile(QString::fromStdString(Song.string()));
    Child<TSourceListView>(*Form, "SrcFileList")
        ->setCurrentIndex(Child<TSourceListModel>(*Form, "SourceList")->index(0, 0));
  };
  const std::pair<const char*, const char*> ways[] = {{"Remove", "DeleteSrcFileMenu"}, {"Clear", "ClearSrcListMenu"}};
  for (const auto& [way, command] : ways) {
    for (const bool finished : {true, false}) {
      SCOPED_TRACE(std::string(way) + (finished ? " after the analysis" : " during the analysis"));
      select();
      if (finished) {
        ASSERT_TRUE(WaitFor([&] { return Child<QPushButton>(*Form, "SuggestButton")->isEnabled(); }));
        ASSERT_EQ(Child<QLabel>(*Form, "PreviewSongLabel")->text(), QStringLiteral("song.wav"));
        ASSERT_TRUE(field->HasSongHistogram());
      } else {
        ASSERT_TRUE(analysis->IsRunning());
      }
      Child<QAction>(*Form, command)->trigger();
      ASSERT_EQ(Child<TSourceListModel>(*Form, "SourceList")->rowCount(), 0);
      EXPECT_FALSE(analysis->IsRunning());
      QApplication::processEvents();  // whatever the stopped analysis had posted
      EXPECT_EQ(Child<QLabel>(*Form, "PreviewSongLabel")->text(), QString());
      EXPECT_EQ(Child<QLabel>(*Form, "PreviewTimeLabel")->text(), noTime);
      EXPECT_EQ(Child<TWaveformView>(*Form, "WaveformView")->Overview(), nullptr);
      EXPECT_FALSE(field->HasSongHistogram());
      EXPECT_FALSE(Child<QPushButton>(*Form, "SuggestButton")->isEnabled());
    }
  }
}

}  // namespace

// A song with its own settings is previewed with them, its frame size included, whichever song the
// panel shows meanwhile; the A/B switch goes back to the song's processed sound, not the panel's.
TEST_F(MainFormPreview, ASongIsHeardWithItsOwnSettingsThroughTheABSwitch) {
  const int n = 4096;
  AddSong(24 * n);
  const fs::path other = Dir / "other.wav";
  MakeSong(other, 4 * n);
  Form->AddSrcFile(QString::fromStdString(other.string()));
  auto* list = Form->findChild<QTreeView*>();
  ASSERT_NE(list, nullptr);
  const auto select = [&](int row) { list->setCurrentIndex(list->model()->index(row, 0)); };
  select(0);
  Child<QComboBox>(*Form, "FrameSizeBox")->setCurrentIndex(1);
  Child<QSlider>(*Form, "BalanceBar")->setValue(30);
  QCoreApplication::processEvents();
  const TTestControls own = ControlsShown(*Form);
  select(1);
  ASSERT_EQ(Child<QSlider>(*Form, "BalanceBar")->value(), 50);  // the panel's
  ASSERT_EQ(Child<QComboBox>(*Form, "FrameSizeBox")->currentIndex(), FrameIndexDefault);

  select(0);
  Child<QPushButton>(*Form, "OriginalButton")->click();
  Child<QPushButton>(*Form, "RealtimePreviewButton")->click();
  // The song's frame size of 4096 samples, not the panel's 16384, brings the small frame's notice.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].second, InUiLanguage(Messages::SmallFrameWarning));
  ASSERT_TRUE(WaitFor([&] { return Child<QSlider>(*Form, "PlayPosBar")->value() >= 100; }));
  select(1);
  EXPECT_EQ(Child<QSlider>(*Form, "BalanceBar")->value(), 50);
  Child<QPushButton>(*Form, "OriginalButton")->click();
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));

  const auto found = FindSwitch(ReadBytes(Capture), ExpectedOriginal(Song, n, own.VolumeBar),
                                ExpectedPlay(Song, n, own), TWaveOut::SwitchFadeFrames);
  EXPECT_TRUE(found.has_value());
  // Once the preview has ended the panel's frame size is shown again for the song that follows it.
  EXPECT_EQ(Child<QComboBox>(*Form, "FrameSizeBox")->currentIndex(), FrameIndexDefault);
}
