#pragma once

// The stages a song goes through, in this order; each runs only when the settings and the song
// need it.
enum class TStage {
  Decode,         // a song that is not a plain PCM WAV file is decoded first
  SpectralPass,   // the vocal or band pass of the spectral modes
  Transcription,  // the MIDI file of an extracted vocal
  KeyChange,      // splicing and resampling, on two workers
  WritingWave,    // the key change writing out what its workers finished
  Normalize,
  Encode,  // the result written in its format from the finished WAV file
};

// Where a song's progress goes. Called only on the thread that processes the song.
class TProgressSink {
public:
  virtual ~TProgressSink() = default;
  // The stage has done `fraction` (0 … 1) of its work. Every stage starts with 0.
  virtual void Progress(TStage stage, double fraction) = 0;
  // The stage is over, however it ended.
  virtual void StageEnded(TStage stage) { (void)stage; }
};

// A fraction 0 … 1 as the whole percent a printed line or a progress bar shows, rounded to the
// nearest (a half up).
inline int PercentOf(double fraction) { return static_cast<int>(fraction * 100.0 + 0.5); }
