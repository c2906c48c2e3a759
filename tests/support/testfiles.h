#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it at scope end.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return Dir; }
  std::filesystem::path operator/(const std::string& name) const { return Dir / name; }

private:
  std::filesystem::path Dir;
};

// A folder on a file system of its own of `bytes` bytes (a tmpfs mounted for the test), for
// writes that fill the disk. Mounting needs the right to mount (root, as CI runs); where that is
// missing Mounted() is false and the test says it skipped. Unmounted and removed at scope end.
class TTinyDisk {
public:
  explicit TTinyDisk(std::size_t bytes);
  ~TTinyDisk();
  TTinyDisk(const TTinyDisk&) = delete;
  TTinyDisk& operator=(const TTinyDisk&) = delete;

  bool Mounted() const { return IsMounted; }
  const std::filesystem::path& Path() const { return Dir.Path(); }

private:
  TTempDir Dir;
  bool IsMounted = false;
};

// The names of what a folder holds, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Builds a RIFF/WAVE byte image chunk by chunk, for header cases the writer never produces.
class TRiffBuilder {
public:
  TRiffBuilder& Chunk(const std::string& id, const std::vector<std::uint8_t>& body, bool padOdd = true);
  // A PCM "fmt " body of 16 bytes, or 18 with cbSize, with nBlockAlign = channels × bits / 8.
  static std::vector<std::uint8_t> PcmFormat(int channels, int rate, int bits, bool withCbSize = false, int cbSize = 0);
  std::vector<std::uint8_t> Bytes() const;  // "RIFF", size, "WAVE", then the chunks

private:
  std::vector<std::uint8_t> Body;
};

// One event of the single track of a format-0 MIDI file as the transcription writes it: its
// absolute tick and its bytes (the status first; a meta event whole, FF, type, length, data).
struct TMidiTrackEvent {
  std::uint32_t Tick;
  std::vector<std::uint8_t> Bytes;
};
// The events of such a file's track, in file order; a track cut inside an event is a test failure.
std::vector<TMidiTrackEvent> MidiTrackEvents(const std::vector<std::uint8_t>& file);

void PutU16(std::vector<std::uint8_t>& v, std::uint16_t x);
void PutU32(std::vector<std::uint8_t>& v, std::uint32_t x);

// Writes a 16-bit (or bits-deep) WAV file with the project's own writer from per-channel samples.
// With one channel the left samples are written.
void WriteWave(const std::filesystem::path& path, int rate, int bits, int channels, const std::vector<double>& left,
               const std::vector<double>& right);

// Lets this process map at most `bytes` more address space than it maps now (RLIMIT_AS), for a
// death test's child that must stay within a bound. The sanitizers reserve terabytes of address
// space, so tests that use it run in the plain builds only.
void CapAddressSpaceAt(std::size_t bytes);

// `text` as one word for /bin/sh: in single quotes, with each quote inside written as '\''.
std::string ShellQuote(const std::string& text);
