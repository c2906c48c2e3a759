#pragma once

// The values that steer processing. The front ends fill them from their controls (or options);
// the engine reads only these. The conversions between control positions and values live beside
// this struct so that the desktop program, the preview and the command-line tool always agree.
struct TProcessParams {
  unsigned ProcessMode = 0;      // 0 remove, 1 extract, 2 band remove, 3 band extract, 4 key only
  int FrameLength = 16384;       // N, samples
  int AmpTolerance = 30;         // tenths of a dB, 1 … 60
  int PhaseTolerance = 24;       // degrees, 1 … 60
  bool FullRange = false;        // true: band limit off (modes 0 and 1 process bins 1 … N/2)
  double LowFreq = 151.6556;     // Hz
  double HighFreq = 10023.7;     // Hz
  double Balance = 1.0;          // left/right amplitude ratio correction
  double PhaseCorrection = 0.0;  // radians, -π/4 … π/4
  bool NormalizeOn = true;
  bool OutputSMF = false;
  int LowBin = 0;                // derived per pass from LowFreq, N and the file's rate
  int HighBin = 0;
};
