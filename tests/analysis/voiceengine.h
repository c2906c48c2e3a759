#pragma once

// The one place where the analysis tests and the quality benchmark meet the engine: suggested
// settings turned into the engine's parameters, and vocal removal run over arrays as the file
// pass runs it. When the engine's settings type changes, only this file follows it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/voicesettings.h"
#include "dsp/complexfft.h"
#include "engine/settings.h"
#include "ui/controls/controlscale.h"
#include "engine/vocalcore.h"

// Vocal removal with `s` over the default band, as the controls would set it.
inline TSettings RemovalParams(const TVoiceSettings& s) {
  TControlPositions p;
  p.AmpBar = DbToAmpBar(s.AmpToleranceDb);
  p.PhaseBar = s.PhaseToleranceDegrees;
  p.BalanceBar = s.BalancePosition;
  p.PhaseCorrectionBar = s.PhaseCorrectionDegrees;
  p.FrameIndex = FrameIndexOf(s.FrameLength).value_or(FrameIndexDefault);
  return SettingsFromPositions(p);
}

// Vocal removal of a stereo signal as the file pass does it, block by block of N frames through
// the engine's own core; the output has the input's length (the pass's rounding-up tail dropped).
inline void RemoveVoice(const TVoiceSettings& s, int sampleRate, const std::vector<double>& left,
                        const std::vector<double>& right, std::vector<double>& outLeft, std::vector<double>& outRight) {
  const TSettings params = RemovalParams(s);
  const TBinRange bins = BandBins(params, sampleRate);
  const auto n = static_cast<std::size_t>(params.FrameLength);
  TComplexFFT fftL(params.FrameLength), fftR(params.FrameLength);
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();
  std::vector<double> inL(2 * n, 0.0), inR(2 * n, 0.0), outL(2 * n, 0.0), outR(2 * n, 0.0);
  const std::size_t frames = left.size();
  outLeft.assign(frames, 0.0);
  outRight.assign(frames, 0.0);
  const auto fill = [&](std::vector<double>& to, const std::vector<double>& from, std::size_t at, std::size_t start) {
    for (std::size_t i = 0; i < n; ++i) to[at + i] = start + i < frames ? from[start + i] : 0.0;
  };
  fill(inL, left, 0, 0);
  fill(inR, right, 0, 0);
  for (std::size_t done = 0; done < frames; done += n) {
    fill(inL, left, n, done + n);
    fill(inR, right, n, done + n);
    ProcessTwoFrames(params, bins, fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    for (std::size_t i = 0; i < n && done + i < frames; ++i) {
      outLeft[done + i] = outL[i];
      outRight[done + i] = outR[i];
    }
    for (auto* v : {&inL, &inR, &outL, &outR}) {
      std::copy(v->begin() + static_cast<std::ptrdiff_t>(n), v->end(), v->begin());
      std::fill(v->begin() + static_cast<std::ptrdiff_t>(n), v->end(), 0.0);
    }
  }
}

// The removal rule of `s` bin by bin, with its band, for code that applies the engine's gains to
// parts of a mix itself (the quality benchmark splits the result into voice and accompaniment).
class TRemovalRule {
public:
  TRemovalRule(const TVoiceSettings& s, int sampleRate)
      : Params(RemovalParams(s)), Bins(BandBins(Params, sampleRate)), Rule(Params) {}
  double Gain(const TComplex& left, const TComplex& right) const { return Rule.Gain(left, right); }
  int LowBin() const { return Bins.Low; }
  int HighBin() const { return Bins.High; }

private:
  TSettings Params;
  TBinRange Bins;
  TBinRule Rule;
};
