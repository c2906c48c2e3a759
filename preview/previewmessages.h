#pragma once

// What the start of a preview can have to tell the user. The words belong to the window.
enum class TPreviewNotice {
  EmptyList,          // nothing to play: the list is empty
  SmallFrameWarning,  // frames below 8192 may break up on playback
  ReversedBand,       // the band's lower edge lies above its upper edge
  UnreadableFile,     // the source cannot be opened as a PCM WAV file
  MonoSource,         // the preview needs two channels
  FormatNotPlayable,  // the sound device does not take the source's format
  DeviceUnusable,     // the sound device cannot be opened
};
