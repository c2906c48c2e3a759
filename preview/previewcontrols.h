#pragma once

// The positions of the controls a preview block reads, as the window holds them. The window
// publishes a whole set whenever one of them changes; the preview thread takes one consistent
// copy per block, so a block never mixes the old mode with a new tolerance.
struct TPreviewControls {
  int ModeIndex = 0;                 // ModeSelectButton: 0 … 4
  int AParamBar = 30;                // amplitude tolerance, tenths of a dB
  int PParamBar = 24;                // phase tolerance, degrees
  bool FullRangeBoxChecked = true;   // checked = the band limit applies
  int LowFreqBar = 188;              // 2 × 10^(p / 100) Hz
  int HighFreqBar = 370;
  int BalanceBar = 50;
  int PhaseBar = 0;                  // degrees
  int VolumeBar = 40;                // 0 … VolumeBarMax
};

inline constexpr int VolumeBarMin = 0;
inline constexpr int VolumeBarMax = 200;      // gain = position / 200, so 40 plays at 0.2
inline constexpr int VolumeBarInitial = 40;
inline constexpr int PlayPosBarMin = 0;
inline constexpr int PlayPosBarMax = 400;
