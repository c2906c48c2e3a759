/*
 * Builds MIDI events and the per-track lists that own them: channel messages get the list's
 * channel ORed into their status, meta events are stored as their whole byte strings, and
 * CompareAbsTick defines the file order that SortByAbsTick applies before a track is written.
 */
#include "midi/midievent.h"

#include <algorithm>
#include <array>

TMidiEvent::TMidiEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    : Tick(tick), Data{status, static_cast<std::uint8_t>(data1 & 0x7F), static_cast<std::uint8_t>(data2 & 0x7F)} {}

TMidiEvent::TMidiEvent(std::uint32_t tick, const std::uint8_t* data, std::uint32_t size)
    : Tick(tick), Data(data, data + size) {
  // Padding keeps Data[0] to Data[2] readable for CompareAbsTick and the writer even after a copy
  // of 0, 1 or 2 bytes.
  if (Data.size() < 3) Data.resize(3, 0);
}

TMidiEventList::TMidiEventList(std::uint8_t channel, std::string trackName, std::string instrumentName)
    : Channel(channel & 0x0F), TrackName(std::move(trackName)), InstrumentName(std::move(instrumentName)) {}

void TMidiEventList::AddNoteOn(std::uint32_t tick, std::uint8_t key, std::uint8_t velocity) {
  // Channel is already 0 … 15, so on channel 3 this status is 93.
  Add(std::make_unique<TMidiEvent>(tick, static_cast<std::uint8_t>(0x90 | Channel), key, velocity));
}

void TMidiEventList::AddNoteOff(std::uint32_t tick, std::uint8_t key) {
  Add(std::make_unique<TMidiEvent>(tick, static_cast<std::uint8_t>(0x80 | Channel), key, 0));
}

// Stored as three bytes like every event; the writer emits only two for this status.
void TMidiEventList::AddProgramChange(std::uint32_t tick, std::uint8_t program) {
  Add(std::make_unique<TMidiEvent>(tick, static_cast<std::uint8_t>(0xC0 | Channel), program, 0));
}

void TMidiEventList::AddTempoChange(std::uint32_t tick, std::uint32_t bpm) {
  // Zero BPM would divide by zero below, so it adds no event.
  if (bpm == 0) return;
  // Microseconds per quarter note: 120 BPM is 500000 (07 A1 20). The field has 24 bits, so
  // anything slower than 3.58 BPM is held at the slowest tempo the file can say.
  const double micros = std::min(60000000.0 / bpm + 0.5, 16777215.0);
  const auto t = static_cast<std::uint32_t>(micros);
  const std::array<std::uint8_t, 6> bytes{0xFF,
                                          0x51,
                                          0x03,
                                          static_cast<std::uint8_t>(t >> 16),
                                          static_cast<std::uint8_t>(t >> 8),
                                          static_cast<std::uint8_t>(t)};
  Add(std::make_unique<TMidiEvent>(tick, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

void TMidiEventList::AddTimeSignature(std::uint32_t tick, std::uint8_t nn, std::uint8_t dd, std::uint8_t cc) {
  // The last byte, 08, is fixed rather than taken from a parameter.
  const std::array<std::uint8_t, 7> bytes{0xFF, 0x58, 0x04, nn, dd, cc, 0x08};
  Add(std::make_unique<TMidiEvent>(tick, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

void TMidiEventList::AddEndOfTrack(std::uint32_t tick) {
  const std::array<std::uint8_t, 3> bytes{0xFF, 0x2F, 0x00};
  Add(std::make_unique<TMidiEvent>(tick, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

namespace {
// Only the first two bytes are checked; the length byte is not.
bool IsEndOfTrack(const TMidiEvent& e) { return e.Data[0] == 0xFF && e.Data[1] == 0x2F; }

template <typename T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int TMidiEventList::CompareAbsTick(const TMidiEvent& a, const TMidiEvent& b) {
  if (a.Tick != b.Tick) return Compare(a.Tick, b.Tick);

  const bool aEnd = IsEndOfTrack(a);
  const bool bEnd = IsEndOfTrack(b);
  // End of track sorts after every other event at its tick, so that nothing follows it in the
  // chunk.
  if (aEnd != bEnd) return aEnd ? 1 : -1;

  // Set-up events (programme, controllers, meta) go before the notes of the same tick.
  const bool aSetup = a.Data[0] >= 0xA0;
  const bool bSetup = b.Data[0] >= 0xA0;
  // A programme change C0 and a note on 90 at the same tick: C0 counts as set-up, so it goes
  // first.
  if (aSetup != bSetup) return aSetup ? -1 : 1;

  // At one tick and on one channel, a note off 80 therefore precedes a note on 90.
  if (a.Data[0] != b.Data[0]) return Compare(a.Data[0], b.Data[0]);
  // Events that tie here return 0; stable_sort then keeps them in the order they were added.
  return Compare(a.Data[1], b.Data[1]);
}

void TMidiEventList::SortByAbsTick() {
  // std::stable_sort needs a strict weak order, so only a result below 0 counts as before.
  std::stable_sort(Items.begin(), Items.end(), [](const auto& a, const auto& b) { return CompareAbsTick(*a, *b) < 0; });
}
