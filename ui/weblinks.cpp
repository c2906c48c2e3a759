#include "ui/weblinks.h"

#include <QDesktopServices>
#include <QStandardPaths>

#include "ui/mainformtexts.h"
#include "ui/systemtext.h"

namespace {
std::function<bool(const QUrl&)>& Seam() {
  static std::function<bool(const QUrl&)> seam;
  return seam;
}
}  // namespace

QUrl PageUrl(const QString& appBaseUrl, const QString& page, const QString& pageExt) {
  return QUrl(appBaseUrl + page + pageExt);
}

bool OpenWebPage(const QUrl& url) {
  if (Seam()) return Seam()(url);
  return QDesktopServices::openUrl(url);
}

QString OpenLink(const QUrl& url) {
  if (OpenWebPage(url)) return {};
  // Qt hands every link to xdg-open; without it nothing can be opened at all, with it the desktop
  // knows no program for this kind of link.
  const bool opener = !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
  const char* reason = opener ? MainFormTexts::DesktopRefused : MainFormTexts::NoOpener;
  const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
  return SystemText(QString::fromUtf8(MainFormTexts::LinkNotOpened)).arg(shown, SystemText(QString::fromUtf8(reason)));
}

void SetOpenWebPageSeam(std::function<bool(const QUrl&)> seam) { Seam() = std::move(seam); }
