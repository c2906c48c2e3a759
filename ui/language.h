#pragma once

#include <QString>

#include "ui/controls/messages.h"

// Which language the window speaks, and the translations that make it speak it.
//
// The window's own texts are written in Japanese with tr() where they are shown; under Japanese
// they are shown as they stand, under English through the program's English translation. The
// texts it shares with the command-line tool (what the engine, the decoder and the preview report)
// carry both languages themselves (ui/controls/messages.h). Qt's own texts (the buttons of a message
// box, the file dialogs) follow through Qt's translation of the same language.
enum class TUiLanguage { Japanese, English };

// The language of the locale as POSIX picks one for messages: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty decides, a value starting with "ja" meaning Japanese; English
// otherwise. The command-line tool decides the same way.
TUiLanguage LocaleLanguage();

// The [Settings] Language value: "ja" or "en" fixes the language, "auto" (or anything else, or no
// value) follows the locale.
TUiLanguage LanguageOfSetting(const QString& setting, TUiLanguage localeLanguage);

// The language for this start: the settings file's choice, else the locale's. Reads the file once.
TUiLanguage StartupLanguage();

// Installs the translations of `language` into the application (needs a QCoreApplication) and
// remembers the language for UiLanguage(). Japanese loads only Qt's own Japanese; English loads
// the program's English. A translation that cannot be found leaves those texts in the system's
// language. Call once, before any window is made.
void InstallTranslations(TUiLanguage language);

// The language installed by InstallTranslations; Japanese until it has run.
TUiLanguage UiLanguage();

// A shared text in the window's language.
QString InUiLanguage(const TMessage& message);

// True when the desktop's own file dialogs, which follow the locale, speak the window's language;
// otherwise the window opens Qt's dialogs, which follow its translations.
bool NativeDialogsSpeakUiLanguage();

// The folder of the program's own data (translations, the manual): $HUSHWAVE_DATA_DIR when set,
// else the share folder beside the program's bin folder, as both the build tree and an
// installation lay it out.
QString DataDir();

// The manual's HTML file for `language` under DataDir(); the path is returned whether or not the
// file exists.
QString ManualPath(TUiLanguage language);
