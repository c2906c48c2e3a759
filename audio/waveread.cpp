#include "audio/waveread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/filefailure.h"

namespace {

// One scratch-full is 65536 bytes: 16384 frames of 16-bit stereo, 10922 of 24-bit stereo.
constexpr std::size_t ScratchBytes = 65536;

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool SeekTo(std::FILE* file, std::int64_t offset) {
  return offset >= 0 && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool IsChunkId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

bool LooksLikeChunkId(const std::uint8_t* p) {
  return std::all_of(p, p + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// RIFF wants a zero pad byte after every chunk of odd size, but some writers leave it out. After
// an odd chunk ending at `end`, a zero followed by four printable characters is a pad byte and
// the next chunk header; anything else means the next header starts right at `end`.
bool PadByteAt(std::FILE* file, std::int64_t end) {
  std::uint8_t peek[5];
  return SeekTo(file, end) && std::fread(peek, 1, sizeof peek, file) == sizeof peek && peek[0] == 0 &&
         LooksLikeChunkId(peek + 1);
}

// Only plain 8-, 16- and 24-bit linear PCM in one or two channels, laid out as the header says.
// Anything else would be misread: three or more channels (a frame is read as two samples), a
// block size that disagrees with channels × bytes per sample (positions would drift off the
// sample grid), or a block size of 0 (every position divides by it).
bool IsReadableFormat(const TWaveFormat& f) {
  if (f.wFormatTag != 1 || f.cbSize != 0) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  return f.nBlockAlign == f.nChannels * (f.wBitsPerSample / 8);
}

TWaveFormat DecodeFormat(const std::uint8_t* raw) {
  TWaveFormat f;
  f.wFormatTag = GetU16(raw);
  f.nChannels = GetU16(raw + 2);
  f.nSamplesPerSec = GetU32(raw + 4);
  f.nAvgBytesPerSec = GetU32(raw + 8);
  f.nBlockAlign = GetU16(raw + 12);
  f.wBitsPerSample = GetU16(raw + 14);
  f.cbSize = GetU16(raw + 16);
  return f;
}

struct THeader {
  TWaveFormat Format;
  bool RateRefused = false;
  std::int64_t DataOffset = 0;
  std::uint32_t DataSize = 0;
  std::uint32_t RiffSize = 0;
};

// Walks the chunks after "RIFF" <size> "WAVE". A later "fmt " or "data" replaces an earlier one;
// the walk ends where fewer than 8 bytes remain for a chunk header.
bool ParseHeader(std::FILE* file, THeader& header) {
  std::uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file) != sizeof riff) return false;
  if (!IsChunkId(riff, "RIFF") || !IsChunkId(riff + 8, "WAVE")) return false;
  header.RiffSize = GetU32(riff + 4);

  bool haveFormat = false;
  bool haveData = false;
  std::int64_t pos = sizeof riff;
  for (;;) {
    std::uint8_t chunk[8];
    if (!SeekTo(file, pos) || std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) break;
    const std::uint32_t size = GetU32(chunk + 4);
    const std::int64_t body = pos + 8;
    if (IsChunkId(chunk, "fmt ")) {
      // Fewer than 16 bytes cannot hold the block size and sample width.
      if (size < 16) return false;
      std::uint8_t raw[18] = {};
      const std::size_t want = std::min<std::uint32_t>(size, sizeof raw);
      if (std::fread(raw, 1, want, file) != want) return false;
      header.Format = DecodeFormat(raw);
      if (size < 18) header.Format.cbSize = 0;
      if (!IsReadableFormat(header.Format)) return false;
      // Nothing is ever sized from a rate no recording has: a header of a few bytes could
      // otherwise ask the stages for gigabytes.
      const std::uint32_t rate = header.Format.nSamplesPerSec;
      if (rate != 0 && !IsTakenSampleRate(rate)) {
        header.RateRefused = true;
        return false;
      }
      haveFormat = true;
    } else if (IsChunkId(chunk, "data")) {
      header.DataSize = size;
      header.DataOffset = body;
      haveData = true;
    }
    pos = body + size;
    if (size % 2 == 1 && PadByteAt(file, pos)) ++pos;
  }
  // The frame count needs the format, which may also follow the data; a file without either
  // chunk has no sound we could place.
  return haveFormat && haveData;
}

// Sample decoders: `Width` bytes in, full scale ±1.0 out.
struct TDecode8 {
  static constexpr unsigned Width = 1;
  double operator()(const std::uint8_t* p) const { return (static_cast<int>(p[0]) - 128) * 0.0078125; }
};

struct TDecode16 {
  static constexpr unsigned Width = 2;
  double operator()(const std::uint8_t* p) const { return static_cast<std::int16_t>(GetU16(p)) * 3.0517578125e-05; }
};

// The three bytes become the top of a 32-bit integer, so 0x7FFFFF lands on 0x7FFFFF00.
std::int32_t Code24(const std::uint8_t* p) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) | (static_cast<std::uint32_t>(p[1]) << 16) |
                                   (static_cast<std::uint32_t>(p[2]) << 24));
}

