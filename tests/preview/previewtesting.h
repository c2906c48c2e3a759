#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

#include "analysis/stereohistogram.h"
#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "dsp/complexfft.h"
#include "engine/engine.h"
#include "engine/outputnames.h"
#include "engine/vocalcore.h"
#include "preview/previewcontroller.h"
#include "ui/controls/controlscale.h"
#include "recordinghost.h"
#include "testfiles.h"

// The controls a block reads, as positions of the window's sliders: what a user sets, and what the
// tests describe their cases in. Preview() turns them into what the transport takes, through the
// window's scales.
struct TTestControls {
  int ModeIndex = 0;
  int LevelToleranceBar = 30;  // tenths of a dB
  int PhaseToleranceBar = 24;  // degrees
  bool BandLimitBoxChecked = true;
  int LowFreqBar = 188;
  int HighFreqBar = 370;
  int BalanceBar = 50;
  int PhaseBar = 0;    // degrees
  int VolumeBar = 40;  // gain = position / 200
};

inline TPreviewControls Preview(const TTestControls& c) {
  TControlPositions p;
  p.Mode = c.ModeIndex;
  p.AmpBar = c.LevelToleranceBar;
  p.PhaseBar = c.PhaseToleranceBar;
  p.BandLimitChecked = c.BandLimitBoxChecked;
  p.LowFreqBar = c.LowFreqBar;
  p.HighFreqBar = c.HighFreqBar;
  p.BalanceBar = c.BalanceBar;
  p.PhaseCorrectionBar = c.PhaseBar;
  return {SettingsFromPositions(p), VolumeGain(c.VolumeBar)};
}

// A stereo "song": a centre tone (the vocal), a tone on each side and a little seeded noise.
inline void MakeSong(const std::filesystem::path& path, int frames, int rate = 44100, int bits = 16) {
  std::vector<double> left(frames), right(frames);
  std::uint32_t seed = 12345;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.02;
    const double centre = 0.3 * std::sin(2 * std::numbers::pi * 440.0 * t);
    left[i] = centre + 0.2 * std::sin(2 * std::numbers::pi * 150.0 * t) + noise;
    right[i] = centre + 0.2 * std::sin(2 * std::numbers::pi * 1234.0 * t) - noise;
  }
  WriteWave(path, rate, bits, 2, left, right);
}

// A 1 kHz tone 6 dB louder on the left than on the right, in phase: all of its energy belongs in
// the stereo histogram's cell of +6 dB and 0°.
inline void MakeLeftLeaningTone(const std::filesystem::path& path, int frames) {
  std::vector<double> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = 0.4 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0);
    right[i] = left[i] / 2;
  }
  WriteWave(path, 44100, 16, 2, left, right);
}

// The (column, row) of a histogram's fullest cell, and where that tone's cell lies.
inline std::pair<int, int> FullestCell(const TStereoHistogram& histogram) {
  const auto& cells = histogram.AllCells();
  const auto at = static_cast<int>(std::max_element(cells.begin(), cells.end()) - cells.begin());
  return {at % TStereoHistogram::Columns, at / TStereoHistogram::Columns};
}
inline std::pair<int, int> LeftLeaningToneCell() {
  return {TStereoHistogram::LevelColumn(20 * std::log10(2.0)), TStereoHistogram::PhaseRow(0.0)};
}

