#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/periodsearch.h"
#include "engine/result.h"
#include "engine/stagehost.h"
#include "engine/simdlevel.h"

// The key change on whole files: both channels read whole into memory, spliced into
// whole stretched arrays and resampled in place. Nothing in the program calls it; the tests keep it
// as the reference whose files the streaming stage (TEngine::KeyChange) must match byte for byte.
// It takes about 9 bytes of memory per frame and channel.
// It returns its failures as the streaming stage does.
TStageResult KeyChangeWholeFile(TStageHost& host, const std::filesystem::path& source,
                                const std::filesystem::path& dest, int shift);

// One channel of KeyChangeWholeFile on a thread of its own: Splice makes Input r times longer or
// shorter into Stretched, Resample reads Stretched back at r times the speed into Input.
//
// Contract:
// - The caller owns both arrays: Input holds InputCount samples (read by the splicing, overwritten
//   by the result), Stretched holds StretchedCount zeros. Nothing is written outside them: a splice
//   that would run past the end of Stretched is cut there and ends the splicing.
// - Threading: SetParam, Start, Terminate, WaitFor and the destructor belong to the owning thread.
//   Between Start and Finished() the worker alone touches the arrays. Progress and the two flags
//   are the only shared state; a Finished() that returns true makes the worker's writes visible.
// - Terminate is noticed after the current splice or the current block of output samples.
// - SetParam allocates the period search's scratch and throws std::bad_alloc when that fails.
class TKeyChangeWholeFile {
public:
  TKeyChangeWholeFile() = default;
  ~TKeyChangeWholeFile();
  TKeyChangeWholeFile(const TKeyChangeWholeFile&) = delete;
  TKeyChangeWholeFile& operator=(const TKeyChangeWholeFile&) = delete;

  void SetParam(float* input, float* stretched, std::uint32_t inputCount, std::uint32_t stretchedCount,
                std::uint32_t minPeriod, std::uint32_t maxPeriod, std::uint32_t corrLength, double ratio,
                TSimdLevel level = BestSimdLevel());

  void Start();
  void Terminate();
  void WaitFor();
  bool Finished() const { return FinishedFlag.load(std::memory_order_acquire); }
  bool Terminated() const { return TerminatedFlag.load(std::memory_order_relaxed); }

  void Execute();  // Splice, then Resample
  void Splice();
  void Resample();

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
