/*
 * Finds or makes the user's private temporary folder, and makes work folders and partial-result
 * names tagged "<host>-<pid>". SweepLeftovers later reads that tag back out of names to remove
 * what ended processes on this host left. ProcessTag, PartialResultPattern and MakeUniqueFolder
 * build the one shape that MakerOf parses, so changing a shape means changing the parser.
 * TScratchFolder removes one work folder when it goes out of scope.
 */
#include "engine/tempfolder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool UsableDirectory(const std::filesystem::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `dir` with mode 0700, or accepts an existing one that is ours and private.
bool EnsurePrivate(const std::filesystem::path& dir, std::string& error) {
  // EEXIST falls through to the checks below: lstat does not follow a link, so an existing link
  // fails the directory test.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    error = "cannot inspect " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = dir.string() + " is not a directory";
    return false;
  }
  if (st.st_uid != ::getuid()) {
    error = dir.string() + " belongs to another user";
    return false;
  }
  // Group and other bits are cleared rather than refused; only a chmod that fails is an error.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    error = dir.string() + " is open to other users and cannot be closed";
    return false;
  }
  return true;
}

// The host's name as temporary names carry it: letters, digits, dots and dashes only, at most 64.
std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back so that the zeroed buffer stays terminated when a long name is cut.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string host(name);
  host.resize(std::min<std::size_t>(host.size(), 64));
  for (char& c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return host;
}

// The six characters mkstemp and mkdtemp put in place of XXXXXX.
constexpr std::size_t UniqueChars = 6;

// Who made a temporary file, as its name says: the process id, and where the character before
// the host's name stands. Pid 0 when the name does not end "<host>-<pid>-XXXXXX" for this host.
struct TMaker {
  pid_t Pid = 0;
  std::size_t Lead = 0;
};

// Parses from the end. For "song-box-42-ab12CD" with host "box": six alphanumerics, a dash at 11,
// digits "42" at 9…10, a dash at 8 and "box" at 5 give Pid 42 and Lead 4. At most nine digits keep
// stol in range, and a leading zero is refused.
TMaker MakerOf(const std::string& name, const std::string& host) {
  if (name.size() < UniqueChars + 1) return {};
  std::size_t end = name.size() - UniqueChars;
  for (std::size_t i = end; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return {};
  if (name[--end] != '-') return {};
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  if (begin == end || end - begin > 9 || name[begin] == '0' || begin == 0 || name[begin - 1] != '-') return {};
  const std::size_t hostEnd = begin - 1;
  if (hostEnd < host.size() + 1) return {};
  const std::size_t hostBegin = hostEnd - host.size();
  if (name.compare(hostBegin, host.size(), host) != 0) return {};
  return {static_cast<pid_t>(std::stol(name.substr(begin, end - begin))), hostBegin - 1};
}

// A partial result's name: ".<result name>.<host>-<pid>-XXXXXX".
bool PartialResultName(const std::string& name, const TMaker& maker) {
  // Lead is the character just before the host: in ".a.wav.box-42-XXXXXX" it is the dot after the
  // result's name.
  return maker.Pid > 0 && name.starts_with('.') && name[maker.Lead] == '.';
}

// A work folder's name: a lower-case word, a dash, then the tag ("song-<host>-<pid>-XXXXXX").
bool WorkFolderName(const std::string& name, const TMaker& maker) {
  // The word must be non-empty and all lower case, so a name starting with '.' never passes here.
  return maker.Pid > 0 && maker.Lead > 0 && name[maker.Lead] == '-' &&
         std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(maker.Lead),
                     [](unsigned char c) { return std::islower(c) != 0; });
}

// A process counts as ended only on ESRCH; a live process of another user (EPERM) and this process
// are kept.
bool Ended(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string ProcessTag() { return HostName() + "-" + std::to_string(::getpid()); }

std::string PartialResultPattern(const std::string& resultName) {
  std::string tail(1, '.');
  tail.append(ProcessTag()).append("-XXXXXX");
  // Dot, name and tail must fit in NAME_MAX, or the fixed name takes the result's place.
  const bool fits = 1 + resultName.size() + tail.size() <= NAME_MAX;
  std::string name(1, '.');
  return name.append(fits ? resultName : std::string("hushwave")).append(tail);
}

int SweepLeftovers(const std::filesystem::path& folder) {
  const std::string host = HostName();
  const uid_t uid = ::getuid();
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    struct stat st {};
    // lstat judges a link as a link: neither a regular file nor a directory, it is skipped.
    if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    const TMaker maker = MakerOf(name, host);
    if (S_ISREG(st.st_mode) && PartialResultName(name, maker)) {
      if (Ended(maker.Pid) && ::unlink(entry.path().c_str()) == 0) ++removed;
    } else if (S_ISDIR(st.st_mode) && WorkFolderName(name, maker)) {
      if (Ended(maker.Pid)) {
        std::error_code removeError;
        if (std::filesystem::remove_all(entry.path(), removeError) > 0 && !removeError) ++removed;
      }
    }
  }
  return removed;
}

std::optional<std::filesystem::path> PrivateTempFolder(std::string& error) {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && UsableDirectory(runtime)) {
    dir = std::filesystem::path(runtime) / "Hushwave";
  } else {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    dir = base / ("Hushwave-" + std::to_string(::getuid()));
  }
  if (!EnsurePrivate(dir, error)) return std::nullopt;
  return dir;
}

std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + ProcessTag() + "-XXXXXX")).string();
  // mkdtemp rewrites the pattern in place, so it needs a writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(buffer.data());
}

TScratchFolder::~TScratchFolder() {
  if (Dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
  // A folder left behind is only logged, and only when a log was given.
  if (ec && Log != nullptr) Log->Warning("cannot remove the temporary folder " + Dir.string() + ": " + ec.message());
}

bool InsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto inside = path.lexically_relative(folder);
  // Compares names only, resolving no links: the folder itself gives ".", which counts. Different
  // roots give an empty path, which does not.
  return !inside.empty() && *inside.begin() != "..";
}

std::optional<std::filesystem::path> TempParentOr(const std::filesystem::path& given) {
  if (!given.empty()) return given;
  std::string error;
  return PrivateTempFolder(error);
}
