/*
 * Finds text a laid-out window would clip or cover. LayoutProblems gathers the visible descendants
 * in the root's window and compares each widget's NeededSize with its real size and its parent's
 * rectangle. It then tests every pair of siblings for overlap, naming each widget through NameOf.
 * For push buttons, NeededSize adds the style's frame (from ButtonContents and CaptionRoom) to the
 * width and height the caption's font takes.
 */
#include "ui/layoutcheck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

// The first readable name wins: a button's or label's text, a group box's title (even an empty
// one), the accessible name, the object name, and finally the class name.
QString NameOf(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) return l->text();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A control shown in the root's window; the pop-ups of combo boxes are windows of their own.
bool IsControl(const QWidget* w, const QWidget* root) { return w->window() == root->window() && !w->isHidden(); }

}  // namespace

QStringList LayoutProblems(const QWidget* root) {
  QStringList problems;
  QList<const QWidget*> all;
  for (const QWidget* w : root->findChildren<const QWidget*>()) {
    if (IsControl(w, root)) all << w;
  }
  for (const QWidget* w : all) {
    const QSize needed = NeededSize(w);
    // A zero or invalid needed size never exceeds a real one, so controls that do not care are
    // never reported.
    if (needed.width() > w->width() || needed.height() > w->height()) {
      problems << QStringLiteral("clipped: %1 (%2×%3 in %4×%5)")
                      .arg(NameOf(w))
                      .arg(needed.width())
                      .arg(needed.height())
                      .arg(w->width())
                      .arg(w->height());
    }
    const QWidget* parent = w->parentWidget();
    if (!parent) continue;
    // right() is left + width − 1, so a control that exactly fills a 100-pixel parent from x 0
    // ends at 99 and passes.
    if (w->geometry().left() < 0 || w->geometry().top() < 0 || w->geometry().right() >= parent->width() ||
        w->geometry().bottom() >= parent->height()) {
      problems << QStringLiteral("outside its frame: %1").arg(NameOf(w));
    }
  }
  // Two controls of one frame must not cover each other; a slider's tick area may touch the
  // scale under it by a few pixels.
  for (int i = 0; i < all.size(); ++i) {
    for (int j = i + 1; j < all.size(); ++j) {
      const QWidget* a = all[i];
      const QWidget* b = all[j];
      // Only controls with the same parent are compared; a frame and the controls inside it are
      // never paired.
      if (a->parentWidget() != b->parentWidget()) continue;
      const QRect overlap = a->geometry().intersected(b->geometry());
      // An overlap of 3 × 5 pixels is reported, while 2 × 40 or 40 × 4 is not.
      if (overlap.width() > 2 && overlap.height() > 4) {
        problems << QStringLiteral("overlap: %1 / %2").arg(NameOf(a), NameOf(b));
      }
    }
  }
  return problems;
}

QRect ButtonContents(const QPushButton* button) {
  QStyleOptionButton option;
  // initFrom copies state, font and palette; text, icon and features are set as well so that the
  // style measures the same button it draws.
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

int CaptionRoom(const QPushButton* button) {
  // A 16-pixel icon takes 20 pixels of the room.
  const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;  // QPushButton's icon gap
  return ButtonContents(button).width() - icon;
}

QSize NeededSize(const QWidget* w) {
  const QFontMetrics metrics(w->font());
  if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    QString text = button->text();
    // The mnemonic marker is not drawn, so it takes no width.
    text.remove(QLatin1Char('&'));
    // The button's size minus its caption room is everything except the caption. Example: a
    // 100-pixel button with 80 pixels of room needs 20 + 90 = 110 for a 90-pixel caption, so it is
    // reported as clipped.
    return {button->width() - CaptionRoom(button) + metrics.horizontalAdvance(text),
            button->height() - ButtonContents(button).height() + metrics.height()};
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {  // check boxes, radio buttons
    // QSize() is −1 × −1, so an empty caption is never reported.
    return b->text().isEmpty() ? QSize() : b->sizeHint();
  }
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty()) return {};
    // A wrapped label may take any width; it needs the height its text takes at the width it has.
    if (l->wordWrap()) return {0, l->heightForWidth(l->width())};
    // The larger of the two hints in each direction.
    return l->minimumSizeHint().expandedTo(l->sizeHint());
  }
  // Only the width is checked: the title's advance plus a fixed 16 pixels.
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return {metrics.horizontalAdvance(g->title()) + 16, 0};
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    // The widest entry plus fixed margins of 28 pixels across and 4 down.
    return {widest + 28, metrics.height() + 4};
  }
  return {0, 0};
}