// The blocks a preview must play, worked out step by step from the file: N frames of 16-bit
// stereo per block, the first being the silent lead-in before the source's first frame and the
// last carrying the source's last frames; in the key-change-only mode the source's own frames. `controlsFrom(k)` gives
// the controls block k is made with, `seekAt` (block index, position slider 0 … 400) a seek made just before that
// block's read. The settings are worked out here from the positions by the formulas themselves, not by the scales.
inline std::vector<std::uint8_t> ExpectedPlay(const std::filesystem::path& path, int n,
                                              const std::function<TTestControls(int)>& controlsFrom,
                                              std::optional<std::pair<int, int>> seekAt = std::nullopt) {
  TWaveRead reader;
  if (!reader.Open(path)) return {};
  const int rate = static_cast<int>(reader.Format.nSamplesPerSec);
  std::vector<double> inL(2 * n), inR(2 * n), outL(2 * n), outR(2 * n);
  TComplexFFT fftL(n), fftR(n);
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();
  std::vector<std::uint8_t> stream;
  bool previousRead = false;
  for (int k = 0;; ++k) {
    if (seekAt && seekAt->first == k) reader.SetPosition(seekAt->second / 400.0);
    const TTestControls c = controlsFrom(k);
    TSettings p;
    p.FrameLength = n;
    p.Mode = static_cast<TMode>(c.ModeIndex);
    p.AmpToleranceDb = c.LevelToleranceBar * 0.1;
    p.PhaseToleranceDeg = c.PhaseToleranceBar;
    p.FullRange = !c.BandLimitBoxChecked;
    p.Band = {2.0 * std::pow(10.0, c.LowFreqBar / 100.0), 2.0 * std::pow(10.0, c.HighFreqBar / 100.0)};
    p.Balance = (100.0 - c.BalanceBar) / c.BalanceBar;
    p.PhaseCorrectionDeg = c.PhaseBar;
    const std::uint32_t got = reader.ReadAsDoubleStereo(&inL[n], &inR[n], n);
    if (k > 0) ProcessTwoFrames(p, BandBins(p, rate), fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    const double gain = c.VolumeBar / 200.0;
    std::vector<double> playL(outL.begin(), outL.begin() + n), playR(outR.begin(), outR.begin() + n);
    if (p.Mode == TMode::KeyOnly) {
      playL.assign(inL.begin(), inL.begin() + n);
      playR.assign(inR.begin(), inR.begin() + n);
    }
    for (int i = 0; i < n; ++i) {
      playL[i] *= gain;
      playR[i] *= gain;
    }
    if (got == 0 && !previousRead) break;
    previousRead = got > 0;
    const std::size_t at = stream.size();
    stream.resize(at + 4 * n);
    DoubleTo16bitStereo(&stream[at], playL.data(), playR.data(), n);
    for (auto* v : {&inL, &inR, &outL, &outR}) {
      std::copy(v->begin() + n, v->end(), v->begin());
      std::fill(v->begin() + n, v->end(), 0.0);
    }
  }
  return stream;
}

inline std::vector<std::uint8_t> ExpectedPlay(const std::filesystem::path& path, int n, const TTestControls& c,
                                              std::optional<std::pair<int, int>> seekAt = std::nullopt) {
  return ExpectedPlay(
      path, n, [&](int) { return c; }, seekAt);
}

// The original form of the blocks ExpectedPlay gives, block for block: block k holds the source's
// frames (k − 1)·N … k·N − 1 (silence before the first) at the volume's gain, in 16-bit stereo.
inline std::vector<std::uint8_t> ExpectedOriginal(const std::filesystem::path& path, int n, int volumeBar) {
  TWaveRead reader;
  if (!reader.Open(path)) return {};
  const auto frames = static_cast<int>(reader.SampleCount);
  const int blocks = (frames + n - 1) / n + 1;
  std::vector<double> left(static_cast<std::size_t>(blocks) * n), right(left.size());
  reader.ReadAsDoubleStereo(&left[n], &right[n], frames);
  const double gain = volumeBar / 200.0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] *= gain;
    right[i] *= gain;
  }
  std::vector<std::uint8_t> stream(4 * left.size());
  DoubleTo16bitStereo(stream.data(), left.data(), right.data(), static_cast<std::uint32_t>(left.size()));
  return stream;
}

