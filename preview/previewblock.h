#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "analysis/stereohistogram.h"
#include "audio/waveread.h"
#include "dsp/complexfft.h"
#include "preview/previewcontrols.h"
#include "preview/previewloop.h"

// The preview's per-block processing: the source reader, the two 2N-value windows per channel and
// the two FFT frames, turning the next N source frames into N processed frames.
//
// Contract:
// - Everything is allocated by the constructor; Open, Next and SetWaveOutData allocate nothing (a
//   histogram given to them must have been made for at least N points).
// - Each Next call emits the block read by the call before it (one block of processing delay): the
//   first call's block is a silent lead-in before the source's first frame. Its blocks after the
//   lead-in are those the file pass writes for the song, sample for sample, as long as no seek or
//   loop intervenes; in the key-change-only mode they are the source frames themselves.
// - Each block may also be had as the original: the source frames the processed block stands for,
//   sample for sample in step with it, so that a listener can switch between the two anywhere.
// - Seek moves the reader without clearing the windows, so the next block joins the new position
//   to the previous one. A loop does the same inside a read: reaching the loop's end, the read goes
//   on at its beginning, the first frames there cross-faded from the ones that would have followed.
// - Owned by one thread at a time (the preview thread while a preview plays); no locking inside.
class TPreviewBlock {
public:
  explicit TPreviewBlock(int frameLength);
  TPreviewBlock(const TPreviewBlock&) = delete;
  TPreviewBlock& operator=(const TPreviewBlock&) = delete;

  bool Open(const std::filesystem::path& source) { return Reader.Open(source); }

  // Makes the next block with the given settings (the volume is not applied); false when the read
  // for this block gave no frames. The histogram, when given, is cleared and filled with the
  // block's source frames. The block stays readable through the accessors below until the next call.
  bool Next(const TPreviewControls& controls, TStereoHistogram* histogram = nullptr);
  const double* ProcessedLeft() const { return Processed[0]; }
  const double* ProcessedRight() const { return Processed[1]; }
  const double* OriginalLeft() const { return InL.data(); }
  const double* OriginalRight() const { return InR.data(); }
  // The source frame each frame of the block stands for (negative in the lead-in).
  const std::int64_t* SourceFrames() const { return EmittedFrames.data(); }

  // Where one block goes, packed as 16-bit stereo at the controls' volume. Processed is required;
  // the others are filled when given.
  struct TOutput {
    std::uint8_t* Processed = nullptr;      // 4 × N bytes of 16-bit stereo
    std::uint8_t* Original = nullptr;       // 4 × N bytes: the same frames unprocessed, same volume
    TStereoHistogram* Histogram = nullptr;  // cleared, then filled with the block's source frames
  };
  // Next, packed: fills pcm (4 × N bytes) with the block at the controls' volume.
  bool SetWaveOutData(std::uint8_t* pcm, const TPreviewControls& controls) {
    return SetWaveOutData(TOutput{pcm}, controls);
  }
  bool SetWaveOutData(const TOutput& output, const TPreviewControls& controls);

  // Moves the read position to that fraction of the file's frames (0.0 … 1.0).
  void Seek(double fraction) { Reader.SetPosition(fraction); }
  // The loop the reads from now on follow; an inactive one plays on to the end.
  void SetLoop(const TLoopFrames& loop) { Loop = loop; }
  // The share of the file's frames read so far, 0.0 … 1.0.
  double PlayPosition() const { return Reader.GetPosition(); }
  // The source frame the block emitted by the last Next starts at (the lead-in starts N frames
  // before the first); with a seek in between, where the read it carries began.
  std::int64_t EmittedOrigin() const { return EmittedFrames[0]; }

  int FrameLength() const { return N; }
  // The rate the device plays at: the header's, as it stands.
  int SampleRate() const { return static_cast<int>(Reader.Format.nSamplesPerSec); }

  // Frames over which a loop's wrap cross-fades.
  static constexpr int LoopFadeFrames = 256;

  TWaveRead Reader;

private:
  // Reads up to N frames into the windows' upper halves, following the loop; the source frame of
  // each lands in ReadFrames. Returns the frames read.
  std::uint32_t ReadFollowingLoop();

  int N;
  bool Emitted = false;                      // a block has been emitted: the windows hold a read
  std::vector<double> InL, InR, OutL, OutR;  // 2N each
  std::vector<double> Packed;                // 2N: a block at the volume, on its way to 16 bits
  const double* Processed[2] = {nullptr, nullptr};
  std::vector<std::int64_t> ReadFrames, EmittedFrames;  // N each
  std::vector<double> FadeL, FadeR;                     // LoopFadeFrames each
  int FadeCount = 0, FadeDone = 0;                      // frames of FadeL/R there are and mixed
  TLoopFrames Loop;
  TComplexFFT FrameL, FrameR;
  TComplexFFT HistogramFrame;
  double HistogramLowHz = 0, HistogramHighHz = 0;
};

// The settings a block of N frames is processed with: the published ones, with N fixed.
inline TSettings BlockSettings(const TPreviewControls& controls, int frameLength) {
  TSettings settings = controls.Settings;
  settings.FrameLength = frameLength;
  return settings;
}
