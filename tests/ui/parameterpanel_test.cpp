#include "ui/parameterpanel.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "testfiles.h"
#include "ui/dialogs.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/songanalysisjob.h"
#include "ui/sourcelistmodel.h"
#include "ui/stereofieldview.h"
#include "uitesting.h"

namespace fs = std::filesystem;

namespace {

class ParameterPanel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = std::make_unique<TTempDir>();
    WritePannedSong(*Dir / "offcentre.wav", 12.0);  // the voice 6 dB louder on the left
  }
  static void TearDownTestSuite() { Dir.reset(); }

  void SetUp() override {
    // No box may stay open in a test; none is expected.
    TModalSeam seam;
    seam.Message = [](TMessageKind, const QString& text, QWidget*, bool) {
      ADD_FAILURE() << text.toStdString();
      return TConfirmResult::No;
    };
    seam.Exec = [](QWidget*) { return 0; };
    SetModalSeam(seam);
    Form = std::make_unique<TMainForm>();
    Form->resize(1280, 720);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Panel = Form->ParameterPanel();
    View = Child<TStereoFieldView>(*Form, "StereoFieldView");
  }
  void TearDown() override {
    Form.reset();
    SetModalSeam({});
  }

  // Selects the off-centre song in the list and waits for its analysis.
  void SelectAnalysedSong() {
    Form->AddSrcFile(*Dir / "offcentre.wav");
    QSignalSpy edited(Panel, &TParameterPanel::Edited);
    Child<TSourceListView>(*Form, "SrcFileList")
        ->setCurrentIndex(Child<TSourceListModel>(*Form, "SourceList")
                              ->index(Child<TSourceListModel>(*Form, "SourceList")->rowCount() - 1, 0));
    ASSERT_TRUE(WaitFor([&] { return Suggest()->isEnabled(); }));
    EXPECT_TRUE(edited.isEmpty());  // an analysis moves nothing by itself
  }

  QSlider* Bar(const char* name) const { return Child<QSlider>(*Form, name); }
  QPushButton* Suggest() const { return Child<QPushButton>(*Form, "SuggestButton"); }

  // Presses at `from`, moves by even steps to `to` with the button held, releases.
  void DragInView(QPointF from, QPointF to, int steps = 6) {
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, at, View->mapToGlobal(at), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(View, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
      send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  QPointF WindowCentre() const { return View->Geometry().WindowRect(View->Window()).center(); }

  // A slider dragged by the user through several positions, from press to release.
  static void DragBar(QSlider* bar, std::initializer_list<int> positions) {
    bar->setSliderDown(true);
    for (int position : positions) bar->setValue(position);
    bar->setSliderDown(false);
    QCoreApplication::processEvents();
  }

  static std::unique_ptr<TTempDir> Dir;
  std::unique_ptr<TMainForm> Form;
  TParameterPanel* Panel = nullptr;
  TStereoFieldView* View = nullptr;
};
std::unique_ptr<TTempDir> ParameterPanel::Dir;

TEST_F(ParameterPanel, DraggingTheFieldMovesTheSlidersAndTheSlidersMoveTheField) {
  ASSERT_TRUE(View->isVisible());
  // The sliders move the window.
  struct {
    const char* bar;
    int position;
  } const moves[] = {{"BalanceBar", 30}, {"PhaseBar", 20}, {"LevelToleranceBar", 45}, {"PhaseToleranceBar", 40}};
  for (const auto& move : moves) {
    Bar(move.bar)->setValue(move.position);
    EXPECT_EQ(View->Positions(), Panel->Positions()) << move.bar;
    const TRemovalWindow shown = View->Window(), expected = RemovalWindowOf(Form->TakeSnapshot());
    EXPECT_DOUBLE_EQ(shown.CentreLevelDb, expected.CentreLevelDb) << move.bar;
    EXPECT_DOUBLE_EQ(shown.CentrePhaseDeg, expected.CentrePhaseDeg) << move.bar;
    EXPECT_DOUBLE_EQ(shown.HalfLevelDb, expected.HalfLevelDb) << move.bar;
    EXPECT_DOUBLE_EQ(shown.HalfPhaseDeg, expected.HalfPhaseDeg) << move.bar;
  }

  // Dragging the inside of the window (wide enough now to be taken by its inside) to the left
  // (left louder) and up (left leading) moves balance and phase correction; the tolerances stay.
  const TControlPositions before = Panel->Positions();
  const TFieldGeometry geometry = View->Geometry();
  const QPointF from = WindowCentre();
  const QPointF to = geometry.ToWidget(geometry.LevelAt(from.x()) + 4.0, geometry.PhaseAt(from.y()) + 30.0);
  DragInView(from, to);
  const TControlPositions after = Panel->Positions();
  EXPECT_GT(after.BalanceBar, before.BalanceBar);                  // aimed at material louder on the left
  EXPECT_LT(after.PhaseCorrectionBar, before.PhaseCorrectionBar);  // δ = −2 · correction moved up
  EXPECT_EQ(after.AmpBar, before.AmpBar);
  EXPECT_EQ(after.PhaseBar, before.PhaseBar);
  EXPECT_EQ(Bar("BalanceBar")->value(), after.BalanceBar);
  EXPECT_EQ(Bar("PhaseBar")->value(), after.PhaseCorrectionBar);
  EXPECT_EQ(View->Positions(), after);
  const TRemovalWindow window = View->Window();
  EXPECT_NEAR(window.CentreLevelDb, geometry.LevelAt(to.x()), 0.5);
  EXPECT_NEAR(window.CentrePhaseDeg, geometry.PhaseAt(to.y()), 2.0);
}

// Every kind of user action is one step: undo brings back the whole value before it, redo the
// value after it, in order, by the menu's shortcuts.
// The readout beside the key bar shows the bar's value as the list's key column shows each song's,
// and follows the song selected in the list.
TEST_F(ParameterPanel, KeyReadoutFollowsTheBarAndTheSelectedSong) {
  const bool english = UiLanguage() == TUiLanguage::English;
  const QString down3 = english ? QStringLiteral("\u22123") : QStringLiteral("♭3");
  const QString up2 = english ? QStringLiteral("+2") : QStringLiteral("＃2");
  auto* readout = Child<QLabel>(*Form, "KeyShiftLabel");
  auto* list = Child<TSourceListModel>(*Form, "SourceList");
  auto* view = Child<TSourceListView>(*Form, "SrcFileList");
  const auto select = [&](int row) { view->setCurrentIndex(list->index(row, 0)); };
  const auto keyColumn = [&](int row) {
    return list->data(list->index(row, TSourceListModel::KeyColumn), Qt::DisplayRole).toString();
  };
  EXPECT_EQ(readout->text(), "0");

  Form->AddSrcFile(QStringLiteral("/m/a.wav"));
  Form->AddSrcFile(QStringLiteral("/m/b.wav"));
  select(0);
  Bar("KeyShiftBar")->setValue(2);
  EXPECT_EQ(readout->text(), up2);
  select(1);
  EXPECT_EQ(readout->text(), "0");
  Bar("KeyShiftBar")->setValue(-3);
  EXPECT_EQ(readout->text(), down3);
  EXPECT_EQ(keyColumn(0), up2);
  EXPECT_EQ(keyColumn(1), down3);
  select(0);
  EXPECT_EQ(readout->text(), up2);
  Bar("KeyShiftBar")->setValue(0);
  EXPECT_EQ(readout->text(), "0");
  EXPECT_EQ(keyColumn(0), "0");
}

TEST_F(ParameterPanel, UndoAndRedoWalkBackAndForthOverEveryKindOfAction) {
  SelectAnalysedSong();
  struct TAction {
    const char* name;
    std::function<void()> run;
  };
  const TAction actions[] = {
      {"slider drag",
       [&] {
         DragBar(Bar("LevelToleranceBar"), {12, 18, 25});
       }},
      {"slider key", [&] { QTest::keyClick(Bar("LowFreqBar"), Qt::Key_PageUp); }},
      {"mode switch", [&] { Child<QButtonGroup>(*Form, "ModeButtons")->button(1)->click(); }},
      {"initial preset",
       [&] {
         QComboBox* presets = Child<QComboBox>(*Form, "PresetBox");
         presets->setCurrentIndex(0);
         emit presets->activated(0);
       }},
      {"field drag",
       [&] {
         const QPointF from = WindowCentre();
         DragInView(from, from + QPointF(-25, -20));
       }},
      {"suggestion", [&] { Suggest()->click(); }},
      {"reset button", [&] { Child<QPushButton>(*Form, "BalanceResetButton")->click(); }},
  };
  std::vector<TControlPositions> states{Panel->Positions()};
  QSignalSpy edited(Panel, &TParameterPanel::Edited);
  for (const TAction& action : actions) {
    SCOPED_TRACE(action.name);
    action.run();
    QCoreApplication::processEvents();
    EXPECT_NE(Panel->Positions(), states.back());
    states.push_back(Panel->Positions());
    EXPECT_EQ(edited.count(), static_cast<int>(states.size()) - 1);  // one step per action
  }
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Panel->Positions(), states[i - 1]) << "undo of " << actions[i - 1].name;
    EXPECT_EQ(View->Positions(), states[i - 1]);
  }
  EXPECT_FALSE(Panel->UndoAction()->isEnabled());
  for (std::size_t i = 1; i < states.size(); ++i) {
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Panel->Positions(), states[i]) << "redo of " << actions[i - 1].name;
  }
  EXPECT_FALSE(Panel->RedoAction()->isEnabled());
  // Sliders show what undo restored, labels included.
  QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Bar("BalanceBar")->value(), states[states.size() - 2].BalanceBar);
  EXPECT_EQ(Child<QLabel>(*Form, "LevelToleranceLabel")->text(),
            QString::asprintf("%3.1fdB", states[states.size() - 2].AmpBar / 10.0));
}

