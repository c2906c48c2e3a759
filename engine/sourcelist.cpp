/*
 * Splits and joins the source list's paths at the last '/', and decides by extension which dropped
 * paths the list takes. All three functions work on the string alone and never touch the file
 * system.
 */
#include "engine/sourcelist.h"

#include <algorithm>
#include <cctype>
#include <iterator>

TListPath SplitListPath(std::string_view path) {
  const auto slash = path.rfind('/');
  // A path with no '/' is all name, with an empty folder: "a.wav" → {"a.wav", ""}.
  if (slash == std::string_view::npos) return {std::string(path), std::string()};
  // The root folder keeps its separator: "/a.wav" lies in "/".
  const std::string_view folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  return {std::string(path.substr(slash + 1)), std::string(folder)};
}

std::string JoinListPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsSourceFileName(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(last.substr(dot));
  // Lower-cased so that ".WAV" matches; "a." yields ".", which is refused.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::string_view Taken[] = {".wav", ".mp3", ".m4a", ".aac", ".flac", ".ogg", ".oga", ".opus"};
  return std::find(std::begin(Taken), std::end(Taken), ext) != std::end(Taken);
}
