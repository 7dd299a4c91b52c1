#pragma once
// The file plumbing of every installer of host entries (the hosts' session
// hooks, .gitattributes, the tessal reaction). The files belong to the
// hosts and the user: an installer reads the file, merges its one entry into
// a copy of the text, and writes only when something was added; its
// inspecting twin computes the same outcome and writes nothing. A file whose
// directory leads out of the working tree through a link is neither read nor
// written.

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::hooks {

enum class Status { Added, Present };
// "added" or "present".
std::string_view Text(Status status);
inline Status statusOf(bool isAdded) { return isAdded ? Status::Added : Status::Present; }

// A problem with one host file. Path is its display path (working-tree
// relative, slash form).
using Error = platform::LocatedError;
inline platform::Error MakeError(std::string path, int line, std::string message) {
  return platform::MakeLocatedError(std::move(path), line, std::move(message));
}

// What a merge gives: the content to write (the original bytes when nothing
// was added) and the outcome.
struct Merged {
  std::string content;
  hooks::Status status = Status::Present;
};
using mergeFunc = std::function<platform::Result<Merged>(std::string_view content)>;

struct pendingWrite {
  std::string path;  // where the file really is, directory links resolved
  std::string displayPath;
  std::string content;
  bool isMissing = false;
};

struct plan {
  hooks::Status status = Status::Present;
  pendingWrite write;
};

// The bytes of a regular file of at most 1 MiB, not following a final link,
// and whether it is missing (no content, no failure then). Every failure is
// an Error at the display path with the failure's text.
struct worktreeFile {
  std::string content;
  bool isMissing = false;
};
platform::Result<worktreeFile> readWorktreeFile(const std::string& path, const std::string& displayPath);

// Reads the file at displayPath under root and merges it. The nearest
// existing directory above the file is resolved first: outside the working
// tree it fails with "links to DIR, outside the working tree; the file is not
// read or written"; inside, the file is read and later written there.
platform::Result<plan> planFile(const std::string& root, std::string_view displayPath, const mergeFunc& merge);

// planFile, then the write when something was added.
platform::Result<Status> installFile(const std::string& root, std::string_view displayPath, const mergeFunc& merge);
// planFile's outcome; nothing is written.
platform::Result<Status> inspectFile(const std::string& root, std::string_view displayPath, const mergeFunc& merge);

// A missing file is created (mode 0644, LF line endings, its directories
// made) and a failure returned as it is; an existing one is replaced keeping
// its mode and the bytes as given, only if it still exists, a failure being
// an Error at the display path.
platform::Result<> writeWorktreeFile(const pendingWrite& w);

}  // namespace dornic::hooks
