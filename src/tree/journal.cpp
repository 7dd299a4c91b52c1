#include "tree/journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "nodefile/read.h"
#include "platform/path.h"

namespace dornic::tree {

using platform::Errno;
using platform::Fail;
using platform::Is;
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

Result<> sysResult(int rc, std::string_view op, const std::string& path) {
  if (rc != 0) return Fail(MakePathError(std::string(op), path, Errno(errno)));
  return {};
}

// What an undo found and did.
struct undone {
  bool isRestored = false;
  std::string leftAlone;
};

// Removes the directories a step may have made, innermost first, where they
// are there and empty; one that holds anything stays.
Result<> removeDirs(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    if (nodefile::CurrentHooks().rmdir(dir) == 0) continue;
    if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) continue;
    return Fail(MakePathError("remove", dir, Errno(errno)));
  }
  return {};
}

// Gives the file at from the name to, then drops from: a hard link where the
// system has them, else a rename that never replaces.
Result<> moveBack(const std::string& from, const std::string& to) {
  auto& hooks = nodefile::CurrentHooks();
  if (auto linked = hooks.link(from, to); !linked) {
    if (Is(linked.error(), platform::ErrExist)) return linked;
    return hooks.renameNoReplace(from, to);
  }
  return sysResult(hooks.unlink(from), "remove", from);
}

Result<undone> undoRewrite(const JournalStep& s) {
  auto now = nodefile::ReadRegularFile(s.Path);
  if (!now) {
    if (isNotExist(now.error())) return undone{false, s.Path};
    return Fail(now.error());
  }
  if (*now == s.Before) return undone{};
  if (*now != s.After) return undone{false, s.Path};
  if (auto put = nodefile::WriteFileAtomicVerbatim(s.Path, s.Before, s.Mode); !put) return Fail(put.error());
  return undone{true, ""};
}

Result<undone> undoCreate(const JournalStep& s) {
  auto now = nodefile::ReadRegularFile(s.Path);
  if (!now) {
    if (isNotExist(now.error())) return undone{};
    return Fail(now.error());
  }
  if (*now != s.After) return undone{false, s.Path};
  if (auto rm = sysResult(nodefile::CurrentHooks().unlink(s.Path), "remove", s.Path); !rm) return Fail(rm.error());
  return undone{true, ""};
}

Result<undone> undoMove(const JournalStep& s) {
  auto at = nodefile::Lstat(s.To);
  if (!at) {
    if (isNotExist(at.error())) return undone{};
    return Fail(at.error());
  }
  auto before = nodefile::Lstat(s.Path);
  if (before) {
    // Killed between the link and the removal of the old name: both names
    // hold one file, and the new one goes. Two different files are not the
    // move's doing.
    if (s.Kind == JournalStepKind::RenameDir || !nodefile::SameFile(*before, *at)) return undone{false, s.To};
    if (auto rm = sysResult(nodefile::CurrentHooks().unlink(s.To), "remove", s.To); !rm) return Fail(rm.error());
    return undone{true, ""};
  }
  if (!isNotExist(before.error())) return Fail(before.error());
  auto back = s.Kind == JournalStepKind::RenameDir ? nodefile::CurrentHooks().renameNoReplace(s.To, s.Path)
                                                   : moveBack(s.To, s.Path);
  if (!back) return Fail(back.error());
  return undone{true, ""};
}

// Whether nothing is at path; a status failure other than that is returned.
Result<bool> isMissing(const std::string& path) {
  auto st = nodefile::Lstat(path);
  if (st) return false;
  if (isNotExist(st.error())) return true;
  return Fail(st.error());
}

Result<undone> undoRemoveDir(const JournalStep& s) {
  auto missing = isMissing(s.Path);
  if (!missing) return Fail(missing.error());
  if (!*missing) return undone{};
  if (nodefile::CurrentHooks().mkdir(s.Path, s.Mode) != 0 && errno != EEXIST)
    return Fail(MakePathError("mkdir", s.Path, Errno(errno)));
  // mkdir is subject to the umask; the former bits are set as they were.
  if (::chmod(s.Path.c_str(), s.Mode) != 0) return Fail(MakePathError("chmod", s.Path, Errno(errno)));
  return undone{};
}

Result<undone> undoRemoveFile(const JournalStep& s) {
  auto missing = isMissing(s.Path);
  if (!missing) return Fail(missing.error());
  if (!*missing) return undone{};
  for (const std::string& name : s.Names) {
    if (name == s.Path) continue;
    auto other = nodefile::ReadRegularFile(name);
    if (!other || *other != s.Before) continue;
    if (auto linked = nodefile::CurrentHooks().link(name, s.Path); !linked) return Fail(linked.error());
    return undone{true, ""};
  }
  if (auto put = nodefile::WriteFileAtomicVerbatim(s.Path, s.Before, s.Mode); !put) return Fail(put.error());
  return undone{true, ""};
}

Result<undone> undoStep(const JournalStep& s) {
  switch (s.Kind) {
    case JournalStepKind::Rewrite:
      return undoRewrite(s);
    case JournalStepKind::Create:
      return undoCreate(s);
    case JournalStepKind::MoveFile:
    case JournalStepKind::RenameDir:
      return undoMove(s);
    case JournalStepKind::MakeDirs:
      return undone{};
    case JournalStepKind::RemoveDir:
      return undoRemoveDir(s);
    case JournalStepKind::RemoveFile:
      return undoRemoveFile(s);
  }
  return undone{};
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
    } else if (name == "step") {
      JournalStep s;
      bool isKnown = false;
      for (auto [kind, kname] : kindNames)
        if (kname == value) s.Kind = kind, isKnown = true;
      if (!isKnown) return Fail(errMalformed);
      j.Steps.push_back(std::move(s));
    } else if (name == "end") {
      isEnded = true;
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
    } else if (name == "dir") {
      step->Dirs.push_back(std::move(value));
    } else {
      return Fail(errMalformed);
    }
  }
  if (!isEnded || !data.empty()) return Fail(errMalformed);
  for (const JournalStep& s : j.Steps)
    if (s.Path.empty()) return Fail(errMalformed);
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

Result<> WriteJournal(const std::string& path, const Journal& j) {
  if (auto cleared = nodefile::RemoveTempLeftovers(path); !cleared) return cleared;
  return nodefile::WriteFileAtomicVerbatim(path, EncodeJournal(j), 0644);
}

Result<Journal> ReadJournal(const std::string& path) {
  auto data = nodefile::ReadRegularFile(path);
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
  if (!synced && !platform::IsErrno(synced.error(), EINVAL)) return synced;
  return {};
}

Result<RolledBack> RollBack(const Journal& j) {
  RolledBack out;
  for (auto it = j.Steps.rbegin(); it != j.Steps.rend(); ++it) {
    const JournalStep& s = *it;
    auto done = undoStep(s);
    if (!done) return Fail(done.error());
    if (done->isRestored) ++out.Restored;
    if (!done->leftAlone.empty()) out.LeftAlone.push_back(done->leftAlone);
    if (s.Kind == JournalStepKind::Rewrite || s.Kind == JournalStepKind::Create ||
        s.Kind == JournalStepKind::RemoveFile)
      if (auto cleared = nodefile::RemoveTempLeftovers(s.Path); !cleared) return Fail(cleared.error());
    if (auto removed = removeDirs(s.Dirs); !removed) return Fail(removed.error());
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

}  // namespace dornic::tree
