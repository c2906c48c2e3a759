#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The settings file: an INI text file read with a default for every key and written one key at
// a time.
//
// Contract:
// - The constructor reads the whole file once; a missing or unreadable file reads as empty.
//   Reading never fails: a missing section or key, or a value that is not of the kind asked
//   for, gives the default.
// - Section and key names match without regard to ASCII case; the first of two equal sections
//   or keys is the one read and written. Values are trimmed of spaces and tabs.
// - Every Write* puts the key into the file at once and returns false when the file could not
//   be written (the key then stays unwritten, in memory too), or when the value holds a line break. Writing a key changes only its own
//   line; every other byte of the file stays as it was. A new key goes after the last key of its
//   section, a new section at the end of the file.
// - A write never leaves a half-written file: the new contents go to a temporary file beside it,
//   which is synced and renamed over the old one. A settings file without write permission is
//   never replaced. A link is followed, so the file it points to is the one updated.
// - Numbers are written and read with a '.' whatever the locale; flags are written as 1 and 0.
//
// Not thread-safe; one object per use, on one thread.
class TIniFile {
public:
  explicit TIniFile(std::filesystem::path path);

  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  std::string ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  bool WriteFloat(std::string_view section, std::string_view key, double value);

  const std::filesystem::path& FileName() const { return Path; }

private:
  struct TLine {
    std::string Text;    // the line without its terminator
    std::string Ending;  // "\n", "\r\n" or "" for a last line without one
  };
  // Index of the section's header line, or -1.
  int FindSection(std::string_view section) const;
  // Index of the key's line inside the section that starts at `header`, or -1.
  int FindKey(int header, std::string_view key) const;
  const std::string* FindValue(std::string_view section, std::string_view key) const;
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  bool Commit(const std::vector<TLine>& lines) const;

  std::filesystem::path Path;
  std::vector<TLine> Lines;
  std::string NewLine = "\n";  // the file's own line ending, used for lines we add
};

// $XDG_CONFIG_HOME/Tallowmere/Hushwave/Hushwave.ini, or ~/.config/… when the variable is unset
// or not an absolute path.
std::filesystem::path DefaultIniFileName();
