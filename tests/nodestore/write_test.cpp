/*
 * Covers the last stage of a write: encoding a record, placing its bytes in a file, and turning
 * whatever fails into an error a user can read. The tests build failures by hand and check that
 * each gets the right type, a path relative to the worktree and text on one line. They also fix
 * the string form in which side effects are collected, and which error wins when a commit fails in
 * several ways.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "nodefile/etag.h"
#include "nodestore/errors.h"
#include "nodestore/fixture.h"
#include "nodestore/kind.h"
#include "nodestore/written.h"
#include "platform/path.h"
#include "tree/plan.h"

namespace dornic::nodestore {
namespace {

using testing::IssueFile;
using testing::StoreDir;
using V = std::vector<std::string>;

// Zero and negative numbers mean that no line is known, so the path stands without one.
TEST(LocatedMessage, PrintsTheLineOnlyAboveZero) {
  EXPECT_EQ(locatedMessage("a.md", 0, "bad"), "a.md: bad");
  EXPECT_EQ(locatedMessage("a.md", -2, "bad"), "a.md: bad");
  EXPECT_EQ(locatedMessage("a.md", 3, "bad"), "a.md:3: bad");
}

TEST(ValidationError, OneFileErrorAtTheFirstLineWithEveryMessage) {
  platform::Error err = validationError("a.md", {{"a.md", 4, "x"}, {"a.md", 2, "y"}, {"a.md", 0, "z"}});
  auto* fe = platform::As<FileError>(err);
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Path, "a.md");
  // The line is that of the first message in the list, 4, and not the lowest one, 2. The other
  // messages add only their text.
  EXPECT_EQ(fe->Line, 4);
  EXPECT_EQ(fe->Text, "x; y; z");
  EXPECT_TRUE(fe->IsValidation);
  EXPECT_EQ(err.Message(), "a.md:4: x; y; z");
}

TEST(EffectLists, LinesAddUpAndSplitBack) {
  PathList empty;
  EXPECT_EQ(empty.Paths(), V{});
  PathList drops;
  drops.add("a.md");
  drops.add("b/c.md");
  // The paths live in one string with a line feed between them, and Paths splits it again. An
  // empty string gives no paths, not one empty path.
  EXPECT_EQ(drops.text, "a.md\nb/c.md");
  EXPECT_EQ(drops.Paths(), (V{"a.md", "b/c.md"}));

  DirsLeft dirs;
  EXPECT_TRUE(dirs.Dirs().empty());
  // A line feed separates entries and a tab separates a directory from its reason. The line feed
  // within this reason must become a space, or one entry would split into two.
  dirs.add({"x", "busy\nstill"});
  dirs.add({"y", ""});
  EXPECT_EQ(dirs.text, "x\tbusy still\ny\t");
  EXPECT_EQ(dirs.Dirs(), (std::vector<LeftDir>{{"x", "busy still"}, {"y", ""}}));
  // Without a tab the whole line is taken as the directory, and the reason is empty.
  DirsLeft untabbed{"just/a/path"};
  EXPECT_EQ(untabbed.Dirs(), (std::vector<LeftDir>{{"just/a/path", ""}}));
}

TEST(KindErrors, MessagesWithTheNounAndRelativePaths) {
  StoreDir st;
  auto k = Issues(st.s);
  std::string file = st / ".dornic/issues/a.md";

  platform::Error takenErr = k.existsError("a", {"a", file, "", {}});
  auto* taken = platform::As<ExistsError>(takenErr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Message(), ".dornic/issues/a.md: id \"a\" is already taken by issue a");
  // The wanted name differs from the ID of the node that holds it, so the message speaks of an
  // alias. Above, both were "a" and the ID itself was taken.
  platform::Error aliasErr = k.existsError("old", {"a", file, "", {}});
  auto* alias = platform::As<ExistsError>(aliasErr);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->Text, "id \"old\" is already an alias of issue a");
  EXPECT_EQ(alias->ID, "old");
  EXPECT_EQ(alias->Holder, "a");
  EXPECT_EQ(alias->Path, ".dornic/issues/a.md");

  platform::Error conflictErr = k.conflictError(file, "1111", "2222");
  auto* conflict = platform::As<ConflictError>(conflictErr);
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->Message(),
            ".dornic/issues/a.md: etag 1111 does not match the file's etag 2222; show the issue again");
  EXPECT_EQ(conflict->IfMatch, "1111");
  EXPECT_EQ(conflict->ETag, "2222");

  EXPECT_EQ(k.changedError(file, {}).Message(),
            ".dornic/issues/a.md: changed since this command read it; run the command again");
  // Failures of the rollback are appended after "; ". Their line breaks become spaces and absolute
  // paths become relative, so the text stays on one line.
  platform::Error changedErr =
      k.changedError(file, {platform::New("rolling back: " + file + ": gone\nfor good"), platform::New("two")});
  auto* changed = platform::As<ConflictError>(changedErr);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->Text,
            "changed since this command read it; run the command again; rolling back: .dornic/issues/a.md: gone for "
            "good; two");
  // No etag was given by the user in this case, and the empty field sets it apart from a failed
  // etag check.
  EXPECT_EQ(changed->IfMatch, "");

  platform::Error locatedErr = k.fileError(file, frontmatter::MakeError(file, 7, "bad " + file));
  auto* located = platform::As<FileError>(locatedErr);
  ASSERT_NE(located, nullptr);
  EXPECT_EQ(located->Message(), ".dornic/issues/a.md:7: bad .dornic/issues/a.md");
  EXPECT_FALSE(located->IsValidation);
  platform::Error plainErr = k.fileError(file, platform::New("open " + file + ": denied"));
  auto* plain = platform::As<FileError>(plainErr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Message(), ".dornic/issues/a.md: open .dornic/issues/a.md: denied");
}

TEST(CleanupFailure, AtTheCleanupsDirectoryElseAtTheNodesDirectory) {
  StoreDir st;
  auto k = Notes(st.s);
  tree::Node node{"n", st / ".dornic/knowledge/p/n.md", "p", {}};
  std::string dir = st / ".dornic/knowledge/q";
  platform::Error cleanup = platform::Error::Make<tree::CleanupError>(dir, platform::New("busy " + dir));
  // The CleanupError is found beneath the wrapping and supplies the directory q. An error that has
  // none falls back to the directory of the node's file, p for p/n.md.
  EXPECT_EQ(k.cleanupFailure(platform::Wrap(cleanup, "after"), node).Message(),
            ".dornic/knowledge/q: busy .dornic/knowledge/q");
  EXPECT_EQ(k.cleanupFailure(platform::New("odd"), node).Message(), ".dornic/knowledge/p: odd");
}

TEST(LeftInPlace, EachFailedCleanupKeepsItsDirectoryAndText) {
  StoreDir st;
  auto k = Issues(st.s);
  tree::Node node{"k", st / ".dornic/issues/p/k.md", "p", {}};
  std::string dir = st / ".dornic/issues/p";
  // The texts are longer than a short string holds, so a copy taken from a
  // freed error would show.
  std::vector<platform::Error> cleanups = {
      platform::Error::Make<tree::CleanupError>(
          dir, platform::MakePathError("remove", dir, platform::Errno(EPERM))),
      platform::Wrap(platform::New("listing stopped in " + st / ".dornic/issues/q"), "after the move")};
  std::vector<FileError> left = k.leftInPlace(cleanups, node);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].Path, ".dornic/issues/p");
  EXPECT_EQ(left[0].Text, "remove .dornic/issues/p: operation not permitted");
  // The second error is no CleanupError, so it is placed at the node's directory p although its
  // text speaks of q. Here the text of the wrapping is kept.
  EXPECT_EQ(left[1].Path, ".dornic/issues/p");
  EXPECT_EQ(left[1].Text, "after the move: listing stopped in .dornic/issues/q");
  EXPECT_TRUE(k.leftInPlace({}, node).empty());
}

TEST(Encode, ValidatesAndWritesLineFeedsOnly) {
  StoreDir st;
  auto k = Issues(st.s);
  auto rec = issue::Parse("a.md", IssueFile());
  ASSERT_TRUE(rec);
  // Windows line ends in the body must reach the file as plain line feeds.
  rec->Body = "one\r\ntwo\r\n";
  auto bytes = k.encode(st / ".dornic/issues/a.md", *rec);
  ASSERT_TRUE(bytes) << bytes.error().Message();
  EXPECT_EQ(bytes->find("\r\n"), std::string::npos);
  EXPECT_TRUE(bytes->ends_with("---\none\ntwo\n")) << *bytes;

  issue::Issue empty;
  auto invalid = k.encode(st / ".dornic/issues/a.md", empty);
  ASSERT_FALSE(invalid);
  auto* fe = platform::As<FileError>(invalid.error());
  ASSERT_NE(fe, nullptr);
  EXPECT_TRUE(fe->IsValidation);
  EXPECT_EQ(fe->Path, ".dornic/issues/a.md");
  // The "; " after the first message shows that encode gathers the faults of the record and does
  // not stop at the first.
  EXPECT_TRUE(fe->Text.starts_with("title is required; ")) << fe->Text;
}

TEST(Place, ReportsAVanishedFileAndLeavesAnExistingOneToTheCaller) {
  StoreDir st;
  auto k = Issues(st.s);
  std::string path = st / ".dornic/issues/a.md";
  // replaceFile needs a file to replace. None exists yet, so this is an ordinary failure at the
  // path and no validation error.
  auto gone = k.place(path, "a", IssueFile(), replaceFile);
  ASSERT_FALSE(gone);
  auto* fe = platform::As<FileError>(gone.error());
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Path, ".dornic/issues/a.md");
  EXPECT_EQ(fe->Line, 0);
  EXPECT_FALSE(fe->IsValidation);
  EXPECT_EQ(fe->Text.find(st.s.WorktreeRoot), std::string::npos) << fe->Text;

  auto made = k.place(path, "a", IssueFile(), createFile);
  ASSERT_TRUE(made) << made.error().Message();
  EXPECT_EQ(*made, (Written{"a", ".dornic/issues/a.md", nodefile::ETag(IssueFile()), {}}));
  EXPECT_EQ(testutil::ReadFile(path), IssueFile());

  // createFile refuses a path that is taken. The bare ErrExist comes back without being turned
  // into an ExistsError, which leaves that choice to the caller, and "x" is never written.
  auto again = k.place(path, "a", "x", createFile);
  ASSERT_FALSE(again);
  EXPECT_TRUE(platform::Is(again.error(), platform::ErrExist));
  EXPECT_EQ(platform::As<ExistsError>(again.error()), nullptr);
  EXPECT_EQ(testutil::ReadFile(path), IssueFile());
}

TEST(CommitFailure, ChangedFilesAndCreatedFilesThatAppeared) {
  StoreDir st;
  auto k = Issues(st.s);
  std::string a = st / ".dornic/issues/a.md";
  // The file that fails below is the second entry, so it has to be found by its path and not by
  // its position.
  std::vector<Written> created{{"b", ".dornic/issues/b.md", "", {}}, {"a", ".dornic/issues/a.md", "", {}}};
  platform::Error exists = platform::Wrapped(a + ": file already exists", {platform::ErrExist});
  platform::Error changed = platform::MakePathError("rewrite", a, tree::ErrChanged);

  // Both causes are present, and the change wins: the result is a ConflictError, with the rollback
  // failure added to its text.
  platform::Error conflictErr = k.CommitFailure(platform::Join({changed, platform::Wrap(exists, "rolling back")}), created);
  auto* conflict = platform::As<ConflictError>(conflictErr);
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->Message(),
            ".dornic/issues/a.md: changed since this command read it; run the command again; rolling back: "
            ".dornic/issues/a.md: file already exists");

  // On its own, an existing file at a path this command meant to create means that the ID was
  // taken in the meantime.
  platform::Error takenErr = k.CommitFailure(platform::Join({exists}), created);
  auto* taken = platform::As<ExistsError>(takenErr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Message(), ".dornic/issues/a.md: id \"a\" is already taken by issue a");

  // z.md is not among the created files, so nothing is known about its ID and the error is
  // returned unchanged, as is one with an unrelated cause.
  platform::Error elsewhere = platform::Wrapped(st / ".dornic/issues/z.md: file already exists", {platform::ErrExist});
  EXPECT_EQ(k.CommitFailure(elsewhere, created), elsewhere);
  platform::Error other = platform::New("disk full");
  EXPECT_EQ(k.CommitFailure(other, created), other);
}

}  // namespace
}  // namespace dornic::nodestore
