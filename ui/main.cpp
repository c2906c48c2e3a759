#include <QApplication>
#include <QFile>

#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/singleinstance.h"
#include "ui/unixsignals.h"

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
  const TPathList files(argv + 1, argv + argc);
  TSingleInstance instance;
  if (const auto status = instance.Start(files)) return *status;

  TMainForm form;
  TUnixSignals unixSignals;
  // A signal ends the program whatever is open: the window closes (and saves) as its close box
  // would, and every event loop then ends, a modal box's included.
  QObject::connect(&unixSignals, &TUnixSignals::terminationRequested, &form, [&form] {
    form.close();
    QApplication::exit(0);
  });
  QObject::connect(&instance, &TSingleInstance::FilesReceived, &form,
                   [&form](const TPathList& handed, int refused) { AddHandedFiles(form, handed, refused); });

  QList<QByteArray> names;
  for (const std::filesystem::path& file : files) names << QByteArray::fromStdString(file.native());
  form.AddDroppedFiles(names);
  form.show();
  return QApplication::exec();
}
