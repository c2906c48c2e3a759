// The window on the screens people have, in either language: it opens within the screen, its
// layout shows every text whole at its least size and at a larger one, every control has a name a
// screen reader can say, and under Japanese every caption is the system's own text.
//
// Each case runs once per screen and language (tests/ui/CMakeLists.txt): 1280 × 720 at scale 1,
// 1920 × 1080 at 1.5 and 2560 × 1440 at 2, each a 1280 × 720 work area in the window's pixels;
// NothingScrollsSideways also on the narrow ones of 1600 × 1000 at 1.5 and 1366 × 768 at 1.25
// (1067 × 667 and 1093 × 614).
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "testfiles.h"
#include "ui/freqscale.h"
#include "ui/language.h"
#include "ui/layoutcheck.h"
#include "ui/helpwindow.h"
#include "ui/mainform.h"
#include "ui/sourcelistmodel.h"
#include "ui/stereofieldview.h"
#include "ui/wavetomididialog.h"
#include "uitesting.h"

namespace {

class WindowFit : public ::testing::Test {
protected:
  void SetUp() override {
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    QTest::qWait(1200);  // as long as the window keeps itself within the screen after its first show
    Area = Form.screen()->availableGeometry();
  }
  void SizeTo(QSize size) {
    Form.resize(size);
    QApplication::processEvents();
  }

  TMainForm Form;
  QRect Area;
};

// The group box a control sits in, if any.
const QGroupBox* GroupOf(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (const auto* group = qobject_cast<const QGroupBox*>(p)) return group;
  }
  return nullptr;
}

}  // namespace

