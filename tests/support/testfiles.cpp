/*
 * Helpers the tests share: private temporary folders, a small tmpfs to fill, whole-file byte reads
 * and writes, RIFF/WAVE images built byte by byte in little-endian order, WAV files written
 * through the project's writer, shell quoting, an address-space cap and a reader for a
 * single-track MIDI file. TTinyDisk mounts over the folder of its own TTempDir member; its
 * destructor body unmounts before that member is destroyed, so the member then removes a plain
 * folder rather than the tmpfs contents.
 */
#include "testfiles.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "audio/wavewrite.h"

TTempDir::TTempDir() {
  std::random_device rd;
  for (;;) {
    // create_directory returns false only when the name is already taken, so the loop just draws
    // another number; any other failure throws out of the constructor.
    auto candidate = std::filesystem::temp_directory_path() / ("hushwave-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      Dir = candidate;
      return;
    }
  }
}

TTempDir::~TTempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
}

TTinyDisk::TTinyDisk(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  // Without the right to mount, mount returns nonzero and the folder stays an ordinary temporary
  // folder.
  IsMounted = ::mount("tmpfs", Dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

TTinyDisk::~TTinyDisk() {
  if (IsMounted) ::umount2(Dir.Path().c_str(), MNT_DETACH);
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so sorting makes the list comparable with an expected
  // one.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutU16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

void PutU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// The size field holds the unpadded body size, and the pad byte keeps the next chunk on an even
// offset. Passing false for padOdd builds a file that breaks that rule.
TRiffBuilder& TRiffBuilder::Chunk(const std::string& id, const std::vector<std::uint8_t>& body, bool padOdd) {
  Body.insert(Body.end(), id.begin(), id.end());
  PutU32(Body, static_cast<std::uint32_t>(body.size()));
  Body.insert(Body.end(), body.begin(), body.end());
  if (padOdd && body.size() % 2 == 1) Body.push_back(0);
  return *this;
}

std::vector<std::uint8_t> TRiffBuilder::PcmFormat(int channels, int rate, int bits, bool withCbSize, int cbSize) {
  std::vector<std::uint8_t> f;
  // For example, 2 channels of 16 bits give an align of 4 and, at 44100 Hz, a byte rate of 176400.
  const int align = channels * bits / 8;
  PutU16(f, 1);
  PutU16(f, static_cast<std::uint16_t>(channels));
  PutU32(f, static_cast<std::uint32_t>(rate));
  PutU32(f, static_cast<std::uint32_t>(rate * align));
  PutU16(f, static_cast<std::uint16_t>(align));
  PutU16(f, static_cast<std::uint16_t>(bits));
  if (withCbSize) PutU16(f, static_cast<std::uint16_t>(cbSize));
  return f;
}

std::vector<std::uint8_t> TRiffBuilder::Bytes() const {
  std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
  // The RIFF size counts "WAVE" and the chunks, but not the eight bytes of "RIFF" and the size
  // itself.
  PutU32(out, static_cast<std::uint32_t>(Body.size() + 4));
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), Body.begin(), Body.end());
  return out;
}

void WriteWave(const std::filesystem::path& path, int rate, int bits, int channels, const std::vector<double>& left,
               const std::vector<double>& right) {
  TWaveWrite writer;
  // A fatal assertion here returns only from this helper; the calling test goes on unless it
  // checks HasFatalFailure.
  ASSERT_TRUE(writer.Open(path, rate, bits, channels)) << path;
  // With one channel the left samples are passed for both sides, so `right` is not read and may be
  // empty.
  const std::vector<double>& r = channels == 1 ? left : right;
  ASSERT_EQ(left.size(), r.size());
  ASSERT_TRUE(writer.WriteInDoubleStereo(left.data(), r.data(), static_cast<std::uint32_t>(left.size())));
  writer.Close();
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quote, writes an escaped quote and reopens, so it's becomes 'it'\''s'.
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

void CapAddressSpaceAt(std::size_t bytes) {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  // The first field of statm is the mapped size in pages. With 4096-byte pages and 50000 pages
  // mapped, the cap is 204800000 bytes plus `bytes`.
  const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + bytes;
  const rlimit cap{limit, limit};
  ::setrlimit(RLIMIT_AS, &cap);
}

std::vector<TMidiTrackEvent> MidiTrackEvents(const std::vector<std::uint8_t>& file) {
  std::vector<TMidiTrackEvent> events;
  std::size_t p = 22;  // the header chunk and the track chunk's head
  std::uint32_t tick = 0;
  // Reads a variable-length number: seven bits per byte, with the high bit set on every byte but
  // the last, so 81 00 gives 128.
  auto number = [&] {
    std::uint32_t v = 0;
    while (p < file.size()) {
      const std::uint8_t b = file[p++];
      v = (v << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) break;
    }
    return v;
  };
  while (p < file.size()) {
    // Delta times are summed, so each event carries its absolute tick.
    tick += number();
    const std::size_t start = p;
    const std::uint8_t status = file[p++];
    if (status == 0xFF) {
      ++p;
      p += number();
    } else {
      // Each event is taken to begin with its own status byte: 0xC0 to 0xDF carry one data byte,
      // and the other channel events carry two.
      p += (status & 0xE0) == 0xC0 ? 1 : 2;  // programme and channel pressure carry one byte
    }
    // An event whose length runs past the end is reported once, and the events read before it are
    // still returned.
    if (p > file.size()) {
      ADD_FAILURE() << "the track ends inside an event";
      break;
    }
    events.push_back(
        {tick, {file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(p)}});
  }
  return events;
}
