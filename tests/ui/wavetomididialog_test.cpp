/*
 * Unit tests for the wave-to-MIDI settings dialog, driven through its public controls with every
 * message box swapped for a recorder. The fixture shows an owner window, installs a modal seam
 * that stores each message's kind, text and owner, and builds the dialog as the owner's child.
 * SetProperty fills the controls from a record and GetProperty checks the entries, reports at most
 * one error and fills the record. The tests cover the order of checks, the mapping from list
 * indices to values, round trips through the controls, OK and Cancel as a user performs them, size
 * and centring, and whether text fits its control at scale 1 and 2.
 */
#include "ui/wavetomididialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/dialogs.h"
#include "ui/language.h"
#include "ui/layoutcheck.h"

// gtest calls this to print a record in failure output; the fields appear in the same order as the
// aggregate initialisers used below.
void PrintTo(const TWaveToMidiParam& p, std::ostream* os) {
  *os << "{" << p.threshold << ", " << p.tempo << ", " << p.quantize << ", " << p.beats << ", " << p.base << ", "
      << p.program << ", " << p.velocity << "}";
}

namespace {

// The programme names the dialog lists in the language under test.
const std::array<const char*, 128>& Names() {
  // Both tables hold 128 entries; the dialog's programme list is expected to match the table for
  // the current UI language, item by item.
  return UiLanguage() == TUiLanguage::Japanese ? ProgramNames : GeneralMidiNames;
}

// One recorded message-box call, used to check which message appeared, its severity, and that it
// belongs to the dialog.
struct TShownMessage {
  TMessageKind kind;
  QString text;
  QWidget* owner;
};

// The messages of the settings' checks; the dialog shows them in the language under test.
const TMessage* const ThresholdMessage = &Messages::ThresholdRange;
// These are pointers so that a case row can use null to mean "accepted, no message".
const TMessage* const TempoMessage = &Messages::TempoRange;
const TMessage* const VelocityMessage = &Messages::VelocityRange;
const TMessage* const FormatMessage = &Messages::NumberFormat;

// A dialog over a small window, with every message box replaced by a recorder.
class WaveToMidiDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    TModalSeam seam;
    // Every message box is recorded instead of shown and reports Closed, so no modal loop blocks
    // the test; the trailing bool is ignored.
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget* owner, bool) {
      Shown.push_back({kind, text, owner});
      return TConfirmResult::Closed;
    };
    SetModalSeam(std::move(seam));
    // The owner is shown at a known place so the dialog has a visible parent to centre on.
    Owner.setGeometry(60, 40, 480, 400);
    Owner.show();
    Dialog = new TWaveToMidiDialog(&Owner);
  }
  void TearDown() override {
    Dialog->close();
    // An empty seam is installed on teardown so no later test sees this fixture's recorder.
    SetModalSeam({});
  }

  void Enter(const char* threshold, const char* tempo, const char* velocity) {
    Dialog->ThresholdBox->setText(QString::fromUtf8(threshold));
    Dialog->TempoBox->setText(QString::fromUtf8(tempo));
    Dialog->VelocityBox->setText(QString::fromUtf8(velocity));
  }

  // What the window does with the dialog: fill it from its record, open it, and take the values
  // back only after an Accepted result. `user` edits the controls and presses a button or key.
  void OpenLikeTheWindow(TWaveToMidiParam& record, const std::function<void()>& user) {
    // The record is loaded before the dialog opens, so the controls start from the record's
    // values.
    Dialog->SetProperty(record);
    Dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    user();
    // On Cancel or a failed OK the record keeps its old values, which several tests check with
    // EXPECT_EQ(record, before).
    if (Dialog->result() == QDialog::Accepted) Dialog->GetProperty(record);
  }

  QWidget Owner;
  TWaveToMidiDialog* Dialog = nullptr;  // owned by Owner
  std::vector<TShownMessage> Shown;
};

