#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The web pages the program opens, and the one way it opens them and folders: through the
// desktop (xdg-open), which picks the browser or the file manager. A link the desktop could not
// hand to any program is reported; what a program it started then does is not looked at.

// The maker's home page, the logo's link. The other pages lie under the application base URL.
inline constexpr const char* MakerHomePage = "https://www.tallowmere.example/";

// <appBaseUrl><page><pageExt>, e.g. https://…/hushwave/manual.php.
QUrl PageUrl(const QString& appBaseUrl, const QString& page, const QString& pageExt);

// Hands `url` to the desktop; false when it could not be handed to any program.
bool OpenWebPage(const QUrl& url);

// OpenWebPage, with the answer for the status line: "" when the link was handed over, otherwise
// a text in the window's language naming the link and why it could not be opened.
QString OpenLink(const QUrl& url);

// Tests replace the desktop with `seam` so that nothing is opened; its result stands for the
// desktop's. An empty function puts the desktop back. GUI thread only.
void SetOpenWebPageSeam(std::function<bool(const QUrl&)> seam);
