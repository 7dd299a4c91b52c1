#pragma once
// Resolving and reading the files of the Managed block and the agent
// guides: names as configured (slash form, relative to the working-tree
// root), every link resolved, so a file that leads out of the working tree
// is known as such before anything is read or written.

#include <cstdint>
#include <string>
#include <string_view>

#include "agents/block.h"
#include "platform/error.h"

namespace dornic::agents {

inline constexpr std::uint32_t newFilePermissions = 0644;

// One named file. path: the real path with every link resolved (the joined
// path when the file is missing); perm: the file's permission bits, or
// newFilePermissions for a missing one.
struct guideFile {
  std::string name;
  std::string path;
  std::uint32_t perm = newFilePermissions;
  bool isMissing = false;
  bool isOutside = false;
};

// Backslashes to "/", then cleaned lexically.
std::string slashPath(std::string_view name);
// The working-tree root joined with name.
std::string namedGuidePath(const std::string& root, std::string_view name);
// Whether target (links resolved) lies in the working tree, whose own links
// are resolved here, and not in one of its git directories (one that holds
// the working tree is left out); the root itself counts as inside.
platform::Result<bool> isInsideTree(const std::string& root, const std::string& target, const GitDirs& git);
// The file named name under root: missing, outside, or inside with its
// permission bits. A failure other than a missing element is returned.
platform::Result<guideFile> resolveGuide(const std::string& root, std::string_view name, const GitDirs& git);
// resolveGuide for mode, its failures wrapped with the name. In write mode
// a file outside the tree, or a missing file whose nearest existing
// directory lies outside, fails with the "links to" Error.
platform::Result<guideFile> resolveBlockFile(const std::string& root, std::string_view name, Mode mode,
                                             const GitDirs& git);
// The bytes of the file: empty when it is missing or vanished; a refused
// file is an Error with the refusal's text.
platform::Result<std::string> readGuide(const guideFile& file);

}  // namespace dornic::agents
