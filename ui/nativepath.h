#pragma once

#include <QString>
#include <filesystem>

// The file system's bytes of a path that came in as text.
//
// Text made from a name that is not UTF-8 has lost the name's bytes: each byte that does not
// decode became U+FFFD. A file dialog hands names over as text, so such a name is looked up again
// here: every component of the path that does not exist as its UTF-8 bytes is matched against the
// names in its folder as they decode for display, and taken when exactly one matches. Otherwise,
// and for a path that exists as it is, the UTF-8 bytes of the text are the path.
std::filesystem::path NativePath(const QString& path);
