/*
 * Reads a whole wave file into two float arrays, shifts each channel on a worker thread of its
 * own, and writes the result. KeyChangeWholeFile allocates the arrays, hands one input/stretched
 * pair to each TKeyChangeWholeFile through SetParam and Start, then polls both workers until they
 * finish or the host asks to stop. Each worker's Execute splices Input into Stretched, then
 * resamples Stretched back into Input, so the file is written from the overwritten input arrays.
 * The workers are declared after the arrays and reset first, so their threads are joined before
 * the memory they use is freed.
 */
#include "keychangewholefile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "engine/keychangethread.h"
#include "engine/sincresample.h"

namespace {
// Between two looks at the workers.
constexpr std::chrono::milliseconds PollInterval{20};
}  // namespace

TStageResult KeyChangeWholeFile(TStageHost& host, const std::filesystem::path& source,
                                const std::filesystem::path& dest, int shift) {
  // A shift of 0 returns an empty result without opening either file.
  if (shift == 0) return {};

  TWaveRead reader;
  if (!reader.Open(source)) return OpenFailure(reader, source);
  const TWaveFormat format = reader.Format;
  if (!IsTakenSampleRate(format.nSamplesPerSec)) return TFailure{TFailureKind::RateUnsupported, source, {}};
  const TKeyChangeSetup setup = KeyChangeSetup(shift, format.nSamplesPerSec);

  TWaveWrite writer;
  if (!writer.Open(dest, static_cast<int>(format.nSamplesPerSec), format.wBitsPerSample, format.nChannels))
    return CreateFailure(dest, writer.Error);
  // Every failure after the writer has opened goes through here, so both files are closed before
  // returning.
  auto fail = [&](const TFailure& failure) {
    writer.Close();
    reader.Close();
    return failure;
  };

  const std::uint32_t count = reader.SampleCount;
  std::unique_ptr<float[]> left, right, stretchedLeft, stretchedRight;
  std::unique_ptr<TKeyChangeWholeFile> leftWorker, rightWorker;
  std::uint32_t n = 0;
  try {
    left.reset(new float[count]);
    right.reset(new float[count]);
    // n may be smaller than count when the data ends early; the workers process only n samples.
    n = reader.ReadAsFloatStereo(left.get(), right.get(), count);
    if (n == 0) return fail({TFailureKind::NoAudio, source, {}});

    const std::uint64_t stretched = StretchedCountFor(count, setup.Ratio);
    // A count past the 32-bit range takes the same OutOfMemory path as a failed allocation.
    if (stretched > 4294967295u) throw std::bad_alloc();
    const auto stretchedCount = static_cast<std::uint32_t>(stretched);
    // The trailing () zeroes the arrays, as the worker's contract requires of Stretched.
    stretchedLeft.reset(new float[stretchedCount]());
    stretchedRight.reset(new float[stretchedCount]());

    leftWorker = std::make_unique<TKeyChangeWholeFile>();
    leftWorker->SetParam(left.get(), stretchedLeft.get(), n, stretchedCount, setup.MinPeriod, setup.MaxPeriod,
                         setup.CorrLength, setup.Ratio);
    leftWorker->Start();
    rightWorker = std::make_unique<TKeyChangeWholeFile>();
    rightWorker->SetParam(right.get(), stretchedRight.get(), n, stretchedCount, setup.MinPeriod, setup.MaxPeriod,
                          setup.CorrLength, setup.Ratio);
    rightWorker->Start();
  } catch (const std::bad_alloc&) {
    // The left worker may already be running when the right one's allocation throws; resetting
    // joins it before returning.
    rightWorker.reset();
    leftWorker.reset();
    return fail({TFailureKind::OutOfMemory, source, std::make_error_code(std::errc::not_enough_memory)});
  } catch (...) {
    rightWorker.reset();
    leftWorker.reset();
    return fail({TFailureKind::OutOfMemory, source, {}});
  }

  host.SetProgress(0);
  std::optional<TFailure> failure;
  for (;;) {
    if (leftWorker->Finished() && rightWorker->Finished()) {
      host.SetProgress(0);
      host.EndStage();
      host.BeginStage(TStage::WritingWave);
      // Resample leaves its result in the input arrays, which is why left and right are written.
      if (!writer.WriteInFloatStereo(left.get(), right.get(), n)) failure = WriteFailure(dest, writer.Error);
      break;
    }
    std::this_thread::sleep_for(PollInterval);
    // A worker notices Terminate only after its current splice or block, so WaitFor may wait that
    // long.
    if (host.BreakRequested()) {
      leftWorker->Terminate();
      leftWorker->WaitFor();
      rightWorker->Terminate();
      rightWorker->WaitFor();
      failure = Stopped(source);
      break;
    }
    // The shown progress follows the slower channel: left at 0.7 and right at 0.4 report 0.4.
    const double slower = std::min(leftWorker->Progress.load(std::memory_order_relaxed),
                                   rightWorker->Progress.load(std::memory_order_relaxed));
    host.SetProgress(slower);
  }

  rightWorker.reset();
  leftWorker.reset();
  host.SetProgress(0);
  // A failing Close is reported only when nothing failed earlier, so Stopped or an earlier write
  // failure is kept.
  if (!writer.Close() && !failure) failure = WriteFailure(dest, writer.Error);
  reader.Close();
  if (failure) return *failure;
  return {};
}

