/*
 * Shows the four kinds of message box through one function, Show. Show hands the call to the
 * installed seam's Message when it is set; otherwise it builds a modal QMessageBox on `owner`. The
 * seam lives in a function-local static shared by the helpers, SetModalSeam and ModalSeam; only
 * its Message member is read here. A Confirm box gets Yes and No and reports the answer, while the
 * other kinds get Ok alone and report Closed.
 */
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Constructed on the first call; every caller sees this one instance.
TModalSeam& Seam() {
  static TModalSeam seam;
  return seam;
}

TConfirmResult Show(TMessageKind kind, const QString& text, QWidget* owner, bool defaultYes) {
  if (Seam().Message) return Seam().Message(kind, text, owner, defaultYes);

  QMessageBox box(owner);
  box.setWindowTitle(MessageCaption(kind));
  box.setText(text);
  switch (kind) {
    case TMessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMessageKind::Info: box.setIcon(QMessageBox::Information); break;
    case TMessageKind::Confirm: box.setIcon(QMessageBox::Question); break;
  }
  if (kind == TMessageKind::Confirm) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Any result other than Yes, a box closed without pressing Yes included, is reported as No.
    return box.exec() == QMessageBox::Yes ? TConfirmResult::Yes : TConfirmResult::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  return TConfirmResult::Closed;
}

}  // namespace

QString MessageCaption(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Error: return QCoreApplication::translate("Dialogs", "エラー");
    case TMessageKind::Warning: return QCoreApplication::translate("Dialogs", "警告");
    case TMessageKind::Info: return QCoreApplication::translate("Dialogs", "情報");
    case TMessageKind::Confirm: return QCoreApplication::translate("Dialogs", "確認");
  }
  // Reached only for a value outside the enum, giving an empty caption.
  return {};
}

void ErrorDialog(const QString& text, QWidget* owner) { Show(TMessageKind::Error, text, owner, false); }
void WarningDialog(const QString& text, QWidget* owner) { Show(TMessageKind::Warning, text, owner, false); }
void InfoDialog(const QString& text, QWidget* owner) { Show(TMessageKind::Info, text, owner, false); }
TConfirmResult ConfirmDialog(const QString& text, QWidget* owner, bool defaultYes) {
  return Show(TMessageKind::Confirm, text, owner, defaultYes);
}

// An empty seam, with every member unset, sends later boxes back to the real QMessageBox.
void SetModalSeam(TModalSeam seam) { Seam() = std::move(seam); }
const TModalSeam& ModalSeam() { return Seam(); }
