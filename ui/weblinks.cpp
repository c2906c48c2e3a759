#include "ui/weblinks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QStandardPaths>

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
  const QString reason =
      opener ? QCoreApplication::translate("WebLinks", "デスクトップに開くためのプログラムが設定されていません")
             : QCoreApplication::translate("WebLinks", "開くためのプログラム xdg-open が見つかりません");
  const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
  // %1 is the address, %2 why it did not open.
  return QCoreApplication::translate("WebLinks", "%1 を開けませんでした（%2）。").arg(shown, reason);
}

void SetOpenWebPageSeam(std::function<bool(const QUrl&)> seam) { Seam() = std::move(seam); }
