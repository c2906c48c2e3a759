#include "ui/systemtext.h"
#include "ui/failuretext.h"

#include <QCoreApplication>
#include <QFile>

#include "audio/filefailure.h"
#include "ui/controls/messages.h"

QString ReasonText(const std::error_code& reason) {
  if (!reason) return {};
  if (reason == TFileFailure::NotRegularFile) return SystemText(QString::fromUtf8("通常のファイルではありません"));
  if (reason == TFileFailure::Replaced) return SystemText(QString::fromUtf8(Messages::ReplacedWhileWritten));
  return QString::fromLocal8Bit(reason.message().c_str());
}

QString FailureText(const TFailure& failure, const std::filesystem::path& song) {
  QString text = SystemText(QString::fromUtf8(FailureMessage(failure)));
  QStringList details;
  if (!failure.Path.empty() && failure.Path != song) details << QFile::decodeName(failure.Path.c_str());
  if (failure.Reason) details << ReasonText(failure.Reason);
  if (!details.isEmpty()) text += "\n(" + details.join(QStringLiteral(": ")) + ")";
  return text;
}
