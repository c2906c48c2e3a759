#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "audio/waveread.h"

// Transcribes a sung melody in a WAV file into a monophonic note track on an even time grid and
// writes it as a Standard MIDI File.
//
// Contract:
// - The file constructor runs the whole analysis (pitch track, outlier repair, quantiser) and
//   closes the file; WriteToSMF writes the result. A file that cannot be read leaves both tracks
//   absent, and WriteToSMF then returns false without creating a file.
// - A pitch of 0.0 Hz marks an unvoiced frame; a negative note marks a rest.
// - Frames are N samples (a power of two, 1024 … 8192, about a third of a grid step) without
//   overlap; one time step is 60 / (tempo × quantize) seconds and 960 / quantize ticks.
// - Nothing is printed; only memory exhaustion throws.
class TSMFWrite;

class TWaveToMidi {
public:
  TWaveToMidi(const std::filesystem::path& fileName, double tempo, int quantize, double threshold, double lowFreq,
              double highFreq);
  // Starts from a ready pitch track (Hz, 0.0 = unvoiced) of frames of `frameSize` samples, without
  // touching a file: for running RemoveIrregular and Quantize on a known track.
  TWaveToMidi(int sampleRate, int frameSize, std::vector<double> pitchTrack);

  void Analyze(double threshold, double lowFreq, double highFreq);
  void RemoveIrregular();
  void Quantize(double tempo, int quantize);
  // Moves every note of the note track by `semitones`, so that the melody follows a key change
  // of the audio. A note that would leave MIDI's 0 … 127 becomes a rest: it is dropped rather
  // than held at the edge, because a held note would play a pitch that was never sung. Rests
  // stay rests; without a note track nothing happens.
  void Transpose(int semitones);
  // beats/2^base time, General MIDI programme and note-on velocity, all as the settings hold them.
  bool WriteToSMF(const std::filesystem::path& fileName, int beats, int base, int program, int velocity);
  // The same file written through `fd`, a regular file the caller keeps open.
  bool WriteToSMF(int fd, int beats, int base, int program, int velocity);

  // Nearest note number (69 = 440 Hz; halfway goes up), -1 for f <= 0, infinite or not a number.
  static int FreqToNote(double f);
  // Fractional note number, -1.0 for f <= 0 or not a number.
  static double FreqToNoteReal(double f);
  // Samples per frame: the power of two at or below a third of a step, held to 1024 … 8192.
  static int FrameSizeFor(int sampleRate, double tempo, int quantize);

  std::uint32_t FrameCount() const { return PitchTrack ? static_cast<std::uint32_t>(PitchTrack->size()) : 0; }
  // False when the source could not be read, so that there is nothing to write.
  bool HasNotes() const { return NoteTrack.has_value(); }
  std::uint32_t StepCount() const { return NoteTrack ? static_cast<std::uint32_t>(NoteTrack->size()) : 0; }

  TWaveRead Reader;
  int SampleRate = 44100;
  int FrameSize = 1024;
  std::optional<std::vector<double>> PitchTrack;  // Hz per frame, absent when the file failed
  std::optional<std::vector<int>> NoteTrack;      // note per step, absent without a pitch track
  double Tempo = 120.0;                           // as the quantiser used it
  int StepTicks = 240;

private:
  // Writes the note track into the file `writer` has just opened (or failed to open).
  bool WriteTo(TSMFWrite& writer, bool opened, int beats, int base, int program, int velocity) const;
};
