#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "analysis/stereohistogram.h"
#include "audio/waveread.h"
#include "dsp/complexfft.h"
#include "preview/previewcontrols.h"

// The preview's per-block processing: the source reader, the two 2N-value windows per channel and
// the two FFT frames, turning the next N source frames into N frames of 16-bit stereo PCM.
//
// Contract:
// - Everything is allocated by the constructor; Open and SetWaveOutData allocate nothing (a
//   histogram given to it must have been made for at least N points).
// - Each SetWaveOutData call emits the block read by the call before it (one block of processing
//   delay): the first call's PCM is the processed lead-in before the source's first frame.
// - Each block may also be had as the original: the source frames the processed block stands for,
//   scaled by the same volume, sample for sample in step with it, so that a listener can switch
//   between the two anywhere inside a block.
// - Seek moves the reader without clearing the windows, so the next block joins the new position
//   to the previous one.
// - Owned by one thread at a time (the preview thread while a preview plays); no locking inside.
class TPreviewBlock {
public:
  explicit TPreviewBlock(int frameLength);
  TPreviewBlock(const TPreviewBlock&) = delete;
  TPreviewBlock& operator=(const TPreviewBlock&) = delete;

  bool Open(const std::filesystem::path& source) { return Reader.Open(source); }

  // Where one block goes. Processed is required; the others are filled when given.
  struct TOutput {
    std::uint8_t* Processed = nullptr;      // 4 × N bytes of 16-bit stereo
    std::uint8_t* Original = nullptr;       // 4 × N bytes: the same frames unprocessed, same volume
    TStereoHistogram* Histogram = nullptr;  // cleared, then filled with the block's source frames
  };

  // Fills pcm (4 × N bytes) with the next block processed with the given settings and volume;
  // false when the read for this block gave no frames.
  bool SetWaveOutData(std::uint8_t* pcm, const TPreviewControls& controls) {
    return SetWaveOutData(TOutput{pcm}, controls);
  }
  bool SetWaveOutData(const TOutput& output, const TPreviewControls& controls);

  // Moves the read position to that fraction of the file's frames (0.0 … 1.0).
  void Seek(double fraction) { Reader.SetPosition(fraction); }
  // The share of the file's frames read so far, 0.0 … 1.0.
  double PlayPosition() const { return Reader.GetPosition(); }
  // The source frame the block emitted by the last SetWaveOutData starts at (the lead-in starts
  // N frames before the first); with a seek in between, where the read it carries began.
  std::int64_t EmittedOrigin() const { return Origin; }

  int FrameLength() const { return N; }
  // The rate the device plays at: the header's, as it stands.
  int SampleRate() const { return static_cast<int>(Reader.Format.nSamplesPerSec); }

  TWaveRead Reader;

private:
  int N;
  std::vector<double> InL, InR, OutL, OutR;  // 2N each
  std::vector<double> DryL, DryR;            // N each: the original block, scaled
  TComplexFFT FrameL, FrameR;
  TComplexFFT HistogramFrame;
  double HistogramLowHz = 0, HistogramHighHz = 0;
  std::int64_t Origin = 0;     // see EmittedOrigin
  std::int64_t ReadStart = 0;  // where the last read began
};

// The settings a block of N frames is processed with: the published ones, with N fixed.
inline TSettings BlockSettings(const TPreviewControls& controls, int frameLength) {
  TSettings settings = controls.Settings;
  settings.FrameLength = frameLength;
  return settings;
}
