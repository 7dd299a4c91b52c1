#include "store/store.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "gitx/discover.h"
#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "platform/realpath.h"

namespace dornic::store {

using platform::Fail;
using platform::Result;

namespace {

constexpr std::string_view storeDirName = ".dornic";
constexpr std::string_view configName = "config.yaml";
constexpr std::string_view configRelPath = ".dornic/config.yaml";
constexpr mode_t dirPermissions = 0755;
constexpr std::uint32_t filePermissions = 0644;

// The two initial texts differ only in lines 3 and 4; the format raise
// recognises both lines of the existing-store form byte for byte.
constexpr std::string_view configHead =
    "# dornic configuration of this store. Every key is optional; a missing key takes the value shown here.\n"
    "\n";
constexpr std::string_view newStoreFormat =
    "# The store format version. dornic refuses a store whose format is newer than it reads.\n"
    "format: 8\n";
constexpr std::string_view existingStoreFormat =
    "# The store format version; left as a comment, since a missing key means format 1.\n"
    "# format: 1\n";
constexpr std::string_view configBody =
    "\n"
    "# Issue statuses in order, each mapped to its category (todo, doing, waiting, done or dropped).\n"
    "# dornic's rules read only the category; the first status listed in a category is its default.\n"
    "statuses:\n"
    "  open: todo\n"
    "  active: doing\n"
    "  parked: waiting\n"
    "  done: done\n"
    "  dropped: dropped\n"
    "\n"
    "# The Issue types.\n"
    "types: [bug, feature, task, chore]\n"
    "\n"
    "# Directories, relative to the repository root, against which an Issue's plan: field is resolved.\n"
    "plans: [docs/plans, docs/plans/archived]\n"
    "\n"
    "ready:\n"
    "  # Issues carrying any of these labels are left out of ready unless asked for.\n"
    "  hide: []\n"
    "\n"
    "lock:\n"
    "  # A Tree lock whose heartbeat is older than this, or dated more than this ahead, is stale.\n"
    "  ttl: 2h\n"
    "\n"
    "elsewhere:\n"
    "  # Branches whose tip is older than this many days are not scanned.\n"
    "  days: 30\n"
    "\n"
    "# The agent guides that must reach the Managed block of AGENTS.md by a link or an import line (format 4),\n"
    "# and the file that holds the block, which AGENTS.md must import when it is another file (format 6).\n"
    "# agents:\n"
    "#   file: AGENTS.md\n"
    "#   guides: [CLAUDE.md, GEMINI.md]\n";

const std::string& initialText(bool isNewStore) {
  static const std::string newStore =
      std::string(configHead) + std::string(newStoreFormat) + std::string(configBody);
  static const std::string existingStore =
      std::string(configHead) + std::string(existingStoreFormat) + std::string(configBody);
  return isNewStore ? newStore : existingStore;
}

// The slash form of .dornic joined with name, as the store's own paths are
// named in messages.
std::string relative(std::string_view name) {
  if (name.empty()) return std::string(storeDirName);
  return fmt::format("{}/{}", storeDirName, name);
}

// The git directory ROOT/.git names, links followed: ROOT/.git itself when
// it is a directory, else what the "gitdir: " line of the file names (empty
// for none); nothing when there is no .git.
Result<std::optional<std::string>> dotGitTarget(const std::string& root) {
  const std::string dotGit = platform::JoinPath({root, ".git"});
  auto st = nodefile::Stat(dotGit);
  if (!st) {
    if (platform::IsAbsent(st.error())) return std::nullopt;
    return Fail(st.error());
  }
  if (st->IsDir()) return dotGit;
  auto target = GitFileTarget(dotGit);
  if (!target) return Fail(platform::Wrap(target.error(), "read the .git file"));
  return std::move(*target);
}

// The git directories that are the working tree's own, links resolved:
// the one ROOT/.git names and the one that GIT_DIR names, relative to dir
// as git reads it. Git never checks out a path named .git and a clone sets
// no environment, so none of them can come from a clone.
Result<std::vector<std::string>> ownGitDirs(const std::string& root, const std::string& dir) {
  std::vector<std::string> named;
  auto target = dotGitTarget(root);
  if (!target) return Fail(target.error());
  if (*target) named.push_back(std::move(**target));
  if (const char* env = std::getenv("GIT_DIR"); env && *env)
    named.push_back(platform::IsAbs(env) ? std::string(env) : platform::JoinPath({dir, env}));
  std::vector<std::string> own;
  for (const std::string& path : named) {
    if (path.empty()) continue;
    auto real = platform::RealPath(path);
    if (real) {
      own.push_back(std::move(*real));
    } else if (!platform::IsAbsent(real.error())) {
      return Fail(real.error());
    }
  }
  return own;
}

// Refuses a git directory that is not the working tree's own: a directory
// committed in the repository that holds HEAD, objects, refs and a config
// naming a core.worktree is taken by git for a repository when a command
// runs inside it, and its index, locks and journal would then be files a
// clone carried.
Result<> checkGitDir(const gitx::Paths& paths, const std::string& dir) {
  auto real = platform::RealPath(paths.gitDir);
  if (!real) return Fail(platform::Wrap(real.error(), "resolve the git directory"));
  auto own = ownGitDirs(paths.worktreeRoot, dir);
  if (!own) return Fail(own.error());
  if (std::find(own->begin(), own->end(), *real) != own->end()) return {};
  return Fail(platform::Wrapped(
      fmt::format("the git directory {} is not the working tree's own ({}/.git, the directory a .git file names, or "
                  "GIT_DIR); refusing a repository that a clone may carry",
                  *real, paths.worktreeRoot),
      {ErrForeignGitDir}));
}

Result<Store> locate(const std::string& dir) {
  auto paths = gitx::Discover(dir);
  if (!paths) {
    if (platform::Is(paths.error(), gitx::ErrNotWorkTree))
      return Fail(platform::Wrapped(fmt::format("working directory {} is {}", dir, ErrNotGitRepository.Message()),
                                    {ErrNotGitRepository}));
    return Fail(paths.error());
  }
  if (auto own = checkGitDir(*paths, dir); !own) return Fail(own.error());
  Store s;
  s.Root = platform::JoinPath({paths->worktreeRoot, storeDirName});
  s.WorktreeRoot = std::move(paths->worktreeRoot);
  s.GitDir = std::move(paths->gitDir);
  s.GitCommonDir = std::move(paths->gitCommonDir);
  return s;
}

// The bytes of config.yaml. A missing file gives the read error untouched,
// for the caller to recognise; other failures name .dornic/config.yaml.
Result<std::string> readConfig(const Store& s) {
  auto data = nodefile::ReadRegularFile(s.ConfigPath());
  if (data || platform::Is(data.error(), platform::ErrNotExist)) return data;
  for (const platform::Error& refusal : {nodefile::ErrNotRegular, nodefile::ErrTooLarge})
    if (platform::Is(data.error(), refusal)) return Fail(platform::Wrap(refusal, configRelPath));
  return Fail(platform::Wrap(data.error(), configRelPath));
}

Result<config::Config> loadConfig(const Store& s) {
  auto data = readConfig(s);
  if (!data) {
    if (!platform::Is(data.error(), platform::ErrNotExist)) return Fail(data.error());
    // A store without config.yaml is a format-1 store.
    config::Config c = config::Default();
    c.Format = config::MissingFormat;
    return c;
  }
  return config::Parse(configRelPath, *data);
}

// Makes Root/name unless a directory (or a link to one) is there; answers
// whether it made it.
Result<bool> createDir(const Store& s, std::string_view name) {
  std::string path = name.empty() ? s.Root : platform::JoinPath({s.Root, name});
  auto st = nodefile::Stat(path);
  if (!st) {
    if (!platform::IsAbsent(st.error())) return Fail(platform::Wrap(st.error(), relative(name)));
    if (::mkdir(path.c_str(), dirPermissions) != 0)
      return Fail(platform::Wrap(platform::MakePathError("mkdir", path, platform::Errno(errno)), relative(name)));
    return true;
  }
  if (!st->IsDir()) return Fail(platform::New(fmt::format("{}: exists and is not a directory", relative(name))));
  return false;
}

// Writes the initial config.yaml when nothing at all stands at its path;
// answers whether it wrote it.
Result<bool> createConfig(const Store& s, bool isNewStore) {
  auto st = nodefile::Lstat(s.ConfigPath());
  if (st) return false;
  if (!platform::Is(st.error(), platform::ErrNotExist)) return Fail(platform::Wrap(st.error(), configRelPath));
  auto written = nodefile::WriteFileExclusive(s.ConfigPath(), initialText(isNewStore));
  if (!written) {
    // Another run created it in between: it is theirs to keep.
    if (platform::Is(written.error(), platform::ErrExist)) return false;
    return Fail(written.error());
  }
  return true;
}

constexpr std::string_view initNames[] = {"", "issues", "knowledge"};

// Refuses the store when .dornic or one of its roots is a link that leads
// out of the working tree, into the git directory that lies inside it, to
// the working tree's root, to a directory that holds a git directory, or
// below the root through a hidden directory or the git directory of any
// repository: every read, write and removal of node files goes through the
// roots, so a clone could otherwise have them land anywhere, in files git
// never commits, or in the hooks, config and workflows that git and other
// tools run and read. A root that does not exist (missing, a dangling
// link, which mkdir does not follow, or below a file) is left to the
// callers, which report it when they use it, as is a link that stays
// inside; any other failure to resolve one (a loop of links among them)
// stops here.
Result<> checkRoots(const Store& s) {
  auto gitDirs = platform::GitDirsApart(s.WorktreeRoot, {s.GitDir, s.GitCommonDir});
  if (!gitDirs) return Fail(gitDirs.error());
  for (std::string_view name : {"", "issues", "issues-closed", "knowledge"}) {
    std::string path = name.empty() ? s.Root : platform::JoinPath({s.Root, name});
    auto real = platform::RealPath(path);
    if (!real) {
      if (platform::IsAbsent(real.error())) continue;
      return Fail(platform::Wrap(real.error(), relative(name)));
    }
    auto why = platform::StoreDirRefusal(s.WorktreeRoot, *gitDirs, *real);
    if (!why) return Fail(platform::Wrap(why.error(), relative(name)));
    if (why->empty()) continue;
    auto st = nodefile::Lstat(path);
    return Fail(platform::Error::Make<RootError>(relative(name), *real, *why, st && st->IsSymlink()));
  }
  return {};
}

}  // namespace

std::string RootError::Message() const { return fmt::format("{}: links to {}, {}", name, real, why); }

// A directory that is no link, below a parent that passed, adds only its
// own name to the parent's real path: it can be refused only for being,
// holding or lying in a git directory.
std::string RootError::Hint() const {
  if (isLink) return fmt::format("replace the link {} with a directory", name);
  return fmt::format("keep the git directory and {} apart", name);
}

std::string FormatError::Problem() const {
  return fmt::format("{} needs store format {}, but the store declares format {}", key, needed, declared);
}

std::string FormatError::Hint() const {
  return fmt::format("ask the user before raising it for everyone: dornic upgrade --format {}", needed);
}

std::string FormatError::Message() const {
  std::string text = Problem() + "; " + Hint();
  if (!path.empty()) return path + ": " + text;
  return text;
}

platform::Error FormatError::WithPath(std::string relPath) const {
  return platform::Error::Make<FormatError>(key, needed, declared, std::move(relPath));
}

std::string Store::IssuesDir() const { return platform::JoinPath({Root, "issues"}); }
std::string Store::IssuesClosedDir() const { return platform::JoinPath({Root, "issues-closed"}); }
std::string Store::KnowledgeDir() const { return platform::JoinPath({Root, "knowledge"}); }
std::string Store::ConfigPath() const { return platform::JoinPath({Root, configName}); }

bool Store::ClosedRootInUse() const { return Config.Format >= config::FormatClosedDir; }

std::vector<std::string> Store::IssueRoots() const {
  if (ClosedRootInUse()) return {IssuesDir(), IssuesClosedDir()};
  return {IssuesDir()};
}

std::vector<std::string> Store::IssuesPathspec() const {
  if (ClosedRootInUse()) return {relative("issues"), relative("issues-closed")};
  return {relative("issues")};
}

Result<> Store::RequireFormat(std::string_view key, int format) const {
  if (Config.Format >= format) return {};
  return Fail(platform::Error::Make<FormatError>(std::string(key), format, Config.Format));
}

FormatGate Store::Gate() const {
  return [declared = Config.Format](std::string_view key, int format) -> Result<> {
    if (declared >= format) return {};
    return Fail(platform::Error::Make<FormatError>(std::string(key), format, declared));
  };
}

Result<Raised> Store::RaiseFormat(int format) const {
  auto data = readConfig(*this);
  bool missing = false;
  if (!data) {
    if (!platform::Is(data.error(), platform::ErrNotExist)) return Fail(data.error());
    missing = true;
    data = std::string();
  }
  auto raised = config::RaiseFormat(configRelPath, *data, format);
  if (!raised) return Fail(raised.error());
  if (!raised->Changed) return Raised{};
  auto written = missing ? nodefile::WriteFileAtomicVerbatim(ConfigPath(), raised->Data, filePermissions)
                         : nodefile::ReplaceFileVerbatim(ConfigPath(), raised->Data);
  // Only the directory's sync failed, after the rename put the new bytes
  // in place: every later run reads the raised format, so the raise stands.
  if (!written && platform::Is(written.error(), nodefile::ErrNotSynced)) return Raised{true, written.error()};
  if (!written) return Fail(written.error());
  return Raised{true, {}};
}

std::string Store::Relative(std::string_view path) const { return RelativePath(WorktreeRoot, path).path; }

std::string Store::WithoutRoot(std::string_view text) const { return store::WithoutRoot(WorktreeRoot, text); }

std::string WithoutRoot(std::string_view root, std::string_view text) {
  std::string out(text);
  if (root.empty()) return out;
  const std::string prefix = std::string(root) + "/";
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) out.erase(at, prefix.size());
  return out;
}

