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

// One call of the spectral core: its input, the block before and the block just read (left where
// the pass read them), its output, its output block packed for the file, and the two frames to work
// with. Allocated once per pass.
struct TCall {
  explicit TCall(int n) : N(n), OutL(n + n / 2), OutR(n + n / 2), Packed(6 * std::size_t(n)), FftL(n), FftR(n) {
    FftL.MakeHanningWindow();
    FftR.MakeHanningWindow();
  }
  // The core adds both frames into a zeroed output of 3N/2; element i of the result is then
  // exactly the sum of the two frame values that overlap there, whichever thread computed which,
  // so the pass comes out bit for bit as one thread makes it.
  void Run(const TSettings& settings, TBinRange bins) {
    std::fill(OutL.begin(), OutL.end(), 0.0);
    std::fill(OutR.begin(), OutR.end(), 0.0);
    const int half = N / 2;
    const TTwoFramesInput in{{BeforeL, BeforeL + half, BlockL}, {BeforeR, BeforeR + half, BlockR}};
    ::ProcessTwoFrames(settings, bins, FftL, FftR, in, OutL.data(), OutR.data());
  }
  int N;
  bool Tail = false;  // the call after the last block read
  const double* BeforeL = nullptr;
  const double* BeforeR = nullptr;
  const double* BlockL = nullptr;
  const double* BlockR = nullptr;
  std::vector<double> OutL, OutR;
  std::vector<std::uint8_t> Packed;  // the finished output block as 16- or 24-bit stereo
  TComplexFFT FftL, FftR;
};

// The calls of one pass on their way through it: filled, run, finished, written. The pass's own
// thread fills them in the song's order (the block before and the block just read) and writes the
// finished ones in that order; either thread runs filled calls and finishes run ones. A call is
// finished only after the one before it (it takes over that call's carry), mostly by the thread
// that just ran it, while its output is still in that thread's cache. So the reading, the writing
// and the spectral work all overlap, and neither thread waits while the other has something it
// could do. Calls go round a ring: a slot is filled again only once its result is written.
//
// Threading contract: the pass's thread alone fills, writes and talks to the host; the worker
// only runs and finishes calls, and one call is finished at a time. Sequence numbers and the Done
// flags are guarded by Mutex.
class TCallRing {
public:
  // run(call) computes a filled call; finish(call) completes a run call once the call before it is
  // finished. Both run on either thread.
  TCallRing(int n, int threads, std::function<void(TCall&)> run, std::function<void(TCall&)> finish)
      : Run(std::move(run)), Finish(std::move(finish)) {
    const std::size_t slots = SlotsFor(threads);
    for (std::size_t i = 0; i < slots; ++i) Calls.push_back(std::make_unique<TCall>(n));
    Done.assign(slots, false);
    if (threads > 1) Worker = std::thread([this] { WorkerLoop(); });
  }
  ~TCallRing() {
    {
      std::lock_guard lock(Mutex);
      Quit = true;
    }
    Wake.notify_all();
    if (Worker.joinable()) Worker.join();
  }
  TCallRing(const TCallRing&) = delete;
  TCallRing& operator=(const TCallRing&) = delete;

  // Runs the pass on the calling thread: fill(call) fills the next call and returns false once it
  // has filled the tail (the call after the last block read); emit(call) writes the next result
  // in order and returns false to end the pass early (a failure or a stop), which Pass then
  // returns. Called once.
  template <typename Fill, typename Emit>
  bool Pass(Fill fill, Emit emit) {
    const std::size_t slots = Calls.size();
    bool filling = true;
    std::unique_lock lock(Mutex);
    for (;;) {
      // Writing comes first: it frees a slot, and the song's order waits on it.
      if (Emitted < Finished) {
        TCall& call = *Calls[Emitted % slots];
        lock.unlock();
        const bool go = emit(call);
        lock.lock();
        Done[Emitted % slots] = false;
        ++Emitted;
        if (!go) return false;
        continue;
      }
      if (!filling && Emitted == Filled) return true;
      if (FinishNext(lock)) continue;
      if (filling && Filled - Emitted < slots) {
        TCall& call = *Calls[Filled % slots];
        lock.unlock();
        filling = fill(call);
        lock.lock();
        ++Filled;
        Wake.notify_all();
        continue;
      }
      if (Taken < Filled) {
        RunNext(lock);
        continue;
      }
      Wake.wait(lock);
    }
  }

