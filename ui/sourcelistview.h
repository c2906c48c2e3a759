#pragma once

#include <QTreeView>

// The source list's view: one row per song with its check box, grid lines between the cells, a
// selection of one or more rows (Ctrl and Shift add to it) that stays visible when the list loses
// the focus, and Return as the way to start a run from the list.
//
// Grid lines are painted by the view's delegate rather than by a style sheet, so every style draws
// the selected row with its own colours and the row keeps its text. The grid lines lie outside the
// cell the style draws in, and a row is tall enough for the font's whole line.
class TSourceListView : public QTreeView {
  Q_OBJECT

public:
  explicit TSourceListView(QWidget* parent = nullptr);

  // The least height of a row for a font: its line from the top of the ascent to the lowest of its
  // descent and its underline (where "_" sits), a margin of a pixel above and below, and the grid
  // line under it, so no descender or underscore is cut off or drawn over.
  static int LeastRowHeight(const QFontMetrics& metrics);

signals:
  // Return or Enter pressed while the list has the focus.
  void returnPressed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A current row set without an event of the user's (by the program) is the one selected row,
  // whatever modifier keys the application last saw held.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
};
