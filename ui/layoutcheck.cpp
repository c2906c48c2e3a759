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

// The width a control needs to show its caption or its longest entry whole.
int NeededWidth(const QWidget* w) {
  const QFontMetrics metrics(w->font());
  if (const auto* b = qobject_cast<const QPushButton*>(w)) {
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    return metrics.horizontalAdvance(text) + 8 + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty() ? 0 : b->sizeHint().width();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text().isEmpty() ? 0 : l->sizeHint().width();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return metrics.horizontalAdvance(g->title()) + 16;
  if (const auto* c = qobject_cast<const QComboBox*>(w)) {
    int widest = 0;
    for (int i = 0; i < c->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(c->itemText(i)));
    return widest + 24;
  }
  return 0;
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
    if (NeededWidth(w) > w->width()) problems << QStringLiteral("clipped: %1").arg(NameOf(w));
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
