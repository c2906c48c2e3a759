#include "preview/previewblock.h"

#include <algorithm>
#include <numeric>

#include "analysis/songanalysis.h"
#include "audio/wavewrite.h"
#include "engine/vocalcore.h"

TPreviewBlock::TPreviewBlock(int frameLength)
    : N(frameLength),
      InL(2 * frameLength),
      InR(2 * frameLength),
      OutL(2 * frameLength),
      OutR(2 * frameLength),
      Packed(2 * frameLength),
      ReadFrames(frameLength),
      EmittedFrames(frameLength),
      FadeL(LoopFadeFrames),
      FadeR(LoopFadeFrames),
      FrameL(frameLength),
      FrameR(frameLength),
      HistogramFrame(frameLength) {
  // N is fixed for the whole preview, so the window is made once rather than before every block;
  // the frames never change it. At N = 32768 that saves 65536 cosines a block.
  FrameL.MakeHanningWindow();
  FrameR.MakeHanningWindow();
  HistogramFrame.MakeHanningWindow();
  // The band the song's own analysis counts, so that a block can be laid over the whole song.
  const TAnalysisOptions song;
  HistogramLowHz = song.LowFreq;
  HistogramHighHz = song.HighFreq;
  // Before the first read the windows hold the silence before the song.
  std::iota(ReadFrames.begin(), ReadFrames.end(), -static_cast<std::int64_t>(frameLength));
}

std::uint32_t TPreviewBlock::ReadFollowingLoop() {
  double* left = InL.data() + N;
  double* right = InR.data() + N;
  const auto count = static_cast<std::uint32_t>(N);
  std::uint32_t got = 0;
  std::int64_t at = Reader.GetSamplePosition();
  while (got < count) {
    if (Loop.Active() && at >= Loop.End) {
      // What would have followed fades into the loop's beginning.
      FadeCount = static_cast<int>(Reader.ReadAsDoubleStereo(FadeL.data(), FadeR.data(), LoopFadeFrames));
      FadeDone = 0;
      Reader.SetPosition((static_cast<double>(Loop.Begin) + 0.5) / Reader.SampleCount);
      at = Reader.GetSamplePosition();
    }
    const std::int64_t room = count - got;
    const auto want = static_cast<std::uint32_t>(Loop.Active() && at < Loop.End ? std::min(room, Loop.End - at) : room);
    const std::uint32_t read = Reader.ReadAsDoubleStereo(left + got, right + got, want);
    for (std::uint32_t i = 0; i < read; ++i) {
      ReadFrames[got + i] = at + i;
      if (FadeDone < FadeCount) {
        const double weight = static_cast<double>(FadeDone + 1) / (LoopFadeFrames + 1);
        left[got + i] = FadeL[FadeDone] + (left[got + i] - FadeL[FadeDone]) * weight;
        right[got + i] = FadeR[FadeDone] + (right[got + i] - FadeR[FadeDone]) * weight;
        ++FadeDone;
      }
    }
    got += read;
    at += read;
    // A short read is the end of the file, unless it stopped at the loop's end.
    if (read < want && !(Loop.Active() && at >= Loop.End)) break;
  }
  // Frames not delivered stand after the last one read.
  for (std::uint32_t i = got; i < count; ++i) ReadFrames[i] = at + (i - got);
  return got;
}

bool TPreviewBlock::Next(const TPreviewControls& controls, TStereoHistogram* histogram) {
  // The block emitted last leaves the windows now: the one read then moves down to be emitted.
  if (Emitted) {
    for (auto* buffer : {&InL, &InR, &OutL, &OutR}) {
      std::copy(buffer->begin() + N, buffer->end(), buffer->begin());
      std::fill(buffer->begin() + N, buffer->end(), 0.0);
    }
  }
  std::copy(ReadFrames.begin(), ReadFrames.end(), EmittedFrames.begin());
  // Frames the read does not deliver keep the zeros the slide left there.
  const std::uint32_t got = ReadFollowingLoop();

  if (histogram) {
    histogram->Clear();
    AddFrame(*histogram, HistogramFrame, InL.data(), InR.data(),
             BandBins(HistogramLowHz, HistogramHighHz, N, SampleRate()));
  }
  const TSettings settings = BlockSettings(controls, N);
  if (settings.Mode == TMode::KeyOnly) {
    // No spectral pass: the source itself, as the file pass hands it to the key change.
    Processed[0] = InL.data();
    Processed[1] = InR.data();
  } else {
    Processed[0] = OutL.data();
    Processed[1] = OutR.data();
  }
  // The lead-in stays silent: its frames are the silence before the song, and leaving the frame
  // that straddles the song's start out makes the song's first block the one the file pass writes.
  // The accumulators are kept up in every mode, so that a mode switched during playback joins.
  if (Emitted)
    ProcessTwoFrames(settings, BandBins(settings, SampleRate()), FrameL, FrameR, InL.data(), InR.data(), OutL.data(),
                     OutR.data());
  Emitted = true;
  return got > 0;
}

bool TPreviewBlock::SetWaveOutData(const TOutput& output, const TPreviewControls& controls) {
  const bool got = Next(controls, output.Histogram);
  const double gain = controls.Volume;
  double* left = Packed.data();
  double* right = Packed.data() + N;
  const auto pack = [&](std::uint8_t* pcm, const double* l, const double* r) {
    for (int i = 0; i < N; ++i) {
      left[i] = l[i] * gain;
      right[i] = r[i] * gain;
    }
    DoubleTo16bitStereo(pcm, left, right, static_cast<std::uint32_t>(N));
  };
  if (output.Original) pack(output.Original, OriginalLeft(), OriginalRight());
  pack(output.Processed, ProcessedLeft(), ProcessedRight());
  return got;
}