TEST_F(WaveToMidiDialogTest, EntriesAreCheckedInOrderAndTheFirstProblemIsTheOneMessage) {
  struct Case {
    const char* threshold;
    const char* tempo;
    const char* velocity;
    const TMessage* message;  // null: accepted
    double thresholdValue = 0, tempoValue = 0;
    int velocityValue = 0;
  };
  // The first three rows are the accepted bounds: sensitivity -100 to 0, tempo 24 to 240, velocity
  // 0 to 127. The others each step just outside a bound or break the number format, and the last
  // four fix which problem wins when several occur.
  const Case cases[] = {
      {"-100", "24", "0", nullptr, -100.0, 24.0, 0},
      {"0", "240", "127", nullptr, 0.0, 240.0, 127},
      {"-45", "96.5", "96", nullptr, -45.0, 96.5, 96},
      {"0.5", "100", "96", ThresholdMessage},
      {"-100.5", "100", "96", ThresholdMessage},
      {"-45", "241", "96", TempoMessage},
      {"-45", "23.99", "96", TempoMessage},
      {"-45", "100", "128", VelocityMessage},
      {"-45", "100", "-1", VelocityMessage},  // a record's negative velocity shown by SetProperty
      {"abc", "100", "96", FormatMessage},
      {"-45", "", "96", FormatMessage},
      {"-45", "100", "", FormatMessage},
      {"-45", "100", "99999999999", FormatMessage},
      {"1", "300", "96", ThresholdMessage},    // both out of range: the sensitivity first
      {"1", "fast", "96", FormatMessage},      // both texts are converted before any range check
      {"1", "100", "loud", ThresholdMessage},  // the velocity is read only after the ranges passed
      {"-45", "300", "", TempoMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold '" << c.threshold << "', tempo '" << c.tempo << "', velocity '"
                                    << c.velocity << "'");
    // The recorder is cleared on each pass so that the size check below counts only this case's
    // messages.
    Shown.clear();
    Enter(c.threshold, c.tempo, c.velocity);
    TWaveToMidiParam param;
    // A failed GetProperty must show exactly one Error box owned by the dialog, so the owner check
    // catches a message parented to the main window instead.
    const bool valid = Dialog->GetProperty(param);
    EXPECT_EQ(valid, c.message == nullptr);
    if (c.message == nullptr) {
      EXPECT_TRUE(Shown.empty());
      EXPECT_EQ(param.threshold, c.thresholdValue);
      EXPECT_EQ(param.tempo, c.tempoValue);
      EXPECT_EQ(param.velocity, c.velocityValue);
    } else {
      ASSERT_EQ(Shown.size(), 1u);
      EXPECT_EQ(Shown[0].text, InUiLanguage(*c.message));
      EXPECT_EQ(Shown[0].kind, TMessageKind::Error);
      EXPECT_EQ(Shown[0].owner, Dialog);
    }
  }
}

TEST_F(WaveToMidiDialogTest, ListIndicesBecomeTheirValues) {
  // Quantize values are not in list order: index 4 gives 3 (triplet eighths) and index 5 gives 6,
  // after the plain values 1, 2, 4 and 8.
  const int quantizeByIndex[] = {1, 2, 4, 8, 3, 6};
  for (int index = 0; index < 6; ++index) {
    SCOPED_TRACE(Dialog->QuantizeBox->itemText(index).toStdString());
    Dialog->QuantizeBox->setCurrentIndex(index);
    TWaveToMidiParam param;
    ASSERT_TRUE(Dialog->GetProperty(param));
    EXPECT_EQ(param.quantize, quantizeByIndex[index]);
  }

  Dialog->BeatsBox->setCurrentText(QStringLiteral("16"));
  Dialog->BaseBox->setCurrentText(QStringLiteral("8"));
  // Programme 127 is the last of the 128 items; selecting it by text checks that GetProperty
  // returns the index.
  Dialog->ProgramBox->setCurrentText(QString::fromLatin1(Names()[127]));
  TWaveToMidiParam param;
  ASSERT_TRUE(Dialog->GetProperty(param));
  EXPECT_EQ(param.beats, 16);
  EXPECT_EQ(param.base, 3);
  EXPECT_EQ(param.program, 127);
}

