#pragma once

#include "engine/settings.h"

// What the preview reads of the window's controls: the settings as they stand, the volume and the
// key of the song playing. The window publishes a whole set whenever one of them changes; the
// preview thread takes one consistent copy per block for the settings, so a block never mixes the
// old mode with a new tolerance, and one per device buffer for the volume and the key.
struct TPreviewControls {
  TSettings Settings;   // FrameLength is fixed when the preview starts; this one is not read
  double Volume = 0.2;  // gain applied to what is played
  int KeyShift = 0;     // semitones, as the file pass shifts the song
};
