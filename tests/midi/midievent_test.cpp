/*
 * Checks the events TMidiEventList's adders build and the order SortByAbsTick gives them. Each
 * adder appends an event with a tick and bytes, masking data bytes to 7 bits and the channel into
 * the status byte. CompareAbsTick orders events first by unsigned tick. Within one tick, an end of
 * track comes last, status bytes from 0xA0 up come before lower ones, each group runs in ascending
 * status, and ties go to the second byte. Later bytes do not count, and the sort keeps equal
 * events in insertion order.
 */
#include "midi/midievent.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Only called after events were added, since Count() - 1 would wrap on an empty list.
const TMidiEvent& Last(const TMidiEventList& list) { return list[list.Count() - 1]; }
}  // namespace

TEST(MidiEventTest, AddersWriteTheirBytes) {
  TMidiEventList list(0, "", "");
  list.AddNoteOn(5, 0x3C, 0x60);
  EXPECT_EQ(Last(list).Data, (Bytes{0x90, 0x3C, 0x60}));
  EXPECT_EQ(Last(list).Tick, 5u);
  list.AddNoteOn(0, 200, 130);  // both data bytes masked to 7 bits
  // 200 & 0x7F is 0x48 and 130 & 0x7F is 0x02.
  EXPECT_EQ(Last(list).Data, (Bytes{0x90, 0x48, 0x02}));
  list.AddNoteOff(0, 0xBC);
  // The key is masked as well: 0xBC becomes 0x3C, and the velocity is 0.
  EXPECT_EQ(Last(list).Data, (Bytes{0x80, 0x3C, 0x00}));
  list.AddProgramChange(0, 0xB0);
  EXPECT_EQ(Last(list).Data, (Bytes{0xC0, 0x30, 0x00}));
  list.AddTempoChange(0, 100);
  // 60,000,000 / 100 = 600000 µs, which is 0x0927C0, written big-endian in three bytes.
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}));
  list.AddTempoChange(0, 120);
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
  list.AddTempoChange(0, 96);  // 625000 µs
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x51, 0x03, 0x09, 0x89, 0x68}));
  list.AddTimeSignature(0, 4, 2, 24);
  // The arguments are numerator, denominator power and clocks; the last byte, 8, is always added
  // by the adder here.
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
  list.AddEndOfTrack(960);
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x2F, 0x00}));
  EXPECT_EQ(Last(list).Tick, 960u);
  EXPECT_EQ(list.Count(), 9u);
}

TEST(MidiEventTest, TempoOutsideTheTwentyFourBitField) {
  TMidiEventList list(0, "", "");
  list.AddTempoChange(0, 0);
  // A tempo of 0 adds nothing rather than dividing by zero.
  EXPECT_EQ(list.Count(), 0u);
  // 3 BPM would be 20,000,000 µs, more than 24 bits hold: the slowest tempo a file can say.
  list.AddTempoChange(0, 3);
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}));
  list.AddTempoChange(0, 4);  // 15,000,000 µs still fits
  // 15,000,000 is 0xE4E1C0.
  EXPECT_EQ(Last(list).Data, (Bytes{0xFF, 0x51, 0x03, 0xE4, 0xE1, 0xC0}));
}

TEST(MidiEventTest, ChannelIsMaskedIntoChannelMessages) {
  TMidiEventList list(17, "Melody", "Strings");
  // 17 & 0x0F is 1, so the channel nibble becomes 1.
  EXPECT_EQ(list.Channel, 1);
  list.AddNoteOn(0, 60, 96);
  list.AddNoteOff(0, 60);
  list.AddProgramChange(0, 48);
  EXPECT_EQ(list[0].Data[0], 0x91);
  EXPECT_EQ(list[1].Data[0], 0x81);
  EXPECT_EQ(list[2].Data[0], 0xC1);
}

TEST(MidiEventTest, ShortByteArraysArePaddedToThreeBytes) {
  const std::uint8_t two[] = {0xC0, 0x05};
  const TMidiEvent e(0, two, 2);
  EXPECT_EQ(e.Data, (Bytes{0xC0, 0x05, 0x00}));
  EXPECT_EQ(e.Size(), 3u);
}

