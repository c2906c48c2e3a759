#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/stereohistogram.h"
#include "preview/previewblock.h"
#include "preview/previewcontrols.h"
#include "preview/previewloop.h"

class TStereoKeyShift;

// What a block of the preview is made with, asked for just before the block is made.
struct TBlockOrders {
  TPreviewControls Controls;
  double Seek = -1.0;                     // a share of the song to read on from; below 0: none
  TLoopFrames Loop;                       // the loop the reads follow from this block on
  TStereoHistogram* Histogram = nullptr;  // filled with the block's source frames when given
};

// Whoever drives the stream: asked for the orders of each block as the stream needs it.
class TStreamFeed {
public:
  virtual ~TStreamFeed() = default;
  // `block` counts the blocks from 0; the block's first frame will be frame `at` of the stream.
  virtual TBlockOrders NextBlock(std::uint64_t block, std::uint64_t at) = 0;
};

// The preview's sound as one stream of frames, handed out in pieces of any length (the device's
// buffers), decoupled from the processing's blocks of N frames: blocks are made only as the
// stream's consumers need them.
//
// - Frame t of the stream is, at key 0, frame t of the blocks (the silent lead-in of N frames
//   first). At another key it is frame t of the streaming key shifter's output, the shifter fed
//   with the blocks as the file pass writes them (16-bit), started at the song's first frame when
//   the key is set from the start (so that the song plays as the file pass writes it at that key),
//   or at the frame where the key changed: the new shifter starts a little before that frame on the
//   blocks' recent frames, which the stream keeps, and its output is cross-faded in over
//   KeyFadeFrames. The original (A/B) is the blocks' source frames, in step with either.
// - The volume and the key are read per piece; the settings, seek and loop per block (TStreamFeed).
// - The stream ends after the last block the processing emits; Render then gives fewer frames.
// - Everything is allocated by the constructor except a shifter, made at a change of key.
// - One thread at a time (the preview thread).
class TPreviewStream {
public:
  TPreviewStream(std::unique_ptr<TPreviewBlock> block, TStreamFeed& feed);
  ~TPreviewStream();
  TPreviewStream(const TPreviewStream&) = delete;
  TPreviewStream& operator=(const TPreviewStream&) = delete;

  // Renders the next `frames` frames (at most MaxPiece) as 16-bit stereo in both forms at the
  // volume's gain and the key (semitones); returns how many belong to the stream, the rest being
  // silence: fewer than `frames` only at its end, 0 once it has ended.
  std::uint32_t Render(std::uint8_t* processed, std::uint8_t* original, std::uint32_t frames, double volume, int key);

  // The frames handed out so far, and the source frame the next one stands for (negative in the
  // lead-in; after the end, one past the last).
  std::uint64_t Position() const { return Out; }
  std::int64_t NextSourceFrame();
  // The share of the song read so far.
  double ReadPosition() const { return Block->PlayPosition(); }
  const TPreviewBlock& Blocks() const { return *Block; }

  static constexpr std::uint32_t MaxPiece = 32768;
  static constexpr int KeyFadeFrames = 256;
  // Frames a new shifter runs on before the frame it is heard from.
  static constexpr std::uint32_t WarmUpFrames = 8192;
  // Frames of the blocks kept: the warm-up behind the output and whatever a shifter reads ahead.
  static constexpr std::uint32_t RingFrames = 1u << 17;

private:
  struct TLane;
  bool Fill(std::uint64_t upTo);  // false when the stream ends before upTo
  std::int64_t TagAt(std::uint64_t at) const { return Tags[at & (RingFrames - 1)]; }
  std::uint32_t ShifterInput(TLane& lane, float* left, float* right, std::uint32_t count);
  std::unique_ptr<TLane> StartLane(int key, std::uint64_t at);
  // Frames of one lane (a shifter's, or the blocks' own when lane is null) from frame Out on.
  void LaneFrames(TLane* lane, double* left, double* right, std::uint32_t count);
  std::uint64_t SongLength() const;

  std::unique_ptr<TPreviewBlock> Block;
  TStreamFeed& Feed;
  const int N;
  std::vector<double> SL, SR, DL, DR;  // the blocks' frames and their originals, by stream frame
  std::vector<std::int64_t> Tags;      // the source frame of each
  std::uint64_t Produced = 0;          // frames of the blocks in the ring so far
  std::uint64_t Out = 0;               // frames handed out
  std::uint64_t BlockCount = 0;        // blocks made
  int BlockAt = 0, BlockLen = 0;       // frames of the current block copied, and there are
  bool LastGot = false;                // the last block's read gave frames
  bool Ended = false;                  // EndAt is the stream's length
  std::uint64_t EndAt = 0;
  TMode Mode = TMode::RemoveVocal;  // of the latest block

  int Key = 0;                    // the key being played, or faded into
  std::unique_ptr<TLane> Lane;    // the shifter of Key; none at key 0 or before the song's start
  std::unique_ptr<TLane> Fading;  // the shifter faded out (none: the blocks' own frames)
  int FadeDone = KeyFadeFrames;
  std::vector<double> AL, AR, BL, BR;   // MaxPiece each: the two lanes of a piece
  std::vector<float> FL, FR;            // MaxPiece each: a shifter's output
  std::vector<std::uint8_t> Quantized;  // the blocks as the file pass writes them, on their way in
};
