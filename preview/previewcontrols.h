#pragma once

#include "engine/settings.h"

// What a preview block reads of the window's controls: the settings as they stand and the volume.
// The window publishes a whole set whenever one of them changes; the preview thread takes one
// consistent copy per block, so a block never mixes the old mode with a new tolerance.
struct TPreviewControls {
  TSettings Settings;   // FrameLength is fixed when the preview starts; this one is not read
  double Volume = 0.2;  // gain applied to the processed block
};
