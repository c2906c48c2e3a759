#include "preview/previewblock.h"

#include <algorithm>

#include "analysis/songanalysis.h"
#include "audio/wavewrite.h"
#include "engine/vocalcore.h"

TPreviewBlock::TPreviewBlock(int frameLength)
    : N(frameLength),
      InL(2 * frameLength),
      InR(2 * frameLength),
      OutL(2 * frameLength),
      OutR(2 * frameLength),
      DryL(frameLength),
      DryR(frameLength),
      FrameL(frameLength),
      FrameR(frameLength),
      HistogramFrame(frameLength),
      Origin(-frameLength),
      ReadStart(-frameLength) {
  // N is fixed for the whole preview, so the window is made once rather than before every block;
  // the frames never change it. At N = 32768 that saves 65536 cosines a block.
  FrameL.MakeHanningWindow();
  FrameR.MakeHanningWindow();
  HistogramFrame.MakeHanningWindow();
  // The band the song's own analysis counts, so that a block can be laid over the whole song.
  const TAnalysisOptions song;
  HistogramLowHz = song.LowFreq;
  HistogramHighHz = song.HighFreq;
}

bool TPreviewBlock::SetWaveOutData(const TOutput& output, const TPreviewControls& controls) {
  const TSettings settings = BlockSettings(controls, N);
  const TBinRange bins = BandBins(settings, SampleRate());

  // The block emitted now is the one read by the previous call, which sits in In[0 … N−1].
  Origin = ReadStart;
  ReadStart = Reader.GetSamplePosition();
  // Frames the read does not deliver keep the zeros the previous slide left there.
  const std::uint32_t got = Reader.ReadAsDoubleStereo(InL.data() + N, InR.data() + N, static_cast<std::uint32_t>(N));

  if (output.Histogram) {
    output.Histogram->Clear();
    AddFrame(*output.Histogram, HistogramFrame, InL.data(), InR.data(),
             BandBins(HistogramLowHz, HistogramHighHz, N, SampleRate()));
  }
  const double gain = controls.Volume;
  if (output.Original) {
    for (int i = 0; i < N; ++i) {
      DryL[i] = InL[i] * gain;
      DryR[i] = InR[i] * gain;
    }
    DoubleTo16bitStereo(output.Original, DryL.data(), DryR.data(), static_cast<std::uint32_t>(N));
  }

  ProcessTwoFrames(settings, bins, FrameL, FrameR, InL.data(), InR.data(), OutL.data(), OutR.data());

  for (int i = 0; i < N; ++i) {
    OutL[i] *= gain;
    OutR[i] *= gain;
  }
  DoubleTo16bitStereo(output.Processed, OutL.data(), OutR.data(), static_cast<std::uint32_t>(N));

  for (auto* buffer : {&InL, &InR, &OutL, &OutR}) {
    std::copy(buffer->begin() + N, buffer->end(), buffer->begin());
    std::fill(buffer->begin() + N, buffer->end(), 0.0);
  }
  return got > 0;
}
