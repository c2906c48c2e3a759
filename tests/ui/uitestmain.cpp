#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ui/language.h"

// The GUI tests share one QApplication, made before any test runs. The window loads and saves its
// settings and takes a lock in the user's folders, so every test process gets folders of its own
// and never touches the real ones.
//
// HUSHWAVE_TEST_SETUP says what the window runs on: the language ("ja", the default, or "en"),
// then optionally the screen in pixels and the scale factor, e.g. "en 1920x1080 1.5". Without a
// platform named in QT_QPA_PLATFORM the screen is an offscreen one of that size (1920x1200
// unless named). The locale follows the language, and the translations come from the build tree.
int main(int argc, char** argv) {
  const QList<QByteArray> setup = qgetenv("HUSHWAVE_TEST_SETUP").split(' ');
  const QByteArray language = setup.value(0) == "en" ? "en" : "ja";
  const QList<QByteArray> screen = setup.value(1, "1920x1200").split('x');
  if (setup.size() > 2) qputenv("QT_SCALE_FACTOR", setup[2]);
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  qputenv("LANG", language == "en" ? "en_US.UTF-8" : "ja_JP.UTF-8");
  if (qEnvironmentVariableIsEmpty("HUSHWAVE_DATA_DIR")) qputenv("HUSHWAVE_DATA_DIR", HUSHWAVE_DATA_BUILD_DIR);

  QTemporaryDir home;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = home.path() + "/screen.json";
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(
          "{ \"windowFrameMargins\": true, \"screens\": [ { \"name\": \"Test\", \"x\": 0, \"y\": 0, \"width\": " +
          screen.value(0) + ", \"height\": " + screen.value(1) +
          ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }");
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
  }
  const QByteArray root = home.path().toUtf8();
  qputenv("XDG_CONFIG_HOME", root + "/config");
  qputenv("XDG_RUNTIME_DIR", root + "/runtime");
  QDir().mkpath(home.path() + "/runtime");
  QFile::setPermissions(home.path() + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Nor does a window ask the maker's server whether a new version exists, unless a test says so.
  QDir().mkpath(home.path() + "/config/Tallowmere/Hushwave");
  QFile ini(home.path() + "/config/Tallowmere/Hushwave/Hushwave.ini");
  if (ini.open(QIODevice::WriteOnly)) ini.write("[Network]\nUpdateCheck=0\n");
  ini.close();
  QApplication app(argc, argv);
  InstallTranslations(StartupLanguage());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
