#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "ui/controls/controlscale.h"

// Undo and redo of the parameter controls, one entry per user action: a preset chosen, a slider
// dragged from press to release, a window dragged over the stereo field. An entry holds the
// positions before and after the action, so undoing it restores exactly what was there even when
// something unrecorded (a song's suggestion applied by a later action's Begin) changed them since.
//
// A drag is recorded with Begin at its first step and Commit at its end; the steps between are
// not the history's business, so a drag of fifty steps is one entry. Begin while an action is
// open keeps the first `before`, so a caller may call it on every step. Record is Begin and
// Commit at once, for actions that have no steps.
//
// Steps of other parts of the window that share the undo and redo commands (a list's Clear and
// Delete) take their place in the same order as outside steps, known by a non-zero token: the
// history keeps their turn, their owner keeps what they changed.
//
// An action that ends where it began records nothing. A new action after Undo drops the entries
// that Redo would have brought back. Past `capacity` entries the oldest are forgotten.
//
// Qt-free; not thread-safe (the GUI thread owns it). Allocates only when an entry is added.
class TSettingsHistory {
public:
  static constexpr std::size_t DefaultCapacity = 100;

  explicit TSettingsHistory(std::size_t capacity = DefaultCapacity);

  void Begin(const TControlPositions& before);
  // Ends the open action at `after`; without an open action it does nothing and returns false.
  // True when an entry was added.
  bool Commit(const TControlPositions& after);
  // Forgets the open action without recording it.
  void Cancel() { Open.reset(); }
  bool InAction() const { return Open.has_value(); }
  // The positions before the open action, or nothing without one.
  const std::optional<TControlPositions>& OpenBefore() const { return Open; }
  bool Record(const TControlPositions& before, const TControlPositions& after);
  // Adds an outside step after the last one done; an open action is cancelled.
  void RecordOutside(std::uint64_t token);
  // The token of the outside step Undo (Redo) would take next, or 0 when that step is the
  // controls' or there is none.
  std::uint64_t OutsideUndoToken() const { return Cursor > 0 ? Entries[Cursor - 1].Outside : 0; }
  std::uint64_t OutsideRedoToken() const { return Cursor < Entries.size() ? Entries[Cursor].Outside : 0; }
  // Whether the outside step `token` is still to be undone or redone.
  bool Holds(std::uint64_t token) const;

  // The positions to apply to take back the last action (its `before`), or nothing when there is
  // none. An open action is cancelled first: undo wins over a drag that never ended. An outside
  // step is stepped over with nothing returned: its owner takes it back.
  std::optional<TControlPositions> Undo();
  // The positions to apply to do again the last action undone (its `after`), or nothing.
  std::optional<TControlPositions> Redo();

  bool CanUndo() const { return Cursor > 0; }
  bool CanRedo() const { return Cursor < Entries.size(); }
  std::size_t UndoSteps() const { return Cursor; }
  std::size_t RedoSteps() const { return Entries.size() - Cursor; }
  std::size_t Capacity() const { return MaxEntries; }
  void Clear();

private:
  struct TEntry {
    TControlPositions Before;
    TControlPositions After;
    std::uint64_t Outside = 0;
  };
  void Push(TEntry entry);
  std::deque<TEntry> Entries;
  std::size_t Cursor = 0;  // entries [0, Cursor) are done, [Cursor, size) undone
  std::size_t MaxEntries;
  std::optional<TControlPositions> Open;
};
