#pragma once

#include <filesystem>

// Whether the file at `path` is a result that was written to its end: a regular file (also behind
// a link) whose chunks account for every byte of it. A WAV file needs its RIFF header, a RIFF size
// that is the file's size less 8, and a "data" chunk among chunks that end exactly at the end of
// the file; a MIDI file (by the extension ".mid") needs its "MThd" chunk and as many track chunks
// as it declares, with chunks that end exactly at the end of the file; any other (FLAC, MP3, Ogg,
// Opus, M4A) must be whole as WholeEncodedResult sees it. Anything else (missing,
// empty, cut short, a folder, a FIFO) is not. Opens nothing that is not a regular file.
// With `waveBits`, a WAV file must also be of that sample width (a 24-bit result asked for, where a
// 16-bit file of the same name stands, is not complete).
bool CompleteResult(const std::filesystem::path& path, int waveBits = 0);
