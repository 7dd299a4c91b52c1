#pragma once
// Helpers shared by the unit tests: temporary directories, files and git.

#include <string>
#include <string_view>
#include <vector>

namespace dornic::testutil {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the value goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path() + "/" + rel.
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// Writes bytes to a file, making its directories; aborts the test on failure.
void WriteFile(const std::string& path, std::string_view data);
// The file's bytes; aborts the test on failure.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The permission bits of a file (not following links).
unsigned Mode(const std::string& path);

// The immutable attribute (chattr +i) on a file or directory for the
// value's lifetime, so that not even root can change what it holds. Held()
// is false where the file system or the privileges refuse it; a test then
// skips.
class Immutable {
 public:
  explicit Immutable(std::string path);
  ~Immutable();
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool Held() const { return isHeld_; }
  // The file now stands at path: the attribute is taken off there.
  void MovedTo(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
  bool isHeld_ = false;
};

// Runs git with the arguments in dir and returns its standard output; fails
// the test when git exits non-zero. The author and committer are fixed and
// the user's git configuration is not read.
std::string Git(const std::string& dir, const std::vector<std::string>& args);
// A new repository in dir with one commit on "main".
void InitRepo(const std::string& dir);

// The number of open file description locks waiting for the file at path,
// as the kernel's lock table lists them: how many processes (or threads)
// wait to take a lock that another holds.
int LockWaiters(const std::string& path);
// Waits until at least n locks wait for the file at path; false when they
// never do. Not a timed expectation: its bound of a minute only keeps a
// broken run from hanging.
bool AwaitLockWaiters(const std::string& path, int n);

}  // namespace dornic::testutil
