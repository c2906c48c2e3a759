#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The web pages the program opens, and the one way it opens them: the user's browser, through
// the desktop. Whether a browser started is not looked at; nothing is reported either way.

// The maker's home page, the logo's link. The other pages lie under the application base URL.
inline constexpr const char* MakerHomePage = "https://www.tallowmere.example/";

// <appBaseUrl><page><pageExt>, e.g. https://…/hushwave/manual.php.
QUrl PageUrl(const QString& appBaseUrl, const QString& page, const QString& pageExt);

void OpenWebPage(const QUrl& url);

// Tests replace the browser with `seam` so that nothing is opened; an empty function puts the
// browser back. GUI thread only.
void SetOpenWebPageSeam(std::function<void(const QUrl&)> seam);
