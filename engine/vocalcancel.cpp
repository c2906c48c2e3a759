#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "dsp/complexfft.h"
#include "engine/engine.h"
#include "engine/vocalcore.h"

void TEngine::ProcessTwoFrames(TComplexFFT& fftL, TComplexFFT& fftR, const double* inL, const double* inR, double* outL,
                               double* outR) {
  ::ProcessTwoFrames(Settings, Bins, fftL, fftR, inL, inR, outL, outR);
}

namespace {

// One call of the spectral core: its input window (the block before and the block just read), its
// output, and the two frames to work with. Allocated once per pass.
struct TCall {
  explicit TCall(int n) : N(n), InL(2 * n), InR(2 * n), OutL(2 * n), OutR(2 * n), FftL(n), FftR(n) {
    FftL.MakeHanningWindow();
    FftR.MakeHanningWindow();
  }
  // The core adds both frames into elements 0 … 3N/2 − 1 of a zeroed output; element i of the
  // result is then exactly the sum of the two frame values that overlap there, whichever thread
  // computed which, so the pass comes out bit for bit as one thread makes it.
  void Run(const TSettings& settings, TBinRange bins) {
    std::fill(OutL.begin(), OutL.begin() + N + N / 2, 0.0);
    std::fill(OutR.begin(), OutR.begin() + N + N / 2, 0.0);
    ::ProcessTwoFrames(settings, bins, FftL, FftR, InL.data(), InR.data(), OutL.data(), OutR.data());
  }
  int N;
  std::vector<double> InL, InR, OutL, OutR;
  TComplexFFT FftL, FftR;
};

// A second thread that takes every other call of a pass, so that a song's pass uses two cores.
class TCallWorker {
public:
  TCallWorker() : Thread([this] { Loop(); }) {}
  ~TCallWorker() {
    {
      std::lock_guard lock(Mutex);
      Quit = true;
    }
    Wake.notify_all();
    Thread.join();
  }
  TCallWorker(const TCallWorker&) = delete;
  TCallWorker& operator=(const TCallWorker&) = delete;

  void Start(std::function<void()> work) {
    {
      std::lock_guard lock(Mutex);
      Work = std::move(work);
      Done = false;
    }
    Wake.notify_all();
  }
  void Wait() {
    std::unique_lock lock(Mutex);
    Wake.wait(lock, [this] { return Done; });
  }

private:
  void Loop() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Wake.wait(lock, [this] { return Quit || Work; });
      if (Quit) return;
      auto work = std::move(Work);
      Work = nullptr;
      lock.unlock();
      work();
      lock.lock();
      Done = true;
      Wake.notify_all();
    }
  }

  std::mutex Mutex;
  std::condition_variable Wake;
  std::function<void()> Work;
  bool Done = true;
  bool Quit = false;
  std::thread Thread;  // last: starts once the members above exist
};

// Reads up to n frames into the upper halves; the part a short read leaves is zeroed.
std::uint32_t ReadUpperHalf(TWaveRead& reader, std::vector<double>& left, std::vector<double>& right, std::uint32_t n) {
  const std::uint32_t got = reader.ReadAsDoubleStereo(left.data() + n, right.data() + n, n);
  std::fill(left.begin() + n + got, left.end(), 0.0);
  std::fill(right.begin() + n + got, right.end(), 0.0);
  return got;
}

}  // namespace

