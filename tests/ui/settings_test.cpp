// The main window's settings file, presets and shut-down, through the window as a user has it.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTranslator>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "filerights.h"
#include "ui/controls/controlscale.h"
#include "testfiles.h"
#include "ui/dialogs.h"
#include "ui/inifile.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "uitesting.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for the life of the object.
class TEnvironment {
public:
  TEnvironment(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    Had = std::getenv(name) != nullptr;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironment() {
    if (Had)
      ::setenv(Name, Old.c_str(), 1);
    else
      ::unsetenv(Name);
  }

private:
  const char* Name;
  std::string Old;
  bool Had = false;
};

// Where a window without a stored position goes: the middle of the primary screen's work area.
QPoint Centred(const TMainForm& form) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size = form.frameGeometry().size();
  return area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

// Each test has its own settings and runtime folders, and every message box is recorded.
class SettingsTest : public ::testing::Test {
protected:
  SettingsTest()
      : Config(Dir / "config"),
        Runtime(Dir / "runtime"),
        ConfigHome("XDG_CONFIG_HOME", Config.string()),
        RuntimeHome("XDG_RUNTIME_DIR", Runtime.string()) {
    std::filesystem::create_directory(Runtime);
    ::chmod(Runtime.c_str(), 0700);
    TModalSeam seam;
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool) {
      Messages << MessageCaption(kind) + QLatin1Char('|') + text;
      return TConfirmResult::No;
    };
    SetModalSeam(seam);
  }
  ~SettingsTest() override { SetModalSeam({}); }

  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(IniPath().parent_path());
    std::ofstream(IniPath(), std::ios::binary) << text;
  }
  std::filesystem::path IniPath() const { return Config / "Tallowmere/Hushwave/Hushwave.ini"; }
  // The box of a save that failed for `reason`.
  QString NotSaved(const QString& reason) const {
    return QStringLiteral("エラー|") +
           Shown("TMainForm", "設定を保存できません（%1）：%2").arg(reason, QString::fromStdString(IniPath().string()));
  }
  static void Choose(TMainForm& form, int entry) {
    Child<QComboBox>(form, "PresetBox")->setCurrentIndex(entry);
    emit Child<QComboBox>(form, "PresetBox")->activated(entry);
  }

  TTempDir Dir;
  std::filesystem::path Config;
  std::filesystem::path Runtime;
  TEnvironment ConfigHome;
  TEnvironment RuntimeHome;
  QStringList Messages;
};

TEST_F(SettingsTest, FirstStartWithoutAFileUsesTheDefaultsAndTheExitWritesThem) {
  auto form = std::make_unique<TMainForm>();
  EXPECT_TRUE(std::filesystem::is_directory(IniPath().parent_path()));
  EXPECT_EQ(form->IniFileName.toStdString(), IniPath().string());
  EXPECT_EQ(form->pos(), Centred(*form));
  EXPECT_EQ(form->SourceDir, form->DocumentsDir);
  EXPECT_EQ(form->DestDir, form->DocumentsDir);
  EXPECT_EQ(Child<QSlider>(*form, "VolumeBar")->value(), 40);
  for (const TUserSet& set : form->Presets.All()) {
    EXPECT_EQ(set.Mode, -1);
    EXPECT_EQ(set.AParam, 30);
    EXPECT_EQ(set.PParam, 24);
    EXPECT_EQ(set.FrameSize, 3);
    EXPECT_EQ(set.FRangeLow, 150.0);
    EXPECT_EQ(set.FRangeHigh, 10000.0);
    EXPECT_TRUE(set.BandLimit);
  }
  ASSERT_EQ(Child<QComboBox>(*form, "PresetBox")->count(), 11);
  EXPECT_EQ(Child<QComboBox>(*form, "PresetBox")->itemText(0), QStringLiteral("初期設定"));
  EXPECT_EQ(Child<QComboBox>(*form, "PresetBox")->itemText(10), QStringLiteral("ユーザー設定10"));
  EXPECT_EQ(Child<QComboBox>(*form, "PresetBox")->currentIndex(), 0);

  const QPoint at = form->pos();
  const std::string documents = form->DocumentsDir.toStdString();
  form.reset();
  EXPECT_EQ(ReadText(IniPath()), "[Position]\nLeft=" + std::to_string(at.x()) + "\nTop=" + std::to_string(at.y()) +
                                     "\n[Directories]\nSourceDir=" + documents + "\nDestDir=" + documents +
                                     "\n[Settings]\nVolume=40\nFormat=wav\n");
  EXPECT_TRUE(Messages.isEmpty());
}

