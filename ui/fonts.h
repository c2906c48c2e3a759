#pragma once

#include <QFont>

// The desktop's UI font with Noto Sans CJK JP behind it, so that kana and kanji come from a
// Japanese face (left to fontconfig, kanji may be drawn from a Chinese one).
QFont DesktopFontWithJapanese();
