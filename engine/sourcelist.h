#pragma once

#include <string>
#include <string_view>

// How the desktop program's source list names its entries. Paths are UTF-8 with '/' separators.

struct TListPath {
  std::string Name;    // the file's name with its extension
  std::string Folder;  // up to the last '/', without it; the root folder stays "/"
};

// Splits a full path into the list's two columns: "/music/a.wav" → {"a.wav", "/music"},
// "/a.wav" → {"a.wav", "/"}.
TListPath SplitListPath(std::string_view path);
// The full path of an entry: folder, '/', name — without doubling the root's separator.
std::string JoinListPath(std::string_view folder, std::string_view name);
// True when a dropped path names a file the list takes: its extension (from the last dot of the
// last component), in any case, is one of the song formats the program reads: ".wav", ".mp3",
// ".m4a", ".aac", ".flac", ".ogg", ".oga", ".opus".
bool IsSourceFileName(std::string_view path);
