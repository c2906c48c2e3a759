#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class TMidiEventList;

// Writes Standard MIDI Files: the header chunk, then one track chunk per event list, 960 ticks per
// quarter note.
//
// Contract:
// - Open writes the header with a track count of 0; Close patches the count, closes the file and
//   reports whether everything reached the disk. The destructor closes a file left open.
// - Every write is checked; the first short write makes the operation return false. What was
//   written stays on disk. Nothing is printed, nothing throws.
// - A track chunk's length is patched by FixTrack, which writes the end-of-track event.
class TSMFWrite {
public:
  TSMFWrite() = default;
  ~TSMFWrite();
  TSMFWrite(const TSMFWrite&) = delete;
  TSMFWrite& operator=(const TSMFWrite&) = delete;

  // format 0 (one track) or 1; anything above 1 is written as 1.
  bool Open(const std::filesystem::path& fileName, std::uint16_t format);
  // The same through `fd`, a regular file the caller keeps open (emptied first; the writer works on
  // a duplicate).
  bool Open(int fd, std::uint16_t format);
  bool Close();

  bool WriteMidiTrack(TMidiEventList& list);  // sorts the list, writes one whole track chunk
  bool WriteNumber(std::uint32_t value);      // VLQ of 1 … 4 bytes; above 0FFFFFFF writes nothing
  bool WriteTrackName(std::uint32_t delta, const std::string& text);
  bool WriteInstrumentName(std::uint32_t delta, const std::string& text);
  // data runs from F0 to F7 inclusive; anything else is refused and nothing is written.
  bool WriteSystemExEvent(std::uint32_t delta, const std::uint8_t* data, std::uint32_t size);
  bool FixTrack(std::uint32_t delta);  // end of track, then the chunk length is patched

  std::uint16_t TrackCount = 0;
  long TrackCountPos = 0;   // offset of the header's track-count field, 0 = none
  long TrackLengthPos = 0;  // offset of the open track's length field, 0 = no track open

private:
  // The header, on the file just opened (none when the open failed).
  bool StartFile(std::FILE* file, std::uint16_t format);
  struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  bool WriteBytes(const void* data, std::size_t size);
  bool WriteBigEndian(std::uint32_t value, int bytes);
  bool WriteMetaText(std::uint32_t delta, std::uint8_t type, const std::string& text);

  std::unique_ptr<std::FILE, TFileCloser> File;
};
