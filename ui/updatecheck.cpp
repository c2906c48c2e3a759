#include "ui/updatecheck.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>
#include <charconv>

#include "ui/dialogs.h"
#include "ui/appinfo.h"
#include "ui/weblinks.h"

namespace {

// The answer is a few digits; a body that does not fit here is not one, and the reply simply
// stalls until the time-out gives up on it.
constexpr qint64 MaxAnswerBytes = 4096;

}  // namespace

TUpdateCheck::TUpdateCheck(QWidget* owner) : QObject(owner), Owner(owner) {
  Network = new QNetworkAccessManager(this);
  Network->setProxy(QNetworkProxy::NoProxy);
  Timeout = new QTimer(this);
  Timeout->setSingleShot(true);
  Timeout->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  connect(Timeout, &QTimer::timeout, this, [this] {
    if (Reply) Reply->abort();  // finished follows, with an error
  });
}

TUpdateCheck::~TUpdateCheck() = default;

QUrl TUpdateCheck::QueryUrl(const QString& appBaseUrl, const QString& pageExt, const QString& osVersion) {
  QUrl url = PageUrl(appBaseUrl, QStringLiteral("updatecheck"), pageExt);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("ver"), QString::fromUtf8(AppInfo::Version));
  query.addQueryItem(QStringLiteral("os"), osVersion);
  url.setQuery(query);
  return url;
}

QString TUpdateCheck::OsVersion() {
  static const QRegularExpression majorMinor(QStringLiteral("^(\\d+)\\.(\\d+)"));
  const auto match = majorMinor.match(QSysInfo::kernelVersion());
  if (!match.hasMatch()) return QStringLiteral("0.0");
  // Through int, so that "06" would go out as 6, as a number is written.
  return QStringLiteral("%1.%2").arg(match.captured(1).toInt()).arg(match.captured(2).toInt());
}

int TUpdateCheck::ParseAnswer(QByteArrayView body) {
  const QByteArray text = body.trimmed().toByteArray();
  if (text.isEmpty()) return 0;
  int value = 0;
  const char* end = text.constData() + text.size();
  const auto [ptr, ec] = std::from_chars(text.constData(), end, value);
  return ec == std::errc() && ptr == end ? value : 0;
}

void TUpdateCheck::Start(const QString& appBaseUrl, const QString& pageExt) {
  const QUrl url = QueryUrl(appBaseUrl, pageExt, OsVersion());
  DownloadUrl = PageUrl(appBaseUrl, QStringLiteral("download"), pageExt).toString();
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
    QTimer::singleShot(0, this, [this] { emit Finished(0); });
    return;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("Mozilla/3.0 (compatible; Indy Library; Hushwave)"));
  request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  // The answer comes from the address asked or not at all: a redirect elsewhere (another host, a
  // port on this machine) is not followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  Reply = Network->get(request);
  Reply->setReadBufferSize(MaxAnswerBytes);
  connect(Reply, &QNetworkReply::finished, this, &TUpdateCheck::Done);
  Timeout->start(TimeoutMs);
}

void TUpdateCheck::Done() {
  Timeout->stop();
  QNetworkReply* reply = Reply;
  Reply = nullptr;
  // Only a success counts: a redirect that was not followed has a body of its own, which is not
  // the server's answer.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
  const int latest = answered ? ParseAnswer(reply->readAll()) : 0;
  reply->deleteLater();
  if (latest > OwnVersion &&
      ConfirmDialog(tr("新しいバージョンがあります。ダウンロードしますか？"), Owner, true) == TConfirmResult::Yes) {
    if (const QString failure = OpenLink(QUrl(DownloadUrl)); !failure.isEmpty()) emit LinkFailed(failure);
  }
  emit Finished(latest);
}
