#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/resultformat.h"
#include "engine/settings.h"

// What a song says about itself, as a result carries it on: the tags players show and the cover.
struct TSongTags {
  // By FFmpeg's common names, in this order: title, artist, album, album_artist, track, disc,
  // date, genre. Only those the song has.
  std::vector<std::pair<std::string, std::string>> Fields;
  std::string Picture;      // the cover image's bytes; empty without one
  std::string PictureMime;  // "image/jpeg" or "image/png"

  // The value of `key`, or the empty text.
  std::string Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
};

// The tags and the cover of `source`, read with the same rules the decoder keeps; nothing for a
// song that has none or cannot be read. The container's tags come first; where it has none (Ogg
// keeps them with the stream), the first audio stream's.
TSongTags ReadSongTags(const std::filesystem::path& source);

// The tags of a result of `source`: the song's own with the title saying what was done
// (ResultTitle), the title taken from the file name when the song has none.
TSongTags ResultTags(TSongTags song, const std::filesystem::path& source, TMode mode, int keyShift,
                     TTitleLanguage language);

// How many bits of precision `source` has: 16 for a song stored in 16 bits or fewer (a 16-bit WAV
// or FLAC file), 24 for anything finer (24-bit integers, floating point, and the lossy codecs,
// whose decoders give floating point). 16 when the song cannot be read.
int SourcePrecision(const std::filesystem::path& source);