TEST_F(WindowFit, WindowLiesWithinTheScreen) {
  EXPECT_TRUE(Area.contains(Form.frameGeometry()))
      << Form.frameGeometry().x() << "," << Form.frameGeometry().y() << " " << Form.frameGeometry().width() << "×"
      << Form.frameGeometry().height() << " in " << Area.width() << "×" << Area.height();
  // The least size the layout allows is within the window's least size: nothing has to scroll.
  const QSize least = Form.Content()->minimumSizeHint() + QSize(0, Form.menuBar()->sizeHint().height());
  EXPECT_GE(Form.minimumWidth(), least.width());
  EXPECT_GE(Form.minimumHeight(), least.height());
  SizeTo(Form.minimumSize());
  const auto* scroll = qobject_cast<const QScrollArea*>(Form.centralWidget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST_F(WindowFit, LayoutCheckFindsNothingClippedOrOverlappingAtTheLeastSizeAndALargerOne) {
  const QSize frame = Form.frameGeometry().size() - Form.size();
  for (const QSize size : {Form.minimumSize(), Area.size() - frame}) {
    SizeTo(size);
    EXPECT_EQ(LayoutProblems(Form.Content()), QStringList()) << size.width() << "×" << size.height();
  }
  // The transcription dialog as well.
  TWaveToMidiDialog dialog(&Form);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(LayoutProblems(&dialog), QStringList());
  EXPECT_TRUE(Area.contains(dialog.frameGeometry()));
  // The manual's window as well, however wide the language's font.
  THelpWindow help(&Form);
  help.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  EXPECT_EQ(LayoutProblems(&help), QStringList());
  EXPECT_LE(help.frameGeometry().width(), Area.width());
  EXPECT_LE(help.frameGeometry().height(), Area.height());
}

// On any screen the window fits the screen's width and its content never scrolls sideways: a
// screen narrower than the two columns need gets them one under the other, and the content scrolls
// down instead. Nothing is clipped or overlaps at the least size nor at the screen's.
TEST_F(WindowFit, NothingScrollsSideways) {
  const QSize frame = Form.frameGeometry().size() - Form.size();
  EXPECT_LE(Form.frameGeometry().width(), Area.width());
  for (const QSize size : {Form.minimumSize(), Area.size() - frame}) {
    SizeTo(size);
    QApplication::processEvents();
    SCOPED_TRACE(std::to_string(size.width()) + "×" + std::to_string(size.height()));
    auto* scroll = qobject_cast<QScrollArea*>(Form.centralWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(Form.Content()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_EQ(LayoutProblems(Form.Content()), QStringList());
  }
  // Side by side wherever they fit, as on every screen of 1280 logical pixels or more.
  const auto* columns = Child<QSplitter>(Form, "Columns");
  if (Area.width() >= 1280) {
    EXPECT_EQ(columns->orientation(), Qt::Horizontal);
  }
}

// A row shows its name whole at this scale: the underscores of "song_centre.wav" are drawn
// inside the row, clear of the grid line under it, and a descender fits too. The name's cell is
// read from the list's picture in the screen's pixels: its lowest dark pixel lies above the row's
// bottom edge.
TEST_F(WindowFit, ListRowsHoldTheirWholeText) {
  auto* view = Child<QAbstractItemView>(Form, "SrcFileList");
  for (const char* name : {"/m/___________.wav", "/m/gjpqy_gjpqy.wav"}) Form.AddSrcFile(QString::fromUtf8(name));
  QApplication::processEvents();
  const QPixmap picture = view->viewport()->grab();
  const double scale = picture.devicePixelRatio();
  const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  const int text = qGray(view->palette().color(QPalette::Text).rgb());
  const int base = qGray(view->palette().color(QPalette::Base).rgb());
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const QRect cell = view->visualRect(view->model()->index(row, TSourceListModel::NameColumn));
    // The text's part of the cell: past the check box, up to the grid line's row.
    const int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    const int left = static_cast<int>((cell.left() + indicator + 8) * scale);
    const int right = static_cast<int>(cell.right() * scale) - 2;
    const int top = static_cast<int>(cell.top() * scale);
    const int bottom = static_cast<int>((cell.bottom() + 1) * scale);  // the next row's first line
    int lowestInk = -1;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (std::abs(qGray(image.pixel(x, y)) - text) < std::abs(qGray(image.pixel(x, y)) - base)) lowestInk = y;
      }
    }
    ASSERT_GE(lowestInk, top) << "no text drawn in the row";
    // At least a screen pixel of the row, and the grid line, lie below the text.
    EXPECT_LE(lowestInk, bottom - 3) << "text reaches the row's edge at scale " << scale;
  }
}

// What a screen reader says for each control: its own name, never just the title of the frame it
// sits in. A slider is named by the caption beside it.
TEST_F(WindowFit, EveryControlHasAnAccessibleNameOfItsOwn) {
  TWaveToMidiDialog dialog(&Form);
  QList<QWidget*> controls;
  for (QWidget* root : {Form.Content(), static_cast<QWidget*>(&dialog)}) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QProgressBar*>(w) ||
                           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w);
      if (control && w->window() == root->window() && !qobject_cast<QScrollBar*>(w)) controls << w;
    }
  }
  ASSERT_GT(controls.size(), 40);
  for (QWidget* w : controls) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(accessible, nullptr);
    const QString name = accessible->text(QAccessible::Name);
    const QGroupBox* group = GroupOf(w);
    SCOPED_TRACE(w->metaObject()->className() + std::string(" ") + name.toStdString());
    EXPECT_FALSE(name.trimmed().isEmpty());
    if (group) {
      EXPECT_NE(name, group->title());
    }
  }
  const std::pair<QSlider*, QLabel*> captioned[] = {
      {Child<QSlider>(Form, "LevelToleranceBar"), Child<QLabel>(Form, "LevelToleranceCaption")},
      {Child<QSlider>(Form, "PhaseToleranceBar"), Child<QLabel>(Form, "PhaseToleranceCaption")},
      {Child<QSlider>(Form, "LowFreqBar"), Child<QLabel>(Form, "LowFreqCaption")},
      {Child<QSlider>(Form, "HighFreqBar"), Child<QLabel>(Form, "HighFreqCaption")},
      {Child<QSlider>(Form, "BalanceBar"), Child<QLabel>(Form, "BalanceCaption")},
      {Child<QSlider>(Form, "PhaseBar"), Child<QLabel>(Form, "PhaseCaption")},
      {Child<QSlider>(Form, "VolumeBar"), Child<QLabel>(Form, "VolumeLabel")},
      {Child<QSlider>(Form, "PlayPosBar"), Child<QLabel>(Form, "PlayPosLabel")}};
  for (const auto& [bar, caption] : captioned) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name), caption->text());
  }
}

