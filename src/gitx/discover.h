#pragma once
// Repository discovery and the author of Log entries. Discover turns a
// directory into the working-tree root (links resolved), the git directory
// and the git common directory (only cleaned); the store is located from it.

#include <string>

#include "gitx/runner.h"

namespace dornic::gitx {

// Answered by every discovery run that git refuses, such as outside any
// repository or in a bare one.
inline const platform::Error ErrNotWorkTree = platform::New("not inside a git working tree");
inline const platform::Error ErrNoAuthor =
    platform::New("no author name: set GIT_AUTHOR_NAME, git config user.name or USER");

// The lines discovery expects from git.
inline constexpr int discoverOutputs = 3;

struct Paths {
  std::string worktreeRoot;  // absolute, cleaned, every symbolic link resolved
  std::string gitDir;        // this working tree's own git directory, cleaned
  std::string gitCommonDir;  // shared by all worktrees; equal to gitDir in the main one
};

// Discovers the repository around dir. A refusal by git is
// "DIR: not inside a git working tree (GIT'S MESSAGE)", answering to
// ErrNotWorkTree; the parentheses stay even when git said nothing.
Result<Paths> Discover(const std::string& dir);

// One line of git output as a native, lexically cleaned path; carriage
// returns at its end are dropped.
std::string cleanPath(std::string_view line);

// The author name: GIT_AUTHOR_NAME, else git's user.name read in dir (the
// working-tree root), else USER, each trimmed and used when not empty;
// ErrNoAuthor when all are empty. Only a git that cannot run is an error.
Result<std::string> AuthorName(const std::string& dir);

}  // namespace dornic::gitx
