#pragma once

#include <cstddef>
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
  bool Record(const TControlPositions& before, const TControlPositions& after);

  // The positions to apply to take back the last action (its `before`), or nothing when there is
  // none. An open action is cancelled first: undo wins over a drag that never ended.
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
  };
  std::deque<TEntry> Entries;
  std::size_t Cursor = 0;  // entries [0, Cursor) are done, [Cursor, size) undone
  std::size_t MaxEntries;
  std::optional<TControlPositions> Open;
};
