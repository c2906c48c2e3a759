#include "ui/inifile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A UTF-8 byte order mark that an editor may have put in front of the first line.
std::string_view WithoutBom(std::string_view text, std::size_t lineIndex) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (lineIndex == 0 && text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
  return text;
}

// "[Name]" gives Name; anything else gives false.
bool SectionName(std::string_view text, std::string_view& name) {
  text = Trim(text);
  if (text.empty() || text.front() != '[') return false;
  const auto close = text.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(text.substr(1, close - 1));
  return true;
}

bool IsComment(std::string_view text) {
  text = Trim(text);
  return !text.empty() && (text.front() == ';' || text.front() == '#');
}

// "Key = Value" gives Key and the offset where the value starts; comments and lines without '='
// give false.
bool KeyLine(std::string_view text, std::string_view& key, std::size_t& valueStart) {
  if (IsComment(text)) return false;
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(text.substr(0, eq));
  if (key.empty() || key.front() == '[') return false;
  valueStart = text.find_first_not_of(" \t", eq + 1);
  if (valueStart == std::string_view::npos) valueStart = text.size();
  return true;
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

std::error_code LastError() { return {errno, std::generic_category()}; }

enum class TIniFailure { NotRegularFile = 1 };

class TIniCategory final : public std::error_category {
public:
  const char* name() const noexcept override { return "settings file"; }
  std::string message(int) const override { return "not a regular file"; }
};

const std::error_category& IniCategory() {
  static const TIniCategory category;
  return category;
}

// Far more than any settings file holds; a bigger one is not ours.
constexpr off_t MaxFileBytes = 16 * 1024 * 1024;

// Closes a descriptor on every way out.
class TFd {
public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  // Closes now, for the close's own result (a write error can first show there).
  bool Close() {
    const int fd = Fd;
    Fd = -1;
    return ::close(fd) == 0;
  }

private:
  int Fd;
};

// The whole file into `bytes`. A missing file, or a missing folder on its way, is no error: it
// reads as empty.
std::error_code ReadWhole(const std::filesystem::path& path, std::string& bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer that never comes.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return LastError();
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return LastError();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(info.st_mode)) return TIniFile::NotRegularFile();
  if (info.st_size > MaxFileBytes) return std::make_error_code(std::errc::file_too_large);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  for (;;) {
    // One byte more than the size, so that a file that grew meanwhile is not cut short silently.
    if (done == text.size()) {
      if (text.size() > static_cast<std::size_t>(MaxFileBytes)) return std::make_error_code(std::errc::file_too_large);
      text.resize(text.size() + 4096);
    }
    const ssize_t n = ::read(fd.Get(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  bytes = std::move(text);
  return {};
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file a write must replace: links are followed, each relative one from its own folder, so
// that a settings file kept elsewhere (a dotfiles folder) and linked into place stays a link.
// A dangling link gives the name it points to, which the write then creates.
std::error_code WriteTarget(std::filesystem::path path, std::filesystem::path& target) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int MaxLinks = 40;
  for (int followed = 0; followed <= MaxLinks; ++followed) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return LastError();
      target = std::move(path);
      return {};
    }
    if (!S_ISLNK(info.st_mode)) {
      target = std::move(path);
      return {};
    }
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return ec;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path path) : Path(std::move(path)) {
  std::string bytes;
  ReadFailure = ReadWhole(Path, bytes);
  if (ReadFailure) return;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto nl = bytes.find('\n', start);
    TLine line;
    if (nl == std::string::npos) {
      line.Text = bytes.substr(start);
      start = bytes.size();
    } else {
      line.Text = bytes.substr(start, nl - start);
      line.Ending.assign(1, '\n');
      if (!line.Text.empty() && line.Text.back() == '\r') {
        line.Text.pop_back();
        line.Ending.insert(line.Ending.begin(), '\r');
      }
      start = nl + 1;
    }
    Lines.push_back(std::move(line));
  }
  for (const auto& line : Lines) {
    if (!line.Ending.empty()) {
      NewLine = line.Ending;
      break;
    }
  }
}

std::error_code TIniFile::NotRegularFile() { return {static_cast<int>(TIniFailure::NotRegularFile), IniCategory()}; }

int TIniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    std::string_view name;
    if (SectionName(WithoutBom(Lines[i].Text, i), name) && SameName(name, section)) return static_cast<int>(i);
  }
  return -1;
}

int TIniFile::FindKey(int header, std::string_view key) const {
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < Lines.size(); ++i) {
    std::string_view name;
    if (SectionName(Lines[i].Text, name)) break;
    std::size_t valueStart = 0;
    if (KeyLine(Lines[i].Text, name, valueStart) && SameName(name, key)) return static_cast<int>(i);
  }
  return -1;
}

const std::string* TIniFile::FindValue(std::string_view section, std::string_view key) const {
  const int header = FindSection(section);
  if (header < 0) return nullptr;
  const int line = FindKey(header, key);
  return line < 0 ? nullptr : &Lines[static_cast<std::size_t>(line)].Text;
}

