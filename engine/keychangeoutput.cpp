/*
 * Two ring queues, one per channel, share one mutex. Workers Put samples and Finish their channel,
 * while the writer waits in WaitUntil and Takes only as many frames as both channels hold.
 * Producers short of room sleep on RoomWake, and the writer sleeps on WriterWake. Abort, or a
 * Finish marked incomplete, sets Aborted and releases both sides.
 */
#include "engine/keychangeoutput.h"

#include <algorithm>
#include <cstring>

TKeyChangeOutput::TKeyChangeOutput(std::uint32_t capacity) : QueueCapacity(capacity) {
  for (auto& queue : Queues) queue.Ring.assign(capacity, 0.0f);
}

// With a capacity of 65536, both channels must hold 32768 samples before fullness alone wakes the
// writer; a Finish counts only until WaitUntil has seen it.
bool TKeyChangeOutput::WriterShouldWake() const {
  return Aborted || FinishedCount != FinishedSeen || std::min(Held(0), Held(1)) >= QueueCapacity / 2;
}

bool TKeyChangeOutput::Put(int channel, const float* samples, std::uint32_t count) {
  // A count above the capacity could never satisfy the room predicate below and would wait
  // forever, so it is refused.
  if (count > QueueCapacity) return false;
  std::unique_lock lock(Lock);
  TQueue& queue = Queues[channel];
  RoomWake.wait(lock, [&] { return Aborted || QueueCapacity - Held(channel) >= count; });
  if (Aborted) return false;
  // Into the ring in at most two pieces.
  const std::uint64_t at = queue.Put % QueueCapacity;
  const std::uint64_t first = std::min<std::uint64_t>(count, QueueCapacity - at);
  std::memcpy(queue.Ring.data() + at, samples, first * sizeof(float));
  std::memcpy(queue.Ring.data(), samples + first, (count - first) * sizeof(float));
  queue.Put += count;
  if (WriterShouldWake()) WriterWake.notify_one();
  return true;
}

void TKeyChangeOutput::Finish(int channel, bool complete) {
  {
    std::lock_guard lock(Lock);
    Queues[channel].Finished = true;
    ++FinishedCount;
    // An incomplete channel aborts the whole output, so the other producer and the writer stop
    // waiting.
    if (!complete) Aborted = true;
  }
  WriterWake.notify_one();
  RoomWake.notify_all();
}

void TKeyChangeOutput::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(Lock);
  WriterWake.wait_until(lock, deadline, [&] { return WriterShouldWake(); });
  // Records the finishes seen, so the same Finish does not wake the next wait at once.
  FinishedSeen = FinishedCount;
}

std::uint32_t TKeyChangeOutput::Take(float* left, float* right, std::uint32_t count) {
  std::uint32_t frames = 0;
  {
    std::lock_guard lock(Lock);
    // Only frames both channels hold, so left and right stay in step.
    frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::min(Held(0), Held(1))));
    float* out[2] = {left, right};
    for (int channel = 0; channel < 2; ++channel) {
      TQueue& queue = Queues[channel];
      const std::uint64_t at = queue.Taken % QueueCapacity;
      const std::uint64_t first = std::min<std::uint64_t>(frames, QueueCapacity - at);
      std::memcpy(out[channel], queue.Ring.data() + at, first * sizeof(float));
      std::memcpy(out[channel] + first, queue.Ring.data(), (frames - first) * sizeof(float));
      queue.Taken += frames;
    }
  }
  if (frames > 0) RoomWake.notify_all();
  return frames;
}

void TKeyChangeOutput::Abort() {
  {
    std::lock_guard lock(Lock);
    Aborted = true;
  }
  WriterWake.notify_one();
  RoomWake.notify_all();
}

bool TKeyChangeOutput::BothFinished() const {
  std::lock_guard lock(Lock);
  return Queues[0].Finished && Queues[1].Finished;
}

bool TKeyChangeOutput::WasAborted() const {
  std::lock_guard lock(Lock);
  return Aborted;
}