Result<std::string> GitFileTarget(const std::string& path) {
  auto data = nodefile::ReadRegularFile(path);
  if (!data) return Fail(data.error());
  constexpr std::string_view prefix = "gitdir: ";
  std::string_view line = std::string_view(*data).substr(0, data->find('\n'));
  while (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with(prefix)) return std::string();
  std::string target(line.substr(prefix.size()));
  if (target.empty() || platform::IsAbs(target)) return target;
  return platform::JoinPath({platform::Dir(path), target});
}

Result<bool> IsWorkingTreeOf(const std::string& root, const std::string& gitDir) {
  auto own = platform::RealPath(gitDir);
  if (!own) return Fail(own.error());
  // What is absent, or what a .git holds that names no git directory, is a
  // plain answer; any other failure says nothing of what stands there.
  auto answer = [](const platform::Error& err) -> Result<bool> {
    if (platform::IsAbsent(err)) return false;
    return Fail(err);
  };
  auto named = dotGitTarget(root);
  if (!named) {
    if (platform::Is(named.error(), nodefile::ErrNotRegular) || platform::Is(named.error(), nodefile::ErrTooLarge))
      return false;
    return answer(named.error());
  }
  if (!*named) {
    auto store = nodefile::Stat(platform::JoinPath({root, storeDirName}));
    if (!store) return answer(store.error());
    return store->IsDir();
  }
  if ((*named)->empty()) return false;
  auto real = platform::RealPath(**named);
  if (!real) return answer(real.error());
  return *real == *own;
}

