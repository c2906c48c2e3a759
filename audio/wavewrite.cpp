#include "audio/wavewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "audio/descriptorfile.h"
#include "audio/filefailure.h"

namespace {

// Frames are packed into this many bytes and handed to the file in one write: 16384 frames of
// 16-bit stereo, 10922 of 24-bit stereo.
constexpr std::size_t ScratchBytes = 65536;

// The RIFF size field holds data size + pad byte + 38 and must fit in 32 bits:
// 0xFFFFFFFF − 39 = 4294967256.
constexpr std::uint64_t MaxDataBytes = 4294967256u;

void PutU16(std::uint8_t* p, std::uint32_t x) {
  p[0] = static_cast<std::uint8_t>(x);
  p[1] = static_cast<std::uint8_t>(x >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t x) {
  PutU16(p, x);
  PutU16(p + 2, x >> 16);
}

bool SeekTo(std::FILE* file, std::int64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

bool WriteU32At(std::FILE* file, std::int64_t offset, std::uint32_t x) {
  std::uint8_t bytes[4];
  PutU32(bytes, x);
  return SeekTo(file, offset) && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

// The sample moved into the unsigned offset domain (−1.0 → 0, 0.0 → half, 1.0 → top + 1),
// clipped to 0…top and rounded half up. A NaN sample is written as silence: it has no code,
// and converting it to an integer would be undefined.
std::uint32_t OffsetCode(double x, double halfRange, double top) {
  if (std::isnan(x)) x = 0.0;
  double v = (x + 1.0) * halfRange;
  if (v > top) v = top;
  if (v < 0.0) v = 0.0;
  // v + 0.5 is never negative here, so the conversion's truncation is trunc(v + 0.5).
  return static_cast<std::uint32_t>(v + 0.5);
}

struct TPack8 {
  static constexpr unsigned Width = 1;
  void operator()(std::uint8_t* p, double x) const { p[0] = static_cast<std::uint8_t>(OffsetCode(x, 128.0, 255.0)); }
};

// Flipping the top bit turns the offset code into two's complement: 32768 → 0, 0 → −32768.
struct TPack16 {
  static constexpr unsigned Width = 2;
  void operator()(std::uint8_t* p, double x) const { PutU16(p, OffsetCode(x, 32768.0, 65535.0) ^ 0x8000u); }
};

// Likewise for 24 bits; the low three bytes of the 32-bit code, so −1.0 gives 00 00 80.
struct TPack24 {
  static constexpr unsigned Width = 3;
  void operator()(std::uint8_t* p, double x) const {
    const std::uint32_t code = OffsetCode(x, 8388608.0, 16777215.0) ^ 0x800000u;
    p[0] = static_cast<std::uint8_t>(code);
    p[1] = static_cast<std::uint8_t>(code >> 8);
    p[2] = static_cast<std::uint8_t>(code >> 16);
  }
};

// Opens `fileName` for writing, created or emptied, only if it is (or becomes) a regular file. A
// FIFO in the way would block the open until some reader came, and a device can have effects of
// its own; so the open does not wait (O_NONBLOCK: a FIFO without a reader fails at once) and
// what was opened is checked before anything is written.
std::FILE* OpenForWriting(const std::filesystem::path& fileName, std::error_code& error) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = {errno, std::generic_category()};
    return nullptr;
  }
  return WritableStream(fd, true, error);
}

template <typename Visit>
bool WithPacker(unsigned bits, Visit visit) {
  switch (bits) {
    case 8: visit(TPack8{}); return true;
    case 16: visit(TPack16{}); return true;
    case 24: visit(TPack24{}); return true;
    default: return false;
  }
}

}  // namespace

TWaveWrite::~TWaveWrite() { Close(); }

bool TWaveWrite::Begin(int channels) {
  Close();
  Error.clear();
  // Every write produces one sample per frame for mono and two otherwise, so a header that
  // promised more (or no) channels would describe a file we cannot fill.
  if (channels != 1 && channels != 2) return false;

  if (!Scratch) Scratch.reset(new (std::nothrow) std::uint8_t[ScratchBytes]);
  if (!Scratch) return Refuse(ENOMEM);
  return true;
}

bool TWaveWrite::Open(const std::filesystem::path& fileName, int sampleRate, int bitsPerSample, int channels) {
  if (!Begin(channels)) return false;
  File = OpenForWriting(fileName, Error);
  if (File == nullptr) return false;
  StartFile(sampleRate, bitsPerSample, channels);
  return true;
}

bool TWaveWrite::Open(int fd, int sampleRate, int bitsPerSample, int channels, TStart start) {
  if (!Begin(channels)) return false;
  File = StreamOnDescriptor(fd, start == TStart::Fresh, Error);
  if (File == nullptr) return false;
  StartFile(sampleRate, bitsPerSample, channels);
  return true;
}

void TWaveWrite::StartFile(int sampleRate, int bitsPerSample, int channels) {
  // Frames arrive already packed into blocks, so the stream's own buffer would only add a copy;
  // unbuffered, a failed write is seen by the call that made it and the file offset is exact.
  std::setvbuf(File, nullptr, _IONBF, 0);

  Format = {};
  Format.wFormatTag = 1;
  Format.nChannels = static_cast<std::uint16_t>(channels);
  Format.nSamplesPerSec = static_cast<std::uint32_t>(sampleRate);
  Format.nBlockAlign = static_cast<std::uint16_t>(bitsPerSample * channels / 8);
  Format.nAvgBytesPerSec = Format.nBlockAlign * static_cast<std::uint32_t>(sampleRate);
  Format.wBitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
  Format.cbSize = 0;

  std::uint8_t header[46] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutU32(header + 16, 18);
  PutU16(header + 20, Format.wFormatTag);
  PutU16(header + 22, Format.nChannels);
  PutU32(header + 24, Format.nSamplesPerSec);
  PutU32(header + 28, Format.nAvgBytesPerSec);
  PutU16(header + 32, Format.nBlockAlign);
  PutU16(header + 34, Format.wBitsPerSample);
  PutU16(header + 36, Format.cbSize);
  header[38] = 'd';
  header[39] = 'a';
  header[40] = 't';
  header[41] = 'a';
  // A header that cannot be written shows up as a failed write and a failed Close.
  if (std::fwrite(header, 1, sizeof header, File) != sizeof header) Refuse(errno);
  RiffSizePos = 4;
  DataSizePos = 42;
  DataOffset = 46;
  DataBytes = 0;
}

bool TWaveWrite::Close() {
  if (File == nullptr) return true;
  bool ok = !std::ferror(File);

  // The stream is unbuffered, so its offset is what reached the file; /dev/full and the like
  // report 0, which leaves no data to count.
  const std::int64_t end = ftello(File);
  std::uint64_t d = end > DataOffset ? static_cast<std::uint64_t>(end - DataOffset) : 0;
  d = std::min(d, MaxDataBytes);

  // An odd data chunk is followed by a zero pad byte that the RIFF size counts and the data size
  // does not: counted as data, the zero would read back as an extra 8-bit sample of −1.0.
  const std::uint64_t pad = d % 2;
  // A failure before Close was recorded when it happened; these record their own.
  if (pad == 1 && !(SeekTo(File, DataOffset + static_cast<std::int64_t>(d)) && std::fputc(0, File) == 0))
    ok = Refuse(errno);
  if (!WriteU32At(File, DataSizePos, static_cast<std::uint32_t>(d))) ok = Refuse(errno);
  if (!WriteU32At(File, RiffSizePos, static_cast<std::uint32_t>(d + pad + 38))) ok = Refuse(errno);
  if (std::fclose(File) != 0) ok = Refuse(errno);
  File = nullptr;
  DataBytes = 0;
  return ok;
}

// Frames that would push the data past what the size fields can hold are not written.
std::uint32_t TWaveWrite::FramesWithRoom(std::uint32_t count, unsigned frameBytes) const {
  const std::uint64_t room = (MaxDataBytes - std::min(DataBytes, MaxDataBytes)) / frameBytes;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, room));
}

