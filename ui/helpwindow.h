#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QTextBrowser;

// The manual in a window of the program's own, so that help needs neither a network nor a
// browser. Links between the manual's pages and to places within them are followed here; any
// other link goes to the desktop, and when that fails LinkFailed gives the status line's text.
// Not modal: the main window stays usable beside it.
class THelpWindow : public QDialog {
  Q_OBJECT

public:
  explicit THelpWindow(QWidget* parent);

  // Shows the page `manual` (an HTML file), from its top.
  void ShowManual(const QString& manual);
  QTextBrowser* Browser() const { return Text; }

signals:
  void LinkFailed(const QString& text);

private:
  void Follow(const QUrl& link);

  QTextBrowser* Text = nullptr;
  QString Folder;  // the manual's folder: pages inside it are the manual's own
};
