#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "engine/failure.h"
#include "engine/keyshift.h"
#include "engine/logger.h"
#include "engine/progress.h"
#include "engine/resultformat.h"
#include "engine/settings.h"

// One song through every stage its settings ask for: decoding where the song is not a plain WAV
// file, the spectral pass, the transcription, the key change and the normalisation. The stages'
// files in the making stay beside the results; only the decoded copy goes to a private folder of
// the song's own.
struct TSongJob {
  std::filesystem::path Source;
  std::filesystem::path OutputFolder;
  int KeyShift = 0;  // semitones, -7 … 7
  // Where the decoded copy goes: a fresh folder is made inside it and removed at the end. Empty:
  // inside the user's private temporary folder. A full disk there is reported with this folder.
  std::filesystem::path TempParent;
  // Threads the song's spectral pass may use, 1 or 2 (results are the same either way). A batch
  // that runs as many songs at once as there are cores gives each one.
  int Threads = 1;
  // How the key change shifts (the command line's --classic-key chooses Classic).
  TKeyMethod KeyMethod = TKeyMethod::Linked;
  // The result's format, its tags and the language its title is in.
  TResultOptions Result = {};
};

// A song that was processed (though perhaps with a warning) or the reason it was not.
struct TSongOutcome {
  std::optional<TFailure> Failure;             // nothing when every result was written
  std::vector<std::filesystem::path> Outputs;  // the results, in the order they were finished
  std::vector<TWarning> Warnings;              // what the user should know of a song processed all the same
  bool Ok() const { return !Failure; }
};

// The results a job writes: the sound in the job's format, and the MIDI file when the settings ask
// for one.
std::vector<std::filesystem::path> SongOutputs(const TSongJob& job, const TSettings& settings);
// Those of them that exist already (results of an earlier run, say).
std::vector<std::filesystem::path> ExistingOutputs(const TSongJob& job, const TSettings& settings);

// Processes one song. Reports each stage's progress to `progress` on the calling thread, and stops
// at the next block once `stop` is requested (the outcome is then Cancelled). What is neither a
// failure nor a warning for the user (a temporary file that could not be removed) goes to `log`.
//
// - Settings outside SettingLimits are the caller's to refuse; they are not checked again here.
// - Several calls may run at once on separate threads, each with its own job.
TSongOutcome ProcessSong(const TSongJob& job, const TSettings& settings, TProgressSink& progress,
                         const std::stop_token& stop = {}, TLogger& log = StandardErrorLog());
