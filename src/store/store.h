#pragma once
// The store: the directory .dornic at the top of a git working tree. Open
// finds it from any directory inside the working tree through git and loads
// its config.yaml; Init creates what is missing (directories, then an initial
// config.yaml, never touching an existing one); InspectInit reports what Init
// would create without changing the disk. A Store names the store's fixed
// paths, turns paths into the working-tree-relative slash form used in every
// message, guards writes that need a newer store format than the store
// declares (the format gate), and raises the declared format in place.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/error.h"

namespace dornic::store {

inline const platform::Error ErrNotInitialized = platform::New("no dornic store here; run dornic init");
inline const platform::Error ErrNotGitRepository = platform::New("not inside a git repository");
// The git directory git found is not the working tree's own, so a clone may
// have carried it.
inline const platform::Error ErrForeignGitDir = platform::New("the git directory is not the working tree's own");

// .dornic or one of its roots leads where node files may not be kept: its
// text is "NAME: links to REAL, WHY", with NAME such as ".dornic/issues"
// and WHY as platform::StoreDirRefusal gives it. Hint says what to do with
// NAME: replace the link with a directory, or, where NAME is no link and
// itself is, holds or lies in a git directory, keep the two apart.
class RootError : public platform::ErrorValue {
 public:
  RootError(std::string name, std::string real, std::string why, bool isLink)
      : name(std::move(name)), real(std::move(real)), why(std::move(why)), isLink(isLink) {}
  std::string Message() const override;
  std::string Hint() const;

  std::string name;  // ".dornic", ".dornic/issues", ".dornic/issues-closed" or ".dornic/knowledge"
  std::string real;  // where it leads
  std::string why;
  bool isLink = false;  // NAME itself is a symbolic link
};

// A write needs a newer store format than the store declares. Its text is
// "[path: ]KEY needs store format N, but the store declares format D; ask the
// user before raising it for everyone: dornic upgrade --format N"; the
// command line shows Problem and Hint apart.
class FormatError : public platform::ErrorValue {
 public:
  FormatError(std::string key, int needed, int declared, std::string path = {})
      : path(std::move(path)), key(std::move(key)), needed(needed), declared(declared) {}
  std::string Message() const override;
  // "KEY needs store format N, but the store declares format D".
  std::string Problem() const;
  // "ask the user before raising it for everyone: dornic upgrade --format N".
  std::string Hint() const;
  // The same failure naming the file being written (working-tree relative,
  // slash form).
  platform::Error WithPath(std::string relPath) const;

  std::string path;  // empty until the writer of a file fills it
  std::string key;   // the key or feature that needs the format, such as "related"
  int needed = 0;
  int declared = 0;
};

// The format gate handed to the writers of node files: fails with a
// FormatError when the store declares a format below format.
using FormatGate = std::function<platform::Result<>(std::string_view key, int format)>;

// What RaiseFormat did: whether config.yaml changed, and when it holds the
// new bytes but its directory could not be synced after them, that failure
// (answering to nodefile's ErrNotSynced); the raise stands all the same.
struct Raised {
  bool IsChanged = false;
  platform::Error NotSynced;
};

struct Store {
  std::string Root;  // absolute: WorktreeRoot joined with ".dornic"
  std::string WorktreeRoot;
  std::string GitDir;
  std::string GitCommonDir;
  config::Config Config;

  std::string IssuesDir() const;        // Root/issues
  std::string IssuesClosedDir() const;  // Root/issues-closed
  std::string KnowledgeDir() const;     // Root/knowledge
  std::string ConfigPath() const;       // Root/config.yaml

  // Whether closed Issues live in IssuesClosedDir (format 7 on).
  bool ClosedRootInUse() const;
  // IssuesDir, and from format 7 on IssuesClosedDir.
  std::vector<std::string> IssueRoots() const;
  // The Issue roots for git pathspecs: ".dornic/issues", then
  // ".dornic/issues-closed" from format 7 on.
  std::vector<std::string> IssuesPathspec() const;

