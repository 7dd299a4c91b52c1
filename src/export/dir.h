#pragma once
// The export directory: it is the program's own only when it is new, empty
// or holds the marker file .dornic-export. Preparing it refuses any other
// directory, and every directory that is or holds the store, then rewrites
// the marker and clears everything else. The clearing runs on descriptors
// opened without following links, so a link inside the directory, or one
// swapped in while it is cleared, is removed itself and what it points to
// stays untouched.

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::exporthtml {

inline const platform::Error ErrInsideStore =
    platform::New("lies inside the store directory .dornic; choose a directory outside it");
inline const platform::Error ErrHoldsStore =
    platform::New("holds the store directory .dornic; choose a directory outside the working tree");
inline const platform::Error ErrForeignDir = platform::New(
    "is not empty and holds no .dornic-export file, so it is not an export directory; choose an empty or new "
    "directory");

inline constexpr std::string_view markerName = ".dornic-export";
inline constexpr std::string_view markerText =
    "This directory is written by dornic export --html.\n"
    "Every export removes everything in it except this file, then writes the pages again.\n";

// The path made absolute, with the links of its longest existing leading
// part resolved and the missing rest appended unchanged.
platform::Result<std::string> resolvePath(const std::string& path);

// Resolves dir and storeDir, refuses (each "%s: %w" with the resolved
// directory) an export directory inside the store (ErrInsideStore), one
// holding the store (ErrHoldsStore) and a non-empty one without the marker
// (ErrForeignDir), then writes the marker and removes every other entry.
// Gives the resolved directory.
platform::Result<std::string> prepareDir(const std::string& dir, const std::string& storeDir);

// An export directory made ready for the pages: its path, and the hidden
// directory inside it (by name, empty when none) holding its old entries
// until removeAside takes them away.
struct preparedDir {
  std::string Path;
  std::string Aside;
};

// As prepareDir, but the old entries are moved aside rather than removed.
platform::Result<preparedDir> prepareDirAside(const std::string& dir, const std::string& storeDir);
// Removes the directory of old entries with everything beneath it; its
// failures name each entry where it stood.
platform::Result<> removeAside(const preparedDir& dir);

// Runs after the directory's entries are listed and the marker written,
// before the first entry is removed; does nothing (tests swap entries here).
extern std::function<void()> beforeClear;

}  // namespace dornic::exporthtml