TEST_F(WaveToMidiDialogTest, SetPropertyShowsTheRecord) {
  struct Case {
    int quantize;
    const char* shown;
  };
  // 5 and 7 cannot come from the dialog; they show the sixteenth note as every unknown value does.
  const Case cases[] = {{1, "4分音符"},     {2, "8分音符"},  {3, "3連8分音符"}, {4, "16分音符"}, {5, "16分音符"},
                        {6, "3連16分音符"}, {7, "16分音符"}, {8, "32分音符"},   {0, "16分音符"}, {-1, "16分音符"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantize);
    TWaveToMidiParam param;
    param.quantize = c.quantize;
    Dialog->SetProperty(param);
    // translate returns the Japanese source when no translation is loaded, so this comparison
    // holds in either language.
    EXPECT_EQ(Dialog->QuantizeBox->currentText(), QCoreApplication::translate("TWaveToMidiDialog", c.shown));
  }

  TWaveToMidiParam defaults;
  Dialog->SetProperty(defaults);
  EXPECT_EQ(Dialog->ThresholdBox->text(), QStringLiteral("-45"));
  EXPECT_EQ(Dialog->TempoBox->text(), QStringLiteral("100"));
  EXPECT_EQ(Dialog->BeatsBox->currentText(), QStringLiteral("4"));
  EXPECT_EQ(Dialog->BaseBox->currentText(), QStringLiteral("4"));
  // A default-constructed record selects programme 48.
  EXPECT_EQ(Dialog->ProgramBox->currentText(), QString::fromLatin1(Names()[48]));
  EXPECT_EQ(Dialog->VelocityBox->text(), QStringLiteral("96"));

  // Every value the dialog can produce comes back unchanged through its controls.
  const TWaveToMidiParam other{-99.5, 96.5, 6, 7, 4, 0, 127};
  Dialog->SetProperty(other);
  EXPECT_EQ(Dialog->TempoBox->text(), QStringLiteral("96.5"));
  EXPECT_EQ(Dialog->BaseBox->currentText(), QStringLiteral("16"));
  TWaveToMidiParam back;
  ASSERT_TRUE(Dialog->GetProperty(back));
  EXPECT_EQ(back, other);
}

// The system's own names under Japanese, the General MIDI names under English, by number.
TEST_F(WaveToMidiDialogTest, ProgramBoxListsTheProgrammesInOrderInTheWindowsLanguage) {
  ASSERT_EQ(Dialog->ProgramBox->count(), 128);
  const bool japanese = UiLanguage() == TUiLanguage::Japanese;
  struct Check {
    int program;
    const char* japanese;
    const char* english;
  };
  const Check checks[] = {{0, "Piano 1", "Acoustic Grand Piano"},
                          {48, "Strings", "String Ensemble 1"},
                          {87, "Bass & Lead", "Lead 8 (bass + lead)"},
                          {127, "Gun Shot", "Gunshot"}};
  for (const Check& check : checks) {
    EXPECT_EQ(Dialog->ProgramBox->itemText(check.program),
              QString::fromLatin1(japanese ? check.japanese : check.english));
  }
  // Every one of the 128 items is compared, which also catches a shifted list that still matches
  // the four samples above.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(Dialog->ProgramBox->itemText(i), QString::fromLatin1(Names()[i]));
}

