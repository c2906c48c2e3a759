#include "preview/previewblock.h"

#include <algorithm>

#include "audio/wavewrite.h"
#include "engine/vocalcore.h"

TPreviewBlock::TPreviewBlock(int frameLength)
    : N(frameLength),
      InL(2 * frameLength),
      InR(2 * frameLength),
      OutL(2 * frameLength),
      OutR(2 * frameLength),
      FrameL(frameLength),
      FrameR(frameLength) {
  // N is fixed for the whole preview, so the window is made once rather than before every block;
  // the frames never change it. At N = 32768 that saves 65536 cosines a block.
  FrameL.MakeHanningWindow();
  FrameR.MakeHanningWindow();
}

bool TPreviewBlock::SetWaveOutData(std::uint8_t* pcm, const TPreviewControls& controls) {
  const TSettings settings = BlockSettings(controls, N);
  const TBinRange bins = BandBins(settings, SampleRate());

  // Frames the read does not deliver keep the zeros the previous slide left there.
  const std::uint32_t got = Reader.ReadAsDoubleStereo(InL.data() + N, InR.data() + N, static_cast<std::uint32_t>(N));

  ProcessTwoFrames(settings, bins, FrameL, FrameR, InL.data(), InR.data(), OutL.data(), OutR.data());

  const double gain = controls.Volume;
  for (int i = 0; i < N; ++i) {
    OutL[i] *= gain;
    OutR[i] *= gain;
  }
  DoubleTo16bitStereo(pcm, OutL.data(), OutR.data(), static_cast<std::uint32_t>(N));

  for (auto* buffer : {&InL, &InR, &OutL, &OutR}) {
    std::copy(buffer->begin() + N, buffer->end(), buffer->begin());
    std::fill(buffer->begin() + N, buffer->end(), 0.0);
  }
  return got > 0;
}
