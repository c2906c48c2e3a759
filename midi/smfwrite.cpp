#include "midi/smfwrite.h"

#include <array>

#include "audio/descriptorfile.h"
#include "midi/midievent.h"

namespace {
// Track chunks per file; the header's count field could hold more, but no reader we target does.
constexpr std::uint16_t MaxTracks = 16;
constexpr std::uint32_t MaxNumber = 0x0FFFFFFF;  // four 7-bit groups
}  // namespace

TSMFWrite::~TSMFWrite() { Close(); }

bool TSMFWrite::WriteBytes(const void* data, std::size_t size) {
  if (!File) return false;
  return size == 0 || std::fwrite(data, 1, size, File.get()) == size;
}

bool TSMFWrite::WriteBigEndian(std::uint32_t value, int bytes) {
  std::array<std::uint8_t, 4> out{};
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  return WriteBytes(out.data(), bytes);
}

bool TSMFWrite::Open(const std::filesystem::path& fileName, std::uint16_t format) {
  if (File) Close();
  return StartFile(std::fopen(fileName.c_str(), "wb"), format);
}

bool TSMFWrite::Open(int fd, std::uint16_t format) {
  if (File) Close();
  std::error_code error;
  return StartFile(StreamOnDescriptor(fd, true, error), format);
}

bool TSMFWrite::StartFile(std::FILE* file, std::uint16_t format) {
  TrackCount = 0;
  TrackCountPos = 0;
  TrackLengthPos = 0;

  File.reset(file);
  if (!File) return false;
  if (!WriteBytes("MThd", 4) || !WriteBigEndian(6, 4) || !WriteBigEndian(format > 1 ? 1 : format, 2)) return false;
  TrackCountPos = std::ftell(File.get());
  // 03 C0: 960 ticks per quarter note.
  return TrackCountPos > 0 && WriteBigEndian(0, 2) && WriteBigEndian(960, 2);
}

bool TSMFWrite::Close() {
  if (!File) return true;
  bool ok = true;
  if (TrackCountPos != 0) ok = std::fseek(File.get(), TrackCountPos, SEEK_SET) == 0 && WriteBigEndian(TrackCount, 2);
  // fclose flushes the buffer: a full disk shows up here, not in the writes before.
  ok = (std::fclose(File.release()) == 0) && ok;
  TrackCountPos = 0;
  TrackLengthPos = 0;
  return ok;
}

bool TSMFWrite::WriteNumber(std::uint32_t value) {
  if (value > MaxNumber) return false;
  // Most significant group first, bit 7 set on every byte but the last: 479 → 83 5F.
  std::array<std::uint8_t, 4> groups{};
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  std::array<std::uint8_t, 4> out{};
  for (int i = 0; i < count; ++i) out[i] = groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0x00);
  return WriteBytes(out.data(), count);
}

bool TSMFWrite::WriteMetaText(std::uint32_t delta, std::uint8_t type, const std::string& text) {
  if (text.size() > MaxNumber) return false;
  const std::array<std::uint8_t, 2> head{0xFF, type};
  return WriteNumber(delta) && WriteBytes(head.data(), head.size()) &&
         WriteNumber(static_cast<std::uint32_t>(text.size())) && WriteBytes(text.data(), text.size());
}

bool TSMFWrite::WriteTrackName(std::uint32_t delta, const std::string& text) {
  return WriteMetaText(delta, 0x03, text);
}

bool TSMFWrite::WriteInstrumentName(std::uint32_t delta, const std::string& text) {
  return WriteMetaText(delta, 0x04, text);
}

bool TSMFWrite::WriteSystemExEvent(std::uint32_t delta, const std::uint8_t* data, std::uint32_t size) {
  if (size < 2 || data[0] != 0xF0 || data[size - 1] != 0xF7) return false;
  const std::uint8_t status = 0xF0;
  return WriteNumber(delta) && WriteBytes(&status, 1) && WriteNumber(size - 1) && WriteBytes(data + 1, size - 1);
}

bool TSMFWrite::FixTrack(std::uint32_t delta) {
  if (!File || TrackLengthPos == 0) return false;
  const std::array<std::uint8_t, 3> end{0xFF, 0x2F, 0x00};
  if (!WriteNumber(delta) || !WriteBytes(end.data(), end.size())) return false;
  const long endPos = std::ftell(File.get());
  if (endPos < 0 || std::fseek(File.get(), TrackLengthPos, SEEK_SET) != 0) return false;
  // The length counts the bytes after the 4-byte length field, up to and including FF 2F 00.
  const auto length = static_cast<std::uint32_t>(endPos - TrackLengthPos - 4);
  if (!WriteBigEndian(length, 4) || std::fseek(File.get(), endPos, SEEK_SET) != 0) return false;
  TrackLengthPos = 0;
  return true;
}

bool TSMFWrite::WriteMidiTrack(TMidiEventList& list) {
  if (!File || TrackCount > MaxTracks) return false;
  if (!WriteBytes("MTrk", 4)) return false;
  TrackLengthPos = std::ftell(File.get());
  if (TrackLengthPos <= 0 || !WriteBigEndian(0, 4)) return false;
  ++TrackCount;

  if (!list.TrackName.empty() && !WriteTrackName(0, list.TrackName)) return false;
  if (!list.InstrumentName.empty() && !WriteInstrumentName(0, list.InstrumentName)) return false;

  list.SortByAbsTick();
  std::uint32_t previous = 0;
  for (const auto& item : list.Items) {
    const TMidiEvent& event = *item;
    if (TrackLengthPos == 0) return false;  // an event after the end of track would land outside the chunk
    const std::uint32_t delta = event.Tick - previous;
    const std::uint8_t* bytes = event.Data.data();
    const std::uint8_t status = bytes[0];
    bool ok;
    if (status == 0xFF && bytes[1] == 0x2F && bytes[2] == 0x00) {
      // A delta that cannot be encoded writes nothing; the chunk is then closed below at delta 0.
      if (FixTrack(delta)) {
        previous = event.Tick;
        continue;
      }
      ok = false;
    } else if (status == 0xFF)
      ok = WriteNumber(delta) && WriteBytes(bytes, event.Size());
    else if (status == 0xF0)
      ok = WriteSystemExEvent(delta, bytes, event.Size());
    else if (status >= 0x80 && status <= 0xEF)
      // Programme change and channel pressure (Cx, Dx) have one data byte, the others two.
      ok = WriteNumber(delta) && WriteBytes(bytes, (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3);
    else
      ok = false;  // a data byte where a status belongs, or a system message a file cannot hold
    if (!ok) {
      if (TrackLengthPos != 0) FixTrack(0);
      return false;
    }
    previous = event.Tick;
  }
  // A list without an end-of-track event still leaves a closed chunk with the right length.
  return TrackLengthPos == 0 || FixTrack(0);
}
