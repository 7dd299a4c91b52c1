/*
 * Tests how staged creates, rewrites and moves reach the disk. An overlay collects the changes and
 * turns them into one plan, and applying that plan either lands all of them or leaves the tree as
 * it was. Several tests change the disk or swap a file operation between staging and applying,
 * then compare snapshots of the store directory. A failed landing gives an error, while one that
 * lands but cannot tidy up returns warnings. The last test uses Land to check the write lock
 * during the landing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nodefile/hooks.h"
#include "nodestore/writelock.h"
#include "nodestore/fixture.h"
#include "stage/overlay.h"
#include "tree/errors.h"

namespace dornic::stage {
namespace {

using ::testing::ElementsAre;
using nodestore::testing::StoreDir;

std::string readRel(const StoreDir& d, std::string_view rel) { return testutil::ReadFile(d / rel); }

// Every file and directory below root with its bytes ("/" for a directory).
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Directories are recorded as well as files, so an empty directory left behind by a rollback
  // makes two snapshots differ.
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "/" : testutil::ReadFile(e.path().string());
  }
  return out;
}

std::vector<std::string> messages(const std::vector<platform::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(e.Message());
  return out;
}

TEST(Landing, NothingStagedChangesNothing) {
  StoreDir d;
  d.Write(".dornic/issues/a.md", "a\n");
  auto before = snapshot(d.dir.Path());
  auto o = New(d.s);
  ASSERT_TRUE(o->ReadRegularFile(d / ".dornic/issues/a.md"));  // a read stages nothing
  tree::Plan plan = o->Plan();
  EXPECT_TRUE(plan.empty());
  auto applied = plan.Apply();
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  EXPECT_TRUE(applied->empty());
  EXPECT_EQ(snapshot(d.dir.Path()), before);
}

TEST(Landing, CreatesAndRewritesWithTheLastStagedBytes) {
  StoreDir d;
  d.Write(".dornic/issues/old.md", "one\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->CreateFile(d / ".dornic/issues/p/new.md", "first\n"));
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues/p/new.md", "second\r\n"));
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues/old.md", "two\n"));
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues/old.md", "three\n"));
  auto applied = o->Plan().Apply();
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  // Only the last staged bytes land, and the CR LF staged for the new file arrives as a plain line
  // feed.
  EXPECT_EQ(readRel(d, ".dornic/issues/p/new.md"), "second\n");
  EXPECT_EQ(readRel(d, ".dornic/issues/old.md"), "three\n");
  EXPECT_EQ(testutil::Mode(d / ".dornic/issues/p/new.md"), 0644u);
  // The mask leaves out bits such as setgid, which a new directory can inherit from its parent.
  EXPECT_EQ(testutil::Mode(d / ".dornic/issues/p") & 0777, 0755u);
}

TEST(Landing, RelocatedCloseRemovesEmptiedDirectoriesUpToTheOpenRoot) {
  StoreDir d;
  d.Write(".dornic/issues/p/q/a.md", "open\n");
  d.Write(".dornic/issues/keep/b.md", "b\n");
  auto o = New(d.s);
  const std::string from = d / ".dornic/issues/p/q/a.md", to = d / ".dornic/issues-closed/p/q/a.md";
  // The rewrite is staged under the old path and the move follows, so the new bytes have to travel
  // with the file.
  ASSERT_TRUE(o->ReplaceFile(from, "closed\n"));
  ASSERT_TRUE(o->MoveFile(from, to));
  auto applied = o->Plan().Apply();
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  // The streamed message is evaluated only if the check fails, so index 0 is read only when there
  // is a warning.
  EXPECT_TRUE(applied->empty()) << messages(*applied)[0];
  EXPECT_EQ(readRel(d, ".dornic/issues-closed/p/q/a.md"), "closed\n");
  // Removing a.md empties q, and removing q empties p, so both go.
  EXPECT_FALSE(testutil::Exists(d / ".dornic/issues/p"));
  EXPECT_TRUE(testutil::Exists(d / ".dornic/issues"));
  EXPECT_TRUE(testutil::Exists(d / ".dornic/issues/keep/b.md"));
}

TEST(Landing, CleanupStopsAtAFullDirectoryAndWarnsOfOneItCannotRemove) {
  StoreDir d;
  d.Write(".dornic/issues/p/q/a.md", "a\n");
  d.Write(".dornic/issues/p/other.md", "o\n");
  d.Write(".dornic/issues/r/s/b.md", "b\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->MoveFile(d / ".dornic/issues/p/q/a.md", d / ".dornic/issues-closed/a.md"));
  ASSERT_TRUE(o->MoveFile(d / ".dornic/issues/r/s/b.md", d / ".dornic/issues-closed/b.md"));
  // Kept in a variable so that its remove operation can be replaced before Apply runs.
  tree::Plan plan = o->Plan();
  // r stays: its removal fails, and nothing above it is tried.
  plan.primitives().remove = [&](const std::string& path) -> Result<> {
    if (path == d / ".dornic/issues/r") return platform::Fail(platform::MakePathError("remove", path, platform::Errno(EACCES)));
    // rmdir takes directories and unlink takes over for files. If both fail, errno on the next
    // line is the one unlink set.
    if (::rmdir(path.c_str()) != 0 && ::unlink(path.c_str()) != 0)
      return platform::Fail(platform::MakePathError("remove", path, platform::Errno(errno)));
    return {};
  };
  auto applied = plan.Apply();
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  const std::string r = d / ".dornic/issues/r";
  // The landing still succeeds and the failed removal is only a warning. p adds none: finding
  // other.md in it ends the cleanup quietly.
  EXPECT_THAT(messages(*applied), ElementsAre(r + ": remove " + r + ": permission denied"));
  EXPECT_FALSE(testutil::Exists(d / ".dornic/issues/p/q"));
  EXPECT_TRUE(testutil::Exists(d / ".dornic/issues/p/other.md"));
  EXPECT_FALSE(testutil::Exists(d / ".dornic/issues/r/s"));
  EXPECT_TRUE(testutil::Exists(r));
}

TEST(Landing, AFileChangedAfterStagingFailsTheWholeLanding) {
  StoreDir d;
  d.Write(".dornic/issues/a.md", "a\n");
  d.Write(".dornic/issues/b.md", "b\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues/a.md", "a2\n"));
  ASSERT_TRUE(o->CreateFile(d / ".dornic/issues/n/c.md", "c\n"));
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues/b.md", "b2\n"));
  // b.md changes after its rewrite was staged. It is also staged last, after a.md and n/c.md, so
  // the check below shows that neither of those stays behind.
  d.Write(".dornic/issues/b.md", "changed by another program\n");
  // Taken after the outside change, so the other program's bytes count as the state to preserve.
  auto before = snapshot(d.dir.Path());
  auto applied = o->Plan().Apply();
  ASSERT_FALSE(applied.has_value());
  EXPECT_TRUE(platform::Is(applied.error(), tree::ErrChanged));
  EXPECT_EQ(applied.error().Message(), "rewrite " + (d / ".dornic/issues/b.md") + ": changed since it was read");
  EXPECT_EQ(snapshot(d.dir.Path()), before);
  EXPECT_EQ(readRel(d, ".dornic/issues/a.md"), "a\n");
}

TEST(Landing, MoveRemovesTheDirectoriesItMadeOnUndo) {
  StoreDir d;
  d.Write(".dornic/issues/a.md", "a\n");
  auto o = New(d.s);
  // Neither x nor y exists below the closed root, so the move has to make both, and undoing it has
  // to remove both.
  ASSERT_TRUE(o->MoveFile(d / ".dornic/issues/a.md", d / ".dornic/issues-closed/x/y/a.md"));
  ASSERT_TRUE(o->CreateFile(d / ".dornic/issues/c.md", "c\n"));
  d.Write(".dornic/issues/c.md", "made by another program\n");  // the create after the move fails
  auto before = snapshot(d.dir.Path());
  auto applied = o->Plan().Apply();
  ASSERT_FALSE(applied.has_value());
  // The file the other program made is neither overwritten nor removed, as the snapshot check
  // confirms.
  EXPECT_TRUE(platform::Is(applied.error(), platform::ErrExist)) << applied.error().Message();
  // No "rolling back" part: the undo moved the file back and removed y, then x.
  EXPECT_EQ(platform::JoinedParts(applied.error()).size(), 1u) << applied.error().Message();
  EXPECT_EQ(snapshot(d.dir.Path()), before);
}

TEST(Landing, FailedMoveRemovesTheDirectoriesItMade) {
  StoreDir d;
  d.Write(".dornic/issues/a.md", "a\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->MoveFile(d / ".dornic/issues/a.md", d / ".dornic/issues-closed/x/y/a.md"));
  auto before = snapshot(d.dir.Path());
  nodefile::ScopedHooks hooks;
  // Both ways of moving the file are made to fail. EXDEV from the link is not a permission error,
  // so the check below passes only if the rename was tried and its EACCES reported.
  hooks->link = [](const std::string& a, const std::string& b) -> Result<> {
    return platform::Fail(platform::MakeLinkError("link", a, b, platform::Errno(EXDEV)));
  };
  hooks->renameNoReplace = [](const std::string& a, const std::string& b) -> Result<> {
    return platform::Fail(platform::MakeLinkError("rename", a, b, platform::Errno(EACCES)));
  };
  auto applied = o->Plan().Apply();
  ASSERT_FALSE(applied.has_value());
  EXPECT_TRUE(platform::Is(applied.error(), platform::ErrPermission)) << applied.error().Message();
  EXPECT_EQ(snapshot(d.dir.Path()), before);
}

// Whether another open file description can take the lock at path now.
bool isLockFree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  // A lock file that cannot be opened counts as free, which covers one that does not exist yet.
  if (fd < 0) return true;
  // Zeroed because F_OFD_SETLK requires l_pid to be 0. l_start stays 0 as well, so with a length
  // of 1 only the first byte is probed.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  // Locks of this kind belong to the open file description, so the probe meets a lock held
  // elsewhere in the same process. The call fails at once instead of waiting, and closing fd drops
  // any lock the probe took.
  bool free = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
  ::close(fd);
  return free;
}

TEST(Landing, HoldsTheWriteLockWhileThePlanApplies) {
  StoreDir d;
  d.Write(".dornic/issues/a.md", "a\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues/a.md", "b\n"));
  const std::string lock = nodestore::writeLockPath(d.s.GitDir);
  std::vector<bool> freeDuringReads;
  nodefile::ScopedHooks hooks;
  // Installed after staging, so only reads made during the landing are recorded, each with the
  // state of the lock at that moment.
  hooks->readChecked = [&](const std::string&) { freeDuringReads.push_back(isLockFree(lock)); };
  auto landed = o->Land();
  ASSERT_TRUE(landed.has_value()) << landed.error().Message();
  EXPECT_EQ(readRel(d, ".dornic/issues/a.md"), "b\n");
  ASSERT_FALSE(freeDuringReads.empty());  // the rewrite's re-check read the file
  // Each accepts an empty list, so this check means something only because of the one before it.
  EXPECT_THAT(freeDuringReads, ::testing::Each(false));
  // The lock must be free again once Land has returned, even though its result is still alive
  // here.
  EXPECT_TRUE(isLockFree(lock));
}

}  // namespace
}  // namespace dornic::stage
