#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/simdlevel.h"

// How the key change shifts a stereo song.
enum class TKeyMethod {
  // One set of splice points for both channels, and a resampling that low-passes what it reads
  // faster than the source rate. What the program uses.
  Linked,
  // Each channel spliced at its own pitch periods on a thread of its own, read back with the
  // unfiltered 9-tap sinc: the method of earlier versions, kept byte for byte for comparison and
  // offered only by the command line (--classic-key).
  Classic,
};

// How the linked splicing finds one pitch period from both channels.
enum class TPeriodDetector {
  ChannelMean,        // the period search on (left + right) / 2
  SummedCorrelation,  // the lag whose left and right correlations add up to the most
};

// One splice of the linked splicing: at input frame f, period P, and L further samples (see
// TKeyChangeThread::Splice). Reported to an observer for tests and measurements.
struct TSpliceRecord {
  std::uint64_t At;
  std::uint32_t Period, Length;
};

// Pulls stereo frames: fills up to `count` frames into left and right and returns how many; 0
// means the end of the input (or a failure to read it).
using TStereoSource = std::function<std::uint32_t(float* left, float* right, std::uint32_t count)>;

// The first half of the linked key change: pitch-synchronous splicing of both channels at the same
// points with the same lengths, the period found once per splice from both channels. It hands out
// the stretched signal y, r times longer (r > 1) or shorter than the input, in order.
//
// Contract:
// - y has trunc(inputFrames × r) + 1 samples per channel; Produce hands out y[0 …] in order and,
//   past what the splices wrote or past that length, zeros without end. It returns fewer than
//   `count` samples only when the source ended before inputFrames frames (Failed() is then true).
// - For a source whose channels are identical, each channel of y is exactly what the per-channel
//   splicing of TKeyChangeThread makes of that channel: the same periods, lengths and samples.
// - The source is asked for the input in order, never beyond inputFrames frames, and only as far
//   as the splices need it. Everything runs on the caller's thread.
// - The constructor allocates bounded windows (a few hundred kilobytes whatever the song's length)
//   and throws std::bad_alloc when that fails; Produce allocates nothing.
class TLinkedSplicer {
public:
  TLinkedSplicer(int shift, std::uint32_t sampleRate, std::uint64_t inputFrames, TStereoSource source,
                 TPeriodDetector detector = TPeriodDetector::ChannelMean, TSimdLevel level = BestSimdLevel());
  ~TLinkedSplicer();
  TLinkedSplicer(const TLinkedSplicer&) = delete;
  TLinkedSplicer& operator=(const TLinkedSplicer&) = delete;

  std::uint32_t Produce(float* left, float* right, std::uint32_t count);
  bool Failed() const;
  // Back to the state the constructor left, allocating nothing: the next Produce starts a new
  // input from its first frame, and hands out what a new splicer would.
  void Restart();
  // Input frames beyond f a splice at input frame f may read: the splicing asks its source for
  // input up to f + Reach() before it splices there.
  std::uint64_t Reach() const;
  // Called with every splice as it is made (tests, measurements); empty by default.
  std::function<void(const TSpliceRecord&)> OnSplice;

private:
  struct TState;
  std::unique_ptr<TState> State;
};

