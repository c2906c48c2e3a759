#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One MIDI event stamped with its absolute tick. Data holds the bytes exactly as they stand in the
// file after the delta time: the status byte first; a meta event is the whole FF, type, length,
// data. There are always at least 3 bytes, because the writer looks at the first three.
class TMidiEvent {
public:
  // A channel message: status kept whole, both data bytes masked to 7 bits.
  TMidiEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  // A copy of `size` bytes; fewer than 3 are padded with zeros up to 3.
  TMidiEvent(std::uint32_t tick, const std::uint8_t* data, std::uint32_t size);

  std::uint32_t Size() const { return static_cast<std::uint32_t>(Data.size()); }

  std::uint32_t Tick;
  std::vector<std::uint8_t> Data;
};

// The events of one track in any order, owned by the list; SortByAbsTick puts them into file
// order. Every adder appends one event (AddTempoChange with 0 BPM appends none) and nothing else.
// Channel messages carry the list's channel, masked to 0 … 15 at construction.
class TMidiEventList {
public:
  TMidiEventList(std::uint8_t channel, std::string trackName, std::string instrumentName);

  void Add(std::unique_ptr<TMidiEvent> event) { Items.push_back(std::move(event)); }
  void AddNoteOn(std::uint32_t tick, std::uint8_t key, std::uint8_t velocity);
  void AddNoteOff(std::uint32_t tick, std::uint8_t key);
  void AddProgramChange(std::uint32_t tick, std::uint8_t program);
  void AddTempoChange(std::uint32_t tick, std::uint32_t bpm);
  // nn/2^dd time, cc MIDI clocks per metronome click, 8 thirty-second notes per quarter note.
  void AddTimeSignature(std::uint32_t tick, std::uint8_t nn, std::uint8_t dd, std::uint8_t cc);
  void AddEndOfTrack(std::uint32_t tick);

  // Stable: events whose keys tie keep the order in which they were added.
  void SortByAbsTick();
  // < 0 when a belongs before b, > 0 after, 0 when all keys tie. Keys: tick; end of track last;
  // status A0 and above before notes; status byte; second byte (the key, or the meta type).
  static int CompareAbsTick(const TMidiEvent& a, const TMidiEvent& b);

  std::size_t Count() const { return Items.size(); }
  const TMidiEvent& operator[](std::size_t index) const { return *Items[index]; }
  void Clear() { Items.clear(); }

  std::uint8_t Channel;
  std::string TrackName;       // written as a track-name meta event unless empty
  std::string InstrumentName;  // written as an instrument-name meta event unless empty
  std::vector<std::unique_ptr<TMidiEvent>> Items;
};
