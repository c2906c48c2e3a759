#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/complexfft.h"
#include "engine/settings.h"

// The spectral pass as a live stream: stereo frames in, the same number out, N frames later.
//
// Contract:
// - Frame t of the output is frame t − N of what the file pass writes for the stream (before its
//   16-bit packing), N being the frame length in effect: the first N frames after Reset are
//   silence, and the frames of the pass start at the stream's first frame, as the file pass's start
//   at a song's. Wet 1 gives exactly that; wet 0 gives the input delayed by N; between the two the
//   mix, its weight glided (a tenth of a second to settle) so that a move of the control makes no
//   click.
// - The settings are read once per frame of the pass (every N/2 input frames), so a change is heard
//   from the next frame on, faded in by the frames' own overlap. A new frame length is taken at the
//   next frame boundary: the pass restarts at the new length on the input it has kept, and the
//   first frames at the new delay are cross-faded from the old ones over FadeFrames.
// - Everything is allocated by the constructor, for every frame length there is; Reset and Process
//   allocate nothing, lock nothing, make no system call and throw nothing.
// - One thread at a time.
class TLiveVocalRemover {
public:
  explicit TLiveVocalRemover(double sampleRate);
  TLiveVocalRemover(const TLiveVocalRemover&) = delete;
  TLiveVocalRemover& operator=(const TLiveVocalRemover&) = delete;

  // The state before a stream: nothing received, silence in the delay. The first Process after it
  // takes its frame length and its mix at once.
  void Reset();
  // Takes `count` input frames and gives as many output frames; in and out may be the same arrays.
  void Process(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count,
               const TSettings& settings, double wet) {
    const double target = wet < 0.0 ? 0.0 : wet > 1.0 ? 1.0 : wet;
    // The usual short call: within a hop (where the settings are not looked at), the mix settled
    // on the pass or on the input.
    if (!Fresh && ReadyAt >= 0 && Received + count <= Due && Mix == target && (Mix == 1.0 || Mix == 0.0))
      Play(inL, inR, outL, outR, count);
    else
      Pieces(inL, inR, outL, outR, count, settings, target);
  }
  // The delay from input to output, in frames: the frame length in effect (or to be taken by the
  // first Process after Reset).
  int Latency() const { return N; }
  // Whether a Process of `count` frames looks at its settings (beyond the wet share): the first
  // after Reset and one that reaches the next frame of the pass do; any other may be handed the
  // settings of an earlier call.
  bool ReadsSettings(std::uint32_t count) const { return Fresh || Received + count > Due; }

  static constexpr int LargestFrame = SettingLimits::FrameLengths.back();
  static constexpr int FadeFrames = 1024;

private:
  struct TPass;
  void Start(int frameLength);
  // Reads input frames [from, from + count) of the kept history into dst, zeros before frame 0.
  void History(std::int64_t from, int count, double* left, double* right) const;
  // Adds the pass's frame that starts at input frame `start` into Acc; frames before the stream's
  // first frame are left out.
  void AddFrame(std::int64_t start, const TSettings& settings);
  // Hands the hop Acc has finished to Ready and moves AccAt on a hop; the history's matching frames are Dry's
  // from then on, copied there by MakeDry when the mix first needs them (the pass alone never does).
  void TakeHop(std::int64_t hopStart);
  void ChangeFrameLength(int frameLength, const TSettings& settings);
  void MakeDry();
  // Takes `count` input frames and plays as many of the hop, the mix settled on 1 or 0.
  void Play(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count) {
    // Each frame goes to the history before its output is written: out may be the same array as in.
    if (Mix != 1.0) MakeDry();
    const double* l = (Mix == 1.0 ? ReadyL : DryL.data()) + ReadyAt;
    const double* r = (Mix == 1.0 ? ReadyR : DryR.data()) + ReadyAt;
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto slot = static_cast<std::size_t>((Received + i) & (HistoryFrames - 1));
      const float left = inL[i], right = inR[i];
      HistL[slot] = left;
      HistR[slot] = right;
      outL[i] = static_cast<float>(l[i]);
      outR[i] = static_cast<float>(r[i]);
    }
    Received += count;
    ReadyAt += static_cast<int>(count);
  }
  // Process in pieces that end where a frame of the pass is due.
  void Pieces(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count,
              const TSettings& settings, double target);
  void NextFrame(int wanted, const TSettings& settings);
  void MixPiece(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t piece, double target);

  double Rate;
  double Glide;  // the mix weight's step towards its target per frame, as a share of the way
  int N = 16384, Hop = 8192;
  bool Fresh = true;                   // nothing processed since Reset
  std::int64_t Received = 0;           // input frames taken since Reset
  std::int64_t Due = 0;                // Received at which the next frame of the pass is made
  int ReadyAt = 0;                     // the next Ready frame to hand out; negative: silence first
  double Mix = 1.0;                    // the wet share being played
  std::vector<double> HistL, HistR;    // input, a ring of HistoryFrames
  std::vector<double> FrameL, FrameR;  // one frame's input, gathered from the ring
  // The overlap-add of the frames made: from AccAt on, the next frame's output (its first half
  // holding what the frames before added). The frames move through AccSpan frame lengths of it
  // and back to its start, so that a finished hop is played where it was made.
  std::vector<double> AccL, AccR;
  std::size_t AccAt = 0;
  double* ReadyL = nullptr;  // the hop being played: the pass's result, in Acc
  double* ReadyR = nullptr;
  std::vector<double> DryL, DryR;  // and the input it stands for, once made
  std::int64_t DryFrom = 0;        // the input frame Dry's hop starts at
  bool DryMade = true;
  std::vector<double> FadeL, FadeR;     // a frame-length change: the old length's frames
  std::vector<double> FadeIn, FadeOut;  // FadeFrames weights each, equal power
  std::array<std::unique_ptr<TComplexFFT>, SettingLimits::FrameLengths.size()> Fft, Spare;
  TComplexFFT* FftL = nullptr;
  TComplexFFT* FftR = nullptr;

  static constexpr std::int64_t HistoryFrames = 2 * LargestFrame;
  static constexpr std::size_t AccSpan = 4;
};