bool TWaveWrite::Append(const std::uint8_t* bytes, std::size_t size) {
  const std::size_t written = size > 0 ? std::fwrite(bytes, 1, size, File) : 0;
  DataBytes += written;
  return written == size || Refuse(errno);
}

template <typename Sample>
bool TWaveWrite::WriteFrames(const Sample* left, const Sample* right, std::uint32_t count) {
  if (File == nullptr) return false;
  const bool mono = Format.nChannels == 1;
  const unsigned bits = Format.wBitsPerSample;
  const unsigned frameBytes = (bits / 8) * (mono ? 1 : 2);
  if (frameBytes == 0) return false;

  const std::uint32_t total = FramesWithRoom(count, frameBytes);
  const std::uint32_t perBlock = static_cast<std::uint32_t>(ScratchBytes / frameBytes);

  bool ok = true;
  const bool known = WithPacker(bits, [&](auto pack) {
    for (std::uint32_t done = 0; ok && done < total;) {
      const std::uint32_t n = std::min(perBlock, total - done);
      const auto packEach = [&] {
        std::uint8_t* p = Scratch.get();
        for (std::uint32_t i = done; i < done + n; ++i) {
          if (mono) {
            // For floats the sum stays in single precision, as the caller computed its channels.
            const Sample sum = left[i] + right[i];
            pack(p, static_cast<double>(sum) * 0.5);
            p += pack.Width;
          } else {
            pack(p, static_cast<double>(left[i]));
            pack(p + pack.Width, static_cast<double>(right[i]));
            p += 2 * pack.Width;
          }
        }
      };
      // Stereo 16-bit doubles, what every pass writes, take the packer that vectorises.
      bool packed = false;
      if constexpr (std::is_same_v<Sample, double>) {
        if constexpr (std::is_same_v<decltype(pack), TPack16>) {
          if (!mono) {
            DoubleTo16bitStereo(Scratch.get(), left + done, right + done, n);
            packed = true;
          }
        }
      }
      if (!packed) packEach();
      const std::size_t bytes = std::size_t{n} * frameBytes;
      ok = Append(Scratch.get(), bytes);
      done += n;
    }
  });
  return known && ok && total == count;
}