struct TLoadCase {
  const char* Name;
  const char* File;
  std::function<void(const TMainForm&)> Check;
};

class SettingsLoadTest : public SettingsTest, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(SettingsLoadTest, ReadsWhatTheFileHolds) {
  WriteIni(GetParam().File);
  TMainForm form;
  GetParam().Check(form);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoadTest,
    ::testing::Values(
        TLoadCase{"OnlyVolume", "[Settings]\nVolume=150\n",
                  [](const TMainForm& form) {
                    EXPECT_EQ(Child<QSlider>(form, "VolumeBar")->value(), 150);
                    EXPECT_EQ(form.SourceDir, form.DocumentsDir);
                    EXPECT_EQ(form.DestDir, form.DocumentsDir);
                    EXPECT_EQ(form.pos(), Centred(form));
                    EXPECT_EQ(form.Presets.Slot(0).Mode, -1);
                  }},
        TLoadCase{"VolumeNotANumber", "[Settings]\nVolume=loud\n",
                  [](const TMainForm& form) { EXPECT_EQ(Child<QSlider>(form, "VolumeBar")->value(), 40); }},
        TLoadCase{"VolumeAboveTheBar", "[Settings]\nVolume=500\n",
                  [](const TMainForm& form) { EXPECT_EQ(Child<QSlider>(form, "VolumeBar")->value(), 200); }},
        TLoadCase{"Folders", "[Directories]\nSourceDir=/music/in\nDestDir=/music/カラオケ\n",
                  [](const TMainForm& form) {
                    EXPECT_EQ(form.SourceDir, QStringLiteral("/music/in"));
                    EXPECT_EQ(form.DestDir, QStringLiteral("/music/カラオケ"));
                  }},
        TLoadCase{
            "PresetFields",
            "[UserSet4]\nMode=1\nAParam=12\nPParam=5\nFrameSize=0\nBandLimit=2\nFRangeLow=low\nFRangeHigh=9000.5\n"
            "[UserSet9]\nMode=3\nBandLimit=0\n",
            [](const TMainForm& form) {
              const TUserSet& four = form.Presets.Slot(4);
              EXPECT_EQ(four.Mode, 1);
              EXPECT_EQ(four.AParam, 12);
              EXPECT_EQ(four.PParam, 5);
              EXPECT_EQ(four.FrameSize, 0);
              EXPECT_TRUE(four.BandLimit);
              EXPECT_EQ(four.FRangeLow, 150.0);
              EXPECT_EQ(four.FRangeHigh, 9000.5);
              EXPECT_EQ(form.Presets.Slot(9).Mode, 3);
              EXPECT_FALSE(form.Presets.Slot(9).BandLimit);
              EXPECT_EQ(form.Presets.Slot(3).Mode, -1);
            }},
        TLoadCase{"PositionOnAScreen", "[Position]\nLeft=10\nTop=20\n",
                  [](const TMainForm& form) { EXPECT_EQ(form.pos(), QPoint(10, 20)); }},
        // A monitor unplugged since: the window comes up centred rather than out of sight.
        TLoadCase{"PositionOnNoScreen", "[Position]\nLeft=20000\nTop=-20000\n",
                  [](const TMainForm& form) { EXPECT_EQ(form.pos(), Centred(form)); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The save rewrites its five keys in place; comments, spacing, the presets and keys it does not
// know stay byte for byte.
TEST_F(SettingsTest, SaveChangesOnlyItsOwnKeys) {
  const std::string presets = "\n; my presets\n[UserSet2]\nMode=1\nAParam=12\nFRangeLow=250.5\n";
  const std::string network = "[Network]\nUpdateCheck=0\n";
  WriteIni("[Position]\nLeft = 10\nTop=20\n" + presets + "[Directories]\nSourceDir=/a\nDestDir=/b\n" + network +
           "[Settings]\nVolume=150\nTheme=dark\n");
  auto form = std::make_unique<TMainForm>();
  Child<QSlider>(*form, "VolumeBar")->setValue(55);
  form->DestDir = QStringLiteral("/c");
  form->move(30, 40);
  form.reset();
  EXPECT_EQ(ReadText(IniPath()), "[Position]\nLeft = 30\nTop=40\n" + presets +
                                     "[Directories]\nSourceDir=/a\nDestDir=/c\n" + network +
                                     "[Settings]\nVolume=55\nTheme=dark\nFormat=wav\n");
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(SettingsTest, ReadOnlyFileShowsOneMessageAndStaysAsItWas) {
  const std::string before = "[Settings]\nVolume=150\n";
  WriteIni(before);
  ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
  auto form = std::make_unique<TMainForm>();
  const std::filesystem::path leftover = form->PreviewTempPath.toStdString();
  std::ofstream(leftover) << "x";
  Child<QSlider>(*form, "VolumeBar")->setValue(10);
  form->close();
  EXPECT_EQ(Messages, QStringList{NotSaved(Shown("TMainForm", "書き込む権限がありません"))});
  EXPECT_EQ(ReadText(IniPath()), before);
  EXPECT_FALSE(std::filesystem::exists(leftover));  // the rest of the shut-down went on
  form.reset();
  EXPECT_EQ(Messages.size(), 1);
}

// A settings file that cannot be saved is named with the real reason, not taken for a file that
// another program holds open.
TEST_F(SettingsTest, LinkIntoAMissingFolderIsNamedAsSuch) {
  std::filesystem::create_directories(IniPath().parent_path());
  std::filesystem::create_symlink(Dir / "gone" / "Hushwave.ini", IniPath());
  auto form = std::make_unique<TMainForm>();
  form->close();
  EXPECT_EQ(Messages, QStringList{NotSaved(Shown("TMainForm", "保存先のフォルダーがありません"))});
  EXPECT_FALSE(std::filesystem::exists(Dir / "gone"));
}

// The window's own status texts in English once the English translations are in: the start with
// a settings file it cannot read, and a save that fails.
TEST_F(SettingsTest, StatusTextsAreShownInEnglish) {
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral("hushwave_en"), DataDir() + QStringLiteral("/translations")));
  QCoreApplication::installTranslator(&english);
  std::filesystem::create_directories(IniPath());  // a folder where the file belongs
  auto form = std::make_unique<TMainForm>();
  const QString status = Child<QLabel>(*form, "StatusLabel")->text();
  EXPECT_TRUE(status.startsWith(QStringLiteral("The settings file cannot be read ("))) << status.toStdString();
  EXPECT_TRUE(status.endsWith(QString::fromStdString(IniPath().string()))) << status.toStdString();
  form.reset();
  std::filesystem::remove(IniPath());
  std::filesystem::create_symlink(Dir / "gone" / "Hushwave.ini", IniPath());
  form = std::make_unique<TMainForm>();
  form->close();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(
      Messages[0].endsWith(QStringLiteral("The settings cannot be saved (the folder to save in does not exist): ") +
                           QString::fromStdString(IniPath().string())))
      << Messages[0].toStdString();
}

TEST_F(SettingsTest, ClosingSavesAndDeletesTheLeftoverPreviewFile) {
  auto form = std::make_unique<TMainForm>();
  const std::filesystem::path leftover = form->PreviewTempPath.toStdString();
  const std::filesystem::path process = form->ProcessTempPath.toStdString();
  ASSERT_TRUE(leftover.is_absolute());
  ASSERT_TRUE(leftover.string().starts_with(Runtime.string()));
  std::ofstream(leftover) << "x";
  std::ofstream(process) << "x";
  Child<QSlider>(*form, "VolumeBar")->setValue(123);
  form->close();
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(process));  // the pipeline's own file is not ours to delete
  EXPECT_NE(ReadText(IniPath()).find("[Settings]\nVolume=123\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// A settings path that is there and cannot be read

// How each kind of unreadable settings path is made, and the reason the system gives for it.
struct TUnreadableCase {
  const char* Name;
  std::function<void(const std::filesystem::path&)> Make;
  std::error_code Reason;
};

const TUnreadableCase UnreadableCases[] = {
    {"Folder", [](const auto& p) { std::filesystem::create_directories(p); },
     std::make_error_code(std::errc::is_a_directory)},
    {"Fifo", [](const auto& p) { ::mkfifo(p.c_str(), 0600); }, TIniFile::NotRegularFile()},
    {"LinkToDevZero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
     TIniFile::NotRegularFile()},
    {"NoReadPermission",
     [](const auto& p) {
       std::ofstream(p) << "[Settings]\nVolume=150\n";
       ::chmod(p.c_str(), 0200);
     },
     std::make_error_code(std::errc::permission_denied)},
};

// The reason is the system's, but for a path that is not a regular file, which the window words
// itself.
QString UnreadableStatus(const std::filesystem::path& file, const std::error_code& reason) {
  const QString why = reason == TIniFile::NotRegularFile() ? QStringLiteral("通常のファイルではありません")
                                                           : QString::fromStdString(reason.message());
  return QStringLiteral("設定ファイルを読み込めません（%1）。初期設定で起動し、保存もしません：%2")
      .arg(why, QString::fromStdString(file.string()));
}

// What the program says on standard error when it does not save its settings.
std::string NotSavedLine(const std::filesystem::path& file, const std::error_code& reason) {
  return "hushwave: settings not saved to " + file.string() + ": " + reason.message() + "\n";
}

class UnreadableSettingsTest : public SettingsTest, public ::testing::WithParamInterface<TUnreadableCase> {
protected:
  // Makes the case's settings path and gives what it is.
  std::filesystem::file_type MakeSettingsPath() {
    std::filesystem::create_directories(IniPath().parent_path());
    GetParam().Make(IniPath());
    return std::filesystem::symlink_status(IniPath()).type();
  }
};

// The window comes up with the defaults and says why in its status line; no box, at start or at
// exit, and what is at the path stays as it was.
TEST_P(UnreadableSettingsTest, StartWithTheDefaultsAndSayWhyOnce) {
  const auto& c = GetParam();
  const auto type = MakeSettingsPath();
  {
    TWithoutFileRights asAnyUser;
    std::unique_ptr<TMainForm> form;
    ASSERT_NO_THROW(form = std::make_unique<TMainForm>());
    EXPECT_EQ(Child<QSlider>(*form, "VolumeBar")->value(), 40);
    EXPECT_EQ(form->SourceDir, form->DocumentsDir);
    EXPECT_EQ(form->Presets.Slot(0).Mode, -1);
    EXPECT_EQ(Child<QLabel>(*form, "StatusLabel")->text(), UnreadableStatus(IniPath(), c.Reason));
    Child<QSlider>(*form, "VolumeBar")->setValue(99);
    form->close();
    form.reset();
  }
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(std::filesystem::symlink_status(IniPath()).type(), type);
  if (type == std::filesystem::file_type::regular) {
    ::chmod(IniPath().c_str(), 0600);  // for the test to read it back when not run as root
    EXPECT_EQ(ReadText(IniPath()), "[Settings]\nVolume=150\n");
  }
}

// ---------------------------------------------------------------------------------------------
// Presets

// Store into ユーザー設定3 in the extraction mode with a tolerance and a band edge of its own, and
// a name; 初期設定 and back bring exactly that, not the mode's defaults, and so does a restart.
// The box shows the preset by its name, and choosing it shows the name in the name field.
TEST_F(SettingsTest, PresetStoredIntoSlot3ComesBackAndOutlivesARestart) {
  auto form = std::make_unique<TMainForm>();
  Child<QButtonGroup>(*form, "ModeButtons")->button(1)->click();
  Child<QSlider>(*form, "LevelToleranceBar")->setValue(12);
  Child<QSlider>(*form, "LowFreqBar")->setValue(250);
  Child<QComboBox>(*form, "FrameSizeBox")->setCurrentIndex(1);
  Child<QSlider>(*form, "BalanceBar")->setValue(30);
  Choose(*form, 3);
  const QString name = QStringLiteral("夏の歌 live");
  Child<QLineEdit>(*form, "PresetNameEdit")->insert(name);  // as typed
  Child<QPushButton>(*form, "StorePresetButton")->click();
  EXPECT_TRUE(Messages.isEmpty());
  const std::string file = ReadText(IniPath());  // written at once, not at exit
  const std::string stored =
      "[UserSet2]\nMode=1\nAParam=12\nPParam=" + std::to_string(Child<QSlider>(*form, "PhaseToleranceBar")->value()) +
      "\nFrameSize=1\nBandLimit=" + (Child<QCheckBox>(*form, "BandLimitBox")->isChecked() ? "1" : "0") + "\nFRangeLow=";
  EXPECT_NE(file.find(stored), std::string::npos) << file;

  auto checkSlot3 = [&name](TMainForm& f) {
    Choose(f, 0);
    EXPECT_EQ(Child<QButtonGroup>(f, "ModeButtons")->checkedId(), 0);
    const int presetIndex = Child<QComboBox>(f, "SetFreqRangeBox")->currentIndex();
    Choose(f, 3);
    EXPECT_EQ(Child<QButtonGroup>(f, "ModeButtons")->checkedId(), 1);
    EXPECT_EQ(Child<QSlider>(f, "LevelToleranceBar")->value(), 12);
    EXPECT_EQ(Child<QSlider>(f, "LowFreqBar")->value(), 250);
    EXPECT_EQ(Child<QComboBox>(f, "FrameSizeBox")->currentIndex(), 1);
    EXPECT_EQ(Child<QComboBox>(f, "SetFreqRangeBox")->currentIndex(),
              presetIndex);  // the preset did not apply the mode's defaults
    EXPECT_EQ(Child<QComboBox>(f, "PresetBox")->currentIndex(), 3);
    EXPECT_EQ(Child<QLineEdit>(f, "PresetNameEdit")->text(), name);
    EXPECT_EQ(Child<QComboBox>(f, "PresetBox")->itemText(3), name);
    EXPECT_EQ(Child<QComboBox>(f, "PresetBox")->itemText(4), QStringLiteral("ユーザー設定4"));
    Choose(f, 4);  // an unnamed preset empties the field
    EXPECT_EQ(Child<QLineEdit>(f, "PresetNameEdit")->text(), QString());
    Choose(f, 3);
  };
  const int high = Child<QSlider>(*form, "HighFreqBar")->value();
  checkSlot3(*form);
  EXPECT_EQ(Child<QSlider>(*form, "HighFreqBar")->value(), high);
  EXPECT_EQ(Child<QSlider>(*form, "BalanceBar")->value(), 30);

  form.reset();
  form = std::make_unique<TMainForm>();
  EXPECT_EQ(form->Presets.Slot(2).Mode, 1);
  EXPECT_EQ(form->Presets.Slot(2).FRangeLow, BarPositionToFreq(250));
  EXPECT_EQ(form->Presets.Slot(2).Name, name.toStdString());
  checkSlot3(*form);
  EXPECT_EQ(Child<QSlider>(*form, "HighFreqBar")->value(), high);
}

class InitialSettingsTest : public SettingsTest, public ::testing::WithParamInterface<int> {};

TEST_P(InitialSettingsTest, BringsTheStartValuesBackFromEveryMode) {
  const int mode = GetParam();
  TMainForm form;
  Child<QButtonGroup>(form, "ModeButtons")->button(mode)->click();
  Child<QSlider>(form, "LevelToleranceBar")->setValue(5);
  Child<QSlider>(form, "PhaseToleranceBar")->setValue(7);
  Child<QComboBox>(form, "FrameSizeBox")->setCurrentIndex(0);
  Child<QCheckBox>(form, "BandLimitBox")->setChecked(false);
  Child<QSlider>(form, "LowFreqBar")->setValue(300);
  Child<QSlider>(form, "HighFreqBar")->setValue(350);
  Child<QComboBox>(form, "SetFreqRangeBox")->setCurrentIndex(2);
  Choose(form, 0);
  EXPECT_EQ(Child<QButtonGroup>(form, "ModeButtons")->checkedId(), 0);
  EXPECT_EQ(Child<QSlider>(form, "LevelToleranceBar")->value(), 30);
  EXPECT_EQ(Child<QSlider>(form, "PhaseToleranceBar")->value(), 24);
  EXPECT_EQ(Child<QComboBox>(form, "FrameSizeBox")->currentIndex(), 3);
  EXPECT_TRUE(Child<QCheckBox>(form, "BandLimitBox")->isChecked());
  EXPECT_EQ(Child<QSlider>(form, "LowFreqBar")->value(), 188);
  EXPECT_EQ(Child<QSlider>(form, "HighFreqBar")->value(), 370);
  // Another mode switches to the first one, whose defaults choose the first band preset; the
  // first mode, already chosen, leaves the band preset box alone.
  EXPECT_EQ(Child<QComboBox>(form, "SetFreqRangeBox")->currentIndex(), mode == 0 ? 2 : 0);
  EXPECT_EQ(Child<QComboBox>(form, "SetFreqRangeBox")->itemText(0), QStringLiteral("標準のボーカル除去"));
}

INSTANTIATE_TEST_SUITE_P(Modes, InitialSettingsTest, ::testing::Range(0, 5));

TEST_F(SettingsTest, InitialSettingsCannotBeStoredInto) {
  auto form = std::make_unique<TMainForm>();
  Child<QSlider>(*form, "LevelToleranceBar")->setValue(9);
  Child<QPushButton>(*form, "StorePresetButton")->click();
  EXPECT_EQ(Messages, QStringList{QStringLiteral("情報|") + Shown("TMainForm", "初期設定には登録できません。")});
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  for (const TUserSet& set : form->Presets.All()) EXPECT_EQ(set.Mode, -1);
}

TEST_F(SettingsTest, EmptySlotChangesNothing) {
  TMainForm form;
  Child<QSlider>(form, "LevelToleranceBar")->setValue(9);
  Child<QButtonGroup>(form, "ModeButtons")->button(2)->click();
  const TSettings before = form.TakeSnapshot();
  Choose(form, 5);
  const TSettings after = form.TakeSnapshot();
  EXPECT_EQ(after, before);
}

// A hand-edited mode or frame size that no control has is left out; the rest still applies.
TEST_F(SettingsTest, PresetFieldsOutsideTheControlsAreIgnored) {
  WriteIni("[UserSet0]\nMode=7\nAParam=12\nFrameSize=9\n[UserSet1]\nMode=2\nFrameSize=-1\n");
  TMainForm form;
  Choose(form, 1);
  EXPECT_EQ(Child<QButtonGroup>(form, "ModeButtons")->checkedId(), 0);
  EXPECT_EQ(Child<QComboBox>(form, "FrameSizeBox")->currentIndex(), 3);
  EXPECT_EQ(Child<QSlider>(form, "LevelToleranceBar")->value(), 12);
  Choose(form, 2);
  EXPECT_EQ(Child<QButtonGroup>(form, "ModeButtons")->checkedId(), 2);
  EXPECT_EQ(Child<QComboBox>(form, "FrameSizeBox")->currentIndex(), 3);
  EXPECT_EQ(form.TakeSnapshot().FrameLength, 16384);
}

// ---------------------------------------------------------------------------------------------
// The real program, ended by SIGTERM as a desktop session ends it, or by Ctrl-C in a terminal

bool CatchesSignal(qint64 pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

// The desktop program with this test's settings and runtime folders. Every wait has a limit, so a
// program that hangs fails the test instead of holding up the suite; one still running at the
// end is killed.
class TProgram {
public:
  // Exit status of the child when the rights over files could not be taken from it.
  static constexpr int NoDrop = 125;

  explicit TProgram(bool withoutFileRights = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process.setProcessEnvironment(env);
    Process.setProcessChannelMode(QProcess::ForwardedOutputChannel);  // standard error is read
    if (withoutFileRights) {
      Process.setChildProcessModifier([] {
        if (!DropFileRightsForExec()) ::_exit(NoDrop);
      });
    }
    Process.start(QStringLiteral(HUSHWAVE_GUI));
  }
  ~TProgram() {
    if (Process.state() != QProcess::NotRunning) {
      Process.kill();
      Process.waitForFinished(10000);
    }
  }
  // The window is up once the program catches the signal: it does so right after making it.
  bool WaitUntilUp(int signal) {
    if (!Process.waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(30000);
    while (!CatchesSignal(Process.processId(), signal)) {
      if (deadline.hasExpired() || Process.state() != QProcess::Running) return false;
      QTest::qWait(20);  // the test's own servers go on answering meanwhile
    }
    return true;
  }
  // Sends `signal` and gives the exit status, or -1 when the program did not end normally within
  // the limit.
  int EndWith(int signal) {
    ::kill(static_cast<pid_t>(Process.processId()), signal);
    const QDeadlineTimer deadline(30000);
    while (Process.state() != QProcess::NotRunning && !deadline.hasExpired()) Process.waitForFinished(50);
    if (Process.state() != QProcess::NotRunning || Process.exitStatus() != QProcess::NormalExit) return -1;
    return Process.exitCode();
  }
  std::string Errors() { return Process.readAllStandardError().toStdString(); }
  // The lines of standard error that are the program's own: Qt's platform layer adds some of its own.
  std::string OwnErrors() {
    std::string own;
    std::istringstream lines(Errors());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("hushwave:", 0) == 0) own += line + '\n';
    }
    return own;
  }

  QProcess Process;
};

TEST_F(SettingsTest, SigtermAndSigintCloseTheWindowAndSaveTheSettings) {
  for (const int signal : {SIGTERM, SIGINT}) {
    WriteIni("[Network]\nUpdateCheck=0\n[Settings]\nVolume=77\n");
    std::filesystem::create_directory(Runtime / "Hushwave");
    ::chmod((Runtime / "Hushwave").c_str(), 0700);
    const auto leftover = Runtime / "Hushwave/__Hushwave_preview.wav";
    std::ofstream(leftover) << "x";

    TProgram program;
    ASSERT_TRUE(program.WaitUntilUp(signal)) << signal;
    EXPECT_EQ(program.EndWith(signal), 0) << signal;

    const std::string file = ReadText(IniPath());
    EXPECT_EQ(file.rfind("[Network]\nUpdateCheck=0\n[Settings]\nVolume=77\nFormat=wav\n[Position]\nLeft=", 0), 0u)
        << file;
    EXPECT_NE(file.find("\n[Directories]\nSourceDir="), std::string::npos) << file;
    EXPECT_FALSE(std::filesystem::exists(leftover)) << signal;
    EXPECT_EQ(program.OwnErrors(), "") << signal;
  }
}

// The real program starts, with nothing to say on standard error but that it will not save, and
// ends normally on SIGTERM.
TEST_P(UnreadableSettingsTest, ProgramStartsAndEndsOnSigterm) {
  const auto type = MakeSettingsPath();
  TProgram program(true);
  ASSERT_TRUE(program.WaitUntilUp(SIGTERM)) << program.Errors() << " exit " << program.Process.exitCode();
  EXPECT_EQ(program.EndWith(SIGTERM), 0);
  EXPECT_EQ(program.OwnErrors(), NotSavedLine(IniPath(), GetParam().Reason));
  EXPECT_EQ(std::filesystem::symlink_status(IniPath()).type(), type);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableSettingsTest, ::testing::ValuesIn(UnreadableCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A web server on 127.0.0.1 that answers every request with "167", so that the program opens its
// offer of a newer version, a modal box.
class TNewerVersionServer {
public:
  TNewerVersionServer() {
    QObject::connect(&Server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = Server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n167");
          socket->disconnectFromHost();
          ++Answered;
        });
      }
    });
    Server.listen(QHostAddress::LocalHost);
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Server.serverPort()) + "/hushwave/"; }
  QTcpServer Server;
  int Answered = 0;
};

// Settings that cannot be saved, and the program ended by a signal: the failure goes to standard
// error, never into a box that nobody is there to close, and the program ends — also when a box
// of its own is open at that moment.
struct TUnsavableCase {
  const char* Name;
  int Signal;
  bool Link;       // the settings file is a link to /dev/null rather than a read-only file
  bool OfferOpen;  // the offer of a newer version is open when the signal comes
};

class UnsavableProgramTest : public SettingsTest, public ::testing::WithParamInterface<TUnsavableCase> {};

TEST_P(UnsavableProgramTest, EndsOnTheSignalAndSaysWhyOnStandardError) {
  const auto& c = GetParam();
  TNewerVersionServer server;
  const std::string before = c.OfferOpen ? "[Network]\nUpdateCheck=1\nAppBaseUrl=" + server.BaseUrl() + "\n"
                                         : std::string("[Network]\nUpdateCheck=0\n");
  std::error_code reason;
  if (c.Link) {
    std::filesystem::create_directories(IniPath().parent_path());
    std::filesystem::create_symlink("/dev/null", IniPath());
    reason = TIniFile::NotRegularFile();
  } else {
    WriteIni(before);
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    reason = std::make_error_code(std::errc::permission_denied);
  }

  TProgram program;
  ASSERT_TRUE(program.WaitUntilUp(c.Signal));
  if (c.OfferOpen) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Answered > 0; }, 30000));
    QTest::qWait(500);  // for the answer to be read and the box to open
  }
  EXPECT_EQ(program.EndWith(c.Signal), 0);
  EXPECT_EQ(program.OwnErrors(), NotSavedLine(IniPath(), reason));
  if (c.Link) {
    EXPECT_EQ(std::filesystem::read_symlink(IniPath()), "/dev/null");
  } else {
    EXPECT_EQ(ReadText(IniPath()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsavableProgramTest,
                         ::testing::Values(TUnsavableCase{"ReadOnlySigterm", SIGTERM, false, false},
                                           TUnsavableCase{"ReadOnlySigint", SIGINT, false, false},
                                           TUnsavableCase{"LinkToDevNullSigterm", SIGTERM, true, false},
                                           TUnsavableCase{"LinkToDevNullSigint", SIGINT, true, false},
                                           TUnsavableCase{"ReadOnlyWithTheOfferOpen", SIGTERM, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// The results' format and its one setting outlive a restart; a format the file names that does not
// exist is WAV, and a setting beyond its range is brought within it.
TEST_F(SettingsTest, ResultFormatAndItsSettingOutliveARestart) {
  const auto choose = [](TMainForm& form, TResultFormat format) {
    auto* box = Child<QComboBox>(form, "FormatBox");
    const int index = box->findData(QString::fromLatin1(ResultFormatName(format)));
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
  };
  auto form = std::make_unique<TMainForm>();
  EXPECT_EQ(form->ResultOptions().Format, TResultFormat::Wav);
  EXPECT_FALSE(Child<QSpinBox>(*form, "FormatSetting")->isEnabled());
  choose(*form, TResultFormat::Flac);
  EXPECT_EQ(Child<QSpinBox>(*form, "FormatSetting")->value(), 5);
  Child<QSpinBox>(*form, "FormatSetting")->setValue(8);
  form.reset();
  EXPECT_NE(ReadText(IniPath()).find("Format=flac\nFormatSetting=8\n"), std::string::npos) << ReadText(IniPath());

  form = std::make_unique<TMainForm>();
  EXPECT_EQ(form->ResultOptions().Format, TResultFormat::Flac);
  EXPECT_EQ(form->ResultOptions().Quality, 8);
  choose(*form, TResultFormat::Opus);
  EXPECT_EQ(form->ResultOptions().Bitrate, 160);
  EXPECT_FALSE(form->ResultOptions().Quality);
  form.reset();

  struct TCase {
    const char* file;
    TResultFormat format;
    std::optional<int> quality, bitrate;
  };
  const TCase cases[] = {
      {"[Settings]\nFormat=opus\nFormatSetting=96\n", TResultFormat::Opus, {}, 96},
      {"[Settings]\nFormat=mp3\nFormatSetting=40\n", TResultFormat::Mp3, 9, {}},
      {"[Settings]\nFormat=aiff\nFormatSetting=3\n", TResultFormat::Wav, {}, {}},
  };
  for (const TCase& c : cases) {
    WriteIni(c.file);
    form = std::make_unique<TMainForm>();
    const TResultOptions options = form->ResultOptions();
    EXPECT_EQ(options.Format, c.format) << c.file;
    EXPECT_EQ(options.Quality, c.quality) << c.file;
    EXPECT_EQ(options.Bitrate, c.bitrate) << c.file;
    form.reset();
  }
  EXPECT_TRUE(Messages.isEmpty());
}
