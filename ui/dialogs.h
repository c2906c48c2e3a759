#pragma once

#include <QString>
#include <functional>

class QWidget;

// The four message boxes every command of the window shows its messages with, and the modal
// choosers the window opens. Each helper blocks (modal to `owner`) until the user has answered.
// A message comes in the window's language; the captions are put in it here.
//
// Tests replace every modal interaction through one seam, TModalSeam, so that no test ever
// leaves a box open: with a seam installed, nothing is shown and the seam answers instead.

// What the user answered a question with: Yes or No, or Closed for a box closed otherwise (the
// Cancel of a three-way question, or a box that asks nothing).
enum class TConfirmResult { Yes, No, Closed };

enum class TMessageKind { Error, Warning, Info, Confirm };

// Captions of the four kinds: "エラー", "警告", "情報", "確認" (in the window's language).
QString MessageCaption(TMessageKind kind);

void ErrorDialog(const QString& text, QWidget* owner);
void WarningDialog(const QString& text, QWidget* owner);
void InfoDialog(const QString& text, QWidget* owner);
// Yes and No; Yes is the default button when defaultYes is true.
TConfirmResult ConfirmDialog(const QString& text, QWidget* owner, bool defaultYes);

// Part of the seam: the message boxes, the folder chooser, the file-open dialog and any modal
// dialog the window runs with exec(). An unset member means "show the real thing".
struct TModalSeam {
  // Gets the text as it would be shown; returns the ConfirmDialog result for Confirm, Closed for
  // the others.
  std::function<TConfirmResult(TMessageKind kind, const QString& text, QWidget* owner, bool defaultYes)> Message;
  // Returns true and sets `folder` when the user confirms; false on cancel.
  std::function<bool(QString& folder, const QString& title, QWidget* owner, const QString& initialFolder)> Folder;
  // Returns the chosen files (empty on cancel).
  std::function<QStringList(QWidget* owner, const QString& initialFolder, const QString& filter)> OpenFiles;
  // Runs instead of QDialog::exec() for the window's own modal dialogs; returns the dialog code.
  std::function<int(QWidget* dialog)> Exec;
};

// Installs (or, with an empty seam, removes) the replacement. GUI thread only.
void SetModalSeam(TModalSeam seam);
const TModalSeam& ModalSeam();