// The thread captures this, so it is stopped and joined before the object goes away.
TKeyChangeWholeFile::~TKeyChangeWholeFile() {
  Terminate();
  WaitFor();
}

void TKeyChangeWholeFile::SetParam(float* input, float* stretched, std::uint32_t inputCount,
                                   std::uint32_t stretchedCount, std::uint32_t minPeriod, std::uint32_t maxPeriod,
                                   std::uint32_t corrLength, double ratio, TSimdLevel level) {
  Input = input;
  Stretched = stretched;
  InputCount = inputCount;
  StretchedCount = stretchedCount;
  MinPeriod = minPeriod;
  MaxPeriod = maxPeriod;
  CorrLength = corrLength;
  Ratio = ratio;
  // An unsupported level falls back to Plain.
  Level = SimdLevelSupported(level) ? level : TSimdLevel::Plain;
  Search = std::make_unique<TPeriodSearch>(MinPeriod, MaxPeriod, CorrLength, Level);
}

void TKeyChangeWholeFile::Start() {
  // A second Start while the thread is joinable does nothing.
  if (Worker.joinable()) return;
  Worker = std::thread([this] { Execute(); });
}

void TKeyChangeWholeFile::Terminate() { TerminatedFlag.store(true, std::memory_order_relaxed); }

void TKeyChangeWholeFile::WaitFor() {
  if (Worker.joinable()) Worker.join();
}

void TKeyChangeWholeFile::Execute() {
  Splice();
  if (!Terminated()) Resample();
  // Set even after Terminate; the release store pairs with Finished's acquire load.
  FinishedFlag.store(true, std::memory_order_release);
}

void TKeyChangeWholeFile::Splice() {
  const std::uint64_t n = InputCount;
  const std::uint64_t end = StretchedCount;
  // Invalid period bounds leave Stretched all zeros.
  if (MinPeriod == 0 || MaxPeriod < MinPeriod || !Search) return;

  std::uint64_t f = 0;  // read position in Input
  std::uint64_t o = 0;  // write position in Stretched
  // A splice needs 2 × MaxPeriod samples ahead of f: with MaxPeriod 400 and n 10000 the loop stops
  // once f reaches 9200.
  while (2 * std::uint64_t{MaxPeriod} + f < n) {
    const std::uint32_t p = Search->Find(Input + f);
    const TKeyChangeThread::TStep step = TKeyChangeThread::Splice(Input + f, n - f, Stretched + o, end - o, p,
                                                                  TKeyChangeThread::SpliceLength(p, Ratio), Ratio);
    f += step.Consumed;
    o += step.Produced;
    if (Terminated()) return;
    Progress.store(double(std::min(f, n)) * 0.5 / double(n), std::memory_order_relaxed);
    // A splice cut at the end of Stretched ends the splicing.
    if (o >= end) return;
  }
}

void TKeyChangeWholeFile::Resample() {
  const std::uint64_t n = InputCount;
  constexpr std::uint32_t block = TKeyChangeThread::OutputBlock;
  for (std::uint64_t i = 0; i < n; i += block) {
    const std::uint64_t stop = std::min<std::uint64_t>(n, i + block);
    SincResample(Stretched, 0, StretchedCount, Input + i, std::uint32_t(i), std::uint32_t(stop), Ratio, Level);
    // Resampling fills the upper half of progress: with n 1000 the last block reports 999 × 0.5 /
    // 1000 + 0.5 = 0.9995.
    Progress.store(double(stop - 1) * 0.5 / double(n) + 0.5, std::memory_order_relaxed);
    if (Terminated()) return;
  }
}
