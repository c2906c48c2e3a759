#include "ui/controls/settingshistory.h"

#include <algorithm>

TSettingsHistory::TSettingsHistory(std::size_t capacity) : MaxEntries(std::max<std::size_t>(capacity, 1)) {}

void TSettingsHistory::Begin(const TControlPositions& before) {
  if (!Open) Open = before;
}

bool TSettingsHistory::Commit(const TControlPositions& after) {
  if (!Open) return false;
  const TControlPositions before = *Open;
  Open.reset();
  if (before == after) return false;
  Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(Cursor), Entries.end());
  Entries.push_back({before, after});
  if (Entries.size() > MaxEntries) Entries.pop_front();
  Cursor = Entries.size();
  return true;
}

bool TSettingsHistory::Record(const TControlPositions& before, const TControlPositions& after) {
  Open = before;
  return Commit(after);
}

std::optional<TControlPositions> TSettingsHistory::Undo() {
  Open.reset();
  if (Cursor == 0) return std::nullopt;
  return Entries[--Cursor].Before;
}

std::optional<TControlPositions> TSettingsHistory::Redo() {
  Open.reset();
  if (Cursor == Entries.size()) return std::nullopt;
  return Entries[Cursor++].After;
}

void TSettingsHistory::Clear() {
  Entries.clear();
  Cursor = 0;
  Open.reset();
}
