// The main window's web links, its manual, the update check and the settings its menu writes.

#include <QFileInfo>

#include "ui/dialogs.h"
#include "ui/inifile.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/mainformtexts.h"
#include "ui/systemtext.h"
#include "ui/updatecheck.h"
#include "ui/weblinks.h"

// The manual ships with the program, so help works without a network.
void TMainForm::HelpButtonClick() {
  const QString manual = ManualPath(UiLanguage());
  if (!QFileInfo::exists(manual)) {
    ErrorDialog(SystemText(QString::fromUtf8(MainFormTexts::ManualMissing)).arg(manual), this);
    return;
  }
  OpenWebPage(QUrl::fromLocalFile(manual));
}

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

void TMainForm::UpdateCheckMenuClick(bool checked) {
  TIniFile ini(IniFileName.toStdString());
  if (!ini.WriteBool("Network", "UpdateCheck", checked)) ErrorDialog(QString::fromUtf8(MainFormTexts::IniLocked), this);
}

void TMainForm::LanguageMenuClick(const QString& setting) {
  TIniFile ini(IniFileName.toStdString());
  if (!ini.WriteString("Settings", "Language", setting.toStdString())) {
    ErrorDialog(QString::fromUtf8(MainFormTexts::IniLocked), this);
    return;
  }
  InfoDialog(QString::fromUtf8(MainFormTexts::LanguageAtNextStart), this);
}
