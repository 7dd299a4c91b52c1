/*
 * Merges three versions of a file and writes the result over ours. Merge reads all three files,
 * and MergeVersions hands their texts to issue::MergeFile along with a callback for merging pieces
 * of text. Each call of that callback writes its inputs to a new temporary directory, runs
 * gitx::MergeFile on them and removes the directory again. The file at oursPath is replaced only
 * after everything before has succeeded, so an earlier error leaves it as it was.
 */
#include "mergedriver/mergedriver.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nodefile/atomic_write.h"

namespace dornic::mergedriver {

using platform::Error;
using platform::Result;

namespace {

// Attempts at a fresh directory name before giving up: only a directory
// full of our own leftovers could use them up.
constexpr int maxNameAttempts = 10000;

// Reads errno, so it must run right after the failed call, before close or anything else can
// change it.
Error errnoPath(std::string op, const std::string& path) {
  return platform::MakePathError(std::move(op), path, platform::Errno(errno));
}

// The whole file, however large and whatever it is; links are followed.
Result<std::string> readWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::Fail(errnoPath("open", path));
  std::string data;
  struct stat st;
  // The size is only a hint for the reservation. The loop below reads until the end, so a pipe or
  // a growing file is read in full too.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(std::size_t(st.st_size));
  std::array<char, 65536> buf;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = errnoPath("read", path);
      ::close(fd);
      return platform::Fail(err);
    }
    if (n == 0) break;
    data.append(buf.data(), std::size_t(n));
  }
  ::close(fd);
  return data;
}

// Creates path, which must not exist and is not followed if it is a link,
// with mode 0600 and the bytes.
Result<> writeNew(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, inputPermissions);
  if (fd < 0) return platform::Fail(errnoPath("open", path));
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = errnoPath("write", path);
      ::close(fd);
      return platform::Fail(err);
    }
    // write may take only part of the bytes, and the loop goes on with the rest.
    data.remove_prefix(std::size_t(n));
  }
  // Some file systems report a failed write only on close, so its result counts here.
  if (::close(fd) != 0) return platform::Fail(errnoPath("close", path));
  return {};
}

std::string tempRoot() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir && *dir ? dir : "/tmp";
}

// A new directory only this user can enter, named "dornic-merge-" and random
// digits; a name taken already is drawn again.
Result<std::string> makeMergeDir() {
  const std::string root = tempRoot();
  std::random_device random;
  Error err;
  for (int i = 0; i < maxNameAttempts; ++i) {
    std::string dir = root + "/dornic-merge-" + std::to_string(random());
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    const int code = errno;
    err = platform::MakePathError("mkdir", dir, platform::Errno(code));
    // Only a taken name is worth another draw. A missing or unwritable root would fail each time,
    // so its error is returned at once.
    if (code != EEXIST) break;
  }
  return platform::Fail(err);
}

// An empty Error means success, and a directory that is already gone counts as success too.
Error removeAll(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) return platform::MakePathError("remove", dir, platform::Errno(ec.value()));
  return {};
}

Result<issue::MergedText> mergeInDir(const std::string& dir, const std::array<std::string_view, 3>& texts,
                                     const gitx::MergeLabels& labels) {
  std::array<std::string, 3> paths;
  // The three constants index both arrays, so they must follow the order base, ours, theirs in
  // which the caller builds texts.
  for (int i : {inputBase, inputOurs, inputTheirs}) {
    paths[i] = dir + "/" + std::to_string(i);
    if (auto w = writeNew(paths[i], texts[i]); !w) return platform::Fail(w.error());
  }
  auto merged = gitx::MergeFile(paths[inputBase], paths[inputOurs], paths[inputTheirs], labels);
  if (!merged) return platform::Fail(merged.error());
  return issue::MergedText{std::move(merged->content), merged->conflicts};
}

}  // namespace

issue::TextMerge gitTextMerge(const gitx::MergeLabels& labels) {
  // The labels are copied into the callback, which may outlive the reference passed in.
  return [labels](std::string_view base, std::string_view ours,
                  std::string_view theirs) -> Result<issue::MergedText> {
    auto dir = makeMergeDir();
    if (!dir) return platform::Fail(dir.error());
    auto merged = mergeInDir(*dir, {base, ours, theirs}, labels);
    // Runs after a failed merge as well. If only the removal fails, a good merge is still reported
    // as an error; if both fail, the errors are joined.
    if (Error cleanup = removeAll(*dir)) {
      if (merged) return platform::Fail(cleanup);
      return platform::Fail(platform::Join({merged.error(), cleanup}));
    }
    return merged;
  };
}

Result<issue::MergedText> MergeVersions(std::string_view base, std::string_view ours, std::string_view theirs,
                                        const gitx::MergeLabels& labels) {
  return issue::MergeFile(base, ours, theirs, gitTextMerge(labels));
}

MergeResult Merge(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                  const gitx::MergeLabels& labels) {
  std::array<std::string, 3> texts;
  const std::array<const std::string*, 3> paths{&basePath, &oursPath, &theirsPath};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto data = readWhole(*paths[i]);
    // Names the file that could not be read; an error from the merge itself comes back with an
    // empty path.
    if (!data) return {false, *paths[i], data.error()};
    texts[i] = std::move(*data);
  }
  auto merged = MergeVersions(texts[0], texts[1], texts[2], labels);
  if (!merged) return {false, "", merged.error()};
  // Conflicts are no error: the merged content is written in that case too, and the first field of
  // the result then tells the caller about them.
  if (auto w = nodefile::ReplaceFileVerbatim(oursPath, merged->content); !w) return {false, oursPath, w.error()};
  return {merged->conflicts, "", Error()};
}

}  // namespace dornic::mergedriver
