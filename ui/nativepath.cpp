/*
 * Turns a path that came in as text back into the file system's bytes. NativePath returns the
 * text's encoded bytes unless the text holds U+FFFD and that path does not exist. In that case the
 * path is rebuilt one component at a time, and each missing component is matched against its
 * folder's entries through Displayed.
 */
#include "ui/nativepath.h"

#include <QFile>

namespace {

QString Displayed(const std::filesystem::path& name) {
  return QFile::decodeName(QByteArray::fromStdString(name.native()));
}

}  // namespace

std::filesystem::path NativePath(const QString& path) {
  std::filesystem::path direct(QFile::encodeName(path).toStdString());
  std::error_code error;
  if (!path.contains(QChar::ReplacementCharacter) || std::filesystem::exists(direct, error)) return direct;

  std::filesystem::path resolved;
  for (const std::filesystem::path& component : direct) {
    const std::filesystem::path candidate = resolved / component;
    // The first component, such as the root "/", is taken without a check.
    if (resolved.empty() || std::filesystem::exists(candidate, error)) {
      resolved = candidate;
      continue;
    }
    const QString wanted = Displayed(component);
    std::filesystem::path match;
    int matches = 0;
    for (std::filesystem::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
      if (Displayed(it->path().filename()) == wanted) {
        match = it->path();
        ++matches;
      }
    }
    // No match, or two names that display alike, gives back the text's own bytes.
    if (matches != 1) return direct;
    resolved = match;
  }
  return resolved;
}
