#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QPushButton;
class QRect;
class QWidget;

// What would be clipped or covered in a laid-out window: a caption wider or taller than its
// control, a control reaching past its frame, two controls of one frame on top of each other.
// Empty when the layout shows every text whole. The tests assert it for the window at its least
// size and at a larger one, in either language.
QStringList LayoutProblems(const QWidget* root);

// The smallest size at which a control shows its whole caption or its longest entry; 0 in a
// direction the control does not care about (item views and sliders draw in whatever they get,
// a word-wrapped label in whatever width it gets).
QSize NeededSize(const QWidget* w);

// Where the style draws a button's caption and icon: inside its frame and margins.
QRect ButtonContents(const QPushButton* button);
// The width a button leaves for its caption: its contents less the icon and the gap after it.
int CaptionRoom(const QPushButton* button);
