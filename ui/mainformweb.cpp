// The main window's web links and its update check.

#include "ui/mainform.h"
#include "ui/updatecheck.h"
#include "ui/weblinks.h"

void TMainForm::HelpButtonClick() { OpenWebPage(PageUrl(AppBaseUrl, QStringLiteral("manual"), PageExt)); }

void TMainForm::GetConverterButtonClick() {
  OpenWebPage(PageUrl(AppBaseUrl, QStringLiteral("wavconverter_manual"), PageExt));
}

void TMainForm::LogoImageClick() { OpenWebPage(QUrl(QString::fromUtf8(MakerHomePage))); }

void TMainForm::StartUpdateCheck() {
  // The check object is there only when the settings allow it (LoadSettings); it asks once.
  if (auto* check = findChild<TUpdateCheck*>(QString(), Qt::FindDirectChildrenOnly)) {
    connect(check, &TUpdateCheck::Finished, check, &QObject::deleteLater);
    check->Start(AppBaseUrl, PageExt);
  }
}