// The second half of the linked key change: reads a stretched stereo signal back at r times its
// speed through a Kaiser-windowed sinc whose cut-off is the source's Nyquist frequency divided by
// max(1, r), so that nothing the faster reading would push past the Nyquist frequency folds back.
// The kernel is a polyphase table made by the constructor, interpolated linearly between phases:
// it passes up to 0.9 of the cut-off within 0.1 dB, and what lies 10 % above the cut-off or more is
// at least 60 dB down.
//
// Contract:
// - Output sample i is Σ y[j] × h(r i − j) over the kernel's taps, y[j] = 0 for j < 0; it depends
//   on y and the instruction-set level alone, never on how the output is split into pulls (the
//   file pass and the preview agree bit for bit). The levels differ only by roundings (the vector
//   ones fuse multiply-adds), by far less than a step of a 16-bit sample.
// - Pull makes the next `count` output frames, at most `outputFrames` in all; fewer only at that
//   end or when the stretched source ends (returns fewer than asked for).
// - The constructor allocates (throws std::bad_alloc); Pull allocates nothing.
class TKeyResampler {
public:
  TKeyResampler(double ratio, std::uint64_t outputFrames, TStereoSource stretched, TSimdLevel level = BestSimdLevel());
  ~TKeyResampler();
  TKeyResampler(const TKeyResampler&) = delete;
  TKeyResampler& operator=(const TKeyResampler&) = delete;

  std::uint32_t Pull(float* left, float* right, std::uint32_t count);
  // Taps per output sample (the kernel's width in stretched samples).
  std::uint32_t Taps() const;
  // How far the whole output reads the stretched signal: y[0 … Reach() − 1].
  std::uint64_t Reach() const;
  // Back to the state the constructor left, allocating nothing (Pull then starts anew from
  // output frame 0 on a new stretched signal).
  void Restart();
  // Stretched samples beyond r × i that making output frame i may pull from the source.
  std::uint64_t PullAhead() const;

private:
  struct TState;
  std::unique_ptr<TState> State;
};

// A streaming stereo key shifter by the linked method, for the file pass and the live preview: the
// splicing and the resampling above, chained on the caller's thread.
//
// Contract:
// - shift is −7 … +7; 0 passes the source through unchanged. sampleRate must be a taken rate
//   (IsTakenSampleRate); at any other the source passes through unchanged too.
// - inputFrames is the length the stream will have (the file's frame count; the preview passes the
//   song's): the splicing ends by it, and the output is exactly inputFrames frames long.
// - Pull makes the next `count` output frames on the calling thread, pulling input from the source
//   as it needs it, and returns how many it made: fewer than `count` only when the output has
//   reached inputFrames frames or the source ended early (SourceEnded() then tells which).
// - Pulling a whole song, in pieces of any sizes, gives bit for bit what TEngine::KeyChange
//   writes for it with the linked method (which runs the two halves on two threads).
// - The constructor allocates everything (bounded, a few hundred kilobytes per channel) and throws
//   std::bad_alloc when that fails; Pull allocates nothing and throws nothing. The source is
//   called only from within Pull. One thread at a time.
class TStereoKeyShift {
public:
  using TSource = TStereoSource;

  TStereoKeyShift(int shift, std::uint32_t sampleRate, std::uint64_t inputFrames, TSource source);
  ~TStereoKeyShift();
  TStereoKeyShift(const TStereoKeyShift&) = delete;
  TStereoKeyShift& operator=(const TStereoKeyShift&) = delete;

  std::uint32_t Pull(float* left, float* right, std::uint32_t count);

  std::uint64_t Made() const { return Output; }  // output frames made so far
  // Back to the state the constructor left, allocating nothing and throwing nothing: what Pull
  // makes from here on is, bit for bit, what a new shifter with the same arguments would make of
  // what the source delivers from now on.
  void Restart();
  // Input frames beyond frame i that making output frame i may ask the source for, at most (the
  // splicing's drift from r × f aside, which is a few samples per splice at worst): what a live
  // source must already hold when output frame i is due.
  std::uint64_t InputLead() const;
  std::uint64_t Length() const { return Frames; }  // inputFrames
  // The source returned 0 before the input was complete.
  bool SourceEnded() const;

private:
  std::uint64_t Frames;
  int Shift;
  std::uint32_t Rate;
  std::uint64_t Output = 0;
  TSource Source;  // the pass-through's
  bool Ended = false;
  std::unique_ptr<TLinkedSplicer> Splicer;
  std::unique_ptr<TKeyResampler> Resampler;
};