  // Fails with a FormatError (empty path) when the declared format is below
  // format.
  platform::Result<> RequireFormat(std::string_view key, int format) const;
  // RequireFormat of this store's declared format, as a value that outlives
  // the Store.
  FormatGate Gate() const;
  // Raises the format declared in config.yaml to format, keeping every other
  // byte, and answers whether the file changed. A missing file is created
  // (mode 0644); an existing one keeps its mode. On any failure nothing is
  // written, but for a write that placed the new bytes and only then failed
  // to sync the directory: that raise stands and answers its failure in
  // NotSynced. Config in memory is not updated.
  platform::Result<Raised> RaiseFormat(int format) const;

  // The RelativePath text of path against WorktreeRoot.
  std::string Relative(std::string_view path) const;
  // text with every "<WorktreeRoot>/" taken out, so the paths an OS error
  // names read relative to the working tree.
  std::string WithoutRoot(std::string_view text) const;
};

// Locates and opens the store around dir: "working directory DIR is not
// inside a git repository" (answering to ErrNotGitRepository) outside a
// working tree, "ROOT: no dornic store here; run dornic init" (answering to
// ErrNotInitialized) when .dornic does not exist, and the located
// config::Error when config.yaml does not read. A store without config.yaml
// has the defaults with format 1. A git directory other than the working
// tree's .git directory, the directory its .git file names or the one
// GIT_DIR names fails as "the git directory GITDIR is not the working tree's
// own (...); refusing a repository that a clone may carry" (answering to
// ErrForeignGitDir), since a clone can carry any other. A .dornic, issues,
// issues-closed or knowledge that links out of the working tree fails as
// ".dornic/issues: links to TARGET, outside the working tree", and one that
// links to the git directory or into it as ".dornic/issues: links to
// TARGET, inside the git directory", and so on for the other reasons of
// platform::StoreDirRefusal (answering to RootError), before anything is
// read; a root that cannot be resolved for another reason than absence
// fails with that failure.
platform::Result<Store> Open(const std::string& dir);

// A store and the paths that Init made, or would make, in the order
// ".dornic", ".dornic/issues", ".dornic/knowledge", ".dornic/config.yaml".
struct Initialized {
  Store store;
  std::vector<std::string> created;
};

// Makes the store directories that are missing (mode 0755) and, when no
// config.yaml exists, writes the initial one: declaring format 8 when this
// call made .dornic, else with the format line commented out (a format-1
// store). Stops at the first failure; what it made stays, and running it
// again continues. A git directory that is not the working tree's own, and
// roots that link out of the working tree or into the git directory, fail
// as in Open, before anything is made.
platform::Result<Initialized> Init(const std::string& dir);
// What Init would make, changing nothing. For a new store the Config is the
// defaults with format 8.
platform::Result<Initialized> InspectInit(const std::string& dir);

// The initial config.yaml: for a store whose directory this init made, or
// for a store directory that existed before.
std::string_view InitialConfig(bool isNewStore);

// A path in the working-tree-relative slash form, and whether it lies inside
// root. A relative path is returned as it is and is inside when lexically
// local; an absolute path is made relative to root, and comes back whole
// when it lies outside. root itself gives ".".
struct RelativeTo {
  std::string path;
  bool inside = false;
};
RelativeTo RelativePath(std::string_view root, std::string_view path);

// text with every "<root>/" taken out.
std::string WithoutRoot(std::string_view root, std::string_view text);

// The directory that the .git file at path names on its "gitdir: " line,
// relative to the file's directory when relative; empty when the file
// names none.
platform::Result<std::string> GitFileTarget(const std::string& path);

// Whether root is, as it stands, a working tree of gitDir, as the store
// finds one with no GIT_DIR set: its .git is a directory, a file whose
// "gitdir: " line names one, or a link to either, that leads to gitDir; or
// it has no .git and a store (a directory, reached through a link or not),
// as a tree that GIT_WORK_TREE or core.worktree gives has. A status, read or
// real path that fails for another reason than absence is returned.
platform::Result<bool> IsWorkingTreeOf(const std::string& root, const std::string& gitDir);

}  // namespace dornic::store
