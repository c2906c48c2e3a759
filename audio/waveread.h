#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "audio/waveformat.h"

// Reads linear PCM WAV files (8, 16 or 24 bits) into floating-point channels at full scale ±1.0.
//
// Contract:
// - Open accepts 8-, 16- and 24-bit linear PCM, mono or stereo, with nBlockAlign equal to
//   channels × bytes per sample, a "fmt " chunk of 16 bytes or more and a "data" chunk (before or
//   after "fmt "). Anything else is refused. A zero pad byte after an odd-sized chunk is skipped.
// - Every "fmt " chunk's sample rate must be 0 (none stated) or a taken rate (IsTakenSampleRate);
//   a file refused for its rate says so in RateRefused.
// - After a successful Open the format fields (Format.nChannels, Format.nSamplesPerSec,
//   Format.wBitsPerSample) and SampleCount are valid and the position is the first frame.
// - Every count and position is in frames (one sample of every channel).
// - The read calls fill at most `count` entries of the caller's arrays and return the number of
//   frames read; 0 at the end of the data or on failure. They never read outside their buffer.
// - Reads go through a 64 KiB scratch buffer allocated by the first Open; no per-call allocation.
// - Never throws, never prints. One reader is used by one thread at a time.
class TWaveRead {
public:
  TWaveRead() = default;
  ~TWaveRead();
  TWaveRead(const TWaveRead&) = delete;
  TWaveRead& operator=(const TWaveRead&) = delete;

  bool Open(const std::filesystem::path& fileName);
  void Close();
  bool IsOpen() const { return File != nullptr; }

  std::uint32_t ReadAsDoubleStereo(double* left, double* right, std::uint32_t count);
  std::uint32_t ReadAsFloatStereo(float* left, float* right, std::uint32_t count);
  std::uint32_t ReadAsDoubleMono(double* out, std::uint32_t count);

  void Rewind();
  double GetPosition() const;               // fraction of the data chunk read, 0.0 … 1.0
  std::uint32_t GetSamplePosition() const;  // index of the next frame
  void SetPosition(double pos);             // ignored unless 0.0 <= pos <= 1.0

  std::FILE* File = nullptr;
  TWaveFormat Format;
  std::int64_t DataOffset = 0;    // file offset of the first data byte
  std::uint32_t DataSize = 0;     // data chunk size as declared
  std::uint32_t SampleCount = 0;  // DataSize / nBlockAlign
  // The data chunk declares more than the file holds; DataSize and SampleCount count only what it
  // holds. (A data size a streaming writer left unset, 0xFFFFFFFF or 0 with a RIFF size of 0 or
  // 0xFFFFFFFF, is read to the end of the file and is not cut short.) Also set by a read that meets
  // the end of the file before SampleCount frames: the file was cut short while it was being read.
  bool CutShort = false;
  // The last Open refused the file for its sample rate: neither 0 nor a taken rate.
  bool RateRefused = false;
  // Why the last Open or read failed, as the system reported it ("Permission denied", or
  // TFileFailure::NotRegularFile for a FIFO or device); empty when the file could be read and
  // Open refused only its contents.
  std::error_code Error;

private:
  // Reads up to `count` whole frames from the current position into the scratch buffer, one
  // scratch-full at a time, and hands each piece to `convert(bytes, firstFrame, frames)`.
  template <typename Convert>
  std::uint32_t ReadFrames(std::uint32_t count, Convert convert);
  template <typename Out>
  std::uint32_t ReadStereo(Out* left, Out* right, std::uint32_t count);
  std::int64_t Tell() const;

  // Raw bytes of a block of frames; allocated once by Open, reused by every read.
  std::unique_ptr<std::uint8_t[]> Scratch;
};
