#include "engine/tempfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    error = dir.string() + " is open to other users and cannot be closed";
    return false;
  }
  return true;
}

}  // namespace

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
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(buffer.data());
}

TScratchFolder::~TScratchFolder() {
  std::error_code ec;
  if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
}

std::optional<std::filesystem::path> TempParentOr(const std::filesystem::path& given) {
  if (!given.empty()) return given;
  std::string error;
  return PrivateTempFolder(error);
}
