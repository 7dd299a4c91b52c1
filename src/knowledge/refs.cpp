/*
 * Checks the Refs of Notes against the working tree, rewrites them when a file moves and finds
 * those a removal would break. splitRef judges the text of a Ref and comes first everywhere:
 * ValidateRef stops there, checkRef goes on to the file system, and movedRef compares the cleaned
 * path. Verify runs in two stages around one call for the ignored paths: checkRef resolves each
 * Ref, ignoredSet takes the paths that passed, and finishCheck applies the answer and searches for
 * symbols. The rewriting functions compare text alone and return copies.
 */
#include "knowledge/refs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "nodefile/read.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/realpath.h"

namespace dornic::knowledge {

namespace {

using platform::Error;
using platform::Fail;
using platform::Result;

// These texts follow the quoted Ref in a message, as in ValidateRef and Finding::String, so they
// begin with a verb.
const Error errNoPath = platform::New("names no path; write path or path#symbol");
const Error errEmptySymbol = platform::New("has an empty symbol after #");
const Error errControlByte = platform::New("holds a control character in its path");

constexpr std::string_view kInGitDirMessage = "is inside the git directory, which a clone does not share";

// The views point into the Ref given to splitRef and are good only as long as that text. hasSymbol
// tells "a.cpp#", which has an empty symbol, from "a.cpp", which has none.
struct splitResult {
  std::string_view path, symbol;
  bool hasSymbol = false;
};

// Whether path holds a byte below 0x20 or DEL. A NUL would cut the path
// short for the system calls that check it, so a Ref naming no file could
// pass as the shorter path.
bool hasControlByte(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// Whether the path begins with a drive letter and a colon ("C:", "c:x"),
// which names a volume on some systems and so can never be shared.
bool hasVolumeName(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char c = path[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Expects a cleaned relative path, where leading ".." elements are the only way out. A name that
// merely starts with two dots, such as "..cache", does not climb.
bool climbsOut(std::string_view rel) { return rel == ".." || rel.starts_with("../"); }

// Cuts at the first "#", so "a.cpp#x#y" gives the path "a.cpp" and the symbol "x#y". The tests go
// from the plainest fault to the subtlest, and the first one met is the error returned.
Result<splitResult> splitRef(std::string_view ref) {
  splitResult s;
  std::size_t hash = ref.find('#');
  s.path = ref.substr(0, hash);
  if (hash != std::string_view::npos) {
    s.symbol = ref.substr(hash + 1);
    s.hasSymbol = true;
  }
  if (s.path.empty()) return Fail(errNoPath);
  if (s.hasSymbol && s.symbol.empty()) return Fail(errEmptySymbol);
  if (hasControlByte(s.path)) return Fail(errControlByte);
  if (s.path.starts_with('/') || hasVolumeName(s.path))
    return Fail(platform::Wrapped(ErrEscapes.Message() + ": write a path relative to its root", {ErrEscapes}));
  // Cleaning first brings hidden climbs to the front: "src/../../x" becomes "../x" and is refused,
  // while "src/../x" becomes "x" and passes. s.path itself stays as written.
  if (climbsOut(platform::Clean(s.path))) return Fail(ErrEscapes);
  return s;
}

// The path with every symbolic link resolved; every part must exist.
Result<std::string> realPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free and not delete.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return Fail(platform::MakePathError("realpath", path, platform::Errno(errno)));
  return std::string(real.get());
}

// True when path is dir or lies below it.
bool isWithin(std::string_view dir, std::string_view path) {
  // Compares by path elements rather than by prefix: "/r/.github" relative to "/r/.git" is
  // "../.github", so it is not within. Both paths should be resolved already, since links are not
  // followed here.
  std::optional<std::string> rel = platform::Rel(dir, path);
  return rel && !climbsOut(*rel) && !platform::IsAbs(*rel);
}

// "cannot be resolved: CAUSE"; the cause of a path error alone, since the
// finding names the Ref already.
std::string unresolvable(const Error& err) {
  if (auto* p = platform::As<platform::PathError>(err)) return "cannot be resolved: " + p->cause.Message();
  return "cannot be resolved: " + err.Message();
}

// Whether the path's first element, after cleaning, is ".git".
bool isGitDirName(std::string_view path) {
  std::string clean = platform::Clean(path);
  return clean == ".git" || clean.starts_with(".git/");
}

// The result of one Ref between the two stages of Verify. A set message is a finding, and then
// resolved is empty; a set resolved means the second stage still has work to do. After
// finishCheck, an empty message means the Ref is good.
struct refCheck {
  diagnose::Kind code;
  std::string message;
  bool isInGitDir = false;
  std::string resolved;  // relative to the resolved root; set only for a Ref that passed so far
  std::string symbol;
};

refCheck broken(std::string message) { return {KindBrokenRef, std::move(message), false, {}, {}}; }
refCheck inGitDir() { return {KindUnsharedRef, std::string(kInGitDirMessage), true, {}, {}}; }

// The git directories that could hold a Ref, links resolved where they can
// be; one that holds the working tree itself is left out, since it would
// contain every Ref.
Result<std::vector<std::string>> resolvedGitDirs(const std::string& root, const Repository& repo) {
  return platform::GitDirsApart(root, {repo.GitDir, repo.GitCommonDir});
}

// First stage for one Ref: form, git directory, existence, and whether it stays in the tree. root
// must be a resolved path, because it is compared with the resolved path of the Ref.
refCheck checkRef(const std::string& root, const std::vector<std::string>& gitDirs, std::string_view ref) {
  auto form = splitRef(ref);
  if (!form) return broken(form.error().Message());
  // Tested on the text before the file system, so ".git/x" is reported as unshared even when no
  // such file exists. The loop below catches what the name does not show, such as a link that
  // leads into a git directory.
  if (isGitDirName(form->path)) return inGitDir();
  auto real = realPath(platform::JoinPath({root, platform::FromSlash(form->path)}));
  if (!real) return broken(platform::IsAbsent(real.error()) ? "no such file or directory" : unresolvable(real.error()));
  for (const std::string& dir : gitDirs)
    if (isWithin(dir, *real)) return inGitDir();
  // splitRef has refused paths that climb out in their text, so a resolved path outside the root
  // got there through a link.
  std::optional<std::string> rel = platform::Rel(root, *real);
  if (!rel || climbsOut(*rel) || platform::IsAbs(*rel)) return broken("escapes the working tree through a symbolic link");
  // The symbol is copied because form, whose views point into the Ref, ends with this call. The
  // empty code and message mark a pass so far.
  return {{}, {}, false, platform::ToSlash(*rel), std::string(form->symbol)};
}

// An empty text when the symbol occurs in the file, else the reason.
std::string checkSymbol(const std::string& path, std::string_view symbol) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return unresolvable(platform::MakePathError("stat", path, platform::Errno(errno)));
  std::string q = platform::Quote(symbol);
  // Directories are told apart before reading, so that they get their own message. A Ref to a
  // directory without a symbol never comes here and is accepted.
  if (S_ISDIR(st.st_mode)) return fmt::format("is a directory; symbol {} needs a file", q);
  auto data = nodefile::ReadRegularFile(path);
  if (!data) {
    if (platform::Is(data.error(), nodefile::ErrNotRegular))
      return fmt::format("is not a regular file; symbol {} needs a file", q);
    if (platform::Is(data.error(), nodefile::ErrTooLarge))
      return fmt::format("is larger than 1 MiB; symbol {} is not searched", q);
    return unresolvable(data.error());
  }
  // A plain search for the bytes, with no regard to word bounds: "Run" is found in a file that
  // holds only "Runner".
  if (data->find(symbol) == std::string::npos) return fmt::format("symbol {} is not in the file", q);
  return {};
}

// Without an ignore function, or with no path left to ask about, the set is empty and nothing
// counts as ignored. A failure of the function ends Verify as a whole instead of becoming a
// finding.
Result<std::unordered_set<std::string>> ignoredSet(const IgnoreFunc& ignored, const std::string& root,
                                                   const std::vector<std::string>& paths) {
  std::unordered_set<std::string> set;
  if (!ignored || paths.empty()) return set;
  auto got = ignored(root, paths);
  if (!got) return Fail(platform::Wrap(got.error(), "find the git-ignored Refs"));
  set.insert(got->begin(), got->end());
  return set;
}

// Second stage for one Ref. A finding of the first stage has no resolved path and passes through
// unchanged. The ignore test precedes the symbol search, so an ignored file is reported as such
// and is not read.
refCheck finishCheck(const std::string& root, refCheck check, const std::unordered_set<std::string>& ignored) {
  if (check.resolved.empty()) return check;
  // An exact text match, so the ignore function must return paths in the form it was given:
  // relative to the resolved root, with forward slashes.
  if (ignored.contains(check.resolved))
    return {KindUnsharedRef, "is ignored by git, so a clone does not have it", false, {}, {}};
  if (check.symbol.empty()) return {};
  std::string message = checkSymbol(platform::JoinPath({root, platform::FromSlash(check.resolved)}), check.symbol);
  if (message.empty()) return {};
  return broken(std::move(message));
}

// The Ref moved by a move of oldFile to newFile and of oldDir to newDir, or
// nullopt when it does not move.
std::optional<std::string> movedRef(std::string_view ref, std::string_view oldFile, std::string_view newFile,
                                    std::string_view oldDir, std::string_view newDir) {
  // A Ref of bad form does not move, so rewriting leaves it as it stands.
  auto form = splitRef(ref);
  if (!form) return std::nullopt;
  // Cleaned so that "./docs/a.md" matches "docs/a.md". The old and new paths are taken as given,
  // so callers must pass them in clean form.
  std::string path = platform::Clean(form->path);
  std::string moved;
  if (path == oldFile) {
    moved = newFile;
  } else if (oldDir.empty()) {
    // An empty oldDir means that only the file moves.
    return std::nullopt;
  } else if (path == oldDir) {
    moved = newDir;
  } else if (path.size() > oldDir.size() && path.starts_with(oldDir) && path[oldDir.size()] == '/') {
    // Keeps what follows the directory: with "docs/a" moved to "docs/b", "docs/a/x.md" becomes
    // "docs/b/x.md". The slash test above keeps "docs/ab.md" out, which shares only the prefix.
    moved = std::string(newDir) + path.substr(oldDir.size());
  } else {
    return std::nullopt;
  }
  // The symbol is carried over unchanged, with its "#".
  if (form->hasSymbol) moved += "#" + std::string(form->symbol);
  return moved;
}

}  // namespace

std::string Finding::String() const {
  std::string where = Line <= 0 ? Path : fmt::format("{}:{}", Path, Line);
  return fmt::format("{}: ref {}: {}", where, platform::Quote(Ref), Message);
}

// Checks the form alone and never looks at the disk. The error keeps the cause wrapped, so a
// caller can still match ErrEscapes.
Result<> ValidateRef(std::string_view ref) {
  auto form = splitRef(ref);
  if (!form)
    return Fail(platform::Wrapped(fmt::format("ref {} {}", platform::Quote(ref), form.error().Message()), {form.error()}));
  return {};
}

Result<std::vector<Finding>> Verify(const Repository& repository, const std::vector<NoteFile>& notes) {
  // Resolved once up front: if the root itself is reached through a link, comparing resolved Refs
  // with the unresolved root would make all of them seem to lie outside.
  auto root = realPath(repository.WorktreeRoot);
  if (!root) return Fail(platform::Wrap(root.error(), repository.WorktreeRoot));
  auto gitDirs = resolvedGitDirs(*root, repository);
  if (!gitDirs) return Fail(gitDirs.error());

  std::vector<refCheck> checks;
  std::vector<std::string> resolved;
  for (const NoteFile& note : notes) {
    for (const std::string& ref : note.Note.Refs) {
      checks.push_back(checkRef(*root, *gitDirs, ref));
      if (!checks.back().resolved.empty()) resolved.push_back(checks.back().resolved);
    }
  }
  auto ignored = ignoredSet(repository.IgnoredPaths, *root, resolved);
  if (!ignored) return Fail(ignored.error());

  std::vector<Finding> findings;
  // Walks checks in step with the loops below, which must visit Notes and Refs in the same order
  // as the first pass and advance once for each Ref, good or not.
  std::size_t next = 0;
  for (const NoteFile& note : notes) {
    for (std::size_t i = 0; i < note.Note.Refs.size(); ++i) {
      // Moves the check out of the list, so each may be finished only once.
      refCheck c = finishCheck(*root, std::move(checks[next++]), *ignored);
      if (c.message.empty()) continue;
      findings.push_back(Finding{.Code = std::move(c.code),
                                 .IsInGitDir = c.isInGitDir,
                                 .NoteID = note.ID,
                                 .Path = note.Path,
                                 .Line = note.Note.RefLine(static_cast<int>(i)),
                                 .Ref = note.Note.Refs[i],
                                 .Message = std::move(c.message)});
    }
  }
  return findings;
}

// Returns all the Refs in their old order, with those that match replaced. The flag is true when
// at least one matched, so a caller can skip writing an unchanged Note.
std::pair<std::vector<std::string>, bool> RewriteRefs(const std::vector<std::string>& refs, std::string_view oldFile,
                                                      std::string_view newFile, std::string_view oldDir,
                                                      std::string_view newDir) {
  std::vector<std::string> out = refs;
  bool any = false;
  for (std::string& ref : out) {
    if (auto moved = movedRef(ref, oldFile, newFile, oldDir, newDir)) {
      ref = std::move(*moved);
      any = true;
    }
  }
  return {std::move(out), any};
}

std::pair<std::vector<std::string>, bool> RewriteFileRefs(const std::vector<std::string>& refs,
                                                          std::string_view oldFile, std::string_view newFile) {
  return RewriteRefs(refs, oldFile, newFile, {}, {});
}

std::vector<std::string> RefsNaming(const std::vector<std::string>& refs, std::string_view file,
                                    std::string_view dir) {
  std::vector<std::string> named;
  // Moves the file and the directory onto themselves: movedRef gives a value exactly when the Ref
  // names one of them or something below the directory. The Ref is kept as written, not in its
  // cleaned form.
  for (const std::string& ref : refs)
    if (movedRef(ref, file, file, dir, dir)) named.push_back(ref);
  return named;
}

std::vector<NoteFile> RefsBrokenByRemoval(const std::vector<NoteFile>& notes, std::string_view removed) {
  // Removing "docs/a.md" also counts Refs to "docs/a" and to what lies below it.
  std::string_view dir = removed;
  if (dir.ends_with(".md")) dir.remove_suffix(3);
  std::vector<NoteFile> broken;
  for (const NoteFile& note : notes) {
    // The removed Note goes away with its own Refs, so they are not reported.
    if (note.Path == removed) continue;
    std::vector<std::string> refs = RefsNaming(note.Note.Refs, removed, dir);
    if (refs.empty()) continue;
    // Carries only the Refs that would break. The rest of the Note is left empty, including the
    // entry lines, so RefLine gives 0 for it, and it must not be written back as the Note.
    NoteFile hit{.ID = note.ID, .Path = note.Path, .Note = {}};
    hit.Note.Refs = std::move(refs);
    broken.push_back(std::move(hit));
  }
  return broken;
}

}  // namespace dornic::knowledge