// The data bytes (16-bit stereo) of what the file pass writes for `song` with these controls (the
// volume aside, without normalisation) in blocks of n at `key`, written into `folder`.
inline std::vector<std::uint8_t> FilePassBytes(const std::filesystem::path& song, const std::filesystem::path& folder,
                                               const TTestControls& c, int n, int key = 0) {
  TRecordingHost host;
  TEngine engine(host);
  engine.Settings = Preview(c).Settings;
  engine.Settings.FrameLength = n;
  engine.Settings.Normalize = false;
  if (!engine.ProcessSingleFile(song, folder, key)) return {};
  const auto result = OutputWavePath(song, folder, engine.Settings.Mode, key);
  TWaveRead reader;
  if (!reader.Open(result) || reader.Format.wBitsPerSample != 16) return {};
  const auto bytes = ReadBytes(result);
  const auto from = static_cast<std::size_t>(reader.DataOffset);
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + 4 * std::size_t{reader.SampleCount})};
}

// Whether a capture from the disk driver holds the played stream whole and in order. The driver
// writes silence while the device is paused and after the preview, so the stream is lined up by
// the first sounding byte of each and silence must surround it. A callback that finds no block
// ready (an underrun, on a starved machine) writes silence into the middle: such zero bytes are
// skipped and counted, nothing else is. Returns the number of bytes skipped.
inline std::optional<std::size_t> FindPlay(const std::vector<std::uint8_t>& capture,
                                           const std::vector<std::uint8_t>& expected) {
  auto firstSound = [](const std::vector<std::uint8_t>& v) {
    std::size_t i = 0;
    while (i < v.size() && v[i] == 0) ++i;
    return i;
  };
  std::size_t e = firstSound(expected), c = firstSound(capture);
  if (e == expected.size() || c < e) return std::nullopt;
  std::size_t skipped = 0;
  while (e < expected.size()) {
    if (c == capture.size()) return std::nullopt;
    if (capture[c] == expected[e]) {
      ++e;
    } else if (capture[c] == 0) {
      ++skipped;
    } else {
      return std::nullopt;
    }
    ++c;
  }
  for (; c < capture.size(); ++c) {
    if (capture[c] != 0) return std::nullopt;
  }
  return skipped;
}

// Where a capture from the disk driver turns from one stream of blocks to another of the same
// length: the frame of the played stream (counted as the device counts PlayedFrames) where the
// capture stops following `before`; from there it may follow neither for up to `fade` frames (the
// cross-fade), then follows `after` to the end. Silence inside, an underrun, is skipped and counted
// as FindPlay does; nothing else may differ.
struct TSwitchFound {
  std::size_t Frame;
  std::size_t Skipped;
};

inline std::optional<TSwitchFound> FindSwitch(const std::vector<std::uint8_t>& capture,
                                              const std::vector<std::uint8_t>& before,
                                              const std::vector<std::uint8_t>& after, std::size_t fade) {
  auto frames = [](const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), 4 * v.size());
    return v;
  };
  const auto got = frames(capture), b = frames(before), a = frames(after);
  auto firstSound = [](const std::vector<std::uint32_t>& v) {
    return static_cast<std::size_t>(std::find_if(v.begin(), v.end(), [](auto f) { return f != 0; }) - v.begin());
  };
  std::size_t e = firstSound(b), c = firstSound(got), skipped = 0;
  if (e == b.size() || c < e) return std::nullopt;
  std::optional<std::size_t> switched;
  while (e < b.size()) {
    if (c == got.size()) return std::nullopt;
    if (!switched && got[c] == b[e]) {
      ++e;
    } else if (got[c] == a[e] || (got[c] != 0 && (!switched || e < *switched + fade))) {
      if (!switched) switched = e;
      ++e;
    } else if (got[c] == 0) {
      ++skipped;
    } else {
      return std::nullopt;
    }
    ++c;
  }
  if (!switched || std::any_of(got.begin() + static_cast<std::ptrdiff_t>(c), got.end(), [](auto f) { return f != 0; }))
    return std::nullopt;
  return TSwitchFound{*switched, skipped};
}

