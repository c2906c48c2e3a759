/*
 * Puts a failure into the window's words: the kind's message, then in parentheses the file when it
 * differs from the song, and the system's reason, joined by ": ".
 */
#include "ui/failuretext.h"

#include <QCoreApplication>
#include <QFile>

#include "audio/filefailure.h"
#include "ui/controls/messages.h"
#include "ui/inifile.h"
#include "ui/language.h"

QString ReasonText(const std::error_code& reason) {
  if (!reason) return {};
  // The audio layer's code and the settings file's code for a non-regular file share one
  // translated message.
  if (reason == TFileFailure::NotRegularFile || reason == TIniFile::NotRegularFile())
    return InUiLanguage(Messages::NotRegularFile);
  if (reason == TFileFailure::Replaced) return InUiLanguage(Messages::ReplacedWhileWritten);
  // Any other code falls back to the system's text, decoded from the local 8-bit encoding.
  return QString::fromLocal8Bit(reason.message().c_str());
}

QString FailureText(const TFailure& failure, const std::filesystem::path& song) {
  QString text = InUiLanguage(FailureMessage(failure));
  QStringList details;
  if (!failure.Path.empty() && failure.Path != song) details << QFile::decodeName(failure.Path.c_str());
  if (failure.Reason) details << ReasonText(failure.Reason);
  if (!details.isEmpty()) text += "\n(" + details.join(QStringLiteral(": ")) + ")";
  return text;
}
