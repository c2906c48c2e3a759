#include "ui/weblinks.h"

#include <QDesktopServices>

namespace {
std::function<void(const QUrl&)>& Seam() {
  static std::function<void(const QUrl&)> seam;
  return seam;
}
}  // namespace

QUrl PageUrl(const QString& appBaseUrl, const QString& page, const QString& pageExt) {
  return QUrl(appBaseUrl + page + pageExt);
}

void OpenWebPage(const QUrl& url) {
  if (Seam()) {
    Seam()(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

void SetOpenWebPageSeam(std::function<void(const QUrl&)> seam) { Seam() = std::move(seam); }
