#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QToolTip>
#include <QWidget>
#include <initializer_list>
#include <utility>

#include "ui/controls/controlscale.h"
#include "ui/sliderthumb.h"

// Small pieces every panel of the main window builds its controls with, so that they all behave
// alike. Each panel's texts are its own (tr() in the panel); the few pieces here that show a text
// have a context of their own.

// A panel's controls are private to it; they carry the names the code knows them by as object
// names, by which the tests and the accessibility tools find them.
inline void NameObjects(std::initializer_list<std::pair<QObject*, const char*>> names) {
  for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

// Tooltips stay ten seconds.
inline void Hint(QWidget* w, const QString& text) {
  w->setToolTip(text);
  w->setToolTipDuration(10000);
}

// Return on a focused button presses it, as in a dialog; a button never starts a run otherwise.
inline QPushButton* MakeButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(true);
  return b;
}

// A control without a caption of its own is named for a screen reader by the caption beside it;
// the caption's mnemonic, if any, moves the focus to it.
inline void NameBy(QWidget* control, QLabel* caption) {
  control->setAccessibleName(caption->text());
  caption->setBuddy(control);
}

// A bar's value as its readout shows it: the label shows `text`, and the bar gives a screen reader
// the same words as its description, so the value is heard in its units rather than as the bar's
// position. The label keeps its text as its name; the bar keeps its caption's.
inline void ShowReadout(QSlider* bar, QLabel* readout, const QString& text) {
  readout->setText(text);
  bar->setAccessibleDescription(text);
}

inline QSlider* MakeBar(QWidget* parent, int min, int max, int page, int tick) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(min, max);
  s->setPageStep(page);
  s->setSingleStep(1);
  if (tick > 0) {
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(tick);
  }
  return s;
}

// A drop-down list is never narrower than its longest entry: a layout may squeeze a combo box
// below that otherwise.
inline void KeepEntriesWhole(QComboBox* box) {
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  box->setMinimumWidth(box->sizeHint().width());
}

// A value label keeps the width of its widest text, so the bar beside it does not move when the
// value changes.
inline void ReserveWidth(QLabel* label, const QString& widest) {
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 2);
}

// A song's key shift as the readout beside the key bar and the list's key column show it.
inline QString KeyShiftShown(int semitones) {
  const QByteArray below = QCoreApplication::translate("KeyShift", "♭%1", "key shift: semitones down").toUtf8();
  const QByteArray above = QCoreApplication::translate("KeyShift", "＃%1", "key shift: semitones up").toUtf8();
  return QString::fromStdString(KeyShiftText(semitones, below.toStdString(), above.toStdString()));
}

// The tooltip that shows a bar's position above its thumb while it is dragged.
inline void ShowPositionWhileDragged(QSlider* s) {
  QObject::connect(s, &QSlider::sliderMoved, s, [s](int value) {
    const QRect thumb = SliderThumb(s, value);
    QToolTip::showText(s->mapToGlobal(QPoint(thumb.center().x(), thumb.top() - 24)), QString::number(value), s);
  });
}
