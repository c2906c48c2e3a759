#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TStereoKeyShift;

// The streaming key change as a live stream: stereo frames in, the same number out, a fixed delay
// later (Latency, the same at every key, so that a host's compensation holds when the key moves).
//
// Contract:
// - At key 0 the output is the input delayed. At another key it is a shifter of that key run on
//   the input; a shifter set from the stream's start is heard from frame Latency on and gives, frame
//   for frame, what the file pass's key change makes of the stream (up to its end, which a live
//   stream does not have).
// - The key is read per Process call. A new key is heard from that call's first frame: a shifter of
//   the new key starts on the input Latency frames back and its output is cross-faded in over
//   FadeFrames, equal power, from what the old key would have played.
// - The constructor makes a shifter for every key (−7 … +7) at the rate; Reset and Process allocate
//   nothing, lock nothing, make no system call and throw nothing.
// - One thread at a time.
class TLiveKeyShift {
public:
  explicit TLiveKeyShift(double sampleRate);
  ~TLiveKeyShift();
  TLiveKeyShift(const TLiveKeyShift&) = delete;
  TLiveKeyShift& operator=(const TLiveKeyShift&) = delete;

  void Reset();
  // Takes `count` input frames and gives as many output frames; in and out may be the same arrays.
  void Process(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count, int key) {
    // The usual short call: the key as it was, no fade under way, the frames already made ahead.
    if (key == Key && FadeDone == FadeFrames && count <= AheadEnd - AheadAt) {
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t slot = static_cast<std::uint64_t>(Received + i) & (RingFrames - 1);
        const float left = inL[i], right = inR[i];
        RingL[slot] = left;
        RingR[slot] = right;
        outL[i] = AheadL[AheadAt + i];
        outR[i] = AheadR[AheadAt + i];
      }
      Received += count;
      Played += count;
      AheadAt += count;
    } else {
      Pieces(inL, inR, outL, outR, count, key);
    }
  }
  std::uint32_t Latency() const { return Delay; }
  // Input frames a shifter asked for before they had arrived, or after they had left the kept
  // input, since Reset; 0 unless the delay is too short for the shifters' look-ahead.
  std::uint64_t Starved() const { return Misses; }

  static constexpr int MinKey = -7;
  static constexpr int MaxKey = 7;
  static constexpr std::uint32_t FadeFrames = 256;
  // Room for the splicing's drift from its ideal pace, beyond the shifters' own look-ahead.
  static constexpr std::uint32_t DriftFrames = 4096;
  // Frames of output made at a time, the pieces of a long Process call.
  static constexpr std::uint32_t Piece = 1024;
  // Frames a shifter is asked for at least at a time: its output for a short call is made ahead
  // and kept, as a shifter's work per call costs the same for one frame as for a few dozen.
  static constexpr std::uint32_t Batch = 64;

private:
  struct TLane;
  // Process in pieces of at most Piece frames, each rendered from the shifters.
  void Pieces(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count, int key);
  std::uint32_t Feed(TLane& lane, float* left, float* right, std::uint32_t count);
  // The next `count` frames of the key being played (into Key*), then of the fade in progress.
  void Render(float* left, float* right, std::uint32_t count);
  void LaneFrames(int key, float* left, float* right, std::uint32_t count);
  // `count` frames of the lane's shifter from output frame `from` on.
  void ShifterFrames(TLane& lane, std::int64_t from, float* left, float* right, std::uint32_t count);
  void SwitchTo(int key);

  std::uint32_t Rate;
  std::uint32_t Delay = 0;
  std::uint64_t RingFrames = 0;  // a power of two
  std::vector<float> RingL, RingR;
  std::int64_t Received = 0;  // input frames since Reset
  std::int64_t Played = 0;    // output frames since Reset
  std::uint64_t Misses = 0;
  int Key = 0;
  std::array<std::unique_ptr<TLane>, MaxKey - MinKey + 1> Lanes;
  std::vector<float> FadeL, FadeR;  // what the old key would have played over the fade
  std::uint32_t FadeDone = FadeFrames;
  std::vector<float> NewL, NewR;  // a piece of the new key during a fade
  std::vector<float> FadeIn, FadeOut;
  std::vector<float> AheadL, AheadR;  // the playing shifter's frames made ahead, from AheadAt on
  std::uint32_t AheadAt = 0;
  std::uint32_t AheadEnd = 0;
};
