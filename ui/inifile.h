#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The settings file: an INI text file read with a default for every key and written one key at
// a time.
//
// Contract:
// - The constructor reads the whole file once and never throws. A missing file (or folder on its
//   way) reads as empty. A file that is there and cannot be read — a folder, a FIFO, a device, no
//   read permission, more than 16 MiB — reads as empty too, and ReadError() says why; such a
//   file is never written, since what it holds is unknown. Opening never waits for a FIFO's
//   writer. A missing section or key, or a value that is not of the kind asked for, gives the
//   default.
// - Section and key names match without regard to ASCII case; the first of two equal sections
//   or keys is the one read and written. Values are trimmed of spaces and tabs.
// - Every Write* puts the key into the file at once and returns false when the file could not
//   be written (the key then stays unwritten, in memory too; WriteError() says why), or when the
//   value holds a line break. Writing a key changes only its own line; every other byte of the
//   file stays as it was. A new key goes after the last key of its section, a new section at the
//   end of the file.
// - A write never leaves a half-written file: the new contents go to a temporary file beside the
//   file, which gets the old file's owner, group and mode, is synced and renamed over it. A
//   settings file without write permission bits is never replaced, not even by root, and one
//   whose owner cannot be kept is not either. Links are followed to the file they name, which is
//   the one replaced (or created, when a link dangles); the links stay as they are.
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
  // Why the file could not be read; empty when it was read or is missing.
  std::error_code ReadError() const { return ReadFailure; }
  // Why the last failed Write* failed.
  std::error_code WriteError() const { return WriteFailure; }
  // The reason given for a path that names a FIFO, a device or a socket ("not a regular file").
  static std::error_code NotRegularFile();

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
  std::error_code Commit(const std::vector<TLine>& lines) const;

  std::filesystem::path Path;
  std::error_code ReadFailure;
  std::error_code WriteFailure;
  std::vector<TLine> Lines;
  std::string NewLine = "\n";  // the file's own line ending, used for lines we add
};

// $XDG_CONFIG_HOME/Tallowmere/Hushwave/Hushwave.ini, or ~/.config/… when the variable is unset
// or not an absolute path.
std::filesystem::path DefaultIniFileName();