// Every caption as the window shows it: under Japanese the system's own text, under English its
// translation, which differs from it wherever the text has a word in it.
TEST_F(WindowFit, CaptionsAreTheSystemsTextsOrTheirTranslations) {
  const bool japanese = UiLanguage() == TUiLanguage::Japanese;
  struct TCaption {
    QString shown;
    const char* context;
    const char* system;
  };
  std::vector<TCaption> captions;
  const auto add = [&](const QString& shown, const char* system, const char* context) {
    captions.push_back({shown, context, system});
  };
  add(Child<TSourcePanel>(Form, "SourcePanel")->title(), "ソースファイル", "TSourcePanel");
  add(Child<QGroupBox>(Form, "AdvancedGroup")->title(), "詳細設定", "TParameterPanel");
  add(Child<QGroupBox>(Form, "ModeGroup")->title(), "処理モード", "TParameterPanel");
  add(Child<QGroupBox>(Form, "KeyChangeGroup")->title(), "キーチェンジ", "TParameterPanel");
  add(Child<QGroupBox>(Form, "OptionsGroup")->title(), "オプション", "TParameterPanel");
  add(Child<QGroupBox>(Form, "PresetPanel")->title(), "ユーザー設定", "TPresetPanel");
  add(Child<TRunPanel>(Form, "RunPanel")->title(), "ファイル出力", "TRunPanel");
  add(Child<TPreviewPanel>(Form, "PreviewPanel")->title(), "リアルタイムプレビュー", "TPreviewPanel");
  add(Child<QPushButton>(Form, "AddSrcFileButton")->text(), "ファイルを追加...", "TSourcePanel");
  add(Child<QPushButton>(Form, "DeleteSrcFileButton")->text(), "リストから削除", "TSourcePanel");
  add(Child<QPushButton>(Form, "ClearSrcListButton")->text(), "クリア", "TSourcePanel");
  add(Child<QLabel>(Form, "DropHintLabel")->text(), "ドラッグ&ドロップでもファイルを追加できます。", "TSourcePanel");
  const char* modes[] = {"ボーカル除去", "ボーカル抽出", "帯域除去", "帯域抽出", "キーチェンジのみ"};
  for (int i = 0; i < 5; ++i)
    add(Child<QButtonGroup>(Form, "ModeButtons")->button(i)->text(), modes[i], "TParameterPanel");
  add(Child<QLabel>(Form, "WeakEffectLabel")->text(), "←効果弱", "TParameterPanel");
  add(Child<QLabel>(Form, "ExtractReversedLabel")->text(), "抽出モードのときは逆になります", "TParameterPanel");
  add(Child<QLabel>(Form, "StrongEffectLabel")->text(), "効果強→", "TParameterPanel");
  add(Child<QLabel>(Form, "LevelToleranceCaption")->text(), "振幅許容度", "TParameterPanel");
  add(Child<QLabel>(Form, "PhaseToleranceCaption")->text(), "位相許容度", "TParameterPanel");
  add(Child<QCheckBox>(Form, "BandLimitBox")->text(), "帯域制限する", "TParameterPanel");
  add(Child<QLabel>(Form, "FreqPresetCaption")->text(), "帯域プリセット", "TParameterPanel");
  const char* presets[] = {"標準のボーカル除去", "標準のボーカル抽出", "男性ボーカル除去",  "女性ボーカル除去",
                           "男性ボーカル抽出",   "女性ボーカル抽出",   "ベースカット／抽出"};
  for (int i = 0; i < 7; ++i)
    add(Child<QComboBox>(Form, "SetFreqRangeBox")->itemText(i), presets[i], "TParameterPanel");
  add(Child<QLabel>(Form, "LowFreqCaption")->text(), "下限周波数", "TParameterPanel");
  add(Child<QLabel>(Form, "HighFreqCaption")->text(), "上限周波数", "TParameterPanel");
  add(Child<QLabel>(Form, "FrameSizeCaption")->text(), "フレームサイズ", "TParameterPanel");
  add(Child<QLabel>(Form, "BalanceCaption")->text(), "定位補正", "TParameterPanel");
  add(Child<QPushButton>(Form, "BalanceResetButton")->text(), "中央", "TParameterPanel");
  add(Child<QLabel>(Form, "PhaseCaption")->text(), "位相補正", "TParameterPanel");
  add(Child<QCheckBox>(Form, "NormalizeBox")->text(), "ノーマライズする", "TParameterPanel");
  add(Child<QCheckBox>(Form, "OutSMFBox")->text(), "MIDIファイルを出力する", "TParameterPanel");
  add(Child<QPushButton>(Form, "SetSMFButton")->text(), "自動採譜の設定...", "TParameterPanel");
  add(Child<QPushButton>(Form, "SuggestButton")->text(), "おすすめ設定", "TParameterPanel");
  add(Child<QAction>(Form, "UndoMenu")->text(), "元に戻す", "TParameterPanel");
  add(Child<QAction>(Form, "RedoMenu")->text(), "やり直し", "TParameterPanel");
  add(Child<QComboBox>(Form, "PresetBox")->itemText(0), "初期設定", "TPresetPanel");
  add(Child<QPushButton>(Form, "StorePresetButton")->text(), "登録", "TPresetPanel");
  add(Child<QPushButton>(Form, "ProcessButton")->text(), "処理開始...", "TRunPanel");
  add(Child<QPushButton>(Form, "BreakButton")->text(), "中止", "TRunPanel");
  add(Child<QPushButton>(Form, "RealtimePreviewButton")->text(), "再生", "TPreviewPanel");
  add(Child<QPushButton>(Form, "StopButton")->text(), "停止", "TPreviewPanel");
  add(Child<QLabel>(Form, "VolumeLabel")->text(), "音量", "TPreviewPanel");
  add(Child<QLabel>(Form, "PlayPosLabel")->text(), "再生位置", "TPreviewPanel");
  add(Child<QPushButton>(Form, "HelpButton")->text(), "ヘルプ(&H)", "TMainForm");
  add(Child<QPushButton>(Form, "GetConverterButton")->text(), "WAV変換ツールを入手(&W)", "TMainForm");
  add(Child<QAction>(Form, "AddSrcFileMenu")->text(), "ファイルを追加...", "TMainForm");
  add(Child<QAction>(Form, "DeleteSrcFileMenu")->text(), "リストから削除", "TMainForm");
  add(Child<QAction>(Form, "ClearSrcListMenu")->text(), "リストをクリア", "TMainForm");
  add(Child<QAction>(Form, "ProcessMenu")->text(), "処理開始...", "TMainForm");
  add(Child<QAction>(Form, "BreakMenu")->text(), "中止", "TMainForm");
  add(Child<QAction>(Form, "PreviewMenu")->text(), "リアルタイム再生", "TMainForm");
  add(Child<QAction>(Form, "StopMenu")->text(), "停止", "TMainForm");
  add(Child<QAction>(Form, "GetConverterMenu")->text(), "WAV変換ツールを入手(&W)", "TMainForm");
  add(Child<QAction>(Form, "HelpMenu")->text(), "ヘルプ(&H)", "TMainForm");
  const char* columns[] = {"ファイル名", "フォルダ", "ｷｰﾁｪﾝｼﾞ"};
  for (int i = 0; i < 3; ++i)
    add(Child<TSourceListModel>(Form, "SourceList")->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(),
        columns[i], "TSourceListModel");
  add(TStereoFieldView::LevelAxisText(), "左右の音量差 dB", "TStereoFieldView");
  add(TStereoFieldView::PhaseAxisText(), "位相差 °", "TStereoFieldView");
  TWaveToMidiDialog dialog(&Form);
  add(dialog.windowTitle(), "自動採譜の設定", "TWaveToMidiDialog");
  const char* quantize[] = {"4分音符", "8分音符", "16分音符", "32分音符", "3連8分音符", "3連16分音符"};
  for (int i = 0; i < 6; ++i) add(dialog.QuantizeBox->itemText(i), quantize[i], "TWaveToMidiDialog");
  QStringList dialogLabels;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) dialogLabels << label->text();
  for (const char* name : {"入力感度", "テンポ", "クオンタイズ", "拍子", "音色", "ベロシティー"}) {
    const QString expected = japanese ? QString::fromUtf8(name)
                                      : QCoreApplication::translate("TWaveToMidiDialog", name);
    EXPECT_TRUE(dialogLabels.contains(expected)) << name;
  }

  for (const TCaption& c : captions) {
    SCOPED_TRACE(c.system);
    const QString system = QString::fromUtf8(c.system);
    if (japanese) {
      EXPECT_EQ(c.shown, system);
    } else {
      EXPECT_EQ(c.shown, QCoreApplication::translate(c.context, c.system));
      EXPECT_NE(c.shown, system);
    }
  }
  EXPECT_EQ(Form.windowTitle(), "Hushwave");
  EXPECT_EQ(Child<QPushButton>(Form, "PhaseResetButton")->text(), "±0");
}

