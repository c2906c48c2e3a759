#pragma once

#include <QTreeView>

// The source list's view: one row per song with its check box, grid lines between the cells, a
// single selection that stays visible when the list loses the focus, and Return as the way to
// start a run from the list.
//
// Grid lines are painted by the view's delegate rather than by a style sheet, so every style draws
// the selected row with its own colours and the row keeps its text.
class TSourceListView : public QTreeView {
  Q_OBJECT

public:
  explicit TSourceListView(QWidget* parent = nullptr);

signals:
  // Return or Enter pressed while the list has the focus.
  void returnPressed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};
