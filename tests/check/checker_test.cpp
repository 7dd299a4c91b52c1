/*
 * Tests how the check loads its files when reading goes wrong: a file that vanishes after the walk
 * makes the tree load again, one that is not regular becomes a finding, and another read error
 * ends the run. ReadSlot swaps the global read function and tells the test how often a path was
 * read before, so that two attempts can see different contents. Most tests go through check::Run;
 * one drives the checker directly to watch the retry.
 */
#include "check/checker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "check/fixture.h"
#include "check/run.h"
#include "nodefile/read.h"

namespace dornic::check {
namespace {

using testing::Issue;
using testing::Lines;
using testing::Repo;
using testing::V;

// Replaces the file read of the check for one test: answer gets the path
// and how often it was asked for before, and may fall back to the disk.
class ReadSlot {
 public:
  using Answer = std::function<platform::Result<std::string>(const std::string& path, int call)>;
  explicit ReadSlot(Answer answer) : saved_(readRegularFile) {
    // The function captures this, so the slot must outlive the reads; the destructor puts the
    // saved function back.
    readRegularFile = [this, answer = std::move(answer)](const std::string& path) {
      int call;
      {
        // Covers the count alone. The answer runs outside the lock, so it must cope with reads
        // from several threads at once.
        std::lock_guard lock(mu_);
        call = calls_[path]++;
      }
      return answer(path, call);
    };
  }
  ~ReadSlot() { readRegularFile = saved_; }

 private:
  std::function<platform::Result<std::string>(const std::string&)> saved_;
  std::mutex mu_;
  std::map<std::string, int> calls_;
};

// Wraps the cause in a path error, so the check still finds the errno or ErrNotRegular inside it.
platform::Result<std::string> failWith(const std::string& path, platform::Error cause) {
  return platform::Fail(platform::MakePathError("read", path, std::move(cause)));
}

TEST(LoadTree, RetryKeepsNoRecordOrFindingOfTheFirstAttempt) {
  Repo r;
  r.Write(".dornic/issues/v.md", Issue());
  r.Write(".dornic/issues/w.md", Issue("deps: [zz]\n", "open", "<<<<<<< first\n"));
  const std::string broken = "---\ntitle: [\n---\n";
  // First attempt: v.md vanishes after the walk while w.md parses, with a
  // marker and a dep that names nothing. Second attempt: w.md no longer
  // parses.
  ReadSlot slot([&](const std::string& path, int call) -> platform::Result<std::string> {
    // This failure causes the retry. The test needs w.md to be read in the first attempt as well,
    // or the second would see call 0 and never get the broken text.
    if (call == 0 && path.ends_with("/v.md")) return failWith(path, platform::Errno(ENOENT));
    if (call == 1 && path.ends_with("/w.md")) return broken;
    return nodefile::ReadRegularFile(path);
  });
  auto got = check::Run(r.Open());
  ASSERT_TRUE(got) << got.error().Message();
  V lines = Lines(*got);
  // The marker and the dep on zz were seen in the first attempt only, so neither may be reported.
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("frontmatter .dornic/issues/w.md:")) << lines[0];
}

TEST(LoadTree, RetryKeepsFindingsMadeBeforeTheLoading) {
  Repo r;
  r.Write(".dornic/issues/v.md", Issue());
  ReadSlot slot([&](const std::string& path, int call) -> platform::Result<std::string> {
    if (call == 0) return failWith(path, platform::Errno(ENOENT));
    return nodefile::ReadRegularFile(path);
  });
  store::Store st = r.Open();
  checker c(st);
  c.add(r / "earlier.md", 2, "field", "kept");
  readerMaps<issue::Issue> maps;
  auto reader = nodestore::IssueReader(st.Config);
  int retries = 0;
  auto t = c.loadTree(
      st.IssueRoots(), "issue", checkReader(c, reader, maps), [&](const std::string& p) { return maps.aliasesLine(p); },
      [&] {
        ++retries;
        maps.clear();
      });
  ASSERT_TRUE(t) << t.error().Message();
  EXPECT_EQ(retries, 1);
  // The retry drops findings made during the loading, not those added before it.
  EXPECT_EQ(Lines(c.problems), (V{"field earlier.md:2: kept"}));
  EXPECT_EQ(maps.parsed.size(), 1u);
}

TEST(LoadTree, RefusedReadIsNotRegularAndOtherFailuresEndRun) {
  Repo r;
  r.Write(".dornic/issues/a.md", Issue("deps: [zz]\n"));
  {
    ReadSlot slot([](const std::string& path, int) { return failWith(path, nodefile::ErrNotRegular); });
    auto got = check::Run(r.Open());
    ASSERT_TRUE(got) << got.error().Message();
    // The content was never read, so the dep on zz gives no finding.
    EXPECT_EQ(Lines(*got), (V{"not-regular .dornic/issues/a.md: not a regular file"}));
  }
  {
    ReadSlot slot([](const std::string& path, int) { return failWith(path, platform::Errno(EIO)); });
    auto got = check::Run(r.Open());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Message().starts_with(".dornic/issues/a.md: read ")) << got.error().Message();
    // The message names the file relative to the repository, and the errno can still be found in
    // the error.
    EXPECT_TRUE(platform::IsErrno(got.error(), EIO));
  }
}

TEST(LoadTree, FileBelowAnOrphanDirectoryGetsItsReaderFindings) {
  // There is no x.md, so x is an orphan directory; y.md below it is read all the same.
  Repo r;
  r.Write(".dornic/issues/x/y.md", Issue("", "open", "<<<<<<< a\n"));
  auto got = check::Run(r.Open());
  ASSERT_TRUE(got) << got.error().Message();
  V lines = Lines(*got);
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("orphan-directory .dornic/issues/x: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("conflict .dornic/issues/x/y.md:8: ")) << lines[1];
}

}  // namespace
}  // namespace dornic::check
