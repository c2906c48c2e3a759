#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/periodsearch.h"
#include "engine/simdlevel.h"

// What a key shift needs at a sample rate: the pitch ratio r = 2^(shift / 12) and the period search
// over 2 ms … 40 ms with 10 ms of products (88, 1764 and 441 samples at 44.1 kHz).
struct TKeyChangeSetup {
  double Ratio;
  std::uint32_t MinPeriod, MaxPeriod, CorrLength;
};
TKeyChangeSetup KeyChangeSetup(int shift, std::uint32_t sampleRate);

// The length of the stretched channel the resampling reads: trunc(frames × r) + 1, from the frame
// count the file's header declares.
std::uint64_t StretchedCountFor(std::uint32_t headerFrames, double ratio);

// Shifts the pitch of one channel by the ratio r without changing its length, on a thread of its own,
// as a stream: pitch-synchronous splicing makes the channel r times longer (r > 1) or shorter
// (r < 1), and a 9-tap sinc reads that stretched signal back at r times the speed. Both steps only
// look a bounded distance ahead, so the worker keeps a window of each signal and no more:
// about 2 × MaxPeriod + L(MaxPeriod) input and as much stretched signal plus one output block, a
// few hundred kilobytes at 44.1 kHz whatever the length of the song.
//
// Contract:
// - The output is exactly InputCount samples, handed to the sink in blocks of at most OutputBlock,
//   in order. It is bit for bit what splicing the whole channel into an array of StretchedCount
//   zeros and resampling that array in blocks of OutputBlock would give (TKeyChangeWholeFile).
// - The source is asked for input in order and must deliver InputCount samples in all; a source
//   that ends early ends the work there, Complete() false. A sink that returns false ends it too.
// - Threading: SetParam, Start, Terminate, WaitFor and the destructor belong to the owning thread;
//   Source and Sink are called on the worker's thread only (on the caller's for Execute()).
//   Finished and the terminate flag are the shared state; a Finished() that returns true makes
//   Complete() and everything the worker wrote visible. The finished callback runs on the worker
//   thread right after Finished() turns true, as its last act.
// - Terminate is noticed after the current splice or output block; it does not wake a sink or
//   source that blocks, so their owner must release them.
// - SetParam allocates the windows and the period search's scratch and throws std::bad_alloc when
//   that fails, or when a window would pass 2^20 samples (periods no taken sample rate has);
//   nothing else allocates.
class TKeyChangeThread {
public:
  // Fills dst with up to `count` further input samples; returns how many, 0 at the end or on failure.
  using TSource = std::function<std::uint32_t(float* dst, std::uint32_t count)>;
  // Takes the next `count` output samples; false stops the worker.
  using TSink = std::function<bool(const float* samples, std::uint32_t count)>;

  // Output samples per block: between two looks at the terminate flag, and the unit in which the
  // resampling is split (which decides the last bit of a few samples, so it never changes).
  static constexpr std::uint32_t OutputBlock = 1024;

  TKeyChangeThread() = default;
  ~TKeyChangeThread();
  TKeyChangeThread(const TKeyChangeThread&) = delete;
  TKeyChangeThread& operator=(const TKeyChangeThread&) = delete;

  void SetParam(TSource source, TSink sink, std::uint32_t inputCount, std::uint64_t stretchedCount,
                std::uint32_t minPeriod, std::uint32_t maxPeriod, std::uint32_t corrLength, double ratio,
                TSimdLevel level = BestSimdLevel());

  void Start(std::function<void()> onFinished = {});  // runs Execute on a new thread, once
  void Terminate();                                   // asks the worker to stop; returns at once
  void WaitFor();                                     // joins the worker; harmless when none runs
  bool Finished() const { return FinishedFlag.load(std::memory_order_acquire); }
  bool Terminated() const { return TerminatedFlag.load(std::memory_order_relaxed); }
  // All InputCount output samples went to the sink. Read after Finished() or WaitFor().
  bool Complete() const { return CompleteFlag; }

  // The worker's body; public so that tests can run a channel on their own thread.
  void Execute();

  // Samples in the input and the stretched window, fixed by SetParam (tests probe lengths around them).
  std::size_t InputWindow() const { return Input.size(); }
  std::size_t StretchedWindow() const { return Stretched.size(); }

  // L, the input samples one splice consumes beside its period P (r > 1), or the output samples it
  // leaves beside them (r < 1): P / (r − 1) or P × r / (1 − r), rounded; never below 1.
  static std::uint32_t SpliceLength(std::uint32_t period, double ratio);

  // One splice of period P and length L = SpliceLength(P) at input position f into stretched
  // position o. xf is x + f, with `remaining` = n − f samples of x left; yo is y + o, with `room`
  // samples of y left, never written past. Reads xf[0 … max(2P, L) − 1] (r > 1) or
  // xf[0 … P + L − 1] (r < 1), cut at `remaining`. Returns how far f and o advance.
  struct TStep {
    std::uint64_t Consumed, Produced;
  };
  static TStep Splice(const float* xf, std::uint64_t remaining, float* yo, std::uint64_t room, std::uint32_t period,
                      std::uint32_t length, double ratio);

  std::uint32_t InputCount = 0;
  std::uint64_t StretchedCount = 0;
  std::uint32_t MinPeriod = 0;
  std::uint32_t MaxPeriod = 0;
  std::uint32_t CorrLength = 0;
  double Ratio = 1.0;
  TSimdLevel Level = TSimdLevel::Plain;

private:
  bool ReadInput(std::uint64_t from, std::uint64_t to);
  void SlideStretched(std::uint64_t keep);

  TSource Source;
  TSink Sink;
  std::function<void()> OnFinished;
  std::unique_ptr<TPeriodSearch> Search;

  // Input window: x[InputBase … InputBase + InputFill − 1] in Input[0 …].
  std::vector<float> Input;
  std::uint64_t InputBase = 0;
  std::uint64_t InputFill = 0;
  // Stretched window: y[StretchedBase …] in Stretched[0 …]; zeros from the splicing's write
  // position on, as the whole-channel array holds them.
  std::vector<float> Stretched;
  std::uint64_t StretchedBase = 0;
  std::uint64_t Written = 0;  // y[0 … Written − 1] are final
  std::vector<float> Output;  // one block

  std::thread Worker;
  std::atomic<bool> TerminatedFlag{false};
  std::atomic<bool> FinishedFlag{false};
  bool CompleteFlag = false;
};
