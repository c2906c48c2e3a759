#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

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

// A control inside `root` (the window, a panel) by its object name, which is the name the code
// knows it by ("LevelToleranceBar"). A control that is missing, or not a T, fails the test.
template <class T>
T* Child(const QObject& root, const char* name) {
  T* child = root.findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << "no control named " << name;
  return child;
}

#include <QCoreApplication>
#include <QString>
#include <ostream>

#include "ui/language.h"

// A text of the window as the language under test shows it: the Japanese as written in its panel's
// context, or its English. The window's tests run once under each language.
inline QString Shown(const char* context, const char* japanese) {
  return QCoreApplication::translate(context, japanese);
}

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

#include <random>

// A song of `seconds` with a harmonic tone panned 6 dB to the left over quieter noise that differs
// between the channels, so its energy heaps at ΔL = +6 dB, δ = 0.
inline void WritePannedSong(const std::filesystem::path& path, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * 44100);
  std::vector<double> left(frames), right(frames);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  const double gainL = std::pow(10.0, 6.0 / 40.0);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    double tone = 0.0;
    for (int h = 1; h <= 12; ++h) tone += 0.12 / h * std::sin(2.0 * std::numbers::pi * 220.0 * h * t);
    left[i] = tone * gainL + noise(rng);
    right[i] = tone / gainL + noise(rng);
  }
  WriteWave(path, 44100, 16, 2, left, right);
}