namespace {
bool Quoted(std::string_view value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

// A value is trimmed, and one pair of double quotes around it is taken off: that is how a value
// with blanks at either end (a folder named " old ") is written so that it reads back unchanged.
std::string_view ValueOf(const std::string& line) {
  std::string_view key;
  std::size_t valueStart = 0;
  KeyLine(line, key, valueStart);
  auto value = Trim(std::string_view(line).substr(valueStart));
  if (Quoted(value)) value = value.substr(1, value.size() - 2);
  return value;
}
}  // namespace

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto* line = FindValue(section, key);
  int value = 0;
  return line && ParseWhole(ValueOf(*line), value) ? value : defaultValue;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
  const auto* line = FindValue(section, key);
  return line ? std::string(ValueOf(*line)) : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  const auto* line = FindValue(section, key);
  long long value = 0;
  return line && ParseWhole(ValueOf(*line), value) ? value != 0 : defaultValue;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
  const auto* line = FindValue(section, key);
  double value = 0;
  // from_chars ignores the locale, so "150.5" is read the same in a German or French session.
  return line && ParseWhole(ValueOf(*line), value) && std::isfinite(value) ? value : defaultValue;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return Write(section, key, std::to_string(value));
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return Write(section, key, value);
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return Write(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  // The shortest text that reads back as the same double, with a '.' in any locale.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return false;
  return Write(section, key, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

bool TIniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  // A line break inside a value would start a line of its own and could plant other keys.
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    WriteFailure = std::make_error_code(std::errc::invalid_argument);
    return false;
  }

  std::vector<TLine> lines = Lines;
  auto closeLast = [&](std::size_t index) {
    if (lines[index].Ending.empty()) lines[index].Ending = NewLine;
  };
  const bool quote = Trim(value).size() != value.size() || Quoted(value);
  std::string text;
  if (quote) text += '"';
  text += value;
  if (quote) text += '"';
  std::string keyLine(key);
  keyLine += '=';
  keyLine += text;
  const int header = FindSection(section);
  if (header < 0) {
    if (!lines.empty()) closeLast(lines.size() - 1);
    std::string header(1, '[');
    header += section;
    header += ']';
    lines.push_back({header, NewLine});
    lines.push_back({keyLine, NewLine});
  } else if (const int at = FindKey(header, key); at >= 0) {
    auto& line = lines[static_cast<std::size_t>(at)];
    std::string_view name;
    std::size_t valueStart = 0;
    KeyLine(line.Text, name, valueStart);
    line.Text = line.Text.substr(0, valueStart) + text;
  } else {
    std::size_t last = static_cast<std::size_t>(header);
    for (std::size_t i = last + 1; i < lines.size(); ++i) {
      std::string_view name;
      std::size_t valueStart = 0;
      if (SectionName(lines[i].Text, name)) break;
      if (KeyLine(lines[i].Text, name, valueStart)) last = i;
    }
    closeLast(last);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, TLine{keyLine, NewLine});
  }
  WriteFailure = Commit(lines);
  if (WriteFailure) return false;
  Lines = std::move(lines);
  return true;
}

std::error_code TIniFile::Commit(const std::vector<TLine>& lines) const {
  // What is in a file we could not read is unknown; writing our keys alone would lose it.
  if (ReadFailure) return ReadFailure;
  std::filesystem::path target;
  if (const auto ec = WriteTarget(Path, target)) return ec;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return LastError();
  if (exists) {
    if (S_ISDIR(old.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(old.st_mode)) return NotRegularFile();
    // The write bits are checked as well as access(), which says yes to root for any file: a
    // file the user made read-only stays as it is.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::make_error_code(std::errc::permission_denied);
    if (::access(target.c_str(), W_OK) != 0) return LastError();
  }

  std::string bytes;
  for (const auto& line : lines) {
    bytes += line.Text;
    bytes += line.Ending;
  }

  std::string tempName(1, '.');
  tempName += target.filename().string();
  tempName += ".XXXXXX";
  std::string temp = (target.parent_path() / tempName).string();
  TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.Get() < 0) return LastError();
  auto fail = [&temp](std::error_code ec) {
    ::unlink(temp.c_str());
    return ec;
  };
  if (exists) {
    // The replacement is the old file's in everything but its contents: the same owner and group
    // (root saving through a link into another user's folder must not take that file over) and
    // the same mode. The owner first, since a change of owner clears the set-id bits.
    struct stat made {};
    if (::fstat(fd.Get(), &made) != 0) return fail(LastError());
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) {
      return fail(LastError());
    }
    if (::fchmod(fd.Get(), old.st_mode & 07777) != 0) return fail(LastError());
  }
  if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) {
    const auto ec = LastError();
    fd.Close();
    return fail(ec);
  }
  if (!fd.Close()) return fail(LastError());
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(LastError());
  // The rename itself survives a power cut only once the folder is synced; a failure here no
  // longer endangers the old contents, so it is not reported.
  if (const TFd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.Get() >= 0) {
    ::fsync(dir.Get());
  }
  return {};
}

std::filesystem::path DefaultIniFileName() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry ? entry->pw_dir : "/";
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / "Tallowmere" / "Hushwave" / "Hushwave.ini";
}
