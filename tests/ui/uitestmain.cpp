#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The GUI tests share one QApplication, made before any test runs; offscreen unless told
// otherwise. The window loads and saves its settings and takes a lock in the user's folders, so
// every test process gets folders of its own and never touches the real ones.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  const QByteArray root = home.path().toUtf8();
  qputenv("XDG_CONFIG_HOME", root + "/config");
  qputenv("XDG_RUNTIME_DIR", root + "/runtime");
  QDir().mkpath(home.path() + "/runtime");
  QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Nor does a window ask the maker's server whether a new version exists, unless a test says so.
  QDir().mkpath(home.path() + "/config/Tallowmere/Hushwave");
  QFile ini(home.path() + "/config/Tallowmere/Hushwave/Hushwave.ini");
  if (ini.open(QIODevice::WriteOnly)) ini.write("[Network]\nUpdateCheck=0\n");
  ini.close();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
