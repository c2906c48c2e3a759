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

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "testfiles.h"

// A 44.1 kHz 16-bit stereo song for the window's runs: a centre tone of `freq` Hz (the "voice")
// and a different tone on each side.
inline void MakeRunSong(const std::filesystem::path& path, int frames, double freq = 440.0) {
  std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    const double centre = 0.3 * std::sin(2 * std::numbers::pi * freq * t);
    left[static_cast<size_t>(i)] = centre + 0.2 * std::sin(2 * std::numbers::pi * 97.0 * t);
    right[static_cast<size_t>(i)] = centre + 0.2 * std::sin(2 * std::numbers::pi * 1234.0 * t);
  }
  WriteWave(path, 44100, 16, 2, left, right);
}
