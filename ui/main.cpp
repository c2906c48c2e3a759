#include <QApplication>

#include "ui/mainform.h"
#include "ui/singleinstance.h"
#include "ui/unixsignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Hushwave"));
  QApplication::setOrganizationName(QStringLiteral("Tallowmere"));

  // Files named on the command line (a desktop entry's "Open with") join the list as a drop does;
  // when another copy runs, they join its list instead and this one ends.
  const QStringList files = QApplication::arguments().mid(1);
  TSingleInstance instance;
  if (const auto status = instance.Start(files)) return *status;

  TMainForm form;
  TUnixSignals unixSignals;
  QObject::connect(&unixSignals, &TUnixSignals::terminationRequested, &form, &QWidget::close);
  QObject::connect(&instance, &TSingleInstance::FilesReceived, &form, [&form](const QStringList& handed) {
    if (form.AcceptingFiles()) form.AddDroppedFiles(handed);
    form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    form.raise();
    form.activateWindow();
  });

  form.AddDroppedFiles(files);
  form.show();
  return QApplication::exec();
}