Result<Store> Open(const std::string& dir) {
  auto s = locate(dir);
  if (!s) return s;
  if (auto r = checkRoots(*s); !r) return Fail(r.error());
  if (auto st = nodefile::Stat(s->Root); !st) {
    if (!platform::IsAbsent(st.error())) return Fail(platform::Wrap(st.error(), relative("")));
    return Fail(platform::Wrapped(fmt::format("{}: {}", s->Root, ErrNotInitialized.Message()), {ErrNotInitialized}));
  }
  auto c = loadConfig(*s);
  if (!c) return Fail(c.error());
  s->Config = std::move(*c);
  return s;
}

Result<Initialized> Init(const std::string& dir) {
  auto s = locate(dir);
  if (!s) return Fail(s.error());
  if (auto r = checkRoots(*s); !r) return Fail(r.error());
  Initialized out;
  bool isNewStore = false;
  for (std::string_view name : initNames) {
    auto made = createDir(*s, name);
    if (!made) return Fail(made.error());
    if (!*made) continue;
    out.created.push_back(relative(name));
    if (name.empty()) isNewStore = true;
  }
  auto wrote = createConfig(*s, isNewStore);
  if (!wrote) return Fail(wrote.error());
  if (*wrote) out.created.emplace_back(configRelPath);
  auto c = loadConfig(*s);
  if (!c) return Fail(c.error());
  s->Config = std::move(*c);
  out.store = std::move(*s);
  return out;
}

