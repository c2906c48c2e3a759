#include <QApplication>

#include "ui/mainform.h"
#include "ui/unixsignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Hushwave"));
  QApplication::setOrganizationName(QStringLiteral("Tallowmere"));

  TMainForm form;
  TUnixSignals unixSignals;
  QObject::connect(&unixSignals, &TUnixSignals::terminationRequested, &form, &QWidget::close);

  // Files named on the command line (a desktop entry's "Open with") join the list as a drop does.
  form.AddDroppedFiles(QApplication::arguments().mid(1));
  form.show();
  return QApplication::exec();
}