TEST_F(WaveToMidiDialogTest, OkWithAnInvalidEntryStaysOpenWithTheEntries) {
  TWaveToMidiParam record;
  const TWaveToMidiParam before = record;
  OpenLikeTheWindow(record, [&] {
    Dialog->TempoBox->setText(QStringLiteral("300"));
    // A control outside the failing check is also changed, to show that a rejected OK keeps every
    // edit and not only the bad one.
    Dialog->QuantizeBox->setCurrentIndex(0);
    QTest::mouseClick(Dialog->OkButton, Qt::LeftButton);
  });
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_NE(Dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Dialog->TempoBox->text(), QStringLiteral("300"));
  EXPECT_EQ(Dialog->QuantizeBox->currentIndex(), 0);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].text, InUiLanguage(*TempoMessage));
  EXPECT_EQ(Shown[0].owner, Dialog);
  EXPECT_EQ(record, before);

  // Return in a field presses the default button, which checks again.
  QTest::keyClick(Dialog->ThresholdBox, Qt::Key_Return);
  EXPECT_TRUE(Dialog->isVisible());
  // The box stays open after the second check and each check adds one message, giving 2.
  EXPECT_EQ(Shown.size(), 2u);

  // Once corrected, OK closes it.
  Dialog->TempoBox->setText(QStringLiteral("200"));
  QTest::keyClick(Dialog->ThresholdBox, Qt::Key_Return);
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  // The successful OK adds no message, so the count stays at 2.
  EXPECT_EQ(Shown.size(), 2u);
}

TEST_F(WaveToMidiDialogTest, OkWithValidEntriesGivesAllValues) {
  TWaveToMidiParam record;
  OpenLikeTheWindow(record, [&] {
    Dialog->ThresholdBox->selectAll();
    QTest::keyClicks(Dialog->ThresholdBox, "-30");
    Dialog->TempoBox->selectAll();
    QTest::keyClicks(Dialog->TempoBox, "120.5");
    Dialog->QuantizeBox->setCurrentIndex(4);
    Dialog->BeatsBox->setCurrentIndex(2);
    Dialog->BaseBox->setCurrentIndex(2);
    Dialog->ProgramBox->setCurrentIndex(0);
    Dialog->VelocityBox->selectAll();
    // The velocity field accepts only digits, so "1-0a0" ends up as "100".
    QTest::keyClicks(Dialog->VelocityBox, "1-0a0");  // only digits get in
    QTest::mouseClick(Dialog->OkButton, Qt::LeftButton);
  });
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_TRUE(Shown.empty());
  // Quantize index 4 gives 3, beats index 2 gives 3, base index 2 gives 3 (the "8" item), and
  // programme index 0 gives 0.
  const TWaveToMidiParam expected{-30.0, 120.5, 3, 3, 3, 0, 100};
  EXPECT_EQ(record, expected);
}

TEST_F(WaveToMidiDialogTest, CancelChangesNothing) {
  const std::function<void()> closers[] = {
      [&] { QTest::mouseClick(Dialog->CancelButton, Qt::LeftButton); },
      [&] { QTest::keyClick(Dialog->TempoBox, Qt::Key_Escape); },
  };
  for (const auto& close : closers) {
    TWaveToMidiParam record{-20.0, 150.0, 8, 3, 3, 5, 64};
    const TWaveToMidiParam before = record;
    OpenLikeTheWindow(record, [&] {
      // The record is set fresh on each pass, so the second closer starts from the same state as
      // the first.
      Enter("-10", "999", "7");  // an invalid tempo too: Cancel checks nothing
      Dialog->QuantizeBox->setCurrentIndex(0);
      Dialog->ProgramBox->setCurrentIndex(100);
      close();
    });
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(record, before);
  }
}

TEST_F(WaveToMidiDialogTest, FixedSizeAndCentredOnItsOwner) {
  EXPECT_EQ(Dialog->minimumSize(), Dialog->maximumSize());
  EXPECT_GE(Dialog->width(), TWaveToMidiDialog::DesignWidth);
  EXPECT_GE(Dialog->height(), TWaveToMidiDialog::DesignHeight);
  EXPECT_EQ(Dialog->windowTitle(), QCoreApplication::translate("TWaveToMidiDialog", "自動採譜の設定"));
  EXPECT_TRUE(Dialog->OkButton->isDefault());

  // Two owner positions show that the dialog is placed relative to its owner each time it opens,
  // not once when it is built.
  for (const QPoint& ownerAt : {QPoint(60, 40), QPoint(200, 120)}) {
    Owner.move(ownerAt);
    Dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    const QPoint offset = Dialog->frameGeometry().center() - Owner.frameGeometry().center();
    // A tolerance of 2 px in Manhattan length absorbs rounding when halving odd frame sizes.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
    // The dialog is rejected so the next open() starts from a closed dialog.
    Dialog->reject();
  }
}

