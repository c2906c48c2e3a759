#pragma once

#include <cstdint>

// The 18-byte "fmt " record of a WAV file, little-endian and packed, exactly as it lies on disk.
#pragma pack(push, 1)
struct TWaveFormat {
  std::uint16_t wFormatTag = 0;      // 1 = linear PCM, the only tag we read or write
  std::uint16_t nChannels = 0;       // 1 = mono; anything else is read as two interleaved channels
  std::uint32_t nSamplesPerSec = 0;  // Hz
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;     // bytes per frame
  std::uint16_t wBitsPerSample = 0;  // 8, 16 or 24
  std::uint16_t cbSize = 0;          // must be 0
};
#pragma pack(pop)
static_assert(sizeof(TWaveFormat) == 18, "the format record is 18 bytes on disk");

// The sample rates songs are taken at, 1 kHz … 384 kHz: every rate recordings are made at, up to
// the highest a sound device plays. Buffers sized from the rate (a pitch period, a frequency band)
// stay within a few megabytes there, whatever a header declares. A WAV header that states 0 gives
// no rate; the stages that take such a file read it as 44.1 kHz.
inline constexpr std::uint32_t LowestSampleRate = 1000;
inline constexpr std::uint32_t HighestSampleRate = 384000;
constexpr bool IsTakenSampleRate(std::int64_t rate) { return rate >= LowestSampleRate && rate <= HighestSampleRate; }