// Memory is fixed by N whatever the file length: per thread, four arrays of 2N doubles (2 MiB at
// N = 32768) and two frames. Each block of N frames read completes N output frames, so a file of
// T frames comes out N × ceil(T / N) frames long, with no delay; a file shorter than one frame is
// padded with silence to one frame, as the last block of every file is.
//
// With two threads the calls go out in pairs, one to each, and come back in order: each output
// block is its call's first N values plus the N/2 its predecessor's second frame left over.
bool TEngine::VocalCancel(const std::filesystem::path& source, const std::filesystem::path& output) {
  const int n = Settings.FrameLength;
  const auto blockFrames = static_cast<std::uint32_t>(n);
  const int half = n / 2;

  TWaveRead reader;
  if (!reader.Open(source)) {
    Host.Fail({reader.Error ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, source, reader.Error});
    return false;
  }
  if (reader.Format.nChannels != 2) {
    Host.Fail({TFailureKind::MonoSource, source, {}});
    return false;
  }
  if (reader.SampleCount == 0) {
    Host.Fail({TFailureKind::NoAudio, source, {}});
    return false;
  }

  // The header's rate is unsigned on disk; a value beyond the int range counts as negative.
  const auto headerRate = static_cast<std::int32_t>(reader.Format.nSamplesPerSec);
  const int rate = headerRate > 0 ? headerRate : SettingLimits::FallbackSampleRate;
  std::vector<std::unique_ptr<TCall>> calls;
  for (int t = 0; t < std::clamp(PassThreads, 1, 2); ++t) calls.push_back(std::make_unique<TCall>(n));
  std::optional<TCallWorker> worker;
  if (calls.size() > 1) worker.emplace();
  std::vector<double> prevL(blockFrames), prevR(blockFrames), carryL(half), carryR(half);

  TWaveWrite writer;
  if (!writer.Open(output, rate, 16, 2)) {
    Host.Fail(CreateFailure(output, writer.Error));
    Host.SetProgress(0);
    return false;
  }

  Bins = BandBins(Settings, rate);

  // Finishes one call's block: the carry from the call before, then the call's own values.
  const auto writeBlock = [&](TCall& call) {
    for (int i = 0; i < half; ++i) {
      call.OutL[i] += carryL[i];
      call.OutR[i] += carryR[i];
    }
    std::copy(call.OutL.begin() + n, call.OutL.begin() + n + half, carryL.begin());
    std::copy(call.OutR.begin() + n, call.OutR.begin() + n + half, carryR.begin());
    if (writer.WriteInDoubleStereo(call.OutL.data(), call.OutR.data(), blockFrames)) return true;
    Host.Fail(WriteFailure(output, writer.Error));
    return false;
  };

  Host.SetProgress(0);
  // The first block: whatever the file holds of it, the rest silence.
  const std::uint32_t first = reader.ReadAsDoubleStereo(prevL.data(), prevR.data(), blockFrames);
  std::fill(prevL.begin() + first, prevL.end(), 0.0);
  std::fill(prevR.begin() + first, prevR.end(), 0.0);
  bool result = first > 0 && [&] {
    for (bool tail = false; !tail;) {
      // Up to one call per thread; the call after the last block read is the tail, whose second
      // frame still overlaps N/2 frames of output.
      std::size_t count = 0;
      bool blockRead = false;
      while (count < calls.size() && !tail) {
        TCall& call = *calls[count++];
        std::copy(prevL.begin(), prevL.end(), call.InL.begin());
        std::copy(prevR.begin(), prevR.end(), call.InR.begin());
        if (ReadUpperHalf(reader, call.InL, call.InR, blockFrames) == 0) {
          tail = true;
        } else {
          blockRead = true;
          std::copy(call.InL.begin() + n, call.InL.end(), prevL.begin());
          std::copy(call.InR.begin() + n, call.InR.end(), prevR.begin());
        }
      }
      // A read that failed (rather than reaching the end) must not pass for the end of the song.
      if (tail && reader.Error) {
        Host.Fail({TFailureKind::SourceUnreadable, source, reader.Error});
        return false;
      }
      if (count > 1) worker->Start([&] { calls[1]->Run(Settings, Bins); });
      calls[0]->Run(Settings, Bins);
      if (count > 1) worker->Wait();
      for (std::size_t c = 0; c < count; ++c)
        if (!writeBlock(*calls[c])) return false;
      if (!blockRead) break;
      if (Host.BreakRequested()) return false;
      Host.SetProgress(static_cast<int>(100.0 * reader.GetPosition() + 0.5));
    }
    return true;
  }();
  if (first == 0) Host.Fail({TFailureKind::SourceUnreadable, source, reader.Error});

  // A header that cannot be finished (a full disk) makes the file unusable: not a success.
  if (!writer.Close() && result) {
    Host.Fail(WriteFailure(output, writer.Error));
    result = false;
  }
  reader.Close();
  Host.SetProgress(0);
  return result;
}
