/*
 * Gives tests scratch directories, file access, git repositories and a count of waiting locks. Two
 * guard types undo their work on destruction: one deletes its directory tree, the other clears the
 * immutable attribute. An Immutable inside a TempDir must therefore be declared after it, so that
 * it goes first and the tree can be deleted.
 */
#include "testutil/testutil.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dornic::testutil {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the directory would be made in the file system's
  // root.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dornic-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer.
  if (!mkdtemp(tmpl.data())) std::abort();
  // Resolve links (a /tmp that is a link) so paths compare with what git reports.
  path_ = fs::canonical(tmpl).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore permissions that a test may have taken away so removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because the change would follow them to a target that may lie outside.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

void WriteFile(const std::string& path, std::string_view data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  if (!f) {
    ADD_FAILURE() << "write " << path;
    std::abort();
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    // Unlike WriteFile, this records a failure and carries on with an empty string.
    ADD_FAILURE() << "read " << path;
    return {};
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  // A link whose target is missing still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

unsigned Mode(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

namespace {

bool setImmutable(const std::string& path, bool on) {
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW makes a link fail.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Only this one bit changes; the file's other attributes are written back as read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

// path_ is declared before isHeld_, so it is already set when setImmutable reads it.
Immutable::Immutable(std::string path) : path_(std::move(path)), isHeld_(setImmutable(path_, true)) {}

Immutable::~Immutable() {
  if (isHeld_ && !setImmutable(path_, false)) ADD_FAILURE() << "chattr -i " << path_;
}

std::string Git(const std::string& dir, const std::vector<std::string>& args) {
  // dir is quoted but not escaped, so it must not contain a single quote.
  std::string cmd = "cd '" + dir + "' && env GIT_CONFIG_NOSYSTEM=1 HOME=/nonexistent GIT_AUTHOR_NAME=Test GIT_AUTHOR_EMAIL=t@example.com "
                    "GIT_COMMITTER_NAME=Test GIT_COMMITTER_EMAIL=t@example.com git";
  for (const auto& a : args) {
    std::string q = "'";
    // A quote inside an argument closes the string, adds an escaped quote and reopens it: it's
    // becomes 'it'\''s'.
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += " " + q + "'";
  }
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "git failed: " << cmd << "\n" << out;
  return out;
}

void InitRepo(const std::string& dir) {
  Git(dir, {"init", "-q", "-b", "main"});
  Git(dir, {"commit", "-q", "--allow-empty", "-m", "initial"});
}

int LockWaiters(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  // The colon and space bound the number, so inode 123 matches neither 4123 nor 1234.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  int waiters = 0;
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> OFDLCK") != std::string::npos && line.find(inode) != std::string::npos) ++waiters;
  return waiters;
}

bool AwaitLockWaiters(const std::string& path, int n) {
  for (int i = 0; i < 60000; ++i) {
    if (LockWaiters(path) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace dornic::testutil
