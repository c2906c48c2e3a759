#pragma once

#include <filesystem>

class TEngine;

// One source file of a batch run, whatever its format, for the front ends to call instead of
// TEngine::ProcessSingleFile.
//
// A file the WAV reader opens goes to the engine untouched, exactly as before. Anything else is
// first decoded (decode/audiodecode.h) into a private temporary folder next to the engine's
// ProcessTempPath, and the engine runs unchanged on the decoded copy; the copy is removed when the
// file is done, whatever the outcome. Outputs and status lines carry the original's name
// (song.mp3 → song_rem.wav, song.mid, "song.mp3：…"). A file that cannot be decoded shows one
// message (and passes the system's reason to the host where a file operation was the cause),
// creates no output and returns false.
bool ProcessSourceFile(TEngine& engine, const std::filesystem::path& source,
                       const std::filesystem::path& destinationFolder, int keyShift);

// True when the WAV reader takes the file as it is, so that no decoding is needed.
bool IsPlainWave(const std::filesystem::path& path);
