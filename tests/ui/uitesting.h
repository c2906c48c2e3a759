#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

// Lets the event loop run until `done` holds; false if it still does not after timeoutMs.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

#include <QString>
#include <ostream>

// Lets GoogleTest print Qt's strings (and lists of them) as text in its failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
