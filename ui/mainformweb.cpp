// The main window's web links, its manual, the update check and the settings its menu writes.

#include <QFileInfo>
#include <QSignalBlocker>

#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/appsettings.h"
#include "ui/inifile.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/updatecheck.h"
#include "ui/weblinks.h"

// The manual ships with the program and is shown in a window of its own, so help works without a
// network and without a browser.
void TMainForm::OpenManual() {
  const QString manual = ManualPath(UiLanguage());
  if (!QFileInfo::exists(manual)) {
    ErrorDialog(tr("マニュアルが見つかりません。\n%1").arg(manual), this);
    return;
  }
  auto* help = findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
  if (!help) {
    help = new THelpWindow(this);
    connect(help, &THelpWindow::LinkFailed, this, &TMainForm::ShowStatus);
  }
  help->ShowManual(manual);
  help->show();
  help->raise();
  help->activateWindow();
}

void TMainForm::OpenLinkOrSay(const QUrl& url) {
  const QString failure = OpenLink(url);
  if (!failure.isEmpty()) ShowStatus(failure);
}

void TMainForm::OpenConverterPage() {
  OpenLinkOrSay(PageUrl(AppBaseUrl, QStringLiteral("wavconverter_manual"), PageExt));
}

void TMainForm::OpenMakerPage() { OpenLinkOrSay(QUrl(QString::fromUtf8(MakerHomePage))); }

void TMainForm::StartUpdateCheck() {
  if (AskUpdateConsent) {
    AskUpdateConsent = false;
    const bool agreed =
        ConfirmDialog(
            tr("起動時にインターネットで新しいバージョンを確認しますか？\n"
               "確認のため、このプログラムのバージョンとOS（カーネル）のバージョンをメーカーのサーバーに送ります。\n"
               "設定メニューの「起動時に更新を確認する」でいつでも変更できます。"),
            this, false) == TConfirmResult::Yes;
    {
      const QSignalBlocker quiet(UpdateCheckMenu);
      UpdateCheckMenu->setChecked(agreed);
    }
    // The answer holds for this start even when it cannot be stored; the next start asks again.
    TIniFile ini(IniFileName.toStdString());
    if (!WriteSetting(ini, AppSettings::UpdateCheck, agreed)) ShowNotSaved(ini);
    if (agreed) new TUpdateCheck(this);
  }
  // The check object is there only when the user allows it (LoadSettings, above); it asks once.
  if (auto* check = findChild<TUpdateCheck*>(QString(), Qt::FindDirectChildrenOnly)) {
    connect(check, &TUpdateCheck::Finished, check, &QObject::deleteLater);
    connect(check, &TUpdateCheck::LinkFailed, this, &TMainForm::ShowStatus);
    check->Start(AppBaseUrl, PageExt);
  }
}

void TMainForm::SetUpdateCheckAtStart(bool checked) {
  TIniFile ini(IniFileName.toStdString());
  if (!WriteSetting(ini, AppSettings::UpdateCheck, checked)) ShowNotSaved(ini);
}

void TMainForm::ChooseLanguage(const QString& setting) {
  TIniFile ini(IniFileName.toStdString());
  if (!WriteSetting(ini, AppSettings::Language, setting.toStdString())) {
    ShowNotSaved(ini);
    return;
  }
  InfoDialog(tr("表示言語は次回の起動時から切り替わります。"), this);
}
