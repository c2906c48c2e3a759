#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/periodsearch.h"
#include "engine/simdlevel.h"

// Shifts the pitch of one channel by the ratio r without changing its length, on a thread of its own:
// first pitch-synchronous splicing makes the channel r times longer (r > 1) or shorter (r < 1) into
// Stretched, then a 9-tap sinc reads Stretched back at r times the speed into Input.
//
// Contract:
// - The caller owns both arrays: Input holds InputCount samples (read by the splicing, overwritten
//   by the result), Stretched holds StretchedCount zeros. Nothing is written outside them: a splice
//   that would run past the end of Stretched is cut there and ends the splicing, because the
//   resampling reads only those StretchedCount samples anyway.
// - Threading: SetParam, Start, Terminate, WaitFor and the destructor belong to the owning thread.
//   Between Start and Finished() the worker alone touches the arrays. Progress and the two flags
//   are the only shared state: Progress and Finished are written by the worker, Terminate's flag by
//   the owner; a Finished() that returns true makes the worker's writes to the arrays visible.
// - Terminate is noticed after the current splice or the current block of 1024 output samples.
// - The destructor terminates and joins a running worker.
// - SetParam allocates the period search's scratch (a few times MaxPeriod floats) and throws
//   std::bad_alloc when that fails; nothing else allocates.
class TKeyChangeThread {
public:
  TKeyChangeThread() = default;
  ~TKeyChangeThread();
  TKeyChangeThread(const TKeyChangeThread&) = delete;
  TKeyChangeThread& operator=(const TKeyChangeThread&) = delete;

  void SetParam(float* input, float* stretched, std::uint32_t inputCount, std::uint32_t stretchedCount,
                std::uint32_t minPeriod, std::uint32_t maxPeriod, std::uint32_t corrLength, double ratio,
                TSimdLevel level = BestSimdLevel());

  void Start();      // runs Execute on a new thread, once
  void Terminate();  // asks the worker to stop; returns at once
  void WaitFor();    // joins the worker; harmless when none runs
  bool Finished() const { return FinishedFlag.load(std::memory_order_acquire); }
  bool Terminated() const { return TerminatedFlag.load(std::memory_order_relaxed); }

  // The worker's body: Splice, then Resample. Public, with its two steps, so that tests can run
  // them on their own thread and look at Progress in between.
  void Execute();
  void Splice();
  void Resample();

  // L, the input samples one splice consumes beside its period P (r > 1), or the output samples it
  // leaves beside them (r < 1): P / (r − 1) or P × r / (1 − r), rounded; never below 1.
  static std::uint32_t SpliceLength(std::uint32_t period, double ratio);

  float* Input = nullptr;
  float* Stretched = nullptr;
  std::uint32_t InputCount = 0;
  std::uint32_t StretchedCount = 0;
  std::uint32_t MinPeriod = 0;
  std::uint32_t MaxPeriod = 0;
  std::uint32_t CorrLength = 0;
  double Ratio = 1.0;
  TSimdLevel Level = TSimdLevel::Plain;

  // 0.0 … 0.5 while splicing, 0.5 … 1.0 while resampling. Written by the worker, read by anyone.
  std::atomic<double> Progress{0.0};

private:
  std::thread Worker;
  std::atomic<bool> TerminatedFlag{false};
  std::atomic<bool> FinishedFlag{false};
  std::unique_ptr<TPeriodSearch> Search;
};
