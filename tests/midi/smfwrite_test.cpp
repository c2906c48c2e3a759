/*
 * Checks the exact bytes TSMFWrite puts in a standard MIDI file. It writes a 14-byte header and
 * then one MTrk chunk per track. Each event is written as a variable-length delta followed by its
 * bytes, in the order CompareAbsTick gives, and an end of track always closes the chunk. Bad
 * events, deltas that are too large and events past the end of track stop the track early but
 * still close the chunk. Track builds an expected chunk, Body strips the header, and WriteOneTrack
 * runs Open, WriteMidiTrack, FixTrack and Close in that order.
 */
#include "midi/smfwrite.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "midi/midievent.h"
#include "testfiles.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// MThd, header length 6, format 0, one track, and a division of 0x03C0, which is 960 ticks per
// quarter note.
const Bytes HeaderFormat0OneTrack{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0};

// The bytes after the 14-byte header.
Bytes Body(const Bytes& file) { return Bytes(file.begin() + 14, file.end()); }

Bytes Track(const Bytes& events) {
  Bytes out{'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(events.size());
  // The chunk length is four bytes, big-endian; four event bytes give 00 00 00 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

struct TWritten {
  bool ok;
  Bytes body;  // the file after its header
};

// Writes `list` as the only track of a fresh format-0 file.
TWritten WriteOneTrack(const std::filesystem::path& path, TMidiEventList& list) {
  TSMFWrite w;
  EXPECT_TRUE(w.Open(path, 0));
  const bool ok = w.WriteMidiTrack(list);
  // Because the chunk is already closed, WriteOneTrack serves lists that succeed and lists that
  // fail alike.
  EXPECT_FALSE(w.FixTrack(0));  // the chunk is closed whatever happened
  EXPECT_TRUE(w.Close());
  return {ok, Body(ReadBytes(path))};
}
}  // namespace

// Seven bits go in each byte, with the high bit set on every byte but the last. For example, 479 =
// 3·128 + 95 gives 0x83 0x5F, and 960 = 7·128 + 64 gives 0x87 0x40.
TEST(SMFWriteTest, VariableLengthNumbers) {
  const struct {
    std::uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {479, {0x83, 0x5F}},
      {960, {0x87, 0x40}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x81, 0x80, 0x80, 0x00}},
      {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    TSMFWrite w;
    ASSERT_TRUE(w.Open(dir / "n.mid", 0));
    EXPECT_TRUE(w.WriteNumber(c.value));
    EXPECT_FALSE(w.WriteNumber(268435456));  // more than four 7-bit groups: refused, nothing written
    EXPECT_FALSE(w.WriteNumber(0xFFFFFFFF));
    ASSERT_TRUE(w.Close());
    // The body holds only the accepted number, so both refusals wrote nothing.
    EXPECT_EQ(Body(ReadBytes(dir / "n.mid")), c.bytes) << c.value;
  }
}

TEST(SMFWriteTest, HeaderFormatAndTrackCount) {
  TTempDir dir;
  TSMFWrite w;
  ASSERT_TRUE(w.Open(dir / "a.mid", 5));  // above 1 means 1
  for (int t = 0; t < 2; ++t) {
    TMidiEventList list(0, "", "");
    list.AddEndOfTrack(0);
    ASSERT_TRUE(w.WriteMidiTrack(list));
  }
  ASSERT_TRUE(w.Close());
  const Bytes file = ReadBytes(dir / "a.mid");
  const Bytes empty = Track({0x00, 0xFF, 0x2F, 0x00});
  // The format is written as 1 and the count as 2; each empty track is 12 bytes, an 8-byte chunk
  // header plus 00 FF 2F 00.
  Bytes expected{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xC0};
  expected.insert(expected.end(), empty.begin(), empty.end());
  expected.insert(expected.end(), empty.begin(), empty.end());
  EXPECT_EQ(file, expected);
}

TEST(SMFWriteTest, TrackWithNamesAndEveryKindOfEvent) {
  TTempDir dir;
  TMidiEventList list(2, "Melody", "Strings");
  const Bytes sysex{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  list.Add(std::make_unique<TMidiEvent>(0, sysex.data(), static_cast<std::uint32_t>(sysex.size())));
  list.AddEndOfTrack(300);
  list.AddNoteOff(200, 60);
  list.Add(std::make_unique<TMidiEvent>(100, std::uint8_t(0xE2), 0x00, 0x40));  // pitch bend: 3 bytes
  list.Add(std::make_unique<TMidiEvent>(100, std::uint8_t(0xD2), 0x33, 0x00));  // pressure: 2 bytes
  list.AddNoteOn(0, 60, 100);
  list.AddProgramChange(0, 48);
  const TWritten written = WriteOneTrack(dir / "t.mid", list);
  EXPECT_TRUE(written.ok);
  // The events were added out of order but come out sorted. The track name (FF 03) and instrument
  // name (FF 04) come first, then program change C2. The sysex is written as F0, a length of 5
  // covering the bytes after F0, and then those bytes. Channel pressure D2 takes two bytes and
  // pitch bend E2 three, and the deltas 0x64 are 100 ticks each.
  const Bytes expected = Track({0x00, 0xFF, 0x03, 0x06, 'M',  'e',  'l',  'o',  'd',  'y',  0x00, 0xFF, 0x04,
                                0x07, 'S',  't',  'r',  'i',  'n',  'g',  's',  0x00, 0xC2, 0x30, 0x00, 0xF0,
                                0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0x92, 0x3C, 0x64, 0x64, 0xD2, 0x33,
                                0x00, 0xE2, 0x00, 0x40, 0x64, 0x82, 0x3C, 0x00, 0x64, 0xFF, 0x2F, 0x00});
  EXPECT_EQ(written.body, expected);
}

TEST(SMFWriteTest, SystemExclusiveMustRunFromF0ToF7) {
  TTempDir dir;
  TSMFWrite w;
  ASSERT_TRUE(w.Open(dir / "s.mid", 0));
  const Bytes open{0xF0, 0x41, 0x10};
  const Bytes noStart{0x41, 0x10, 0xF7};
  const Bytes good{0xF0, 0x41, 0xF7};
  EXPECT_FALSE(w.WriteSystemExEvent(0, open.data(), 3));
  EXPECT_FALSE(w.WriteSystemExEvent(0, noStart.data(), 3));
  EXPECT_FALSE(w.WriteSystemExEvent(0, good.data(), 1));
  EXPECT_FALSE(w.WriteSystemExEvent(0, good.data(), 0));
  EXPECT_TRUE(w.WriteSystemExEvent(200, good.data(), 3));
  ASSERT_TRUE(w.Close());
  // A delta of 200 is 0x81 0x48, followed by F0, a length of 2 and 41 F7.
  EXPECT_EQ(Body(ReadBytes(dir / "s.mid")), (Bytes{0x81, 0x48, 0xF0, 0x02, 0x41, 0xF7}));
}

TEST(SMFWriteTest, BadEventClosesTheTrackEarly) {
  TTempDir dir;
  const Bytes runningStatus{0x3C, 0x00, 0x00};  // a data byte where a status belongs
  const Bytes badSysex{0xF0, 0x01, 0x02};
  for (const Bytes& bad : {runningStatus, badSysex}) {
    TMidiEventList list(0, "", "");
    list.AddNoteOn(0, 60, 1);
    list.Add(std::make_unique<TMidiEvent>(10, bad.data(), 3));
    list.AddNoteOn(20, 62, 1);
    list.AddEndOfTrack(30);
    const TWritten written = WriteOneTrack(dir / "b.mid", list);
    EXPECT_FALSE(written.ok);
    // Only the first note on survives, and a delta-0 end of track closes the chunk; the note at
    // tick 20 and the end of track at 30 are never written.
    EXPECT_EQ(written.body, Track({0x00, 0x90, 0x3C, 0x01, 0x00, 0xFF, 0x2F, 0x00}));
  }
}

TEST(SMFWriteTest, DeltaTooLargeClosesTheTrackEarly) {
  TTempDir dir;
  TMidiEventList list(0, "", "");
  list.AddNoteOn(0x10000000, 60, 1);
  list.AddEndOfTrack(0x10000000);
  const TWritten written = WriteOneTrack(dir / "d.mid", list);
  EXPECT_FALSE(written.ok);
  // The delta 0x10000000 is one more than four 7-bit groups hold, so the note is not written and a
  // delta-0 end of track closes the chunk.
  EXPECT_EQ(written.body, Track({0x00, 0xFF, 0x2F, 0x00}));

  // The same for an end of track that lies too far behind the event before it.
  TMidiEventList lateEnd(0, "", "");
  lateEnd.AddNoteOn(1, 60, 1);
  lateEnd.AddEndOfTrack(0x10000001);
  const TWritten late = WriteOneTrack(dir / "e.mid", lateEnd);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.body, Track({0x01, 0x90, 0x3C, 0x01, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(SMFWriteTest, ChunkIsAlwaysClosedOnce) {
  TTempDir dir;
  // Without an end-of-track event the chunk is still closed with the right length.
  TMidiEventList open(0, "", "");
  open.AddNoteOn(5, 60, 1);
  const TWritten unfinished = WriteOneTrack(dir / "e.mid", open);
  EXPECT_TRUE(unfinished.ok);
  // An end of track with delta 0 is added after the last event.
  EXPECT_EQ(unfinished.body, Track({0x05, 0x90, 0x3C, 0x01, 0x00, 0xFF, 0x2F, 0x00}));

  // An event behind the end of track would stand outside the chunk: refused.
  TMidiEventList behind(0, "", "");
  behind.AddEndOfTrack(5);
  behind.AddNoteOn(9, 60, 1);
  const TWritten late = WriteOneTrack(dir / "f.mid", behind);
  // An end of track sorts last only within its own tick, so the note at tick 9 follows it and is
  // refused.
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.body, Track({0x05, 0xFF, 0x2F, 0x00}));
}

TEST(SMFWriteTest, AtMostSeventeenTracks) {
  TTempDir dir;
  TSMFWrite w;
  ASSERT_TRUE(w.Open(dir / "m.mid", 1));
  TMidiEventList list(0, "", "");
  list.AddEndOfTrack(0);
  for (int t = 0; t < 17; ++t) ASSERT_TRUE(w.WriteMidiTrack(list)) << t;
  EXPECT_FALSE(w.WriteMidiTrack(list));
  ASSERT_TRUE(w.Close());
  const Bytes file = ReadBytes(dir / "m.mid");
  // 14 + 17 × 12 = 218 bytes; the 18th track is refused and leaves no bytes.
  EXPECT_EQ(file.size(), 14u + 17u * 12u);
  // Byte 11 is the low byte of the track count.
  EXPECT_EQ(file[11], 17);
}

TEST(SMFWriteTest, FailuresAreReported) {
  TTempDir dir;
  TSMFWrite w;
  EXPECT_FALSE(w.Open(dir / "missing" / "x.mid", 0));
  TMidiEventList list(0, "", "");
  list.AddEndOfTrack(0);
  // The writer is left without a file after the failed Open, so both writes return false.
  EXPECT_FALSE(w.WriteMidiTrack(list));  // no file
  EXPECT_FALSE(w.WriteNumber(1));
  if (std::filesystem::exists("/dev/full")) {
    // Everything fits the stream's buffer; the full disk shows when it is flushed.
    ASSERT_TRUE(w.Open("/dev/full", 0));
    w.WriteMidiTrack(list);
    EXPECT_FALSE(w.Close());
  }
}

TEST(SMFWriteTest, DestructorFinishesTheFile) {
  TTempDir dir;
  {
    TSMFWrite w;
    ASSERT_TRUE(w.Open(dir / "g.mid", 0));
    TMidiEventList list(0, "", "");
    list.AddEndOfTrack(0);
    ASSERT_TRUE(w.WriteMidiTrack(list));
  }
  Bytes expected = HeaderFormat0OneTrack;
  const Bytes track = Track({0x00, 0xFF, 0x2F, 0x00});
  expected.insert(expected.end(), track.begin(), track.end());
  // Even without Close, the destructor leaves a complete file whose header and chunk length match
  // a closed one.
  EXPECT_EQ(ReadBytes(dir / "g.mid"), expected);
}
