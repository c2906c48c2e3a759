/*
 * Turns a QTreeView into the source list. A delegate paints each cell one pixel smaller on the
 * right and bottom and draws the grid lines in the pixels left free, and it raises every row to
 * LeastRowHeight. The constructor makes the tree a flat, row-selecting list that cannot be edited,
 * and gives its inactive highlight the active colours. keyPressEvent turns Return and Enter into
 * returnPressed. selectionCommand makes a current row set by the program select that row alone.
 */
#include "ui/sourcelistview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Draws each cell as the style does, then its right and bottom edge in the palette's mid-light
// colour: the grid of a report list.
class TGridDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell = option;
    // Leaving the last pixel column and row out of the style's rect keeps the selection fill off
    // the pixels the grid lines take.
    cell.rect.adjust(0, 0, -1, -1);
    QStyledItemDelegate::paint(painter, cell, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    const QRect r = option.rect;
    // The lines use the full, unadjusted rect, so they land on the pixel column and row the style
    // was kept out of.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only ever raises the style's height, never lowers it.
    size.setHeight(std::max(size.height(), TSourceListView::LeastRowHeight(option.fontMetrics)));
    return size;
  }
};

}  // namespace

int TSourceListView::LeastRowHeight(const QFontMetrics& metrics) {
  // With descent 4, underlinePos 2 and lineWidth 1, below is max(4, 3) = 4; with ascent 12 the row
  // is 12 + 4 + 2 + 1 = 19 pixels.
  const int below = std::max(metrics.descent(), metrics.underlinePos() + metrics.lineWidth());
  return metrics.ascent() + below + 2 + 1;
}

TSourceListView::TSourceListView(QWidget* parent) : QTreeView(parent) {
  setItemDelegate(new TGridDelegate(this));
  setRootIsDecorated(false);
  // Safe because the delegate gives every row the same least height from one font.
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  // The selected row keeps the colours of a focused list when the focus goes elsewhere.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
}

void TSourceListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit returnPressed();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags TSourceListView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
  // A null event means the current index was set by code (for example setCurrentIndex), not by a
  // click or a key, so held modifiers must not extend the selection.
  if (!event && index.isValid()) return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  return QTreeView::selectionCommand(index, event);
}
