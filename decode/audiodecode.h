#pragma once

#include <filesystem>

#include "engine/result.h"
#include "engine/stagehost.h"

// Decodes a song as users have it (MP3, M4A/AAC, FLAC, Ogg Vorbis, Opus, or a WAV file the reader
// refuses but that holds plain audio: the extensible layout, 32-bit integers, 32/64-bit floats)
// into a 24-bit linear PCM WAV file written by TWaveWrite, which the engine then reads as any other.
//
// Contract:
// - The first audio stream is decoded; cover art, chapters, video and data streams are ignored.
// - The output keeps the decoder's sample rate (48 kHz for Opus, whatever rate the encoder was
//   given) and the source's channel count; a source of more than two channels is refused.
// - Encoder priming is dropped and the padding after the last sample cut where the container
//   records them (MP3 with its encoder tag, M4A, Ogg, Opus); an ADTS .aac stream, which records
//   nothing, loses the usual 1024 priming frames of AAC-LC. So the decoded sound starts where the
//   original did.
// - Runs as a stage: progress 0 … 1 by the share of the source read, the stop request tested
//   after every packet, progress back to 0 at the end. Returns its one failure, or a Cancelled one
//   on a stop; in both cases no file is left at wavPath.
// - Opens regular local files only (no FIFO or device, no network or other protocol, whatever the
//   name looks like) and only the container formats listed above; the system's reason for a file
//   that cannot be opened goes with the failure. Prints nothing. Calls with separate paths may run on
//   separate threads at once.
// True when the WAV reader takes the file as it is, so that no decoding is needed.
bool IsPlainWave(const std::filesystem::path& path);

TStageResult DecodeToWave(const std::filesystem::path& source, const std::filesystem::path& wavPath, TStageHost& host);
