#include "ui/fonts.h"

#include <QApplication>
#include <QFontInfo>

QFont DesktopFontWithJapanese() {
  QFont font = QApplication::font();
  // The desktop often names an alias ("Sans Serif"); a family list skips names that are not real
  // families, so the face the alias resolves to goes first.
  const QString desktop = QFontInfo(font).family();
  const QString japanese = QStringLiteral("Noto Sans CJK JP");
  font.setFamilies(desktop == japanese ? QStringList{japanese} : QStringList{desktop, japanese});
  return font;
}