bool TWaveWrite::WriteInDoubleStereo(const double* left, const double* right, std::uint32_t count) {
  return WriteFrames(left, right, count);
}

bool TWaveWrite::WriteInFloatStereo(const float* left, const float* right, std::uint32_t count) {
  return WriteFrames(left, right, count);
}

bool TWaveWrite::WritePacked16Stereo(const std::uint8_t* frames, std::uint32_t count) {
  return Format.wBitsPerSample == 16 && WritePackedStereo(frames, count);
}

bool TWaveWrite::WritePackedStereo(const std::uint8_t* frames, std::uint32_t count) {
  if (File == nullptr || Format.nChannels != 2 || (Format.wBitsPerSample != 16 && Format.wBitsPerSample != 24))
    return false;
  const unsigned frameBytes = Format.wBitsPerSample / 4u;
  const std::uint32_t total = FramesWithRoom(count, frameBytes);
  return Append(frames, std::size_t{total} * frameBytes) && total == count;
}

void DoubleToPackedStereo(int bits, std::uint8_t* dst, const double* left, const double* right, std::uint32_t count) {
  if (bits == 16) {
    DoubleTo16bitStereo(dst, left, right, count);
    return;
  }
  const TPack24 pack;
  for (std::uint32_t i = 0; i < count; ++i) {
    pack(dst + 6 * std::size_t{i}, left[i]);
    pack(dst + 6 * std::size_t{i} + 3, right[i]);
  }
}

// The 16-bit code of OffsetCode and TPack16 as two's complement, with the choices made on
// values rather than by branches, so that the loop below vectorises: a NaN fails both clips and is
// then replaced by the code of silence. GCC keeps such choices as branches as long as comparisons
// may trap; nothing here enables traps, so the packer says so.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-trapping-math")
#endif
namespace {
inline std::uint16_t Code16(double x) {
  double v = (x + 1.0) * 32768.0;
  v = v > 65535.0 ? 65535.0 : v;
  v = v < 0.0 ? 0.0 : v;
  v = x == x ? v : 32768.0;  // NOLINT(misc-redundant-expression): false only for a NaN
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(v + 0.5) ^ 0x8000);
}
}  // namespace

void DoubleTo16bitStereo(std::uint8_t* dst, const double* left, const double* right, std::uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t frame = Code16(left[i]) | (std::uint32_t{Code16(right[i])} << 16);
      std::memcpy(dst + 4 * std::size_t{i}, &frame, sizeof frame);
    }
  } else {
    for (std::uint32_t i = 0; i < count; ++i) {
      PutU16(dst + 4 * std::size_t{i}, Code16(left[i]));
      PutU16(dst + 4 * std::size_t{i} + 2, Code16(right[i]));
    }
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
