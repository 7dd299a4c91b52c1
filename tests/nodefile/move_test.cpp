/*
 * Moves, links and removes real files in a temporary directory, checking the error as well as what
 * is left on disk. A move goes through a chain: a hard link, then a rename that refuses an
 * existing target, then a status check followed by a plain rename. The later steps are reached by
 * replacing the link and renameNoReplace hooks with functions that fail with a chosen errno. The
 * remaining tests call NoReplaceRename, Link and RemoveEmptyDir directly.
 */
#include "nodefile/move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

using platform::Errno;
using platform::Is;
using testutil::Exists;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Gives the bare errno without operation or paths, so any such words in an expected message must
// come from the code under test.
platform::Result<> failWith(int code) { return platform::Fail(Errno(code)); }

class Move : public testing::Test {
 protected:
  // Must stay declared before from and to, since members are initialized in this order and both
  // paths are built from it.
  TempDir dir;
  const std::string from = dir / "from.md";
  const std::string to = dir / "to.md";
};

TEST_F(Move, MovesIntoAMissingDirectory) {
  WriteFile(from, "content");
  // Neither a nor a/b exists, so the move has to make both before it can place the file.
  const std::string deep = dir / "a/b/to.md";
  ASSERT_TRUE(MoveFileExclusive(from, deep).has_value());
  EXPECT_FALSE(Exists(from));
  EXPECT_EQ(ReadFile(deep), "content");
  EXPECT_EQ(testutil::Mode(dir / "a/b"), 0755u);
}

// Linux refuses hard links to directories, so this move gets past the first step without any hook.
TEST_F(Move, MovesADirectoryThroughTheNoReplaceRename) {
  WriteFile(dir / "d/x.md", "x");
  ASSERT_TRUE(MoveFileExclusive(dir / "d", dir / "e").has_value());
  EXPECT_EQ(ReadFile(dir / "e/x.md"), "x");
  EXPECT_FALSE(Exists(dir / "d"));
}

TEST_F(Move, MissingSourceAnswersToNotExist) {
  auto got = MoveFileExclusive(from, to);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), platform::ErrNotExist));
  // The "lstat" in the message shows that the source is looked at before a link or rename is
  // tried.
  EXPECT_EQ(got.error().Message(), "lstat " + from + ": no such file or directory");
}

// Each way of moving refuses an existing target and leaves both files.
TEST_F(Move, NeverReplacesAnExistingTarget) {
  struct Case {
    const char* name;
    int linkErr, renameErr;  // 0: the system's call
    std::string want;
  };
  // The message tells which step refused. "file exists" is the system's text for EEXIST, from the
  // link or the no-replace rename; "file already exists" is the platform's own error, given by the
  // status check. In the third row the link fails with EPERM, the rename with EINVAL, and the
  // check then finds the target.
  const Case kCases[] = {
      {"hard link", 0, 0, "link " + from + " " + to + ": file exists"},
      {"no-replace rename", EPERM, 0, "rename " + from + " " + to + ": file exists"},
      {"status check fallback", EPERM, EINVAL, "rename " + from + " " + to + ": file already exists"},
      {"status check fallback without renameat2", EPERM, ENOSYS, "rename " + from + " " + to + ": file already exists"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both files are written again for each row, so a row starts from known contents whatever the
    // one before it did.
    WriteFile(from, "from");
    WriteFile(to, "to");
    ScopedHooks hooks;
    if (c.linkErr) hooks->link = [&](const std::string&, const std::string&) { return failWith(c.linkErr); };
    if (c.renameErr)
      hooks->renameNoReplace = [&](const std::string&, const std::string&) { return failWith(c.renameErr); };
    auto got = MoveFileExclusive(from, to);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(Is(got.error(), platform::ErrExist));
    EXPECT_EQ(got.error().Message(), c.want);
    EXPECT_EQ(ReadFile(from), "from");
    EXPECT_EQ(ReadFile(to), "to");
  }
}

TEST_F(Move, FallsBackToAPlainRenameOnlyWhereNoReplaceIsUnsupported) {
  for (int code : {EINVAL, ENOSYS}) {
    // The pass before has moved from.md to to.md, so the source is made again and the target
    // removed; a target left over would be refused.
    WriteFile(from, "from");
    ::unlink(to.c_str());
    ScopedHooks hooks;
    hooks->link = [](const std::string&, const std::string&) { return failWith(EPERM); };
    hooks->renameNoReplace = [code](const std::string&, const std::string&) { return failWith(code); };
    ASSERT_TRUE(MoveFileExclusive(from, to).has_value()) << code;
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(ReadFile(to), "from");
  }
}

// Any other failure of the no-replace rename stands: the check-then-rename
// fallback could overwrite a file made in between.
TEST_F(Move, OtherNoReplaceFailuresAreReturnedWithoutFallback) {
  WriteFile(from, "from");
  ScopedHooks hooks;
  // EXDEV from the link is not final and leads on to the rename. The same errno from the rename is
  // final, and its message appears once, without a second prefix.
  hooks->link = [](const std::string&, const std::string&) { return failWith(EXDEV); };
  hooks->renameNoReplace = [](const std::string& o, const std::string& n) {
    return platform::Result<>(platform::Fail(platform::MakeLinkError("rename", o, n, Errno(EXDEV))));
  };
  auto got = MoveFileExclusive(from, to);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "rename " + from + " " + to + ": invalid cross-device link");
  EXPECT_EQ(ReadFile(from), "from");
  EXPECT_FALSE(Exists(to));
}

