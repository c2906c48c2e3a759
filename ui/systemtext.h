#pragma once

#include <QString>
#include <string>

// The system's own texts, as the engine, the decoder, the preview and the window's modules word
// them (in Japanese, the language they are written in), shown in the window's language.
//
// SystemText(text) is the text in the language the translations installed at start-up speak: as
// it stands under Japanese, its rendering under English. A text the translations do not know (one
// already rendered, a file name) is shown as it stands. The four message boxes and the status line
// pass every text through it. Texts are put together only after each piece has been rendered
// (StatusText); nothing here takes a text apart. GUI thread.
QString SystemText(const QString& text);

// A status line: the song's display name and the stage text, "song.wav：ボーカル除去処理中..." or
// "song.wav: Removing the vocal...".
QString StatusText(const std::string& song, const char* stage);

// The translation context of these texts, for QT_TRANSLATE_NOOP beside a text's definition.
inline constexpr const char* SystemTextContext = "SystemText";

// Every text outside ui/ that SystemText renders, for the test that each has its English.
QStringList KnownSystemTexts();
