#pragma once

#include "dsp/complex.h"
#include "engine/processparams.h"

class TComplexFFT;

// The spectral core shared by the file pass and the preview: two half-overlapping Hann frames per
// call, each transformed, judged bin by bin and overlap-added back.
//
// Contract:
// - N is fftL.Points; fftL carries the Hann window (MakeHanningWindow) and is the only scratch
//   used: both channels go through one complex transform of left + i·right. fftR is left alone.
// - inL, inR: elements 0 … 3N/2 − 1 are read. outL, outR: the call adds into elements
//   0 … 3N/2 − 1 and touches nothing else; afterwards elements 0 … N − 1 are final.
// - Reads ProcessMode, AmpTolerance, PhaseTolerance, Balance, PhaseCorrection, LowBin and HighBin
//   of params; bins outside 1 … N/2 are never touched, whatever LowBin and HighBin say.
// - Allocates nothing, keeps no state between calls, throws nothing.
void ProcessTwoFrames(const TProcessParams& params, TComplexFFT& fftL, TComplexFFT& fftR, const double* inL,
                      const double* inR, double* outL, double* outR);

// The per-bin decision of the vocal modes, set up once per call from the parameters.
//
// Gain(left, right) is the factor both channels of a bin get: 1.0 means the bin stays as it is.
// A bin is centre material when its channels agree in level (D < A) and in phase (Φ < P), with
//   D = |20 log10(Balance · |left| / |right|)| dB   (0 when both are 0, 3.4e38 when one is)
//   Φ = |arg left − arg right + 2 · PhaseCorrection| folded into 0 … π.
// Mode 0 attenuates centre bins by exp(−(6(A − D)/A + 6(P − Φ)/P)); mode 1 keeps them and
// attenuates the others by exp(−((D − A)/3 + 6(Φ − P)/(π − P))), each term counted only beyond
// its tolerance. Other modes return 1.0.
//
// Most bins are decided without a logarithm or an arc tangent: the level test runs on the power
// ratio and the phase test on the cross spectrum. Only bins within a hair of a tolerance, bins
// with a zero channel and bins that need an exponent take the exact formulas, so every decision
// is the one the formulas above give.
class TBinRule {
public:
  explicit TBinRule(const TProcessParams& params);
  double Gain(const TComplex& left, const TComplex& right) const;

private:
  enum class TVerdict { Agree, Differ, Unsure };
  double LevelDifference(double powerL, double powerR) const;   // D
  double PhaseDifference(const TComplex& left, const TComplex& right) const;  // Φ

  unsigned Mode;
  double A;                  // amplitude tolerance, dB
  double P;                  // phase tolerance, radians
  double Balance;
  double Correction2;        // 2 · PhaseCorrection
  double Cos2, Sin2;         // rotation by Correction2 for the cross spectrum
  double BalanceSquared;
  // Bounds on Balance² · powerL / powerR, with a safety margin each way: inside (LevelInLow,
  // LevelInHigh) the level surely agrees, outside (LevelOutLow, LevelOutHigh) it surely differs.
  double LevelInLow, LevelInHigh, LevelOutLow, LevelOutHigh;
  // The same for |im| / re of the rotated cross spectrum against tan P.
  double TanIn, TanOut;
};