  // Calls in flight at most with 1 or 2 threads.
  static std::size_t SlotsFor(int threads) { return threads > 1 ? 4 : 1; }

private:
  // Runs the next filled call with the lock released; called and returns with it held.
  void RunNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t k = Taken++;
    TCall& call = *Calls[k % Calls.size()];
    lock.unlock();
    Run(call);
    lock.lock();
    Done[k % Calls.size()] = true;
    // Calls may finish out of order; Computed stops at the first one still running.
    while (Computed < Taken && Done[Computed % Calls.size()]) ++Computed;
    Wake.notify_all();
  }

  // Finishes the next call, with the lock released, if it has been run and no other call is being
  // finished; called and returns with the lock held. False when there was nothing to finish.
  bool FinishNext(std::unique_lock<std::mutex>& lock) {
    if (Finishing || Finished == Computed) return false;
    Finishing = true;
    TCall& call = *Calls[Finished % Calls.size()];
    lock.unlock();
    Finish(call);
    lock.lock();
    Finishing = false;
    ++Finished;
    Wake.notify_all();
    return true;
  }

  void WorkerLoop() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Wake.wait(lock, [this] { return Quit || Taken < Filled || (!Finishing && Finished < Computed); });
      if (Quit) return;
      if (!FinishNext(lock) && Taken < Filled) RunNext(lock);
    }
  }

  const std::function<void(TCall&)> Run;
  const std::function<void(TCall&)> Finish;
  std::vector<std::unique_ptr<TCall>> Calls;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::vector<bool> Done;    // per slot: its call has been run and not yet written
  std::size_t Filled = 0;    // calls filled so far
  std::size_t Taken = 0;     // calls taken to run
  std::size_t Computed = 0;  // calls run, counted up to the first one still running
  std::size_t Finished = 0;  // calls finished
  std::size_t Emitted = 0;   // results written
  bool Finishing = false;    // a call is being finished
  bool Quit = false;
  std::thread Worker;  // last: starts once the members above exist
};

// The blocks read so far, N frames each, kept where they were read until the two calls that use
// them are written: block b serves as call b's block just read and call b + 1's block before. With
// `slots` calls in flight that is slots + 1 blocks.
class TBlockRing {
public:
  TBlockRing(std::size_t slots, std::uint32_t frames) : Left(slots + 1), Right(slots + 1) {
    for (auto& block : Left) block.resize(frames);
    for (auto& block : Right) block.resize(frames);
  }
  std::vector<double>& L(std::size_t block) { return Left[block % Left.size()]; }
  std::vector<double>& R(std::size_t block) { return Right[block % Right.size()]; }

  // Reads up to a block into block b; the part a short read leaves is zeroed.
  std::uint32_t Read(TWaveRead& reader, std::size_t b) {
    std::vector<double>& left = L(b);
    std::vector<double>& right = R(b);
    const std::uint32_t got = reader.ReadAsDoubleStereo(left.data(), right.data(),
                                                        static_cast<std::uint32_t>(left.size()));
    std::fill(left.begin() + got, left.end(), 0.0);
    std::fill(right.begin() + got, right.end(), 0.0);
    return got;
  }

private:
  std::vector<std::vector<double>> Left, Right;
};

}  // namespace

// Memory is fixed by N whatever the file length: per call in the ring, two arrays of 3N/2
// doubles, its block packed to 16 or 24 bits and two frames, and one block of N frames more than there
// are calls; one call on one thread, four on two. Each block of N frames read completes N output
// frames, so a file of T frames comes out N × ceil(T / N) frames long, with no delay; a file
// shorter than one frame is padded with silence to one frame, as the last block of every file is.
//
// Each output block is its call's first N values plus the N/2 its predecessor's second frame left
// over; the calls are written in the song's order whichever thread ran them.
namespace {

// The half frame each call's second frame leaves over for the next block, in the song's order.
class TCarry {
public:
  TCarry(int n, int bits) : N(n), Bits(bits), L(n / 2), R(n / 2) {}
  // Finishes one call's block: the carry from the call before, then the call's own values, packed
  // for the file; what the call leaves over becomes the carry.
  void Finish(TCall& call) {
    const int half = N / 2;
    for (int i = 0; i < half; ++i) {
      call.OutL[i] += L[i];
      call.OutR[i] += R[i];
    }
    std::copy(call.OutL.begin() + N, call.OutL.begin() + N + half, L.begin());
    std::copy(call.OutR.begin() + N, call.OutR.begin() + N + half, R.begin());
    DoubleToPackedStereo(Bits, call.Packed.data(), call.OutL.data(), call.OutR.data(), static_cast<std::uint32_t>(N));
  }

private:
  int N;
  int Bits;
  std::vector<double> L, R;
};

// The source of a spectral pass, opened: a stereo file with sound in it.
TResult<int> OpenPassSource(TWaveRead& reader, const std::filesystem::path& source) {
  if (!reader.Open(source)) return OpenFailure(reader, source);
  if (reader.Format.nChannels != 2) return TFailure{TFailureKind::MonoSource, source, {}};
  if (reader.SampleCount == 0) return TFailure{TFailureKind::NoAudio, source, {}};
  // The header's rate is unsigned on disk; a value beyond the int range counts as negative.
  const auto headerRate = static_cast<std::int32_t>(reader.Format.nSamplesPerSec);
  return headerRate > 0 ? headerRate : SettingLimits::FallbackSampleRate;
}

}  // namespace

