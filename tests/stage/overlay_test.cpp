/*
 * Checks a staging overlay: creates, replacements and moves are recorded over a store directory,
 * and later reads answer as if they had landed while the disk stays as it was. A test typically
 * fills a StoreDir, builds an overlay on it with New, stages changes through absolute paths and
 * then reads them back. The results of those calls depend on one another, since a later call sees
 * what an earlier one staged. The overlay's own records, such as its order of paths and its set of
 * removed ones, are compared too, because reads alone would not show a wrong record.
 */
#include "stage/overlay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "nodefile/etag.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "nodestore/fixture.h"
#include "tree/tree.h"

namespace dornic::stage {
namespace {

using ::testing::ElementsAre;
using nodestore::testing::StoreDir;

// Reads from the disk directly, past the overlay, so a test can show that a staged change has not
// landed.
std::string readRel(const StoreDir& d, std::string_view rel) { return testutil::ReadFile(d / rel); }

// Lists a directory through the overlay, with a slash after directory names so that a file and a
// directory of one name differ. The order is the one ReadDir gives, and the ElementsAre checks
// rely on it. A failed listing marks the test as failed and still returns an empty vector, so it
// cannot pass for an empty directory.
std::vector<std::string> names(Overlay& o, const std::string& dir) {
  std::vector<std::string> out;
  auto entries = o.ReadDir(dir);
  EXPECT_TRUE(entries.has_value()) << dir << ": " << (entries ? "" : entries.error().Message());
  if (entries)
    for (const auto& e : *entries) out.push_back(e.name + (e.IsDir() ? "/" : ""));
  return out;
}

// An empty error gets a text of its own, so a case that succeeds against expectation shows up as a
// plain mismatch of strings.
std::string errorText(const platform::Error& err) { return err ? err.Message() : "no error"; }
template <class T>
std::string errorText(const Result<T>& r) {
  return r ? "no error" : r.error().Message();
}

// What later reads of the batch see of one path after each kind of staged
// change: its status (size and mode, or the error), whether its directory
// lists it, its bytes (or the error) and its etag before the batch.
TEST(Overlay, LaterReadsSeeEachKindOfStagedChange) {
  StoreDir d;
  // Disk bytes must come back with their CRLF, whereas staged text comes back with LF:
  // "new\r\nfile\r\n" goes in below as 11 bytes and is read as the 9 bytes of "new\nfile\n".
  d.Write(".dornic/issues/kept.md", "kept\r\n");
  d.Write(".dornic/issues/edited.md", "old\n");
  d.Write(".dornic/issues/away.md", "moving\n");
  auto o = New(d.s);
  const std::string issues = d / ".dornic/issues";
  // The directory made does not exist on disk. Creating the file stages its parent too, which the
  // cases below expect to see as a directory of mode 755.
  ASSERT_TRUE(o->CreateFile(issues + "/made/new.md", "new\r\nfile\r\n")) << "create";
  ASSERT_TRUE(o->ReplaceFile(issues + "/edited.md", "newer\r\n"));
  ASSERT_TRUE(o->MoveFile(issues + "/away.md", d / ".dornic/issues-closed/x/away.md"));

  // The status is "<size> <octal mode>" for a file, "dir <octal mode>" for a directory, or the
  // error text. The bytes and etag fields hold an error text as well where the read is expected to
  // fail.
  struct Case {
    std::string path, status;
    bool listed;
    std::string bytes, etag;
  };
  // Absence has two wordings in the expected texts: this one, and the system's "no such file or
  // directory" for the original etag of a directory that is only staged.
  const std::string gone = "file does not exist";
  const Case cases[] = {
      {issues + "/made/new.md", "9 644", true, "new\nfile\n", "read " + issues + "/made/new.md: " + gone},
      {issues + "/edited.md", "6 644", true, "newer\n", nodefile::ETag("old\n")},
      {d / ".dornic/issues-closed/x/away.md", "7 644", true, "moving\n", nodefile::ETag("moving\n")},
      {issues + "/away.md", "lstat " + issues + "/away.md: " + gone, false, "read " + issues + "/away.md: " + gone,
       nodefile::ETag("moving\n")},
      {issues + "/made", "dir 755", true, "read " + issues + "/made: not a regular file",
       "lstat " + issues + "/made: no such file or directory"},
      {d / ".dornic/issues-closed/x", "dir 755", true, "read " + d / ".dornic/issues-closed/x" + ": not a regular file",
       "lstat " + d / ".dornic/issues-closed/x" + ": no such file or directory"},
      {issues + "/kept.md", "6 644", true, "kept\r\n", nodefile::ETag("kept\r\n")},
  };
  for (const Case& c : cases) {
    // None of the paths is a symbolic link, so Stat and Lstat must agree on everything but the
    // name of the call in an error.
    for (bool follow : {false, true}) {
      auto st = follow ? o->Stat(c.path) : o->Lstat(c.path);
      std::string got = st ? (st->IsDir() ? "dir " : std::to_string(st->size) + " ") + fmt::format("{:o}", st->Perm())
                           : st.error().Message();
      std::string want = c.status;
      // Dropping the first letter turns "lstat <path>: ..." into the "stat <path>: ..." that Stat
      // reports.
      if (follow && want.starts_with("lstat ")) want.erase(0, 1);
      EXPECT_EQ(got, want) << c.path;
      // Only kept.md still has its status from the disk. The others are staged, the moved file
      // included, and carry a zero time and inode.
      if (st && !c.path.ends_with("kept.md")) {
        EXPECT_EQ(st->modTime, nodefile::Time{}) << c.path;
        EXPECT_EQ(st->ino, 0u) << c.path;
      }
    }
    // The listing comes from the parent directory, and names() puts a slash after directories, so
    // both forms of the base name count as found.
    std::vector<std::string> listed = names(*o, platform::Dir(c.path));
    bool isListed = std::find_if(listed.begin(), listed.end(), [&](const std::string& n) {
                      return n == platform::Base(c.path) || n == platform::Base(c.path) + "/";
                    }) != listed.end();
    EXPECT_EQ(isListed, c.listed) << c.path;
    auto bytes = o->ReadRegularFile(c.path);
    EXPECT_EQ(bytes ? *bytes : bytes.error().Message(), c.bytes) << c.path;
    // The etag looks back to before the batch: edited.md answers for "old\n" although its bytes
    // now read "newer\n", and the moved file gives the same etag under its old and its new path.
    auto etag = o->OriginalETag(c.path);
    EXPECT_EQ(etag ? *etag : etag.error().Message(), c.etag) << c.path;
  }
  // Staged and disk entries are merged into one sorted list: away.md is gone, made/ has joined,
  // and the untouched files stay.
  EXPECT_THAT(names(*o, issues), ElementsAre(".keep", "edited.md", "kept.md", "made/"));
  EXPECT_THAT(names(*o, issues + "/made"), ElementsAre("new.md"));
  EXPECT_THAT(names(*o, d / ".dornic/issues-closed"), ElementsAre(".keep", "x/"));
  // Nothing reached the disk.
  EXPECT_EQ(readRel(d, ".dornic/issues/edited.md"), "old\n");
  EXPECT_TRUE(testutil::Exists(issues + "/away.md"));
  EXPECT_FALSE(testutil::Exists(issues + "/made"));
  EXPECT_FALSE(testutil::Exists(d / ".dornic/issues-closed/x"));
  // Paths stand in the order in which they were staged, and a moved file is entered under its
  // destination.
  EXPECT_THAT(o->order(), ElementsAre(issues + "/made/new.md", issues + "/edited.md", d / ".dornic/issues-closed/x/away.md"));
}

// A refused call must name the operation, the path and the reason, and must leave the batch as it
// was.
TEST(Overlay, RefusesWithPathErrors) {
  StoreDir d;
  const std::string issues = d / ".dornic/issues";
  d.Write(".dornic/issues/a.md", "a\n");
  d.Write(".dornic/issues/b.md", "b\n");
  d.Write(".dornic/issues/sub/c.md", "c\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->CreateFile(issues + "/n/new.md", "x"));
  // Staging accepts a file one byte over the limit, and the refusal comes only when it is read.
  // The file of exactly the limit, staged next, must stay readable.
  ASSERT_TRUE(o->CreateFile(issues + "/big.md", std::string(nodefile::MaxNodeFileSize + 1, 'x')));
  ASSERT_TRUE(o->CreateFile(issues + "/limit.md", std::string(nodefile::MaxNodeFileSize, 'x')));
  ASSERT_TRUE(o->MoveFile(issues + "/b.md", issues + "/moved/b.md"));

  struct Case {
    std::string what;
    platform::Error err;
    std::string want;
  };
  // Reduces a Result to its error, empty on success, so that one table can hold the outcome of
  // different calls.
  auto err = [](const Result<>& r) { return r ? platform::Error() : r.error(); };
  // The calls run while the table is being filled, from top to bottom, since the items of a braced
  // list are evaluated in order. They share one overlay, so a row that staged something by mistake
  // would disturb the rows after it.
  const Case cases[] = {
      {"create over a disk file", err(o->CreateFile(issues + "/a.md", "")), "create " + issues + "/a.md: file already exists"},
      {"create over a staged file", err(o->CreateFile(issues + "/n/new.md", "")),
       "create " + issues + "/n/new.md: file already exists"},
      {"create below a staged file", err(o->CreateFile(issues + "/n/new.md/x.md", "")),
       "mkdir " + issues + "/n/new.md: not a directory"},
      {"create below a disk file", err(o->CreateFile(issues + "/a.md/x.md", "")),
       "lstat " + issues + "/a.md/x.md: not a directory"},
      {"replace a missing file", err(o->ReplaceFile(issues + "/none.md", "")),
       "replace " + issues + "/none.md: file does not exist"},
      {"replace a moved-away file", err(o->ReplaceFile(issues + "/b.md", "")),
       "replace " + issues + "/b.md: file does not exist"},
      {"read an oversized staged file", o->ReadRegularFile(issues + "/big.md").error(),
       "read " + issues + "/big.md: file is larger than 1 MiB"},
      {"move a staged directory", err(o->MoveFile(issues + "/n", issues + "/m")), "move " + issues + "/n: not a regular file"},
      {"move onto a disk file", err(o->MoveFile(issues + "/n/new.md", issues + "/a.md")),
       "move " + issues + "/a.md: file already exists"},
      {"move a missing file", err(o->MoveFile(issues + "/none.md", issues + "/z.md")),
       "lstat " + issues + "/none.md: no such file or directory"},
      {"remove a directory on disk", err(o->RemoveEmptyDir(issues + "/sub")),
       "remove " + issues + "/sub: removal deferred: a directory on disk is removed only when the staged writes land"},
      {"remove a staged directory with entries", err(o->RemoveEmptyDir(issues + "/n")),
       "remove " + issues + "/n: directory not empty"},
      {"remove a file", err(o->RemoveEmptyDir(issues + "/a.md")), "remove " + issues + "/a.md: not a directory"},
      {"stat a moved-away path as given", o->Stat(issues + "//./b.md").error(),
       "stat " + issues + "//./b.md: file does not exist"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.err), c.want) << c.what;
  // The same refusals are asked for again, now by kind: the path and operation put in front of an
  // error must not hide the sentinel that callers test for.
  EXPECT_TRUE(platform::Is(err(o->RemoveEmptyDir(issues + "/sub")), nodefile::ErrRemovalDeferred));
  EXPECT_TRUE(platform::Is(err(o->CreateFile(issues + "/a.md", "")), platform::ErrExist));
  EXPECT_TRUE(platform::Is(err(o->ReplaceFile(issues + "/none.md", "")), platform::ErrNotExist));
  EXPECT_TRUE(platform::Is(o->ReadRegularFile(issues + "/big.md").error(), nodefile::ErrTooLarge));
  EXPECT_EQ(o->ReadRegularFile(issues + "/limit.md").value().size(), nodefile::MaxNodeFileSize);
  // The failures staged nothing.
  EXPECT_THAT(o->order(), ElementsAre(issues + "/n/new.md", issues + "/big.md", issues + "/limit.md", issues + "/moved/b.md"));
  // The directory sub/ is still listed although its removal was asked for twice, and the refused
  // targets m and z.md do not appear.
  EXPECT_THAT(names(*o, issues), ElementsAre(".keep", "a.md", "big.md", "limit.md", "moved/", "n/", "sub/"));
}

TEST(Overlay, RemovesAnEmptyStagedDirectory) {
  StoreDir d;
  const std::string issues = d / ".dornic/issues";
  auto o = New(d.s);
  ASSERT_TRUE(o->CreateFile(issues + "/p/q/a.md", "a"));
  // Moving out the only file leaves p/q staged as an empty directory. It does not vanish by
  // itself, which is why the two removals below can succeed, the inner one first.
  ASSERT_TRUE(o->MoveFile(issues + "/p/q/a.md", issues + "/a.md"));
  ASSERT_TRUE(o->RemoveEmptyDir(issues + "/p/q"));
  EXPECT_THAT(names(*o, issues + "/p"), ElementsAre());
  ASSERT_TRUE(o->RemoveEmptyDir(issues + "/p"));
  EXPECT_THAT(names(*o, issues), ElementsAre(".keep", "a.md"));
  EXPECT_TRUE(platform::Is(o->Stat(issues + "/p").error(), platform::ErrNotExist));
  // A file created and then moved is simply a new file at its new place.
  EXPECT_TRUE(o->files().at(issues + "/a.md").isNew);
  // Neither the first place of the file nor the directories were ever on disk, so there is nothing
  // to take away from it.
  EXPECT_TRUE(o->removed().empty());
}

TEST(Overlay, MovingAFileBackLeavesARewrite) {
  StoreDir d;
  const std::string issues = d / ".dornic/issues";
  d.Write(".dornic/issues/a.md", "a\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->MoveFile(issues + "/a.md", d / ".dornic/issues-closed/a.md"));
  ASSERT_TRUE(o->ReplaceFile(d / ".dornic/issues-closed/a.md", "b\n"));
  // After a second move movedFrom must still name the path on disk, not issues-closed/a.md, which
  // existed only in the batch.
  ASSERT_TRUE(o->MoveFile(d / ".dornic/issues-closed/a.md", d / ".dornic/issues-closed/c/a.md"));
  EXPECT_EQ(o->files().at(d / ".dornic/issues-closed/c/a.md").movedFrom, issues + "/a.md");  // the first
  ASSERT_TRUE(o->MoveFile(d / ".dornic/issues-closed/c/a.md", issues + "/a.md"));
  const stagedFile& f = o->files().at(issues + "/a.md");
  EXPECT_EQ(f.data, "b\n");
  // The file is back where the disk has it, so three moves and a replacement shrink to one rewrite
  // of "a\n" as "b\n": not new, not moved, no old path to remove and a single entry in the order.
  EXPECT_FALSE(f.isNew);
  EXPECT_EQ(f.movedFrom, "");
  EXPECT_TRUE(o->removed().empty());
  EXPECT_THAT(o->order(), ElementsAre(issues + "/a.md"));
  EXPECT_EQ(o->ReadRegularFile(issues + "/a.md").value(), "b\n");
  EXPECT_EQ(o->OriginalETag(issues + "/a.md").value(), nodefile::ETag("a\n"));
}

TEST(Overlay, CreatesWhereAFileWasMovedAway) {
  StoreDir d;
  const std::string issues = d / ".dornic/issues";
  d.Write(".dornic/issues/a.md", "a\n");
  auto o = New(d.s);
  ASSERT_TRUE(o->MoveFile(issues + "/a.md", issues + "/b.md"));
  // The disk still has a.md at this point. The create is accepted because the staged move has
  // already emptied the path.
  ASSERT_TRUE(o->CreateFile(issues + "/a.md", "new\n"));
  EXPECT_EQ(o->ReadRegularFile(issues + "/a.md").value(), "new\n");
  // The path is both removed and created. The file now at a.md counts as new and has no original
  // etag, while the etag of the old bytes has gone with them to b.md.
  EXPECT_TRUE(o->removed().contains(issues + "/a.md"));
  EXPECT_TRUE(platform::Is(o->OriginalETag(issues + "/a.md").error(), platform::ErrNotExist));
  EXPECT_EQ(o->OriginalETag(issues + "/b.md").value(), nodefile::ETag("a\n"));
  EXPECT_THAT(names(*o, issues), ElementsAre(".keep", "a.md", "b.md"));
}

TEST(Overlay, KeepsTheBytesOfTheFirstRead) {
  StoreDir d;
  const std::string path = d / ".dornic/issues/a.md";
  d.Write(".dornic/issues/a.md", "first\n");
  auto o = New(d.s);
  EXPECT_EQ(o->ReadRegularFile(path).value(), "first\n");
  // This write goes past the overlay, which must keep answering with the bytes it read first, so
  // that one batch works from one state of the file.
  d.Write(".dornic/issues/a.md", "changed by another program\n");
  EXPECT_EQ(o->ReadRegularFile(path).value(), "first\n");
  EXPECT_EQ(o->OriginalETag(path).value(), nodefile::ETag("first\n"));
  // The recorded original is the text of that first read, not what the disk holds when the
  // replacement is staged.
  ASSERT_TRUE(o->ReplaceFile(path, "staged\n"));
  EXPECT_EQ(o->originals().at(path), "first\n");
}

// Two staged files of one id and equal bytes are two files, not one file
// under two names: staged statuses carry no inode.
TEST(Overlay, TreeWalkSeesTwoStagedFilesOfOneIDAsDuplicates) {
  StoreDir d;
  auto o = New(d.s);
  ASSERT_TRUE(o->CreateFile(d / ".dornic/issues/a.md", "same\n"));
  ASSERT_TRUE(o->CreateFile(d / ".dornic/issues-closed/a.md", "same\n"));
  // The tree loader walks the overlay in place of the disk. The callback ignores the path and
  // gives both files the same content, so only their statuses could make them look like one file.
  auto t = tree::LoadContentFS(*o, o->issueRoots(), "issue", [](const std::string&) -> Result<tree::Content> {
    return tree::Content{{}, tree::ParsedFile, true};
  });
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  EXPECT_TRUE(t->LinkedCopies().empty());
  EXPECT_TRUE(t->Nodes().empty());
  // Neither file wins: both are left out, and no node remains.
  EXPECT_EQ(t->LeftOut().size(), 2u);
}

// The answer is the root a path lies under, or an empty string for a path that is no issue file.
// The suffix is compared by case, so b.MD does not count.
TEST(Overlay, IssueRootOfNeedsAnExactMdSuffix) {
  StoreDir d;
  auto o = New(d.s);
  EXPECT_EQ(o->issueRootOf(d / ".dornic/issues/a/b.md"), d / ".dornic/issues");
  EXPECT_EQ(o->issueRootOf(d / ".dornic/issues-closed/b.md"), d / ".dornic/issues-closed");
  EXPECT_EQ(o->issueRootOf(d / ".dornic/issues/b.MD"), "");
  EXPECT_EQ(o->issueRootOf(d / ".dornic/knowledge/b.md"), "");
  // As text the path starts with the issues root, but it resolves to .dornic/b.md, which lies
  // outside.
  EXPECT_EQ(o->issueRootOf(d / ".dornic/issues/../b.md"), "");
  auto old = New(StoreDir(6).s);
  EXPECT_EQ(old->issueRoots().size(), 1u);
}

}  // namespace
}  // namespace dornic::stage
