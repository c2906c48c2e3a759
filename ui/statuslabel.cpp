#include "ui/statuslabel.h"

#include "ui/systemtext.h"

void TStatusLabel::setText(const QString& text) { QLabel::setText(SystemText(text)); }
