#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Carries the finished samples of the key change from its two workers to the thread that writes the
// file: a bounded queue per channel (0 left, 1 right), with one lock and two conditions for the
// three threads.
//
// Contract:
// - Put and Finish belong to the worker of their channel; WaitUntil, Take and Abort to the writing
//   thread. Finished and BothFinished may be called by anyone.
// - Put blocks while its queue lacks room for the samples and returns false once the output has
//   been aborted, or at once when `count` exceeds the capacity.
// - WaitUntil sleeps until both queues hold half their capacity or more, until a worker has finished
//   since the previous call, until Abort, or until the deadline, whichever comes first. It never
//   returns early for any other reason, so a loop around it does not spin.
// - A worker that finishes incomplete aborts the output: the other channel can never be written
//   beyond it, so its worker is released from Put rather than left waiting.
// - Allocates only in the constructor (throws std::bad_alloc there).
class TKeyChangeOutput {
public:
  explicit TKeyChangeOutput(std::uint32_t capacity);
  TKeyChangeOutput(const TKeyChangeOutput&) = delete;
  TKeyChangeOutput& operator=(const TKeyChangeOutput&) = delete;

  bool Put(int channel, const float* samples, std::uint32_t count);
  void Finish(int channel, bool complete);

  void WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Moves the frames both queues hold, at most `count`, into left and right; returns how many.
  std::uint32_t Take(float* left, float* right, std::uint32_t count);
  void Abort();

  bool BothFinished() const;
  bool WasAborted() const;
  std::uint32_t Capacity() const { return QueueCapacity; }

private:
  struct TQueue {
    std::vector<float> Ring;
    std::uint64_t Taken = 0;  // samples taken so far; Ring[Taken % capacity] is the oldest held
    std::uint64_t Put = 0;    // samples put so far
    bool Finished = false;
  };
  std::uint64_t Held(int channel) const { return Queues[channel].Put - Queues[channel].Taken; }
  bool WriterShouldWake() const;

  const std::uint32_t QueueCapacity;
  mutable std::mutex Lock;
  std::condition_variable WriterWake;  // the writing thread waits here
  std::condition_variable RoomWake;    // workers wait here for room
  TQueue Queues[2];
  int FinishedCount = 0;
  int FinishedSeen = 0;  // FinishedCount at the writing thread's last WaitUntil
  bool Aborted = false;
};
