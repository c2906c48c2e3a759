/*
 * Decides whether a result file was written to its end by walking its container. WAV files are
 * walked as RIFF chunks and ".mid" files as MThd/MTrk chunks; any other extension is left to
 * WholeEncodedResult. CompleteResult first checks the path with stat. It then opens the file
 * without blocking and checks the open descriptor again with fstat. Finally it picks a walker by
 * the lower-cased extension. The walkers read fixed-size headers with pread only, so they never
 * move the descriptor's offset.
 */
#include "song/completeresult.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "decode/encoderesult.h"

namespace {

// Reads `size` bytes at `offset`; false when the file holds fewer.
bool ReadAt(int fd, std::uint64_t offset, void* to, std::size_t size) {
  // A short read and an error (-1) both come out false.
  return ::pread(fd, to, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::uint32_t Little32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint32_t Big32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// `bits`, when not 0, is the sample width every "fmt " chunk must state.
bool CompleteWave(int fd, std::uint64_t size, int bits) {
  std::uint8_t head[12];
  if (!ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  // The RIFF size counts every byte after its first 8, so a 1000-byte file must declare 992.
  if (std::uint64_t{Little32(head + 4)} + 8 != size) return false;
  // Chunks one after the other, each followed by a pad byte when its size is odd.
  bool data = false;
  std::uint64_t at = 12;
  while (at < size) {
    std::uint8_t chunk[8];
    if (!ReadAt(fd, at, chunk, sizeof chunk)) return false;
    const std::uint64_t length = Little32(chunk + 4);
    data = data || std::memcmp(chunk, "data", 4) == 0;
    std::uint8_t width[2];
    // The sample width sits 14 bytes into the "fmt " body, so a body under 16 bytes cannot hold
    // it. Asking for 24 bits refuses a file that states 16.
    if (bits != 0 && std::memcmp(chunk, "fmt ", 4) == 0 &&
        (length < 16 || !ReadAt(fd, at + 8 + 14, width, sizeof width) || (width[0] | (width[1] << 8)) != bits))
      return false;
    // An odd chunk carries a pad byte: a 5-byte chunk advances 8 + 5 + 1 = 14. A size that runs
    // past the end leaves `at` beyond `size`, which the last check refuses.
    at += 8 + length + length % 2;
  }
  return data && at == size;
}

bool CompleteMidi(int fd, std::uint64_t size) {
  std::uint8_t head[14];
  // The MThd body must be exactly 6 bytes; bytes 10–11 hold the declared track count, big-endian.
  if (!ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, "MThd", 4) != 0 || Big32(head + 4) != 6) return false;
  const unsigned declared = (unsigned{head[10]} << 8) | head[11];
  unsigned tracks = 0;
  std::uint64_t at = sizeof head;
  while (at < size) {
    std::uint8_t chunk[8];
    if (!ReadAt(fd, at, chunk, sizeof chunk)) return false;
    if (std::memcmp(chunk, "MTrk", 4) == 0) ++tracks;
    // MIDI chunks carry no pad byte.
    at += 8 + std::uint64_t{Big32(chunk + 4)};
  }
  // Extra tracks beyond those declared are allowed, but a file that declares no tracks is refused.
  return at == size && tracks >= declared && declared > 0;
}

std::string Extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Lower-casing makes ".WAV" and ".Mid" match; the unsigned char parameter keeps std::tolower
  // defined for bytes above 127.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

bool CompleteResult(const std::filesystem::path& path, int waveBits) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Not waiting on a FIFO put there after the look above, and checking what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool complete = false;
  // The stat above looked at the name; this checks the file that was actually opened.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string ext = Extension(path);
    if (ext == ".mid") {
      complete = CompleteMidi(fd, size);
    } else if (ext == ".wav") {
      complete = CompleteWave(fd, size, waveBits);
    } else {
      ::close(fd);
      return WholeEncodedResult(path);
    }
  }
  ::close(fd);
  return complete;
}