// Stereo reads scale by 2^-31: 0x800000 gives exactly −1.0 and 0x7FFFFF gives 0.99999988.
struct TDecode24 {
  static constexpr unsigned Width = 3;
  double operator()(const std::uint8_t* p) const { return Code24(p) * (1.0 / 2147483648.0); }
};

// The mono read scales by 1 / (2^31 − 256): 0x7FFFFF gives exactly 1.0 and 0x800000 gives
// −1.0000001192.
struct TDecode24Mono {
  static constexpr unsigned Width = 3;
  double operator()(const std::uint8_t* p) const { return Code24(p) / 2147483392.0; }
};

std::error_code SystemError(int number) { return {number, std::generic_category()}; }

// The reason a file of this kind cannot be read as a WAV file, or none for a regular file.
std::error_code KindProblem(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return SystemError(EISDIR);
  return TFileFailure::NotRegularFile;
}

// Opens `fileName` for reading only if it is a regular file. Opening a FIFO would wait for a
// writer that may never come, and opening a device can have effects of its own, so the kind is
// looked at before the open; the open itself does not wait (O_NONBLOCK), and the kind is checked
// again on what was opened, in case the name was replaced in between.
std::FILE* OpenRegularFile(const std::filesystem::path& fileName, std::error_code& error) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) {
    error = SystemError(errno);
    return nullptr;
  }
  if (const auto problem = KindProblem(info.st_mode)) {
    error = problem;
    return nullptr;
  }
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(errno);
    return nullptr;
  }
  std::error_code problem;
  if (::fstat(fd, &info) != 0) {
    problem = SystemError(errno);
  } else {
    problem = KindProblem(info.st_mode);
  }
  if (!problem && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) problem = SystemError(errno);
  std::FILE* file = problem ? nullptr : ::fdopen(fd, "rb");
  if (file == nullptr) {
    if (!problem) problem = SystemError(errno);
    ::close(fd);
    error = problem;
  }
  return file;
}

template <typename Visit>
void WithDecoder(unsigned bits, bool monoScale, Visit visit) {
  switch (bits) {
    case 8: visit(TDecode8{}); break;
    case 16: visit(TDecode16{}); break;
    case 24:
      if (monoScale) {
        visit(TDecode24Mono{});
      } else {
        visit(TDecode24{});
      }
      break;
    default: break;
  }
}

}  // namespace

TWaveRead::~TWaveRead() { Close(); }

bool TWaveRead::Open(const std::filesystem::path& fileName) {
  Close();
  Format = {};
  DataOffset = 0;
  DataSize = 0;
  SampleCount = 0;
  CutShort = false;
  RateRefused = false;
  Error.clear();

  if (!Scratch) Scratch.reset(new (std::nothrow) std::uint8_t[ScratchBytes]);
  if (!Scratch) {
    Error = std::make_error_code(std::errc::not_enough_memory);
    return false;
  }

  File = OpenRegularFile(fileName, Error);
  if (File == nullptr) return false;

  THeader header;
  if (!ParseHeader(File, header) || !SeekTo(File, header.DataOffset)) {
    RateRefused = header.RateRefused;
    Close();
    return false;
  }
  Format = header.Format;
  DataOffset = header.DataOffset;
  DataSize = header.DataSize;
  // What the file really holds from the first data byte on.
  struct stat info {};
  const std::int64_t held = ::fstat(::fileno(File), &info) == 0 ? std::max<std::int64_t>(0, info.st_size - DataOffset)
                                                                : DataSize;
  const auto heldBytes = static_cast<std::uint32_t>(std::min<std::int64_t>(held, 0xFFFFFFFF));
  // A writer that streams cannot go back to fill in the sizes: it leaves the data size at
  // 0xFFFFFFFF, or both sizes at 0. Such a file is read to its end.
  const bool streamed = DataSize == 0xFFFFFFFF ||
                        (DataSize == 0 && (header.RiffSize == 0 || header.RiffSize == 0xFFFFFFFF));
  if (streamed) {
    DataSize = heldBytes;
  } else if (held < DataSize) {
    // A download or copy cut short: the frames that are there are read, and the caller is told.
    DataSize = heldBytes;
    CutShort = true;
  }
  SampleCount = DataSize / Format.nBlockAlign;
  return true;
}

