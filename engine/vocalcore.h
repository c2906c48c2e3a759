#pragma once

#include "dsp/complex.h"
#include "engine/settings.h"

class TComplexFFT;

// The spectral core shared by the file pass and the preview: two half-overlapping Hann frames per
// call, each transformed, judged bin by bin and overlap-added back.
//
// Contract:
// - N is fftL.Points = fftR.Points; fftL carries the Hann window (MakeHanningWindow). Both
//   channels go through one complex transform of left + i·right in fftL; fftR's bins serve as
//   scratch, and as the right channel's frame in the rare frame that has a bin on the edge of a
//   tolerance, which is judged on two separate transforms so that its verdicts are exactly those
//   of the literal formulas on each channel's own spectrum.
// - inL, inR: elements 0 … 3N/2 − 1 are read. outL, outR: the call adds into elements
//   0 … 3N/2 − 1 and touches nothing else; afterwards elements 0 … N − 1 are final.
// - Reads Mode, AmpToleranceDb, PhaseToleranceDeg, Balance and PhaseCorrectionDeg of settings and
//   works on the bins of `bins`; bins outside 1 … N/2 are never touched, whatever `bins` says.
// - Allocates nothing, keeps no state between calls, throws nothing.
void ProcessTwoFrames(const TSettings& settings, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
                      const double* inL, const double* inR, double* outL, double* outR);

// The input of one call as three half-frames of N/2 samples per channel, which need not lie side by
// side: the first frame is halves 0 and 1, the second halves 1 and 2. A pass that keeps its blocks
// where it read them hands their halves over instead of copying them together.
struct TTwoFramesInput {
  const double* L[3];
  const double* R[3];
};
void ProcessTwoFrames(const TSettings& settings, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
                      const TTwoFramesInput& in, double* outL, double* outR);

// One frame of the same pass on its own, for a stream that adds a frame every N/2 samples: the
// frame's two halves of N/2 samples per channel (which need not lie side by side) are judged as
// ProcessTwoFrames judges each of its frames and added into outL, outR elements 0 … N − 1. Frames
// added in the order of a song give, bit for bit, what ProcessTwoFrames gives for it.
struct TFrameInput {
  const double* L[2];
  const double* R[2];
};
void ProcessFrame(const TSettings& settings, TBinRange bins, TComplexFFT& fftL, TComplexFFT& fftR,
                  const TFrameInput& in, double* outL, double* outR);

// How deep the removal gain falls towards the middle of the centre window: a bin at the exact
// centre of both axes is attenuated by exp(−2 · RemovalGainSlope), each axis adding
// RemovalGainSlope · (tolerance − distance) / tolerance nepers. The rule below uses it, and so do
// the tools that restate the rule (the suggestion's benchmark).
inline constexpr double RemovalGainSlope = 6.0;

// The per-bin decision of the vocal modes, set up once per call from the parameters.
//
// A bin is centre material when its channels agree in level (D < A) and in phase (Φ < P), with
//   D = |20 log10(Balance · |left| / |right|)| dB   (0 when both are 0, 3.4e38 when one is)
//   Φ = |arg left − arg right + 2 · PhaseCorrection| folded into 0 … π   (arg 0 for a silent channel)
// Mode 0 attenuates centre bins by exp(−(s(A − D)/A + s(P − Φ)/P)) with s = RemovalGainSlope;
// mode 1 keeps them and attenuates the others by exp(−((D − A)/3 + 6(Φ − P)/(π − P))), each term
// counted only beyond its tolerance. Both channels of a bin get the same gain; other modes change
// nothing.
class TBinRule {
public:
  explicit TBinRule(const TSettings& settings);

  // The gain of one bin by the formulas above, taken literally; 1.0 for a bin that stays as it is.
  double Gain(const TComplex& left, const TComplex& right) const;

  // Scales bins lo … hi (1 ≤ lo, hi ≤ N/2) of the joint spectrum Z = FFT(left + i·right), and
  // their mirrors N − k, by the gain of each bin. Every decision is the one Gain takes and every
  // gain equals Gain's to rounding: most bins are settled by tests on the power ratio and the
  // cross spectrum with vectorisable arithmetic, and only bins within a hair of a tolerance, or
  // with a silent channel, go through Gain. scratch holds at least 4 (hi − lo + 1) doubles.
  // False when some bin with both channels sounding lay within a hair of a tolerance: the joint
  // spectrum carries each channel to rounding only, so separate transforms may decide it otherwise.
  bool Apply(TComplex* bins, int n, int lo, int hi, double* scratch) const;

  // The tolerances and the bounds of the quick tests, derived once from the parameters.
  struct TLimits {
    TMode Mode;
    double A;  // amplitude tolerance, dB
    double P;  // phase tolerance, radians
    double Balance;
    double Correction2;  // 2 · PhaseCorrection
    double Cos2, Sin2;   // turn by Correction2, for the cross spectrum
    double BalanceSquared;
    // Bounds on Balance² · powerL / powerR with a safety margin each way: inside (LevelInLow,
    // LevelInHigh) the level surely agrees, outside (LevelOutLow, LevelOutHigh) it surely differs.
    double LevelInLow, LevelInHigh, LevelOutLow, LevelOutHigh;
    // The same for |im| / re of the turned cross spectrum against tan P; off outside 0 < P < π/2.
    bool QuickPhase;
    double TanIn, TanOut;
  };

private:
  double LevelDifference(double powerL, double powerR) const;                 // D
  double PhaseDifference(const TComplex& left, const TComplex& right) const;  // Φ

  TLimits Limits;
};
