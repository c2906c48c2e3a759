#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QWidget>

// Small pieces every panel of the main window builds its controls with, so that they all behave
// alike. The panels' texts keep the window's translation context ("TMainForm"): one context for
// every text of the window, whichever panel shows it.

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
