#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder for the pipeline's temporary files: private to the user (mode 0700), so that no
// other user can plant a link under the fixed file names we use there.
//
// $XDG_RUNTIME_DIR/Hushwave when the runtime folder exists, else <system temp>/Hushwave-<uid>.
// An existing folder is used only if it is a real directory (not a link), owned by us and closed
// to everyone else. On failure returns nothing and sets `error` to a sentence saying why.
std::optional<std::filesystem::path> PrivateTempFolder(std::string& error);

// `given` when it is set, else the user's private temporary folder (nothing when that cannot be
// had): where a piece of work makes its own folder.
std::optional<std::filesystem::path> TempParentOr(const std::filesystem::path& given);

// A fresh folder inside `parent` (made with mkdtemp, mode 0700) for one process or one job, so
// that several runs at once never share a temporary file. Nothing on failure.
std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, const std::string& prefix);

// Owns a folder made for one piece of work and removes it, with everything in it, on every way
// out. An empty path owns nothing.
class TScratchFolder {
public:
  TScratchFolder() = default;
  explicit TScratchFolder(std::filesystem::path dir) : Dir(std::move(dir)) {}
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return Dir; }

private:
  std::filesystem::path Dir;
};

// The name the pipeline's temporary file has in every folder.
inline constexpr const char* ProcessTempName = "__Hushwave_process.wav";