// The program itself, started as a user starts it on an X server of the screen's size with a
// window manager: its window, frame included, lies within the screen.
TEST(WindowFitProgram, TheProgramOpensWithinTheScreen) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty() ||
      QStandardPaths::findExecutable("xwininfo").isEmpty()) {
    GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo (scripts/install-deps.sh)";
  }
  const QList<QByteArray> setup = qgetenv("HUSHWAVE_TEST_SETUP").split(' ');
  const QByteArray screen = setup.value(1, "1920x1200");
  const QByteArray scale = setup.value(2, "1");
  QTemporaryDir home;
  // A settings folder of its own, in which the program asks no server for a new version.
  QDir().mkpath(home.path() + "/config/Tallowmere/Hushwave");
  QFile ini(home.path() + "/config/Tallowmere/Hushwave/Hushwave.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Network]\nUpdateCheck=0\n");
  ini.close();
  // The script prints the screen's size and the window's frame as x y width height.
  const QString script = QStringLiteral(R"SCRIPT(
set -eu
program= wm=
# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 "$2"x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 & xvfb=$!
trap 'kill $program $wm $xvfb 2>/dev/null' EXIT
for i in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$1/display")
openbox >/dev/null 2>&1 & wm=$!
# The program starts once the window manager has taken the screen (it marks the root window).
for i in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
QT_SCALE_FACTOR=$3 "$4" >/dev/null 2>&1 & program=$!
window=$(timeout 240 xdotool search --sync --onlyvisible --name '^Hushwave$' | head -1)
# The window manager frames and places the window, and the program brings it within the screen,
# each when it gets to it; on a busy machine that takes a while. The answer is the first reading
# of the settled window: framed (its frame's extents set), within the screen, and the same as the
# two readings before it. A window that never gets there gives its last reading, after four minutes
# (a loaded machine takes its time for each reading, so the bound is the clock's, not a count).
width=${2%x*} height=${2#*x}
last= same=0 X=0 Y=0 WIDTH=0 HEIGHT=0
settle_by=$((SECONDS + 240))
while [ "$SECONDS" -lt "$settle_by" ]; do
  sleep 0.25
  # Where the client area lies on the screen, and its size. (xdotool's getwindowgeometry adds the
  # client's offset within the frame to its position once more, and would put the frame that far
  # to the right and below where it is.)
  eval "$(LC_ALL=C xwininfo -id "$window" 2>/dev/null | sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/X=\1/p
    s/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/Y=\1/p; s/^ *Width: *\([0-9]*\)$/WIDTH=\1/p
    s/^ *Height: *\([0-9]*\)$/HEIGHT=\1/p')"
  set -- $(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  reading="$X $Y $WIDTH $HEIGHT ${1:-0} ${2:-0} ${3:-0} ${4:-0}"
  if [ "$reading" = "$last" ]; then same=$((same + 1)); else same=0; fi
  last=$reading
  [ $# -eq 4 ] && [ "$same" -ge 2 ] && [ $((X - $1)) -ge 0 ] && [ $((Y - $3)) -ge 0 ] &&
    [ $((X + WIDTH + $2)) -le "$width" ] && [ $((Y + HEIGHT + $4)) -le "$height" ] && break
done
echo "$last"
)SCRIPT");
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  run.setProcessEnvironment(environment);
  run.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), script, QStringLiteral("fit"), home.path(), QString::fromLatin1(screen),
             QString::fromLatin1(scale), QStringLiteral(HUSHWAVE_GUI)});
  // The script bounds each of its waits; this only keeps a hung tool from holding the suite.
  ASSERT_TRUE(run.waitForFinished(900000));
  const QList<QByteArray> values = run.readAllStandardOutput().trimmed().split(' ');
  ASSERT_EQ(values.size(), 8) << run.readAllStandardError().toStdString();
  const int x = values[0].toInt(), y = values[1].toInt(), width = values[2].toInt(), height = values[3].toInt();
  const int left = values[4].toInt(), right = values[5].toInt(), top = values[6].toInt(), bottom = values[7].toInt();
  const QRect frame(x - left, y - top, width + left + right, height + top + bottom);
  const QList<QByteArray> size = screen.split('x');
  const QRect whole(0, 0, size[0].toInt(), size[1].toInt());
  EXPECT_TRUE(whole.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height();
  EXPECT_GT(width, whole.width() / 2);  // a real window, not a splash of it
}
