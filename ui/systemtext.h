#pragma once

#include <QString>

// The system's own texts, as the engine, the decoder, the preview and the window's modules word
// them (in Japanese, the language they are written in), shown in the window's language.
//
// SystemText(text) is the text in the language the translations installed at start-up speak: as
// it stands under Japanese, its rendering under English. A status line "<file>：<stage>" keeps
// its file name and has its stage rendered. A text the translations do not know is shown as it
// stands. The four message boxes and the status line pass every text through it, so a module need
// not know which language the window speaks. GUI thread.
QString SystemText(const QString& text);

// The translation context of these texts, for QT_TRANSLATE_NOOP beside a text's definition.
inline constexpr const char* SystemTextContext = "SystemText";

// Every text outside ui/ that SystemText renders, for the test that each has its English.
QStringList KnownSystemTexts();
