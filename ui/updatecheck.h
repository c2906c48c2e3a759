#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

// The once-per-start question to the maker's server whether a newer version exists, and the
// offer to download it.
//
// Start() sends one GET of <base>updatecheck<ext>?ver=1.66&os=<kernel major.minor> and returns
// at once; the window stays responsive while the answer is awaited. An answer whose body is a
// decimal integer (blanks around it allowed) greater than 166 brings the offer, a confirm box
// owned by `owner` with Yes as the default; Yes opens the download page in the browser (LinkFailed
// says when it could not be opened). Anything
// else — no connection, a status other than 2xx, a redirect (never followed: the answer comes
// from the address asked or not at all), no answer within 5 seconds, a body that is not such an
// integer — counts as 0 and shows nothing. Finished reports the number once the offer is over.
//
// GUI thread only.
class TUpdateCheck : public QObject {
  Q_OBJECT

public:
  explicit TUpdateCheck(QWidget* owner);
  ~TUpdateCheck() override;

  void Start(const QString& appBaseUrl, const QString& pageExt);

  // The query's address; `osVersion` is "major.minor".
  static QUrl QueryUrl(const QString& appBaseUrl, const QString& pageExt, const QString& osVersion);
  // The running kernel's "major.minor", from uname: "6.1" for 6.1.0-13-amd64.
  static QString OsVersion();
  // The server's answer as a version number; 0 for anything but a decimal integer.
  static int ParseAnswer(QByteArrayView body);

  static constexpr int OwnVersion = 166;  // "1.66" × 100
  static constexpr int TimeoutMs = 5000;

signals:
  void Finished(int latest);
  // The download page could not be opened: the status line's text (OpenLink).
  void LinkFailed(const QString& text);

private:
  void Done();

  QPointer<QWidget> Owner;
  QNetworkAccessManager* Network = nullptr;
  QNetworkReply* Reply = nullptr;
  QTimer* Timeout = nullptr;
  QString DownloadUrl;
};