TEST(NoReplaceRename, MapsExistingAndMissingPaths) {
  TempDir dir;
  WriteFile(dir / "a", "a");
  WriteFile(dir / "b", "b");
  auto exists = NoReplaceRename(dir / "a", dir / "b");
  ASSERT_FALSE(exists.has_value());
  EXPECT_TRUE(Is(exists.error(), platform::ErrExist));
  // An existing target must not count as "unsupported", because that answer sends a move to the
  // fallback.
  EXPECT_FALSE(IsNoReplaceUnsupported(exists.error()));
  EXPECT_EQ(exists.error().Message(), "rename " + (dir / "a") + " " + (dir / "b") + ": file exists");
  EXPECT_EQ(ReadFile(dir / "b"), "b");

  auto missing = NoReplaceRename(dir / "none", dir / "c");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(Is(missing.error(), platform::ErrNotExist));
  EXPECT_FALSE(IsNoReplaceUnsupported(missing.error()));

  // The earlier attempts must have left the source a in place, or this rename would have nothing
  // to move.
  ASSERT_TRUE(NoReplaceRename(dir / "a", dir / "c").has_value());
  EXPECT_EQ(ReadFile(dir / "c"), "a");
  EXPECT_FALSE(Exists(dir / "a"));
}

TEST(Link, MakesASecondNameAndRefusesAnExistingOne) {
  TempDir dir;
  WriteFile(dir / "a", "a");
  ASSERT_TRUE(Link(dir / "a", dir / "b").has_value());
  auto a = Lstat(dir / "a"), b = Lstat(dir / "b");
  ASSERT_TRUE(a && b);
  // The same inode under both names shows a hard link and not a copy.
  EXPECT_TRUE(SameFile(*a, *b));
  auto again = Link(dir / "a", dir / "b");
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(Is(again.error(), platform::ErrExist));
  EXPECT_EQ(again.error().Message(), "link " + (dir / "a") + " " + (dir / "b") + ": file exists");

  // A link is given a second name itself; its target is not followed.
  ASSERT_EQ(::symlink("a", (dir / "sym").c_str()), 0);
  ASSERT_TRUE(Link(dir / "sym", dir / "sym2").has_value());
  auto sym2 = Lstat(dir / "sym2");
  ASSERT_TRUE(sym2.has_value());
  EXPECT_TRUE(sym2->IsSymlink());
}

TEST(RemoveEmptyDir, RemovesOnlyAnEmptyDirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0755), 0);
  ASSERT_TRUE(RemoveEmptyDir(dir / "empty").has_value());
  EXPECT_FALSE(Exists(dir / "empty"));

  WriteFile(dir / "full/x.md", "x");
  WriteFile(dir / "file.md", "f");
  ASSERT_EQ(::symlink("full", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "target").c_str(), 0755), 0);
  // Leads to an empty directory, so it can only be refused for being a link; "link" alone would
  // not show this, since its target is not empty anyway.
  ASSERT_EQ(::symlink("target", (dir / "emptylink").c_str()), 0);
  struct Case {
    std::string path, want;
  };
  // A missing path fails under "lstat", before any removal is tried; the other rows fail under
  // "remove".
  const Case kCases[] = {
      {dir / "full", "remove " + (dir / "full") + ": directory not empty"},
      {dir / "file.md", "remove " + (dir / "file.md") + ": not a directory"},
      {dir / "link", "remove " + (dir / "link") + ": not a directory"},
      {dir / "emptylink", "remove " + (dir / "emptylink") + ": not a directory"},
      {dir / "none", "lstat " + (dir / "none") + ": no such file or directory"},
  };
  for (const auto& c : kCases) {
    auto got = RemoveEmptyDir(c.path);
    ASSERT_FALSE(got.has_value()) << c.path;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // The errno must still be found inside the wrapped error, so callers need not compare message
  // text.
  EXPECT_TRUE(platform::IsErrno(RemoveEmptyDir(dir / "file.md").error(), ENOTDIR));
  // After all the refusals the files, the links and the empty target must still be there.
  EXPECT_EQ(ReadFile(dir / "full/x.md"), "x");
  EXPECT_EQ(ReadFile(dir / "file.md"), "f");
  EXPECT_TRUE(Exists(dir / "link"));
  EXPECT_TRUE(Exists(dir / "emptylink"));
  EXPECT_TRUE(Exists(dir / "target"));
}

}  // namespace
}  // namespace dornic::nodefile
