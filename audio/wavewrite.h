#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "audio/waveformat.h"

// Writes linear PCM WAV files with the fixed 46-byte header (an 18-byte "fmt " chunk, then "data").
//
// Contract:
// - Open writes the whole header with zero sizes; it takes 1 or 2 channels only. Close follows an
//   odd data size with one zero pad byte (counted in the RIFF size, not in the data size) and
//   fixes both size fields, so a file closed after a failure is a valid WAV of the frames written
//   so far. The destructor closes (and so finalises) an open file.
// - The writes pack blocks of frames into a scratch buffer allocated by the first Open and hand
//   each block to the file in one write; the file stream itself is unbuffered.
// - Samples are doubles or floats at full scale ±1.0, rounded half up in the offset domain and
//   clipped to the integer range of the format.
// - Never throws, never prints. One writer is used by one thread at a time.
class TWaveWrite {
public:
  TWaveWrite() = default;
  ~TWaveWrite();
  TWaveWrite(const TWaveWrite&) = delete;
  TWaveWrite& operator=(const TWaveWrite&) = delete;

  bool Open(const std::filesystem::path& fileName, int sampleRate, int bitsPerSample, int channels);
  // The same file written through `fd`, a regular file the caller keeps open (the writer works on a
  // duplicate). TStart::Fresh empties it first; TStart::Overwrite writes over it from the start and
  // leaves what lies past the written part, so that a file can be rewritten in place while it is
  // read block by block ahead of the writes.
  enum class TStart { Fresh, Overwrite };
  bool Open(int fd, int sampleRate, int bitsPerSample, int channels, TStart start = TStart::Fresh);
  // Finalises the header; false when the file could not be completed (full disk and the like).
  bool Close();
  bool IsOpen() const { return File != nullptr; }

  bool WriteInDoubleStereo(const double* left, const double* right, std::uint32_t count);
  bool WriteInFloatStereo(const float* left, const float* right, std::uint32_t count);
  // Writes `count` frames that the caller packed with DoubleTo16bitStereo, perhaps on another
  // thread; only into a 16-bit stereo file. The same bytes as WriteInDoubleStereo of the samples.
  bool WritePacked16Stereo(const std::uint8_t* frames, std::uint32_t count);
  // Likewise for frames packed with DoubleToPackedStereo at the file's own width (16 or 24 bits,
  // stereo only).
  bool WritePackedStereo(const std::uint8_t* frames, std::uint32_t count);

  std::FILE* File = nullptr;
  TWaveFormat Format;
  std::int64_t DataOffset = 46;
  std::int64_t RiffSizePos = 4;
  std::int64_t DataSizePos = 42;
  // Why the last Open, write or Close failed, as the system reported it; empty if none did.
  std::error_code Error;

private:
  // What every Open does before it has a file: closes the last one, checks the channels, has
  // the scratch buffer.
  bool Begin(int channels);
  // The format and the header with zero sizes, for the file just opened.
  void StartFile(int sampleRate, int bitsPerSample, int channels);
  bool Refuse(int number) {
    Error = {number, std::generic_category()};
    return false;
  }
  template <typename Sample>
  bool WriteFrames(const Sample* left, const Sample* right, std::uint32_t count);
  // How many of `count` frames of frameBytes each the size fields still have room for.
  std::uint32_t FramesWithRoom(std::uint32_t count, unsigned frameBytes) const;
  // Hands packed bytes to the file; false (with Error) when not all were written.
  bool Append(const std::uint8_t* bytes, std::size_t size);

  // Packed bytes of a block of frames; allocated once by Open, reused by every write.
  std::unique_ptr<std::uint8_t[]> Scratch;
  std::uint64_t DataBytes = 0;  // bytes handed to the stream since the header
};

// Packs `count` frames as 16-bit little-endian stereo into dst (4 × count bytes, caller-sized).
// Allocates nothing: the preview calls it from its buffer refill.
void DoubleTo16bitStereo(std::uint8_t* dst, const double* left, const double* right, std::uint32_t count);
// Packs `count` frames as `bits` (16 or 24) little-endian stereo into dst (bits / 4 × count bytes),
// the bytes the writer's general path gives.
void DoubleToPackedStereo(int bits, std::uint8_t* dst, const double* left, const double* right, std::uint32_t count);
