#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/logger.h"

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
// that several runs at once never share a temporary file: "<prefix><host>-<pid>-XXXXXX", where
// `prefix` is a word and a dash (one of TempNames). Nothing on failure.
std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, const std::string& prefix);

// Which process makes a temporary file: "<host>-<pid>". Every temporary name carries it, so that a
// later run can tell the leftovers of a process that is gone from the files of one that runs.
std::string ProcessTag();

// The mkstemp pattern of the hidden file a result is written under in its own folder:
// ".<result name>.<host>-<pid>-XXXXXX", or ".hushwave.<host>-<pid>-XXXXXX" when that would be
// longer than a file name may be (the result's own name always fits).
std::string PartialResultPattern(const std::string& resultName);

// Removes from `folder` what processes of this host left behind and no longer need because they
// have ended: hidden partial results (regular files) and our work folders, recognised by the names
// above, owned by this user, and made by a process id that no longer exists. Links are never
// followed, anything else is left alone. Returns how many were removed.
int SweepLeftovers(const std::filesystem::path& folder);

// Owns a folder made for one piece of work and removes it, with everything in it, on every way
// out. An empty path owns nothing.
class TScratchFolder {
public:
  TScratchFolder() = default;
  explicit TScratchFolder(std::filesystem::path dir, TLogger& log = StandardErrorLog())
      : Dir(std::move(dir)), Log(&log) {}
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return Dir; }

private:
  std::filesystem::path Dir;
  TLogger* Log = nullptr;
};

// The names of the temporary files and folders, in one place: what makes them and what looks for
// them read them here. A result in the making is a hidden file beside the result, named by
// PartialResultPattern; everything else lives in the user's private temporary folder.
namespace TempNames {
// Work folders, "<prefix><host>-<pid>-XXXXXX" (MakeUniqueFolder): one song's processing, one
// analysis, a decoded copy the window's preview and analysis share, one run of the command line.
inline constexpr const char* SongFolder = "song-";
inline constexpr const char* AnalysisFolder = "analyse-";
inline constexpr const char* DecodedCopiesFolder = "decoded-";
inline constexpr const char* RunFolder = "cli-";
// Inside a song's work folder: the folder of its decoded copy, which keeps the song's file name so
// that the results are named after the file the user chose.
inline constexpr const char* DecodedCopyFolder = "decoded";
// A decoded copy in a work folder of its own (an analysis's, a shared one).
inline constexpr const char* DecodedWave = "song.wav";
// The window's own files in its temporary folder.
inline constexpr const char* ProcessWave = "__Hushwave_process.wav";
inline constexpr const char* PreviewWave = "__Hushwave_preview.wav";
}  // namespace TempNames

// True when `path` lies inside `folder` (or is it): a name in one of our work folders, which the
// user never sees.
bool InsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
