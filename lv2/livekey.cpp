#include "lv2/livekey.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/keyshift.h"
#include "engine/settings.h"

namespace {
// The length a live shifter is made for: no stream reaches it (a year at 384 kHz is 1.2e13 frames).
constexpr std::uint64_t Endless = std::uint64_t{1} << 46;
}  // namespace

// A shifter of one key, where its input has got to, and from which output frame it is heard.
struct TLiveKeyShift::TLane {
  std::unique_ptr<TStereoKeyShift> Shift;
  std::int64_t Read = 0;     // the input frame its source hands over next
  std::int64_t HeardAt = 0;  // the output frame that is its output frame 0
};

TLiveKeyShift::TLiveKeyShift(double sampleRate)
    : Rate(static_cast<std::uint32_t>(sampleRate > 0 ? std::lround(sampleRate) : SettingLimits::FallbackSampleRate)),
      FadeL(FadeFrames),
      FadeR(FadeFrames),
      NewL(Piece),
      NewR(Piece),
      FadeIn(FadeFrames),
      FadeOut(FadeFrames),
      AheadL(Batch),
      AheadR(Batch) {
  std::uint64_t lead = 0;
  for (int key = MinKey; key <= MaxKey; ++key) {
    if (key == 0) continue;
    auto lane = std::make_unique<TLane>();
    TLane* self = lane.get();
    lane->Shift = std::make_unique<TStereoKeyShift>(
        key, Rate, Endless,
        [this, self](float* left, float* right, std::uint32_t count) { return Feed(*self, left, right, count); });
    lead = std::max(lead, lane->Shift->InputLead());
    Lanes[key - MinKey] = std::move(lane);
  }
  // The fade plays the old key FadeFrames ahead, so its shifter reads that much further too.
  Delay = static_cast<std::uint32_t>(lead + DriftFrames + FadeFrames);
  RingFrames = std::bit_ceil(2 * std::uint64_t{Delay} + 2 * Piece);
  RingL.assign(RingFrames, 0.0f);
  RingR.assign(RingFrames, 0.0f);
  for (std::uint32_t i = 0; i < FadeFrames; ++i) {
    const double x = static_cast<double>(i + 1) / (FadeFrames + 1);
    FadeIn[i] = static_cast<float>(std::sin(std::numbers::pi / 2 * x));
    FadeOut[i] = static_cast<float>(std::cos(std::numbers::pi / 2 * x));
  }
  Reset();
}

TLiveKeyShift::~TLiveKeyShift() = default;

void TLiveKeyShift::Reset() {
  std::fill(RingL.begin(), RingL.end(), 0.0f);
  std::fill(RingR.begin(), RingR.end(), 0.0f);
  Received = Played = 0;
  Misses = 0;
  Key = 0;
  FadeDone = FadeFrames;
  AheadAt = AheadEnd = 0;
}

std::uint32_t TLiveKeyShift::Feed(TLane& lane, float* left, float* right, std::uint32_t count) {
  // What has arrived and is still kept; a shifter asks for more than it needs and takes less.
  const std::int64_t oldest = std::max<std::int64_t>(0, Received - static_cast<std::int64_t>(RingFrames));
  if (lane.Read < oldest) {
    Misses += static_cast<std::uint64_t>(oldest - lane.Read);
    lane.Read = oldest;
  }
  const auto ready = static_cast<std::uint32_t>(std::min<std::int64_t>(count, Received - lane.Read));
  for (std::uint32_t i = 0; i < ready; ++i) {
    const std::uint64_t slot = static_cast<std::uint64_t>(lane.Read + i) & (RingFrames - 1);
    left[i] = RingL[slot];
    right[i] = RingR[slot];
  }
  lane.Read += ready;
  if (ready > 0) return ready;
  // Asked for input that has not arrived: a delay too short for the look-ahead. Silence keeps the
  // shifter going (it takes an empty answer for the end of its input).
  left[0] = right[0] = 0.0f;
  ++Misses;
  ++lane.Read;
  return 1;
}

