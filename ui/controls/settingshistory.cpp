/*
 * Keeps a deque of before/after entries with a cursor that splits done entries from undone ones.
 * Begin opens an action, and Commit or Record closes it through Push. Push cuts the redo tail,
 * appends the entry and drops the oldest past capacity. Outside steps are entries with a non-zero
 * token and empty positions; Undo and Redo move the cursor over them but return nothing. Undo,
 * Redo, Clear and an outside step each drop an open action.
 */
#include "ui/controls/settingshistory.h"

#include <algorithm>

// A capacity of 0 becomes 1, so Push always keeps the newest entry.
TSettingsHistory::TSettingsHistory(std::size_t capacity) : MaxEntries(std::max<std::size_t>(capacity, 1)) {}

void TSettingsHistory::Begin(const TControlPositions& before) {
  if (!Open) Open = before;
}

bool TSettingsHistory::Commit(const TControlPositions& after) {
  if (!Open) return false;
  const TControlPositions before = *Open;
  Open.reset();
  if (before == after) return false;
  Push({before, after, 0});
  return true;
}

void TSettingsHistory::RecordOutside(std::uint64_t token) {
  Open.reset();
  Push({{}, {}, token});
}

void TSettingsHistory::Push(TEntry entry) {
  // Example: with 5 entries and Cursor 3, the two undone entries are erased and the new one lands,
  // leaving 4 entries and Cursor 4.
  Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(Cursor), Entries.end());
  Entries.push_back(entry);
  if (Entries.size() > MaxEntries) Entries.pop_front();
  Cursor = Entries.size();
}

bool TSettingsHistory::Record(const TControlPositions& before, const TControlPositions& after) {
  // Unlike Begin, this overwrites the before of any action already open.
  Open = before;
  return Commit(after);
}

std::optional<TControlPositions> TSettingsHistory::Undo() {
  Open.reset();
  if (Cursor == 0) return std::nullopt;
  const TEntry& entry = Entries[--Cursor];
  // The cursor has already moved, so the next Undo reaches the entry before this outside step.
  if (entry.Outside != 0) return std::nullopt;
  return entry.Before;
}

std::optional<TControlPositions> TSettingsHistory::Redo() {
  Open.reset();
  if (Cursor == Entries.size()) return std::nullopt;
  const TEntry& entry = Entries[Cursor++];
  if (entry.Outside != 0) return std::nullopt;
  return entry.After;
}

bool TSettingsHistory::Holds(std::uint64_t token) const {
  // Token 0 marks the controls' own entries, so it is never reported as held.
  return token != 0 &&
         std::any_of(Entries.begin(), Entries.end(), [token](const TEntry& e) { return e.Outside == token; });
}

void TSettingsHistory::Clear() {
  Entries.clear();
  Cursor = 0;
  Open.reset();
}
