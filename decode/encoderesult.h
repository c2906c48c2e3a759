#pragma once

#include <cstdint>
#include <string>

#include "decode/songtags.h"
#include "engine/result.h"
#include "engine/resultformat.h"
#include "engine/stagefile.h"
#include "engine/stagehost.h"

// The last stage of a result that is not a plain WAV file: the finished WAV file of the song
// written again in the format the user chose, through FFmpeg's encoders and muxers.
//
// Contract:
// - `wave` is a finished WAV file (the reader takes it), read by its ReadPath; `result` is a held
//   file, emptied first and written only through its descriptor (never by a name).
// - Lossless results hold exactly the samples of the WAV file at `bits` (16 or 24): FLAC at the
//   options' compression level, a 24-bit WAV file. A WAV file of other bits is rounded as the WAV
//   writer rounds. Lossy results keep the WAV file's rate where the encoder takes it (Opus always
//   runs at 48 kHz; MP3 above 48 kHz is taken down to 48 kHz) and record the encoder's delay and
//   padding in the container (the LAME header, Opus pre-skip and granule positions, the MP4 edit
//   list), so a player that honours them gives the song's length without an offset.
// - `tags`, when given, go in each format's own way: ID3v2.4 for MP3, Vorbis comments for FLAC, Ogg
//   and Opus (the cover as METADATA_BLOCK_PICTURE in Ogg and Opus, a PICTURE block in FLAC), MP4
//   atoms for M4A, a LIST INFO chunk for WAV.
// - A FLAC result of a WAV file of its own width is encoded from the samples as stored. With
//   `threads` 2 and a song of more than a few seconds, it is encoded in two parts at once, each
//   by an encoder of its own, and the frames joined in order (see RenumberFlacFrame); the file is
//   the one a single encoder writes.
// - Runs as a stage: progress 0 … 1 by the share of the WAV file read, the stop request tested
//   after every block; returns its one failure, or a Cancelled one on a stop.
TStageResult EncodeResult(const TStageFile& wave, const TStageFile& result, const TResultOptions& options, int bits,
                          const TSongTags* tags, TStageHost& host, int threads = 1);

// A FLAC frame of fixed block size (`size` bytes at `frame`) as frame number `number`, into `out`:
// the UTF-8 coded number in its header replaced, and the header's CRC-8 and the frame's CRC-16
// made anew. False when the bytes are no such frame.
bool RenumberFlacFrame(const std::uint8_t* frame, std::size_t size, std::uint32_t number, std::string& out);

// Adds the tags to the finished WAV file held at `wave` as a LIST INFO chunk after its data, and
// fixes the RIFF size. Title, artist, album, track, date and genre; the other fields have no
// INFO name.
TStageResult AppendWaveTags(const TStageFile& wave, const TSongTags& tags);

// The width and height of a PNG or JPEG image from its header; 0 × 0 when it is neither.
struct TImageSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};
TImageSize ImageSize(const std::string& image);

// The FLAC PICTURE block of a front cover (type 3), as METADATA_BLOCK_PICTURE carries it in a
// Vorbis comment before its base64 encoding; depth and palette size are left 0 (not known).
std::string FlacPictureBlock(const std::string& image, const std::string& mime);
std::string Base64(const std::string& bytes);

// Whether the file at `path` holds a whole encoded result: FFmpeg opens it, and its audio stream's
// packets reach the length its container declares (the FLAC stream information, the MP3 LAME
// header, the MP4 index); an Ogg file must also end with its last page, marked as the end of its
// stream. A file cut short, or no such file, is not.
bool WholeEncodedResult(const std::filesystem::path& path);
