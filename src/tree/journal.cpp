#include "tree/journal.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/beneath.h"
#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "nodefile/read.h"
#include "nodefile/umask.h"
#include "platform/path.h"
#include "platform/realpath.h"

namespace dornic::tree {

using platform::Errno;
using platform::Fail;
using platform::Is;
using platform::JoinNonNil;
using platform::MakePathError;
using platform::Result;

namespace {

// The text form: a header line, then fields "<name> <length>\n<bytes>\n",
// so any bytes fit; "step" opens a step, "end" closes the journal.
constexpr std::string_view header = "dornic journal 1\n";

constexpr std::pair<JournalStepKind, std::string_view> kindNames[] = {
    {JournalStepKind::Rewrite, "rewrite"},      {JournalStepKind::Create, "create"},
    {JournalStepKind::MoveFile, "move"},        {JournalStepKind::RenameDir, "rename-dir"},
    {JournalStepKind::MakeDirs, "make-dirs"},   {JournalStepKind::RemoveDir, "remove-dir"},
    {JournalStepKind::RemoveFile, "remove"},
};

std::string_view kindName(JournalStepKind k) {
  for (auto [kind, name] : kindNames)
    if (kind == k) return name;
  return "";
}

void field(std::string& out, std::string_view name, std::string_view value) {
  out += fmt::format("{} {}\n", name, value.size());
  out += value;
  out += '\n';
}

const platform::Error errMalformed = platform::New("malformed journal");

bool isNotExist(const platform::Error& err) { return Is(err, platform::ErrNotExist); }

// Whether an earlier step than the one at index i moved a file or a
// directory onto path or onto a directory above it: where such a move has
// not happened, or is undone already, nothing stands at path yet.
bool isMovedHere(const Journal& j, std::size_t i, const std::string& path) {
  for (std::size_t k = 0; k < i; ++k) {
    const JournalStep& s = j.Steps[k];
    if (s.Kind == JournalStepKind::MoveFile && s.To == path) return true;
    if (s.Kind == JournalStepKind::RenameDir && (path == s.To || path.starts_with(s.To + "/"))) return true;
  }
  return false;
}

// Whether nothing is at path; a status failure other than that is returned.
Result<bool> isMissing(const std::string& path) {
  auto st = nodefile::Lstat(path);
  if (st) return false;
  if (isNotExist(st.error())) return true;
  return Fail(st.error());
}

// Where path stands once the steps from index from on have run: moved with
// each later move of it and each later rename of a directory above it.
std::string forward(const Journal& j, std::size_t from, std::string path) {
  for (std::size_t k = from; k < j.Steps.size(); ++k) {
    const JournalStep& s = j.Steps[k];
    if (s.Kind == JournalStepKind::MoveFile && path == s.Path)
      path = s.To;
    else if (s.Kind == JournalStepKind::RenameDir && (path == s.Path || path.starts_with(s.Path + "/")))
      path = s.To + path.substr(s.Path.size());
  }
  return path;
}

Result<bool> holds(const std::string& path, std::string_view bytes) {
  auto now = nodefile::ReadRegularFile(path);
  if (now) return *now == bytes;
  if (isNotExist(now.error()) || Is(now.error(), nodefile::ErrNotRegular) || Is(now.error(), nodefile::ErrTooLarge))
    return false;
  return Fail(now.error());
}

Result<bool> isCompleted(const Journal& j, std::size_t i) {
  const JournalStep& s = j.Steps[i];
  auto at = [&](const std::string& path) { return forward(j, i + 1, path); };
  switch (s.Kind) {
    case JournalStepKind::Rewrite:
    case JournalStepKind::Create:
      return holds(at(s.Path), s.After);
    case JournalStepKind::MoveFile:
    case JournalStepKind::RenameDir: {
      auto gone = isMissing(at(s.Path));
      if (!gone || !*gone) return gone;
      auto missing = isMissing(at(s.To));
      if (!missing) return Fail(missing.error());
      return !*missing;
    }
    case JournalStepKind::MakeDirs:
      for (const std::string& dir : s.Dirs) {
        auto missing = isMissing(at(dir));
        if (!missing) return Fail(missing.error());
        if (*missing) return false;
      }
      return true;
    case JournalStepKind::RemoveDir:
    case JournalStepKind::RemoveFile:
      return isMissing(at(s.Path));
  }
  return false;
}

// Whether path, absolute, has no empty, "." or ".." element.
bool isPlainAbsolute(std::string_view path) {
  return path.starts_with('/') && platform::IsPlainRelative(path.substr(1));
}

platform::Error unconfined(const std::string& path, std::string_view why) {
  return platform::Wrapped(fmt::format("it names {}, {}", path, why), {ErrUnconfined});
}

// The first element of rel, relative, that starts with ".": the name of
// a temporary file, or of a git directory (a submodule's or a nested
// repository's .git) that a link into the tree may put below a root; no
// node's id starts so. Empty where there is none.
std::string_view hiddenElement(std::string_view rel) {
  for (std::string_view part : platform::SplitPath(rel))
    if (part.starts_with('.')) return part;
  return {};
}

platform::Error hidden(const std::string& path, std::string_view element) {
  return unconfined(path, fmt::format("through {}, a hidden name that no node has", element));
}

// Whether the system can take path: at most PATH_MAX bytes with its end,
// each element at most NAME_MAX.
bool isTakenBySystem(std::string_view path) {
  if (path.size() >= PATH_MAX) return false;
  for (std::string_view part : platform::SplitPath(path.substr(1)))
    if (part.size() > NAME_MAX) return false;
  return true;
}

// Checks one path of a journal: see CheckConfined.
Result<> checkConfined(const std::string& path, bool isDir, const std::vector<std::string>& roots) {
  if (!isPlainAbsolute(path)) return Fail(unconfined(path, ErrUnconfined.Message()));
  // Refused before anything is made: an undo would make its directories
  // one by one and then fail on every run.
  if (!isTakenBySystem(path)) return Fail(unconfined(path, "longer than the system takes"));
  for (const std::string& root : roots) {
    if (isDir && path == root) return {};
    if (!path.starts_with(root + "/")) continue;
    if (std::string_view element = hiddenElement(std::string_view(path).substr(root.size() + 1)); !element.empty())
      return Fail(hidden(path, element));
    // Each directory between the root and the path's last element must be a
    // real directory: a link there could lead anywhere.
    for (std::size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1)) {
      const std::string dir = path.substr(0, at);
      auto st = nodefile::Lstat(dir);
      if (!st) {
        if (isNotExist(st.error())) return {};
        return Fail(st.error());
      }
      if (!st->IsDir()) return Fail(unconfined(path, fmt::format("below {}, which is not a directory", dir)));
    }
    return {};
  }
  return Fail(unconfined(path, ErrUnconfined.Message()));
}

// The entry a journal's path names: the directory that holds it, opened
// below the node root the path lies in through no link, and its name there.
// Every call of an undo acts relative to that directory, so that a link
// met anywhere below the root, an earlier undo's doing or there from the
// start, never leads it outside.
struct entry {
  nodefile::DirHandle dir;
  std::string name;
  std::string Path() const { return dir.Join(name); }
};

// A second descriptor of the open directory dir, for an entry of its own.
Result<nodefile::DirHandle> again(const nodefile::DirHandle& dir) {
  int fd = ::fcntl(dir.Fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Fail(MakePathError("open", dir.Path(), Errno(errno)));
  return nodefile::DirHandle(fd, dir.Path());
}

// Opens rel below top through no link, making each missing directory on
// the way (0755, less the umask), as a write of a file that was removed
// with its directory makes it again.
Result<nodefile::DirHandle> makeBeneath(const nodefile::DirHandle& top, const std::string& rel) {
  std::optional<nodefile::DirHandle> at;
  for (std::string_view part : platform::SplitPath(rel)) {
    const std::string element(part);
    const nodefile::DirHandle& from = at ? *at : top;
    auto next = nodefile::OpenDirBeneath(from, element);
    if (!next && isNotExist(next.error())) {
      if (nodefile::CurrentHooks().mkdirAt(from, element, 0755) != 0 && errno != EEXIST)
        return Fail(MakePathError("mkdir", from.Join(element), Errno(errno)));
      next = nodefile::OpenDirBeneath(from, element);
    }
    if (!next) return Fail(next.error());
    at = std::move(*next);
  }
  return std::move(*at);
}

// The node roots of one rollback, each opened once as it starts, and the
// parent of each root that a step names itself (.dornic, as the store found
// it): each is checked where its descriptor really leads, against the rules
// the store opens by, and every undo acts below these descriptors, so that
// a root swapped for a link after the check leads nowhere new.
class openRoots {
 public:
  static Result<openRoots> Open(const Journal& j, const NodeRoots& roots) {
    openRoots out;
    out.worktreeRoot_ = roots.WorktreeRoot;
    auto realRoot = platform::RealPath(roots.WorktreeRoot);
    if (!realRoot && !platform::IsAbsent(realRoot.error())) return Fail(realRoot.error());
    out.realRoot_ = realRoot ? *realRoot : roots.WorktreeRoot;
    auto gitDirs = platform::GitDirsApart(out.realRoot_, roots.GitDirs);
    if (!gitDirs) return Fail(gitDirs.error());
    out.gitDirs_ = std::move(*gitDirs);
    for (const std::string& path : roots.Roots) {
      if (path.empty()) continue;
      opened r{path, nodefile::OpenDir(path), std::nullopt};
      if (r.dir) {
        if (auto ok = out.check(*r.dir); !ok) return Fail(ok.error());
      }
      if (isNamed(j, path)) {
        r.parent = nodefile::OpenDir(platform::Dir(path));
        if (*r.parent) {
          if (auto ok = out.check(**r.parent); !ok) return Fail(ok.error());
        }
      }
      out.roots_.push_back(std::move(r));
    }
    return out;
  }

  // Opens the directory of path: for a root itself its parent; else the
  // root's directory, then each directory below it through no link (made
  // where missing when isMaking). A path that can be reached only through
  // a link or another file than a directory answers to ErrUnconfined; a
  // missing directory gives its ErrNotExist.
  Result<entry> Entry(const std::string& path, bool isMaking = false) {
    opened* root = isPlainAbsolute(path) ? rootOf(path) : nullptr;
    if (root == nullptr) return Fail(unconfined(path, ErrUnconfined.Message()));
    if (path == root->path) {
      if (!root->parent) return Fail(unconfined(path, ErrUnconfined.Message()));
      if (!*root->parent) return Fail(root->parent->error());
      auto dir = again(**root->parent);
      if (!dir) return Fail(dir.error());
      return entry{std::move(*dir), platform::Base(path)};
    }
    const std::string rel = path.substr(root->path.size() + 1);
    if (std::string_view element = hiddenElement(rel); !element.empty()) return Fail(hidden(path, element));
    auto top = rootDir(*root);
    if (!top) return Fail(top.error());
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string::npos) {
      auto dir = again(**top);
      if (!dir) return Fail(dir.error());
      return entry{std::move(*dir), rel};
    }
    const std::string dirRel = rel.substr(0, slash);
    auto dir = isMaking ? makeBeneath(**top, dirRel) : nodefile::OpenDirBeneath(**top, dirRel);
    if (!dir) {
      if (Is(dir.error(), nodefile::ErrNotBeneath)) return Fail(unconfined(path, nodefile::ErrNotBeneath.Message()));
      return Fail(dir.error());
    }
    return entry{std::move(*dir), rel.substr(slash + 1)};
  }

 private:
  struct opened {
    std::string path;
    Result<nodefile::DirHandle> dir;  // or why it did not open
    std::optional<Result<nodefile::DirHandle>> parent;
  };

  // Whether a step of j names path itself.
  static bool isNamed(const Journal& j, const std::string& path) {
    for (const JournalStep& s : j.Steps) {
      if (s.Path == path || s.To == path) return true;
      for (const auto* list : {&s.Names, &s.Dirs})
        if (std::find(list->begin(), list->end(), path) != list->end()) return true;
    }
    return false;
  }

  // The longest of the roots that path lies below or is.
  opened* rootOf(const std::string& path) {
    opened* best = nullptr;
    for (opened& r : roots_)
      if ((path == r.path || path.starts_with(r.path + "/")) && (best == nullptr || r.path.size() > best->path.size()))
        best = &r;
    return best;
  }

  // The open directory of root. One missing at the start that an undo made
  // since in its open parent (a removed root brought back) is opened there,
  // through no link.
  Result<const nodefile::DirHandle*> rootDir(opened& root) {
    if (!root.dir && isNotExist(root.dir.error()) && root.parent && *root.parent) {
      auto made = nodefile::OpenDirBeneath(**root.parent, platform::Base(root.path));
      if (made) {
        if (auto ok = check(*made); !ok) return Fail(ok.error());
        root.dir = std::move(made);
      } else if (!isNotExist(made.error())) {
        return Fail(made.error());
      }
    }
    if (!root.dir) return Fail(root.dir.error());
    return &*root.dir;
  }

  // Refuses a directory that leads where the store refuses its roots to.
  Result<> check(const nodefile::DirHandle& dir) const {
    auto real = nodefile::RealPathOf(dir);
    if (!real) return Fail(real.error());
    auto why = platform::StoreDirRefusal(realRoot_, gitDirs_, *real);
    if (!why) return Fail(why.error());
    if (why->empty()) return {};
    std::string name = dir.Path();
    if (name.starts_with(worktreeRoot_ + "/")) name.erase(0, worktreeRoot_.size() + 1);
    return Fail(platform::New(fmt::format("{}: links to {}, {}", name, *real, *why)));
  }

  std::string worktreeRoot_, realRoot_;
  std::vector<std::string> gitDirs_;
  std::vector<opened> roots_;
};

// The mode a journal gives a file or directory it brings back: its
// read and write bits (a directory's search bits too) less the umask, as
// the program's own writes have them, so that no journal makes a file
// executable, set-id, sticky or more open than they do.
unsigned journalMode(unsigned mode, bool isDir = false) {
  return mode & (isDir ? 0777u : 0666u) & ~nodefile::CreationMask();
}

// The status of the entry itself, links not followed; nothing when it is
// missing.
Result<std::optional<nodefile::FileInfo>> statEntry(const entry& e) {
  struct stat st;
  if (::fstatat(e.dir.Fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return nodefile::FromStat(st, e.name);
  if (errno == ENOENT) return std::nullopt;
  return Fail(MakePathError("lstat", e.Path(), Errno(errno)));
}

Result<> unlinkEntry(const entry& e) {
  if (nodefile::CurrentHooks().unlinkAt(e.dir, e.name) != 0) return Fail(MakePathError("remove", e.Path(), Errno(errno)));
  return {};
}

// What an undo found and did.
struct undone {
  bool isRestored = false;
  std::string leftAlone;
};

// Removes the directories a step may have made, innermost first, where they
// are there and empty; one that holds anything stays.
Result<> removeDirs(const std::vector<std::string>& dirs, openRoots& roots) {
  for (const std::string& dir : dirs) {
    auto at = roots.Entry(dir);
    if (!at) {
      if (isNotExist(at.error())) continue;
      return Fail(at.error());
    }
    if (nodefile::CurrentHooks().rmdirAt(at->dir, at->name) == 0) continue;
    if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) continue;
    return Fail(MakePathError("remove", dir, Errno(errno)));
  }
  return {};
}

// Gives the file at from the name to, then drops from: a hard link where the
// system has them, else a rename that never replaces.
Result<> moveBack(const entry& from, const entry& to) {
  auto& hooks = nodefile::CurrentHooks();
  if (auto linked = hooks.linkAt(from.dir, from.name, to.dir, to.name); !linked) {
    if (Is(linked.error(), platform::ErrExist)) return linked;
    return hooks.renameNoReplaceAt(from.dir, from.name, to.dir, to.name);
  }
  return unlinkEntry(from);
}

// The entry of path with the bytes it holds; nothing where it, or its
// directory, is missing.
struct held {
  entry at;
  std::string bytes;
};
Result<std::optional<held>> readEntry(openRoots& roots, const std::string& path) {
  auto at = roots.Entry(path);
  if (!at) {
    if (isNotExist(at.error())) return std::nullopt;
    return Fail(at.error());
  }
  auto bytes = nodefile::ReadRegularFileAt(at->dir, at->name);
  if (!bytes) {
    if (isNotExist(bytes.error())) return std::nullopt;
    return Fail(bytes.error());
  }
  return held{std::move(*at), std::move(*bytes)};
}

Result<undone> undoRewrite(const Journal& j, std::size_t i, openRoots& roots) {
  const JournalStep& s = j.Steps[i];
  auto now = readEntry(roots, s.Path);
  if (!now) return Fail(now.error());
  if (!*now) return undone{false, isMovedHere(j, i, s.Path) ? "" : s.Path};
  if ((*now)->bytes == s.Before) return undone{};
  if ((*now)->bytes != s.After) return undone{false, s.Path};
  const entry& at = (*now)->at;
  if (auto put = nodefile::WriteFileAtomicAt(at.dir, at.name, s.Before, journalMode(s.Mode)); !put)
    return Fail(put.error());
  return undone{true, ""};
}

Result<undone> undoCreate(const JournalStep& s, openRoots& roots) {
  auto now = readEntry(roots, s.Path);
  if (!now) return Fail(now.error());
  if (!*now) return undone{};
  if ((*now)->bytes != s.After) return undone{false, s.Path};
  if (auto rm = unlinkEntry((*now)->at); !rm) return Fail(rm.error());
  return undone{true, ""};
}

// A move gives back only what it moved: a regular file, or for a rename a
// real directory. A link or any other file at its target is not the move's
// doing and stays, named.
Result<undone> undoMove(const JournalStep& s, openRoots& roots) {
  auto to = roots.Entry(s.To);
  if (!to) {
    if (isNotExist(to.error())) return undone{};
    return Fail(to.error());
  }
  auto at = statEntry(*to);
  if (!at) return Fail(at.error());
  if (!*at) return undone{};
  const bool isDir = s.Kind == JournalStepKind::RenameDir;
  if (isDir ? !(*at)->IsDir() : !(*at)->IsRegular()) return undone{false, s.To};
  auto from = roots.Entry(s.Path);
  if (!from) return Fail(from.error());
  auto before = statEntry(*from);
  if (!before) return Fail(before.error());
  if (*before) {
    // Killed between the link and the removal of the old name: both names
    // hold one file, and the new one goes. Two different files are not the
    // move's doing.
    if (isDir || !nodefile::SameFile(**before, **at)) return undone{false, s.To};
    if (auto rm = unlinkEntry(*to); !rm) return Fail(rm.error());
    return undone{true, ""};
  }
  auto back = isDir ? nodefile::CurrentHooks().renameNoReplaceAt(to->dir, to->name, from->dir, from->name)
                    : moveBack(*to, *from);
  if (!back) return Fail(back.error());
  return undone{true, ""};
}

Result<undone> undoRemoveDir(const JournalStep& s, openRoots& roots) {
  auto at = roots.Entry(s.Path);
  if (!at) return Fail(at.error());
  auto st = statEntry(*at);
  if (!st) return Fail(st.error());
  if (*st) return undone{};
  const unsigned mode = journalMode(s.Mode, true);
  if (nodefile::CurrentHooks().mkdirAt(at->dir, at->name, mode) != 0 && errno != EEXIST)
    return Fail(MakePathError("mkdir", s.Path, Errno(errno)));
  // mkdir may have been given a mask another thread set meanwhile; the
  // bits are set as the journal's mode less the umask, on the directory as
  // opened, never by its path.
  auto made = nodefile::OpenDirBeneath(at->dir, at->name);
  if (!made) {
    if (Is(made.error(), nodefile::ErrNotBeneath)) return Fail(unconfined(s.Path, nodefile::ErrNotBeneath.Message()));
    return Fail(made.error());
  }
  if (::fchmod(made->Fd(), mode) != 0) return Fail(MakePathError("chmod", s.Path, Errno(errno)));
  return undone{};
}

Result<undone> undoRemoveFile(const JournalStep& s, openRoots& roots) {
  auto at = roots.Entry(s.Path, true);
  if (!at) return Fail(at.error());
  auto st = statEntry(*at);
  if (!st) return Fail(st.error());
  if (*st) return undone{};
  for (const std::string& name : s.Names) {
    if (name == s.Path) continue;
    auto other = roots.Entry(name);
    if (!other) {
      if (Is(other.error(), ErrUnconfined)) return Fail(other.error());
      continue;
    }
    auto bytes = nodefile::ReadRegularFileAt(other->dir, other->name);
    if (!bytes || *bytes != s.Before) continue;
    if (auto linked = nodefile::CurrentHooks().linkAt(other->dir, other->name, at->dir, at->name); !linked)
      return Fail(linked.error());
    return undone{true, ""};
  }
  if (auto put = nodefile::WriteFileAtomicAt(at->dir, at->name, s.Before, journalMode(s.Mode)); !put)
    return Fail(put.error());
  return undone{true, ""};
}

Result<undone> undoStep(const Journal& j, std::size_t i, openRoots& roots) {
  const JournalStep& s = j.Steps[i];
  switch (s.Kind) {
    case JournalStepKind::Rewrite:
      return undoRewrite(j, i, roots);
    case JournalStepKind::Create:
      return undoCreate(s, roots);
    case JournalStepKind::MoveFile:
    case JournalStepKind::RenameDir:
      return undoMove(s, roots);
    case JournalStepKind::MakeDirs:
      return undone{};
    case JournalStepKind::RemoveDir:
      return undoRemoveDir(s, roots);
    case JournalStepKind::RemoveFile:
      return undoRemoveFile(s, roots);
  }
  return undone{};
}

// Removes what killed writes of path left beside it, in its directory as
// the rollback opens it; a missing directory holds none.
Result<> removeTempLeftovers(const std::string& path, openRoots& roots) {
  auto at = roots.Entry(path);
  if (!at) {
    if (isNotExist(at.error())) return {};
    return Fail(at.error());
  }
  return nodefile::RemoveTempLeftoversAt(at->dir, at->name);
}
}  // namespace

std::string JournalPath(const std::string& gitDir) {
  if (gitDir.empty()) return "";
  return platform::JoinPath({gitDir, "dornic", "journal"});
}

std::string EncodeJournal(const Journal& j) {
  std::string out(header);
  field(out, "command", j.Command);
  field(out, "subject", j.Subject);
  field(out, "root", j.Root);
  if (j.RootDir) field(out, "root-dir", fmt::format("{}:{}", j.RootDir->Device, j.RootDir->Inode));
  if (j.HadGit) field(out, "root-git", *j.HadGit ? "yes" : "no");
  if (j.Failed > 0) field(out, "failed", std::to_string(j.Failed));
  if (j.Completed) field(out, "completed", "");
  for (const JournalStep& s : j.Steps) {
    field(out, "step", kindName(s.Kind));
    field(out, "path", s.Path);
    if (!s.To.empty()) field(out, "to", s.To);
    field(out, "before", s.Before);
    field(out, "after", s.After);
    field(out, "mode", fmt::format("{:o}", s.Mode));
    for (const std::string& n : s.Names) field(out, "name", n);
    for (const std::string& d : s.Dirs) field(out, "dir", d);
  }
  field(out, "end", "");
  return out;
}

namespace {

// The fields of the journal itself, written before its first step, that
// decodeJournalField reads; and the fields of a step.
constexpr std::string_view journalFields[] = {"root-dir", "root-git", "failed", "completed"};
constexpr std::string_view stepFields[] = {"path", "to", "before", "after", "mode", "name", "dir"};

// Whether value is all of a decimal number, put in n.
template <class N>
bool decimal(std::string_view value, N& n) {
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() && end == value.data() + value.size();
}

// Reads one of journalFields into j; false for a value it never writes.
bool decodeJournalField(Journal& j, std::string_view name, std::string_view value) {
  if (name == "root-dir") {
    const std::size_t colon = value.find(':');
    DirIdentity id;
    if (colon == std::string_view::npos || !decimal(value.substr(0, colon), id.Device) ||
        !decimal(value.substr(colon + 1), id.Inode))
      return false;
    j.RootDir = id;
    return true;
  }
  if (name == "root-git") {
    if (value != "yes" && value != "no") return false;
    j.HadGit = value == "yes";
    return true;
  }
  if (name == "failed") return decimal(value, j.Failed) && j.Failed > 0;
  j.Completed = true;
  return value.empty();
}

}  // namespace

Result<Journal> DecodeJournal(std::string_view data) {
  if (!data.starts_with(header)) return Fail(errMalformed);
  data.remove_prefix(header.size());
  Journal j;
  bool isEnded = false;
  while (!data.empty() && !isEnded) {
    std::size_t sp = data.find(' '), nl = data.find('\n');
    if (sp == std::string_view::npos || nl == std::string_view::npos || sp > nl) return Fail(errMalformed);
    std::string_view name = data.substr(0, sp), len = data.substr(sp + 1, nl - sp - 1);
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(len.data(), len.data() + len.size(), n);
    if (ec != std::errc() || end != len.data() + len.size() || data.size() - nl - 1 < n + 1 || data[nl + 1 + n] != '\n')
      return Fail(errMalformed);
    std::string value(data.substr(nl + 1, n));
    data.remove_prefix(nl + 2 + n);

    JournalStep* step = j.Steps.empty() ? nullptr : &j.Steps.back();
    if (name == "command") {
      j.Command = std::move(value);
    } else if (name == "subject") {
      j.Subject = std::move(value);
    } else if (name == "root") {
      j.Root = std::move(value);
    } else if (std::find(std::begin(journalFields), std::end(journalFields), name) != std::end(journalFields)) {
      // Written before the first step: one after it is not this journal's.
      if (step != nullptr || !decodeJournalField(j, name, value)) return Fail(errMalformed);
    } else if (name == "step") {
      JournalStep s;
      bool isKnown = false;
      for (auto [kind, kname] : kindNames)
        if (kname == value) s.Kind = kind, isKnown = true;
      if (!isKnown) return Fail(errMalformed);
      j.Steps.push_back(std::move(s));
    } else if (name == "end") {
      isEnded = true;
    } else if (std::find(std::begin(stepFields), std::end(stepFields), name) == std::end(stepFields)) {
      // A field this version does not know, written by a later one: the
      // steps it knows undo as they did before that field was added.
      continue;
    } else if (step == nullptr) {
      return Fail(errMalformed);
    } else if (name == "path") {
      step->Path = std::move(value);
    } else if (name == "to") {
      step->To = std::move(value);
    } else if (name == "before") {
      step->Before = std::move(value);
    } else if (name == "after") {
      step->After = std::move(value);
    } else if (name == "mode") {
      auto [mend, mec] = std::from_chars(value.data(), value.data() + value.size(), step->Mode, 8);
      if (mec != std::errc() || mend != value.data() + value.size()) return Fail(errMalformed);
    } else if (name == "name") {
      step->Names.push_back(std::move(value));
    } else {
      step->Dirs.push_back(std::move(value));
    }
  }
  if (!isEnded || !data.empty()) return Fail(errMalformed);
  for (const JournalStep& s : j.Steps)
    if (s.Path.empty()) return Fail(errMalformed);
  if (j.Failed > j.Steps.size() || (j.Failed > 0 && j.Completed)) return Fail(errMalformed);
  return j;
}

Journal RebasedJournal(Journal j, const std::string& root) {
  if (j.Root.empty() || j.Root == root) return j;
  auto rebase = [&](std::string& p) {
    if (p.starts_with(j.Root + "/")) p = root + p.substr(j.Root.size());
  };
  for (JournalStep& s : j.Steps) {
    rebase(s.Path);
    if (!s.To.empty()) rebase(s.To);
    for (std::string& n : s.Names) rebase(n);
    for (std::string& d : s.Dirs) rebase(d);
  }
  j.Root = root;
  return j;
}

Result<> NameJournalTree(Journal& j) {
  if (j.Root.empty()) return {};
  auto failed = [](const platform::Error& err) {
    return Fail(platform::Wrap(err, "record the working tree in the journal"));
  };
  auto dir = nodefile::Stat(j.Root);
  if (!dir) {
    if (platform::IsAbsent(dir.error())) return {};
    return failed(dir.error());
  }
  auto git = nodefile::Lstat(platform::JoinPath({j.Root, ".git"}));
  if (!git && !platform::IsAbsent(git.error())) return failed(git.error());
  j.RootDir = DirIdentity{dir->dev, dir->ino};
  j.HadGit = git.has_value();
  return {};
}

namespace {

// word as a POSIX shell reads it: as it is when it holds no character a
// shell reads specially, else in single quotes.
std::string shellWord(std::string_view word) {
  constexpr std::string_view plain = "/._-+,:@%";
  const bool isPlain = !word.empty() && std::all_of(word.begin(), word.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || plain.find(c) != std::string_view::npos;
  });
  if (isPlain) return std::string(word);
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string LeftJournalRemedy(const Journal& j, const std::string& gitDir, std::string_view journal) {
  std::string rollBack = "a dornic command run there rolls it back";
  // Without a .git, git finds the tree only through the environment. The
  // git directory is named relative to the tree, so that the command reads
  // the same wherever the message is shown.
  if (!j.HadGit.value_or(false))
    rollBack = fmt::format("cd {} && GIT_DIR={} GIT_WORK_TREE=. dornic check rolls it back", shellWord(j.Root),
                           shellWord(platform::Rel(j.Root, gitDir).value_or(gitDir)));
  return fmt::format("{}; where no such tree is in use, removing {} discards it", rollBack, journal);
}

Result<> WriteJournal(const std::string& path, const Journal& j, std::size_t bound) {
  // The marks of a failed or a completed change, written over the journal
  // later, must fit within the bound as well.
  constexpr std::size_t markRoom = 256;
  const std::string encoded = EncodeJournal(j);
  if (encoded.size() + markRoom > bound)
    return Fail(platform::Wrapped(fmt::format("{}: its journal would hold {} bytes, more than {}",
                                              ErrJournalTooLarge.Message(), encoded.size(),
                                              nodefile::SizeText(bound)),
                                  {ErrJournalTooLarge}));
  if (auto cleared = nodefile::RemoveTempLeftovers(path); !cleared) return cleared;
  auto written = nodefile::WriteFileExclusiveVerbatim(path, encoded, 0644);
  if (written) return written;
  // Placed but not known to be on disk: the change does not start, and its
  // journal goes again; once gone, nothing was written.
  if (nodefile::IsPlacedAnyway(written.error())) {
    platform::Error removed = platform::ErrorOf(RemoveJournal(path));
    const bool isGone = !removed || Is(removed, nodefile::ErrNotSynced);
    return Fail(JoinNonNil(isGone ? nodefile::Undone(written.error()) : written.error(), {removed}));
  }
  if (!Is(written.error(), platform::ErrExist)) return written;
  auto held = ReadJournal(path);
  if (!held) return Fail(platform::Wrapped(fmt::format("{}: {}", path, ErrJournalHeld.Message()), {ErrJournalHeld}));
  // A change that stood left a completed one: nothing is rolled back, the
  // journal only goes, and any tree's next command takes it away.
  const std::string_view state = held->Completed ? "a completed" : "an interrupted";
  const std::string remedy = held->Completed ? std::string("the next dornic command removes it")
                                             : LeftJournalRemedy(*held, platform::Dir(platform::Dir(path)), path);
  return Fail(platform::Wrapped(fmt::format("{}: {}: {} {} of {} in the working tree {}; {}", path,
                                            ErrJournalHeld.Message(), state, held->Command, held->Subject,
                                            held->Root, remedy),
                                {ErrJournalHeld}));
}

namespace {

// Writes the journal j, marked, over the one at path: see MarkJournalFailed.
Result<> placeMark(const std::string& path, const Journal& j) {
  const std::string text = EncodeJournal(j);
  auto synced = nodefile::WriteFileAtomicVerbatim(path, text, 0644);
  if (synced || nodefile::IsPlacedAnyway(synced.error())) return {};
  // A disk whose syncs fail still renames: a mark in place holds against
  // anything but a crash of the system, where none would hold at all.
  if (nodefile::WriteFileAtomicUnsynced(path, text, 0644)) return {};
  return synced;
}

}  // namespace

Result<> MarkJournalFailed(const std::string& path, Journal& j, std::size_t steps) {
  j.Failed = std::max<std::size_t>(1, std::min(steps, j.Steps.size()));
  return placeMark(path, j);
}

Result<> MarkJournalCompleted(const std::string& path, Journal& j) {
  j.Completed = true;
  return placeMark(path, j);
}

Result<> CheckConfined(const Journal& j, const std::vector<std::string>& roots) {
  for (const JournalStep& s : j.Steps) {
    if (auto ok = checkConfined(s.Path, s.Kind == JournalStepKind::MakeDirs, roots); !ok) return ok;
    if (!s.To.empty())
      if (auto ok = checkConfined(s.To, false, roots); !ok) return ok;
    for (const std::string& n : s.Names)
      if (auto ok = checkConfined(n, false, roots); !ok) return ok;
    for (const std::string& d : s.Dirs)
      if (auto ok = checkConfined(d, true, roots); !ok) return ok;
  }
  return {};
}

Result<bool> IsCompleted(const Journal& j) {
  for (std::size_t i = 0; i < j.Steps.size(); ++i) {
    auto done = isCompleted(j, i);
    if (!done || !*done) return done;
  }
  return true;
}

Result<Journal> ReadJournal(const std::string& path, std::size_t bound) {
  auto data = nodefile::ReadRegularFileUpTo(path, bound);
  if (!data) return Fail(data.error());
  auto j = DecodeJournal(*data);
  if (!j) return Fail(platform::Wrap(j.error(), path));
  return j;
}

Result<> RemoveJournal(const std::string& path) {
  if (nodefile::CurrentHooks().unlink(path) != 0) {
    if (errno == ENOENT) return {};
    return Fail(MakePathError("remove", path, Errno(errno)));
  }
  auto synced = nodefile::CurrentHooks().syncDirectory(platform::Dir(path));
  if (!synced && !platform::IsErrno(synced.error(), EINVAL))
    return Fail(platform::Wrapped(synced.error().Message(), {nodefile::ErrNotSynced, synced.error()}));
  return {};
}

Result<std::string> DropJournal(const std::string& path) {
  auto removed = RemoveJournal(path);
  if (removed) return std::string();
  if (!Is(removed.error(), nodefile::ErrNotSynced)) return Fail(removed.error());
  // A crash of the system may bring the journal back; the next command then
  // finds the change as this one left it.
  return fmt::format("removed the journal, but syncing its directory failed: {}", removed.error().Message());
}

Result<RolledBack> RollBack(const Journal& j, const NodeRoots& nodeRoots) {
  auto roots = openRoots::Open(j, nodeRoots);
  if (!roots) return Fail(roots.error());
  RolledBack out;
  const std::size_t n = j.Failed > 0 ? std::min(j.Failed, j.Steps.size()) : j.Steps.size();
  for (std::size_t i = n; i-- > 0;) {
    const JournalStep& s = j.Steps[i];
    auto done = undoStep(j, i, *roots);
    if (!done) return Fail(done.error());
    if (done->isRestored) ++out.Restored;
    // The failed step may have stopped before it wrote: other bytes at its
    // path are not its doing.
    const bool isFailedStep = j.Failed > 0 && i + 1 == n;
    if (!done->leftAlone.empty() && !isFailedStep) out.LeftAlone.push_back(done->leftAlone);
    if (s.Kind == JournalStepKind::Rewrite || s.Kind == JournalStepKind::Create ||
        s.Kind == JournalStepKind::RemoveFile)
      if (auto cleared = removeTempLeftovers(s.Path, *roots); !cleared) return Fail(cleared.error());
    if (auto removed = removeDirs(s.Dirs, *roots); !removed) return Fail(removed.error());
  }
  return out;
}

namespace {
std::string& journalCommand() {
  static std::string command;
  return command;
}
}  // namespace

void SetJournalCommand(std::string command) { journalCommand() = std::move(command); }
const std::string& JournalCommand() { return journalCommand(); }

std::vector<platform::Error> UndoFailedChange(const std::string& path, Journal& j, std::size_t touched,
                                              const NodeRoots& roots) {
  std::vector<platform::Error> failures;
  platform::Error unmarked;
  bool isUndone = true;
  if (touched > 0) {
    // Marked first: should this undo stop short, the next command rolls the
    // change back instead of taking a failed last step that placed its
    // file for a change that stood.
    unmarked = platform::ErrorOf(MarkJournalFailed(path, j, touched));
    // Below the node roots a recovery rolls back under, so that a root
    // that is a link inside the tree undoes its own paths at once.
    auto done = RollBack(j, roots);
    if (done) {
      for (const std::string& left : done->LeftAlone)
        failures.push_back(platform::New(fmt::format("rolling back: {}", LeftAloneText(j, left))));
    } else {
      failures.push_back(platform::Wrap(done.error(), "rolling back"));
      isUndone = false;
    }
  }
  if (isUndone) {
    auto dropped = DropJournal(path);
    if (!dropped)
      failures.push_back(platform::Wrap(dropped.error(), "rolling back"));
    else if (!dropped->empty())
      AddJournalWarning(std::move(*dropped));
  }
  if (unmarked) {
    // Unmarked and not undone, the journal is judged by what the disk holds:
    // a failed last step that placed its file may make the change stand.
    std::string text = fmt::format("rolling back: {}", unmarked.Message());
    if (!isUndone) text += fmt::format("; {}", MayStandText);
    failures.insert(failures.begin(), platform::Wrapped(std::move(text), {unmarked}));
  }
  return failures;
}

void EndChange(const std::string& path, Journal& j) {
  auto dropped = DropJournal(path);
  if (dropped) {
    if (!dropped->empty()) AddJournalWarning(std::move(*dropped));
    return;
  }
  // Marked completed, the journal left behind is removed by the next
  // command whatever it finds: a file edited meanwhile undoes nothing.
  if (auto marked = MarkJournalCompleted(path, j); !marked) {
    AddJournalWarning(fmt::format("its journal could be neither removed nor marked completed: {}; {}",
                                  dropped.error().Message(), MayStandText));
    return;
  }
  AddJournalWarning(JournalLeftText(dropped.error()));
}

std::string LeftAloneText(const Journal& j, const std::string& path) {
  std::string_view since = "since the change";
  for (const JournalStep& s : j.Steps) {
    if (s.Path != path) continue;
    if (s.Kind == JournalStepKind::Rewrite) since = "since the rewrite";
    if (s.Kind == JournalStepKind::Create) since = "since it was created";
  }
  return fmt::format("{}: changed {}; left as it is", path, since);
}

std::string JournalLeftText(const platform::Error& err) {
  return fmt::format("the change stands, but its journal was not removed: {}; the next dornic command removes it",
                     err.Message());
}

namespace {
struct journalWarnings {
  std::mutex mu;
  std::vector<std::string> list;
};
journalWarnings& warningsKept() {
  static journalWarnings w;
  return w;
}
}  // namespace

void AddJournalWarning(std::string warning) {
  journalWarnings& w = warningsKept();
  std::lock_guard held(w.mu);
  // A journal left to another working tree is met at every take of the
  // lock; it is told once.
  if (std::find(w.list.begin(), w.list.end(), warning) == w.list.end()) w.list.push_back(std::move(warning));
}

std::vector<std::string> TakeJournalWarnings() {
  journalWarnings& w = warningsKept();
  std::lock_guard held(w.mu);
  return std::exchange(w.list, {});
}

}  // namespace dornic::tree