void TLiveKeyShift::LaneFrames(int key, float* left, float* right, std::uint32_t count) {
  if (key == 0) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::int64_t at = Played + i - Delay;
      const std::uint64_t slot = static_cast<std::uint64_t>(at) & (RingFrames - 1);
      left[i] = at >= 0 ? RingL[slot] : 0.0f;
      right[i] = at >= 0 ? RingR[slot] : 0.0f;
    }
    return;
  }
  TLane& lane = *Lanes[key - MinKey];
  // Frames made ahead by an earlier call first; a short call's frames come from a batch made
  // ahead, a long call's straight from the shifter.
  std::uint32_t done = std::min(count, AheadEnd - AheadAt);
  std::copy_n(AheadL.begin() + AheadAt, done, left);
  std::copy_n(AheadR.begin() + AheadAt, done, right);
  AheadAt += done;
  while (done < count) {
    const std::int64_t from = Played + done;
    if (count - done >= Batch) {
      ShifterFrames(lane, from, left + done, right + done, count - done);
      break;
    }
    ShifterFrames(lane, from, AheadL.data(), AheadR.data(), Batch);
    const std::uint32_t taken = count - done;
    std::copy_n(AheadL.begin(), taken, left + done);
    std::copy_n(AheadR.begin(), taken, right + done);
    AheadAt = taken;
    AheadEnd = Batch;
    done = count;
  }
}

void TLiveKeyShift::ShifterFrames(TLane& lane, std::int64_t from, float* left, float* right, std::uint32_t count) {
  // Before the frame it is heard from, the lane is silent (the delay after the stream's start).
  std::uint32_t silent = 0;
  if (from < lane.HeardAt) silent = static_cast<std::uint32_t>(std::min<std::int64_t>(count, lane.HeardAt - from));
  std::fill_n(left, silent, 0.0f);
  std::fill_n(right, silent, 0.0f);
  const std::uint32_t made = lane.Shift->Pull(left + silent, right + silent, count - silent);
  std::fill(left + silent + made, left + count, 0.0f);
  std::fill(right + silent + made, right + count, 0.0f);
}

void TLiveKeyShift::Render(float* left, float* right, std::uint32_t count) {
  LaneFrames(Key, left, right, count);
  const std::uint32_t fading = std::min(count, FadeFrames - FadeDone);
  for (std::uint32_t i = 0; i < fading; ++i) {
    left[i] = FadeL[FadeDone + i] * FadeOut[FadeDone + i] + left[i] * FadeIn[FadeDone + i];
    right[i] = FadeR[FadeDone + i] * FadeOut[FadeDone + i] + right[i] * FadeIn[FadeDone + i];
  }
  FadeDone += fading;
}

// What was playing is rendered FadeFrames ahead to fade from; the new key's shifter starts on the
// input the output is due to stand for, or at the stream's start while the delay has not passed.
void TLiveKeyShift::SwitchTo(int key) {
  Render(NewL.data(), NewR.data(), FadeFrames);
  std::copy_n(NewL.begin(), FadeFrames, FadeL.begin());
  std::copy_n(NewR.begin(), FadeFrames, FadeR.begin());
  FadeDone = 0;
  Key = key;
  // What the old key made ahead is not the new key's.
  AheadAt = AheadEnd = 0;
  if (key != 0) {
    TLane& lane = *Lanes[key - MinKey];
    lane.Shift->Restart();
    lane.Read = std::max<std::int64_t>(0, Played - Delay);
    lane.HeardAt = lane.Read + Delay;
  }
}

void TLiveKeyShift::Pieces(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count, int key) {
  key = std::clamp(key, MinKey, MaxKey);
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint32_t piece = std::min(count - done, Piece);
    for (std::uint32_t i = 0; i < piece; ++i) {
      const std::uint64_t slot = static_cast<std::uint64_t>(Received + i) & (RingFrames - 1);
      RingL[slot] = inL[done + i];
      RingR[slot] = inR[done + i];
    }
    Received += piece;
    if (key != Key) SwitchTo(key);
    Render(outL + done, outR + done, piece);
    Played += piece;
    done += piece;
  }
}