// Room the control leaves for its text, in the widget's own coordinates.
int TextRoom(QWidget* widget) {
  // The label's room is its width inside the frame and margins.
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->contentsRect().width();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QMargins margins = edit->textMargins();
    return edit->width() - 2 * frame - margins.left() - margins.right() - 4;  // QLineEdit's 2 px each side
  }
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    // Forcing a framed, non-editable style option makes the style return the text rectangle the
    // combo box actually paints into.
    option.editable = false;
    option.frame = true;
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
  }
  // A return of -1 marks a widget with no text to check, and the caller skips it.
  if (auto* button = qobject_cast<QPushButton*>(widget)) return CaptionRoom(button);
  return -1;
}

QStringList TextsOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return {label->text()};
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return {edit->text()};
  if (auto* button = qobject_cast<QPushButton*>(widget)) return {button->text()};
  // Only combo boxes contribute more than one text; any other widget gives an empty list.
  QStringList items;
  if (auto* box = qobject_cast<QComboBox*>(widget))
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Run here at the scale the test was started with, and by the next test at scale factor 2.
TEST_F(WaveToMidiDialogTest, NoTextIsWiderThanItsControl) {
  // The test fails outright without the CJK font, because a fallback font would change every text
  // width it measures.
  ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
      << "the Japanese font is missing: run scripts/install-deps.sh (fonts-noto-cjk)";
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  if (!scale.isEmpty()) {
    // When started scaled, the dialog must really render at that ratio, or the widths checked
    // below would be those of scale 1.
    EXPECT_DOUBLE_EQ(Dialog->devicePixelRatioF(), scale.toDouble());
  }

  // The widest numbers a user keeps in the fields.
  Dialog->SetProperty(TWaveToMidiParam{-99.5, 238.5, 4, 16, 4, 0, 127});
  Dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));

  const QRect client = Dialog->rect();
  int checked = 0;
  // Each descendant with text is checked on every item against its own font metrics, both
  // horizontally and for line height.
  for (QWidget* control : Dialog->findChildren<QWidget*>()) {
    const int room = TextRoom(control);
    if (room < 0) continue;
    const QFontMetrics metrics = control->fontMetrics();
    for (const QString& text : TextsOf(control)) {
      SCOPED_TRACE(text.toStdString());
      EXPECT_LE(metrics.horizontalAdvance(text), room);
      EXPECT_LE(metrics.height(), control->height());
      ++checked;
    }
    // The control's rectangle, mapped into dialog coordinates, must lie inside the client area, so
    // nothing is cut off by the dialog's fixed size.
    EXPECT_TRUE(client.contains(QRect(control->mapTo(Dialog, QPoint(0, 0)), control->size())))
        << control->metaObject()->className() << " lies outside the dialog";
  }
  // Six row names, two units, "／", three fields, two buttons and every list item.
  EXPECT_EQ(checked, 6 + 2 + 1 + 3 + 2 + (6 + 16 + 4 + 128));
}

TEST(WaveToMidiDialogScale, NoTextIsWiderThanItsControlAtScaleFactorTwo) {
  // The skip applies when the whole suite already runs scaled, since the test above then covers
  // that scale itself.
  if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
    GTEST_SKIP() << "already running scaled";
  }
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  // The offscreen platform lets the child run without a display.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WaveToMidiDialogTest.NoTextIsWiderThanItsControl")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // A gtest filter that matches nothing still exits with 0, so the output must also show that
  // exactly one test ran and passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