void TWaveRead::Close() {
  if (File != nullptr) std::fclose(File);
  File = nullptr;
}

std::int64_t TWaveRead::Tell() const { return File != nullptr ? static_cast<std::int64_t>(ftello(File)) : -1; }

template <typename Convert>
std::uint32_t TWaveRead::ReadFrames(std::uint32_t count, Convert convert) {
  if (File == nullptr) return 0;
  const std::int64_t offset = Tell();
  if (offset < DataOffset) return 0;
  const std::uint64_t align = Format.nBlockAlign;
  const std::uint64_t first = static_cast<std::uint64_t>(offset - DataOffset) / align;
  if (first >= SampleCount) return 0;
  count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, SampleCount - first));

  const std::uint32_t perPiece = static_cast<std::uint32_t>(ScratchBytes / align);
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint32_t want = std::min(perPiece, count - done);
    const std::size_t got = std::fread(Scratch.get(), 1, want * align, File);
    const auto frames = static_cast<std::uint32_t>(got / align);
    convert(Scratch.get(), done, frames);
    done += frames;
    if (frames < want) {
      if (std::ferror(File)) {
        Error = SystemError(errno);
      } else {
        // The file held these frames when it was opened: it has been cut since.
        CutShort = true;
      }
      // The file ends inside the data chunk. Stay on the frame grid so that a partial last
      // frame is neither counted nor half-consumed.
      if (got % align != 0) SeekTo(File, DataOffset + static_cast<std::int64_t>((first + done) * align));
      break;
    }
  }
  return done;
}

template <typename Out>
std::uint32_t TWaveRead::ReadStereo(Out* left, Out* right, std::uint32_t count) {
  const unsigned align = Format.nBlockAlign;
  const bool mono = Format.nChannels == 1;
  return ReadFrames(count, [&](const std::uint8_t* bytes, std::uint32_t at, std::uint32_t frames) {
    WithDecoder(Format.wBitsPerSample, false, [&](auto decode) {
      for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint8_t* frame = bytes + std::size_t{i} * align;
        const double l = decode(frame);
        const double r = mono ? l : decode(frame + decode.Width);
        left[at + i] = static_cast<Out>(l);
        right[at + i] = static_cast<Out>(r);
      }
    });
  });
}

std::uint32_t TWaveRead::ReadAsDoubleStereo(double* left, double* right, std::uint32_t count) {
  return ReadStereo(left, right, count);
}

std::uint32_t TWaveRead::ReadAsFloatStereo(float* left, float* right, std::uint32_t count) {
  return ReadStereo(left, right, count);
}

std::uint32_t TWaveRead::ReadAsDoubleMono(double* out, std::uint32_t count) {
  const unsigned align = Format.nBlockAlign;
  const bool mono = Format.nChannels == 1;
  return ReadFrames(count, [&](const std::uint8_t* bytes, std::uint32_t at, std::uint32_t frames) {
    WithDecoder(Format.wBitsPerSample, true, [&](auto decode) {
      for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint8_t* frame = bytes + std::size_t{i} * align;
        out[at + i] = mono ? decode(frame) : (decode(frame) + decode(frame + decode.Width)) * 0.5;
      }
    });
  });
}

void TWaveRead::Rewind() {
  if (File != nullptr) SeekTo(File, DataOffset);
}

double TWaveRead::GetPosition() const {
  const std::int64_t offset = Tell();
  // An empty data chunk has nothing to be part-way through.
  if (File == nullptr || DataSize == 0 || offset < DataOffset) return 0.0;
  return static_cast<double>(offset - DataOffset) / DataSize;
}

std::uint32_t TWaveRead::GetSamplePosition() const {
  const std::int64_t offset = Tell();
  if (File == nullptr || offset < DataOffset) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(offset - DataOffset) / Format.nBlockAlign);
}

void TWaveRead::SetPosition(double pos) {
  // Written so that NaN fails the test as well as values outside 0…1.
  if (File == nullptr || !(pos >= 0.0 && pos <= 1.0)) return;
  const auto frame = static_cast<std::uint64_t>(std::trunc(SampleCount * pos));
  SeekTo(File, DataOffset + static_cast<std::int64_t>(frame * Format.nBlockAlign));
}
