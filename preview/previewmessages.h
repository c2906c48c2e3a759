#pragma once

// What the start of a preview can have to tell the user. The words belong to the window.
enum class TPreviewNotice {
  EmptyList,          // nothing to play: the list is empty
  KeyOnlyNotice,      // the key change is not heard in the preview
  SmallFrameWarning,  // frames below 8192 may break up on playback
  ReversedBand,       // the band's lower edge lies above its upper edge
  UnreadableFile,     // the source cannot be opened as a PCM WAV file
  MonoSource,         // the preview needs two channels
  FormatNotPlayable,  // the sound device does not take the source's format
  DeviceUnusable,     // the sound device cannot be opened
};
