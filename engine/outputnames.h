#pragma once

#include <filesystem>
#include <string>

#include "engine/resultformat.h"
#include "engine/settings.h"

// Names the per-file pipeline gives its outputs, and the short name front ends show of a song. Pure functions, so that
// the front ends can show a user where a result will go before anything runs.

// "_rem", "_ext", "_BRF", "_BPF", "_trs" in the order of TMode.
const char* ModeSuffix(TMode mode);
// "_s2" for +2, "_f3" for -3, "" for 0.
std::string KeySuffix(int keyShift);
// <folder>/<source name without its last extension><mode suffix><key suffix><format's extension>
std::filesystem::path OutputPath(const std::filesystem::path& source, const std::filesystem::path& folder, TMode mode,
                                 int keyShift, TResultFormat format);
// The same name ending in .wav.
std::filesystem::path OutputWavePath(const std::filesystem::path& source, const std::filesystem::path& folder,
                                     TMode mode, int keyShift);
// <folder>/<source name without its last extension>.mid — no suffixes.
std::filesystem::path MidiPath(const std::filesystem::path& source, const std::filesystem::path& folder);
// The results one song gives: the sound in its format, and the MIDI file of an extracted vocal
// when the settings ask for one. The pipeline writes these and the song layer reports them.
struct TSongResultPaths {
  std::filesystem::path Sound;
  std::filesystem::path Midi;  // empty without a MIDI file
};
TSongResultPaths SongResultPaths(const std::filesystem::path& source, const std::filesystem::path& folder,
                                 const TSettings& settings, int keyShift, TResultFormat format);
// The source's file name cut to its first 25 characters (code points, never a split character).
std::string DisplayName(const std::filesystem::path& source);