Result<Initialized> InspectInit(const std::string& dir) {
  auto s = locate(dir);
  if (!s) return Fail(s.error());
  if (auto r = checkRoots(*s); !r) return Fail(r.error());
  Initialized out;
  bool isNewStore = false;
  for (std::string_view name : initNames) {
    std::string path = name.empty() ? s->Root : platform::JoinPath({s->Root, name});
    auto st = nodefile::Stat(path);
    if (!st) {
      if (!platform::Is(st.error(), platform::ErrNotExist)) return Fail(platform::Wrap(st.error(), relative(name)));
      out.created.push_back(relative(name));
      if (name.empty()) isNewStore = true;
      continue;
    }
    if (!st->IsDir()) return Fail(platform::New(fmt::format("{}: exists and is not a directory", relative(name))));
  }
  auto st = nodefile::Lstat(s->ConfigPath());
  if (!st) {
    if (!platform::Is(st.error(), platform::ErrNotExist)) return Fail(platform::Wrap(st.error(), configRelPath));
    out.created.emplace_back(configRelPath);
  }
  if (isNewStore) {
    s->Config = config::Default();
  } else {
    auto c = loadConfig(*s);
    if (!c) return Fail(c.error());
    s->Config = std::move(*c);
  }
  out.store = std::move(*s);
  return out;
}

std::string_view InitialConfig(bool isNewStore) { return initialText(isNewStore); }

RelativeTo RelativePath(std::string_view root, std::string_view path) {
  if (!platform::IsAbs(path)) return {platform::ToSlash(path), platform::IsLocal(path)};
  auto rel = platform::Rel(root, path);
  if (!rel || !platform::IsLocal(*rel)) return {platform::ToSlash(path), false};
  return {platform::ToSlash(*rel), true};
}

}  // namespace dornic::store
