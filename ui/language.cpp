/*
 * Picks the window's language from the settings file or the POSIX locale variables and installs
 * the matching Qt translators. The chosen language is kept in a file-local variable that
 * UiLanguage, InUiLanguage and NativeDialogsSpeakUiLanguage read, so InstallTranslations must run
 * before their answers mean anything. StartupLanguage reads the settings once, and DataDir anchors
 * both the translation folder and the manual paths.
 */
#include "ui/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/appsettings.h"
#include "ui/inifile.h"

#ifndef HUSHWAVE_DATA_RELATIVE
// Resolved against the program's own folder and then cleaned, so a program in /opt/x/bin finds its
// data in /opt/x/share/hushwave.
#define HUSHWAVE_DATA_RELATIVE "../share/hushwave"
#endif

namespace {
TUiLanguage Installed = TUiLanguage::Japanese;

bool StartsWithJa(const QByteArray& value) { return value.startsWith("ja"); }
}  // namespace

TUiLanguage LocaleLanguage() {
  // The order gives LC_ALL the final say. An empty variable is skipped, so LC_ALL="" with
  // LANG=ja_JP.UTF-8 gives Japanese, while LC_ALL=C gives English whatever LANG holds.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty()) return StartsWithJa(value) ? TUiLanguage::Japanese : TUiLanguage::English;
  }
  return TUiLanguage::English;
}

TUiLanguage LanguageOfSetting(const QString& setting, TUiLanguage localeLanguage) {
  // A stored " JA " trims and lowers to "ja", so it still fixes Japanese.
  const QString value = setting.trimmed().toLower();
  if (value == QLatin1String("ja")) return TUiLanguage::Japanese;
  if (value == QLatin1String("en")) return TUiLanguage::English;
  return localeLanguage;
}

TUiLanguage StartupLanguage() {
  const TIniFile ini(DefaultIniFileName());
  return LanguageOfSetting(QString::fromStdString(ReadSetting(ini, AppSettings::Language)), LocaleLanguage());
}

QString DataDir() {
  QString fromEnvironment = qEnvironmentVariable("HUSHWAVE_DATA_DIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                         QString::fromUtf8(HUSHWAVE_DATA_RELATIVE));
}

QString ManualPath(TUiLanguage language) {
  const char* file = language == TUiLanguage::Japanese ? "manual/index.ja.html" : "manual/index.en.html";
  return DataDir() + QLatin1Char('/') + QString::fromLatin1(file);
}

void InstallTranslations(TUiLanguage language) {
  Installed = language;
  auto* app = QCoreApplication::instance();
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (language == TUiLanguage::Japanese) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Parented to the application so that it lives as long as the application does. If the load
    // fails, the translator is never installed and Qt keeps its own texts.
    auto* qt = new QTranslator(app);
    if (qt->load(QStringLiteral("qt_ja"), qtFolder)) QCoreApplication::installTranslator(qt);
    return;
  }
  // Qt's own texts are English already; only ours need translating. What Qt formats by the
  // default locale (dates in the file dialog) follows the window's language too.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* own = new QTranslator(app);
  if (own->load(QStringLiteral("hushwave_en"), DataDir() + QStringLiteral("/translations"))) {
    QCoreApplication::installTranslator(own);
  }
}

TUiLanguage UiLanguage() { return Installed; }

QString InUiLanguage(const TMessage& message) {
  return QString::fromUtf8(Installed == TUiLanguage::Japanese ? message.Japanese : message.English);
}

// The locale variables are read afresh on every call.
bool NativeDialogsSpeakUiLanguage() { return UiLanguage() == LocaleLanguage(); }
