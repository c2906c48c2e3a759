#include <QApplication>

#include "ui/language.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Hushwave"));
  QApplication::setOrganizationName(QStringLiteral("Tallowmere"));
  // The language is fixed for the run before any text is shown, the refusal box's included.
  InstallTranslations(StartupLanguage());

  // Files named on the command line (a desktop entry's "Open with") join the list as a drop does;
  // when another copy runs, they join its list instead and this one ends. They are taken as the
  // bytes the system gave us (QApplication has removed its own options), so that a name that is
  // not UTF-8 reaches the running copy unchanged.
  return RunProgram(TPathList(argv + 1, argv + argc));
}