TEST_F(ParameterPanel, UndoAndRedoAreInTheEditMenu) {
  QStringList edit;
  for (const QAction* menu : Form->menuBar()->actions()) {
    if (menu->menu()->actions().contains(Panel->UndoAction())) {
      for (const QAction* a : menu->menu()->actions()) edit << a->text();
    }
  }
  EXPECT_EQ(edit, (QStringList{QCoreApplication::translate("TParameterPanel", "元に戻す"),
                               QCoreApplication::translate("TParameterPanel", "やり直し")}));
  EXPECT_EQ(Panel->UndoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(Panel->RedoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
}

// The suggestion aims balance and phase correction at the voice: 6 dB louder on the left wants a
// balance position of 100 / (1 + 10^(−6/20)) ≈ 67, and no phase correction.
TEST_F(ParameterPanel, SuggestionAimsTheControlsAtAnOffCentreVoice) {
  EXPECT_FALSE(Suggest()->isEnabled());  // no song selected
  SelectAnalysedSong();
  ASSERT_TRUE(Suggest()->isEnabled());
  Suggest()->click();
  EXPECT_NEAR(Bar("BalanceBar")->value(), 67, 3);
  EXPECT_NEAR(Bar("PhaseBar")->value(), 0, 3);
  EXPECT_EQ(Child<QButtonGroup>(*Form, "ModeButtons")->checkedId(), 0);
  // The window now sits over the voice, the field marks the spot aimed at, and the status line
  // says how sure the suggestion is and where it found the voice.
  EXPECT_NEAR(View->Window().CentreLevelDb, 6.0, 0.6);
  ASSERT_TRUE(View->AimMark().has_value());
  EXPECT_DOUBLE_EQ(View->AimMark()->LevelDb, View->Window().CentreLevelDb);
  EXPECT_DOUBLE_EQ(View->AimMark()->PhaseDegrees, View->Window().CentrePhaseDeg);
  const QString status = Child<QLabel>(*Form, "StatusLabel")->text();
  const QString where = QCoreApplication::translate("TParameterPanel", "ボーカルは左に %1 dB").arg("LEVEL");
  EXPECT_TRUE(status.contains(QRegularExpression(QRegularExpression::escape(where).replace("LEVEL", "[56]\\.[0-9]"))))
      << status.toStdString();
  EXPECT_TRUE(
      status.startsWith(QCoreApplication::translate("TParameterPanel", "おすすめ設定 確度 %1: %2").section("%1", 0, 0)))
      << status.toStdString();
  // Another song clears the mark.
  fs::copy_file(*Dir / "offcentre.wav", *Dir / "another.wav", fs::copy_options::overwrite_existing);
  Form->AddSrcFile(*Dir / "another.wav");
  auto* list = Child<TSourceListModel>(*Form, "SourceList");
  Child<TSourceListView>(*Form, "SrcFileList")->setCurrentIndex(list->index(list->rowCount() - 1, 0));
  EXPECT_TRUE(WaitFor([&] { return !View->AimMark().has_value(); }));
}

TEST_F(ParameterPanel, SuggestionIsOfferedInTheVocalModesForAnAnalysedSongOnly) {
  SelectAnalysedSong();
  const struct {
    int mode;
    bool offered;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
  for (const auto& c : cases) {
    Child<QButtonGroup>(*Form, "ModeButtons")->button(c.mode)->click();
    EXPECT_EQ(Suggest()->isEnabled(), c.offered) << c.mode;
  }
  // A song the analysis cannot read leaves the field empty, says why, and offers nothing.
  Child<QButtonGroup>(*Form, "ModeButtons")->button(0)->click();
  WriteBytes(*Dir / "broken.wav", {'R', 'I', 'F', 'F'});
  Form->AddSrcFile(*Dir / "broken.wav");
  Child<TSourceListView>(*Form, "SrcFileList")
      ->setCurrentIndex(Child<TSourceListModel>(*Form, "SourceList")
                            ->index(Child<TSourceListModel>(*Form, "SourceList")->rowCount() - 1, 0));
  ASSERT_TRUE(WaitFor([&] { return !View->toolTip().isEmpty(); }));
  EXPECT_FALSE(Suggest()->isEnabled());
}

}  // namespace

// A screen reader hears each bar by its caption and its value in units, as the readout beside it
// shows it, and each readout as its own text; the balance and phase correction, which have no
// readout, say where they aim: a balance of 67 aims at 20·log10(67 / 33) ≈ +6.2 dB.
TEST_F(ParameterPanel, ScreenReadersHearTheValuesInUnits) {
  const auto said = [](QWidget* w, QAccessible::Text what) {
    return QAccessible::queryAccessibleInterface(w)->text(what);
  };
  const struct {
    const char* Bar;
    const char* Caption;  // the label whose text names the bar, if it has one
    const char* Readout;
    int Position;
    QString Heard;  // what the bar's description says; the readout's text when empty
  } cases[] = {
      {"LevelToleranceBar", "LevelToleranceCaption", "LevelToleranceLabel", 42, {}},
      {"PhaseToleranceBar", "PhaseToleranceCaption", "PhaseToleranceLabel", 17, {}},
      {"LowFreqBar", "LowFreqCaption", "LowFreqLabel", 180, {}},
      {"HighFreqBar", "HighFreqCaption", "HighFreqLabel", 350, {}},
      {"KeyShiftBar", nullptr, "KeyShiftLabel", 2, {}},
      {"BalanceBar", "BalanceCaption", nullptr, 67, QStringLiteral("+6.2 dB")},
      {"PhaseBar", "PhaseCaption", nullptr, -30, QStringLiteral("-30°")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bar);
    QSlider* bar = Bar(c.Bar);
    bar->setValue(c.Position);
    ASSERT_EQ(bar->value(), c.Position);
    if (c.Caption) {
      EXPECT_EQ(said(bar, QAccessible::Name), Child<QLabel>(*Form, c.Caption)->text());
    }
    EXPECT_FALSE(said(bar, QAccessible::Name).isEmpty());
    if (c.Readout) {
      QLabel* readout = Child<QLabel>(*Form, c.Readout);
      EXPECT_EQ(said(bar, QAccessible::Description), readout->text());
      EXPECT_EQ(said(readout, QAccessible::Name), readout->text());
      EXPECT_NE(said(bar, QAccessible::Description), QString::number(c.Position));
    } else {
      EXPECT_EQ(said(bar, QAccessible::Description), c.Heard);
    }
  }
  EXPECT_EQ(said(Bar("KeyShiftBar"), QAccessible::Description),
            QCoreApplication::translate("KeyShift", "＃%1", "key shift: semitones up").arg(2));
}

// The field shows the song as it is in the file: the voice, 6 dB louder on the left, is drawn left
// of centre; the suggestion moves the removal window onto it and leaves every other pixel of the
// field as it was.
TEST_F(ParameterPanel, TheFieldHoldsStillAndTheWindowMovesOntoTheVoice) {
  SelectAnalysedSong();
  ASSERT_TRUE(WaitFor([&] { return View->HasSongHistogram(); }));
  const auto look = [&] { return View->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
  const double scale = View->grab().devicePixelRatio();
  // The field's most coloured pixel: the heat map's colours, unlike its grey guides and the
  // window's white lines, are far from grey.
  const auto spot = [&](const QImage& image) {
    QPoint best(-1, -1);
    int chroma = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        const int c = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
        if (c > chroma) chroma = c, best = {x, y};
      }
    }
    return QPointF(best) / scale;
  };
  const QImage before = look();
  const QRectF windowBefore = View->Geometry().WindowRect(View->Window()).adjusted(-5, -5, 5, 5);
  const QPointF voice = spot(before);
  EXPECT_LT(voice.x(), View->Geometry().ToWidget(0.0, 0.0).x());  // left of centre
  EXPECT_FALSE(windowBefore.contains(voice));

  Suggest()->click();
  const QImage after = look();
  const QRectF windowAfter = View->Geometry().WindowRect(View->Window()).adjusted(-5, -5, 5, 5);
  EXPECT_TRUE(windowAfter.contains(voice));
  int moved = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const QPointF at = QPointF(x, y) / scale;
      if (!windowBefore.contains(at) && !windowAfter.contains(at) && after.pixel(x, y) != before.pixel(x, y)) ++moved;
    }
  }
  EXPECT_EQ(moved, 0) << "pixels of the field changed outside the window";
}