// A steady 441 Hz tone on both channels (100 frames a period at 44.1 kHz), 0.5 full scale.
inline void MakeTone(const std::filesystem::path& path, int frames) {
  std::vector<double> tone(frames);
  for (int i = 0; i < frames; ++i) tone[i] = 0.5 * std::sin(2 * std::numbers::pi * 441.0 * i / 44100.0);
  WriteWave(path, 44100, 16, 2, tone, tone);
}

// The pitch of a 441 Hz tone as captured, relative to 441 Hz, from the upward zero crossings of the
// left channel: the periods between the first and the last crossing of each sounding stretch, over
// `count` sounding frames after the first `skip` sounding frames from frame `from` on. Silent frames
// (underruns on a starved machine) part the stretches and are left out. Nothing while the capture
// holds too few.
inline std::optional<double> PitchAgainst441(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t skip,
                                             std::size_t count) {
  std::size_t sounding = 0, periods = 0, span = 0, crossings = 0, first = 0, last = 0;
  std::int16_t before = 0;
  bool joined = false;  // the frame before was sounding and counted
  const auto closeStretch = [&] {
    if (crossings > 1) {
      periods += crossings - 1;
      span += last - first;
    }
    crossings = 0;
    joined = false;
  };
  const auto silent = [&](std::size_t i) {
    return bytes[4 * i] == 0 && bytes[4 * i + 1] == 0 && bytes[4 * i + 2] == 0 && bytes[4 * i + 3] == 0;
  };
  // The tone itself passes through 0 now and then; only a run of 16 silent frames is a gap.
  std::size_t gapEnd = 0;
  for (std::size_t i = from; 4 * i + 3 < bytes.size() && sounding < skip + count; ++i) {
    const auto s = static_cast<std::int16_t>(bytes[4 * i] | (bytes[4 * i + 1] << 8));
    if (i >= gapEnd && silent(i)) {
      std::size_t end = i;
      while (4 * end + 3 < bytes.size() && silent(end)) ++end;
      if (end - i >= 16) gapEnd = end;
    }
    if (i < gapEnd) {
      closeStretch();
      continue;
    }
    if (sounding++ < skip) continue;
    if (joined && before < 0 && s >= 0) {
      if (crossings++ == 0) first = i;
      last = i;
    }
    before = s;
    joined = true;
  }
  if (sounding < skip + count) return std::nullopt;
  closeStretch();
  return span == 0 ? 0.0 : static_cast<double>(periods) / static_cast<double>(span) * (44100.0 / 441.0);
}

// The window as the tests see it: records what the transport shows and runs the posted calls on
// the test's own thread, the way the GUI's event loop would. Setting the position feeds the
// slider's change event back, as a real slider does.
class TFakeView : public TPreviewView {
public:
  void ShowPreviewMessage(const TPreviewMessage& message) override { Messages.push_back(message); }
  void EnablePreviewControls(bool enabled) override { Enables.push_back(enabled); }
  // Kept as the position slider (0 … 400) would show it.
  void ShowPlayPosition(double position) override {
    Positions.push_back(static_cast<int>(position * 400));
    if (Controller) Controller->SeekTo(position);
  }
  void Post(std::function<void()> call) override {
    {
      std::lock_guard lock(Mutex);
      Queue.push_back(std::move(call));
    }
    Posted.notify_one();
  }

  // Runs posted calls until pred holds or the time is up; true when pred held.
  bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      std::function<void()> call;
      {
        std::unique_lock lock(Mutex);
        if (!Posted.wait_until(lock, end, [&] { return !Queue.empty(); })) return pred();
        call = std::move(Queue.front());
        Queue.pop_front();
      }
      call();
    }
    return true;
  }
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }
  std::size_t Pending() {
    std::lock_guard lock(Mutex);
    return Queue.size();
  }
  void DropPending() {
    std::lock_guard lock(Mutex);
    Queue.clear();
  }

  TPreviewController* Controller = nullptr;
  std::vector<TPreviewMessage> Messages;
  std::vector<bool> Enables;
  std::vector<int> Positions;

private:
  std::mutex Mutex;
  std::condition_variable Posted;
  std::deque<std::function<void()>> Queue;
};
