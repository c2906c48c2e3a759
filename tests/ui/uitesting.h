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
