#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// What would be clipped or covered in a laid-out window: a caption wider than its control, a
// control reaching past its frame, two controls of one frame on top of each other. Empty when the
// layout shows every text whole. The window grows its layout until this is empty, and the tests
// assert it.
QStringList LayoutProblems(const QWidget* root);

// The smallest size at which a control shows its whole caption or its longest entry; 0 in a
// direction the control does not care about (item views and sliders draw in whatever they get).
QSize NeededSize(const QWidget* w);
