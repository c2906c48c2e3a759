#include "ui/helpwindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/weblinks.h"

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Hushwave ヘルプ"));
  setModal(false);
  Text = new QTextBrowser(this);
  Text->setObjectName(QStringLiteral("HelpText"));
  // Every link comes to Follow, which decides where it opens.
  Text->setOpenLinks(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(Text, &QTextBrowser::anchorClicked, this, &THelpWindow::Follow);
  // A page of text reads best about 80 characters wide and half a screen high; on a small screen
  // (or with a wide font) the window takes at most most of the screen's work area.
  const int em = fontMetrics().averageCharWidth();
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const QSize room = screen ? screen->availableGeometry().size() * 0.85 : QSize(90 * em, 45 * fontMetrics().height());
  resize(QSize(90 * em, 45 * fontMetrics().height()).boundedTo(room));
}

void THelpWindow::ShowManual(const QString& manual) {
  Folder = QFileInfo(manual).absolutePath();
  Text->setSource(QUrl::fromLocalFile(manual));
}

void THelpWindow::Follow(const QUrl& link) {
  const QUrl target = Text->source().resolved(link);
  if (target.isLocalFile()) {
    const QFileInfo file(target.toLocalFile());
    const bool page = file.suffix().startsWith(QLatin1String("htm"), Qt::CaseInsensitive);
    const QString folder = file.absolutePath();
    const bool inManual = folder == Folder || folder.startsWith(Folder + QLatin1Char('/'));
    if (page && inManual && file.isFile()) {
      Text->setSource(target);
      return;
    }
  }
  const QString failure = OpenLink(target);
  if (!failure.isEmpty()) emit LinkFailed(failure);
}