TStageResult TEngine::VocalCancel(const std::filesystem::path& source, const TStageFile& output) {
  const int n = Settings.FrameLength;
  const auto blockFrames = static_cast<std::uint32_t>(n);

  TWaveRead reader;
  const TResult<int> rate = OpenPassSource(reader, source);
  if (!rate) return rate.Failure();

  TWaveWrite writer;
  const int bits = ResultBits == 24 ? 24 : 16;
  if (!OpenWriter(writer, output, *rate, bits, 2)) {
    Host.SetProgress(0);
    return CreateFailure(output.Shown, writer.Error);
  }

  Bins = BandBins(Settings, *rate);
  TCarry carry(n, bits);

  Host.SetProgress(0);
  const int threads = std::clamp(PassThreads, 1, 2);
  // The blocks and the carry outlive the ring: a stop ends the pass while the worker may still be
  // running or finishing a call that reads them, and the ring's end waits for it.
  TBlockRing blocks(TCallRing::SlotsFor(threads), blockFrames);
  TCallRing ring(
      n, threads, [this](TCall& call) { call.Run(Settings, Bins); }, [&carry](TCall& call) { carry.Finish(call); });
  // The first block: whatever the file holds of it, the rest silence.
  const std::uint32_t first = blocks.Read(reader, 0);

  bool readFailed = false;
  std::optional<TFailure> failure;
  std::size_t lastBlock = 0;
  // The block before and the next block read; a call whose read finds nothing more is the tail,
  // whose second frame still overlaps N/2 frames of output, and the last.
  const auto fill = [&](TCall& call) {
    call.BeforeL = blocks.L(lastBlock).data();
    call.BeforeR = blocks.R(lastBlock).data();
    ++lastBlock;
    call.BlockL = blocks.L(lastBlock).data();
    call.BlockR = blocks.R(lastBlock).data();
    call.Tail = blocks.Read(reader, lastBlock) == 0;
    if (call.Tail) {
      // A read that failed (rather than reaching the end) must not pass for the end of the song.
      readFailed = static_cast<bool>(reader.Error);
      return false;
    }
    return true;
  };
  // The results in order; the stop request and the progress are looked at after each block read.
  const auto emit = [&](TCall& call) {
    if (readFailed) {
      failure = TFailure{TFailureKind::SourceUnreadable, source, reader.Error};
      return false;
    }
    if (!writer.WritePackedStereo(call.Packed.data(), blockFrames)) {
      failure = WriteFailure(output.Shown, writer.Error);
      return false;
    }
    if (call.Tail) return true;
    if (Host.BreakRequested()) {
      failure = Stopped(source);
      return false;
    }
    Host.SetProgress(reader.GetPosition());
    return true;
  };
  if (first == 0) {
    failure = TFailure{TFailureKind::SourceUnreadable, source, reader.Error};
  } else if (ring.Pass(fill, emit) && reader.CutShort) {
    // The song ends before its header says, perhaps cut while it was read: what was there is the
    // result, and the user is told.
    Host.Warn({TWarningKind::CutShort, source});
  }

  // A header that cannot be finished (a full disk) makes the file unusable: not a success.
  if (!writer.Close() && !failure) failure = WriteFailure(output.Shown, writer.Error);
  reader.Close();
  Host.SetProgress(0);
  if (failure) return *failure;
  return {};
}