TEST(MidiEventTest, SortPutsEventsInFileOrder) {
  TMidiEventList list(0, "", "");
  list.AddNoteOn(0, 60, 96);
  list.AddEndOfTrack(480);
  list.AddTempoChange(0, 120);
  list.AddNoteOff(479, 60);
  list.AddProgramChange(0, 48);
  list.SortByAbsTick();
  ASSERT_EQ(list.Count(), 5u);
  EXPECT_EQ(list[0].Data[0], 0xC0);
  EXPECT_EQ(list[1].Data[1], 0x51);
  // The tick-0 events sort with 0xC0 before 0xFF and 0x90 after both, since status bytes below
  // 0xA0 follow those above.
  EXPECT_EQ(list[2].Data[0], 0x90);
  EXPECT_EQ(list[3].Data[0], 0x80);
  EXPECT_EQ(list[4].Data[1], 0x2F);
}

TEST(MidiEventTest, SetupAtTickZeroThenNotesOffBeforeOn) {
  TMidiEventList list(0, "", "");
  list.AddEndOfTrack(0);  // an empty note track: the end of track shares tick 0 with the set-up
  list.AddNoteOn(0, 62, 96);
  list.AddTimeSignature(0, 4, 2, 24);
  list.AddNoteOff(0, 64);
  list.AddNoteOn(0, 60, 96);
  list.AddTempoChange(0, 100);
  list.AddProgramChange(0, 48);
  list.SortByAbsTick();
  // Expected order: program change, tempo (0x51) before time signature (0x58), note off (0x80)
  // before note on, the two note ons by key, and end of track last even at the same tick.
  const std::vector<Bytes> expected{{0xC0, 0x30, 0x00},
                                    {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0},
                                    {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
                                    {0x80, 0x40, 0x00},
                                    {0x90, 0x3C, 0x60},
                                    {0x90, 0x3E, 0x60},
                                    {0xFF, 0x2F, 0x00}};
  ASSERT_EQ(list.Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i].Data, expected[i]) << i;
}

TEST(MidiEventTest, CompareKeys) {
  const auto event = [](std::uint32_t tick, Bytes b) {
    return TMidiEvent(tick, b.data(), static_cast<std::uint32_t>(b.size()));
  };
  struct TCase {
    TMidiEvent a, b;
    int sign;
  };
  const TCase cases[] = {
      {event(0xFFFFFFFF, {0x80, 1, 0}), event(1, {0xFF, 0x51, 3}), 1},  // ticks compare unsigned
      {event(10, {0xFF, 0x2F, 0}), event(10, {0x90, 60, 1}), 1},        // end of track last
      {event(10, {0xFF, 0x2F, 0}), event(11, {0x90, 60, 1}), -1},       // but only within its tick
      {event(10, {0xA0, 60, 1}), event(10, {0x9F, 60, 1}), -1},         // A0 and above first
      {event(10, {0x81, 60, 0}), event(10, {0x90, 60, 1}), -1},         // then by status byte
      {event(10, {0xC0, 5, 0}), event(10, {0xB0, 7, 0}), 1},
      {event(10, {0xFF, 0x51, 3}), event(10, {0xFF, 0x58, 4}), -1},  // then by second byte
      {event(10, {0x90, 62, 1}), event(10, {0x90, 60, 100}), 1},
      {event(10, {0x90, 60, 1}), event(10, {0x90, 60, 100}), 0},  // the rest does not count
      {event(10, {0xFF, 0x2F, 0}), event(10, {0xFF, 0x2F, 0}), 0},
  };
  for (const TCase& c : cases) {
    const int r = TMidiEventList::CompareAbsTick(c.a, c.b);
    // Signs are compared rather than values, and the reversed call must give the opposite sign, so
    // each case also checks antisymmetry.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << int(c.a.Data[0]) << " vs " << int(c.b.Data[0]);
    const int back = TMidiEventList::CompareAbsTick(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(MidiEventTest, TiesKeepTheirOrder) {
  TMidiEventList list(0, "", "");
  // These twenty events compare equal, since velocity is ignored, so only a stable sort leaves
  // velocity i at index i once the program change moves to the front.
  for (std::uint8_t v = 1; v <= 20; ++v) list.AddNoteOn(0, 60, v);
  list.AddProgramChange(0, 1);
  list.SortByAbsTick();
  EXPECT_EQ(list[0].Data[0], 0xC0);
  for (std::size_t i = 1; i < list.Count(); ++i) EXPECT_EQ(list[i].Data[2], i);
}
