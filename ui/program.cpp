#include "ui/program.h"

#include <QApplication>
#include <QTimer>

#include "ui/mainform.h"
#include "ui/unixsignals.h"

int RunProgram(const TPathList& files, const std::function<void(TMainForm&)>& shown) {
  TSingleInstance instance;
  if (const auto status = instance.Start(files)) return *status;

  TMainForm form;
  TUnixSignals unixSignals;
  // A signal ends the program whatever is open: the window closes (and saves) without asking, and
  // every event loop then ends, a modal box's included.
  QObject::connect(&unixSignals, &TUnixSignals::terminationRequested, &form, [&form] {
    form.CloseUnasked();
    QApplication::exit(0);
  });
  // The window gone is the program's end, whatever other box of it is still open.
  QObject::connect(&form, &TMainForm::Gone, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  QObject::connect(&instance, &TSingleInstance::FilesReceived, &form,
                   [&form](const TPathList& handed, int refused) { AddHandedFiles(form, handed, refused); });

  QList<QByteArray> names;
  for (const std::filesystem::path& file : files) names << QByteArray::fromStdString(file.native());
  form.AddDroppedFiles(names);
  form.show();
  if (shown) QTimer::singleShot(0, &form, [&form, shown] { shown(form); });
  return QApplication::exec();
}
