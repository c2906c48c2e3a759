#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "engine/engine.h"
#include "engine/keychangemessages.h"
#include "engine/keychangethread.h"
#include "engine/messages.h"
#include "engine/outputnames.h"

namespace {
// Milliseconds between two looks at the workers: the bar moves and a stop click is answered
// within this time plus one splice.
constexpr int PollInterval = 20;
}  // namespace

bool TEngine::KeyChange(const std::filesystem::path& source, const std::filesystem::path& dest, int shift) {
  if (shift == 0) return true;
  const double ratio = std::pow(2.0, shift / 12.0);

  TWaveRead reader;
  if (!reader.Open(source)) return false;
  const TWaveFormat format = reader.Format;
  // 2 ms, 40 ms and 10 ms: 88, 1764 and 441 samples at 44.1 kHz.
  const double rate = format.nSamplesPerSec;
  const auto minPeriod = static_cast<std::uint32_t>(rate * 0.002);
  const auto maxPeriod = static_cast<std::uint32_t>(rate * 0.04);
  const auto corrLength = static_cast<std::uint32_t>(rate * 0.01);
  if (minPeriod == 0) {
    Host.ErrorDialog(KeyChangeMessages::RateTooLow);
    Host.SetStatus("");
    return false;
  }

  TWaveWrite writer;
  if (!writer.Open(dest, static_cast<int>(format.nSamplesPerSec), format.wBitsPerSample, format.nChannels)) {
    Host.ErrorDialog(Messages::OutputLocked);
    Host.SetStatus("");
    return false;
  }
  // Every early return below leaves dest a valid WAV file without frames, closed by the writer's
  // destructor; the buffers and workers go with their owners, the workers terminated and joined.
  auto fail = [&] {
    writer.Close();
    reader.Close();
    Host.SetStatus("");
    return false;
  };

  // Memory: the whole file as floats (4 bytes per sample and channel) plus the stretched copy
  // (about 4 × r bytes), for example 42 MB + 64 MB for a 4-minute 44.1 kHz song raised by 7.
  const std::uint32_t count = reader.SampleCount;
  std::unique_ptr<float[]> left, right, stretchedLeft, stretchedRight;
  std::unique_ptr<TKeyChangeThread> leftWorker, rightWorker;
  std::uint32_t n = 0;
  try {
    left.reset(new float[count]);
    right.reset(new float[count]);
    n = reader.ReadAsFloatStereo(left.get(), right.get(), count);
    if (n == 0) return fail();

    const double stretched = std::trunc(double(count) * ratio) + 1.0;
    if (!(stretched <= 4294967295.0)) throw std::bad_alloc();
    const auto stretchedCount = static_cast<std::uint32_t>(stretched);
    stretchedLeft.reset(new float[stretchedCount]());
    stretchedRight.reset(new float[stretchedCount]());

    leftWorker = std::make_unique<TKeyChangeThread>();
    leftWorker->SetParam(left.get(), stretchedLeft.get(), n, stretchedCount, minPeriod, maxPeriod, corrLength, ratio);
    leftWorker->Start();
    rightWorker = std::make_unique<TKeyChangeThread>();
    rightWorker->SetParam(right.get(), stretchedRight.get(), n, stretchedCount, minPeriod, maxPeriod, corrLength,
                          ratio);
    rightWorker->Start();
  } catch (const std::bad_alloc&) {
    rightWorker.reset();
    leftWorker.reset();
    Host.ErrorDialog(Messages::KeyChangeNoMemory);
    return fail();
  } catch (...) {
    rightWorker.reset();
    leftWorker.reset();
    return fail();
  }

  Host.SetProgress(0);
  bool result = false;
  for (;;) {
    if (leftWorker->Finished() && rightWorker->Finished()) {
      Host.SetProgress(0);
      Host.SetStatus(StageText::WritingWave);
      Host.PumpMessages();
      Host.Wait(1);
      result = writer.WriteInFloatStereo(left.get(), right.get(), n);
      break;
    }
    Host.Wait(PollInterval);
    Host.PumpMessages();
    if (Host.BreakRequested()) {
      leftWorker->Terminate();
      leftWorker->WaitFor();
      rightWorker->Terminate();
      rightWorker->WaitFor();
      break;
    }
    const double slower = std::min(leftWorker->Progress.load(std::memory_order_relaxed),
                                   rightWorker->Progress.load(std::memory_order_relaxed));
    Host.SetProgress(static_cast<int>(slower * 100.0 + 0.5));
  }

  rightWorker.reset();
  leftWorker.reset();
  Host.SetProgress(0);
  // A file whose header cannot be finalised (full disk) is not a finished output.
  if (!writer.Close()) result = false;
  reader.Close();
  Host.SetStatus("");
  return result;
}
