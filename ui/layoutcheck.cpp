#include "ui/layoutcheck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

QString NameOf(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) return l->text();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool IsControl(const QObject* o) {
  const auto* w = qobject_cast<const QWidget*>(o);
  return w && !w->isWindow() && !w->isHidden();
}

}  // namespace

QStringList LayoutProblems(const QWidget* root) {
  QStringList problems;
  const QList<const QWidget*> all = [&] {
    QList<const QWidget*> list;
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
      if (IsControl(w)) list << w;
    }
    return list;
  }();
  for (const QWidget* w : all) {
    // Item views, sliders and the like draw inside whatever they are given.
    if (NeededSize(w).width() > w->width()) problems << QStringLiteral("clipped: %1").arg(NameOf(w));
    const QWidget* parent = w->parentWidget();
    if (!parent) continue;
    if (w->geometry().right() >= parent->width() || w->geometry().bottom() >= parent->height()) {
      problems << QStringLiteral("outside its frame: %1").arg(NameOf(w));
    }
  }
  // Two controls of one frame must not cover each other; a slider's tick area may touch the
  // scale under it by a few pixels.
  for (int i = 0; i < all.size(); ++i) {
    for (int j = i + 1; j < all.size(); ++j) {
      const QWidget* a = all[i];
      const QWidget* b = all[j];
      if (a->parentWidget() != b->parentWidget()) continue;
      const QRect overlap = a->geometry().intersected(b->geometry());
      if (overlap.width() > 2 && overlap.height() > 4) {
        problems << QStringLiteral("overlap: %1 / %2").arg(NameOf(a), NameOf(b));
      }
    }
  }
  return problems;
}

QSize NeededSize(const QWidget* w) {
  const QFontMetrics metrics(w->font());
  if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    int width = metrics.horizontalAdvance(text) + 12;
    if (!button->icon().isNull()) width += button->iconSize().width() + 4;
    return {width, metrics.height() + 6};
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {   // check boxes, radio buttons
    return b->text().isEmpty() ? QSize() : b->sizeHint();
  }
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text().isEmpty() ? QSize() : l->sizeHint();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return {metrics.horizontalAdvance(g->title()) + 16, 0};
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    return {widest + 28, metrics.height() + 6};
  }
  return {0, 0};
}
