// Membership verdicts over real node files: repeated ids and what lies below
// them, alias clashes, unusable names, the excluded marks, the warnings each
// pass reproduces, and the fast path's bound.
#include "index/verdicts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "index/storefixture.h"

namespace dornic::index {
namespace {

using testing::IssueText;
using testing::NoteText;
using testing::Show;
using testing::Texts;
using Strings = std::vector<std::string>;

// The helpers read through Rows, which opens a connection of its own, so they see what a pass has
// committed and not what a handle keeps in memory.
class VerdictsTest : public testing::StoreTest {
 protected:
  Strings FileVerdicts() { return Rows("SELECT path, kind, verdict FROM file_verdicts ORDER BY path"); }
  // Expected rows join the columns with '|'. In "issue|b|duplicate|A|B|1|0" file A claims b as an
  // alias (1) and file B has it as its id (0).
  Strings NameVerdicts() {
    return Rows("SELECT kind, name, refusal, path, other, is_alias, is_other_alias FROM name_verdicts ORDER BY name");
  }
  // The table name is pasted into the SQL, so pass a fixed name only.
  Strings Excluded(const std::string& table = "issues") {
    return Rows("SELECT path FROM " + table + " WHERE excluded = 1 ORDER BY path");
  }
};

// Many verdicts are stored by one statement, a few row by row: each way
// stores the same rows.
TEST_F(VerdictsTest, ManyVerdictsAreStoredAsRowByRow) {
  // The longer round writes the same names again and more, so the directory is emptied first, and
  // ModeRebuild below keeps the index from carrying over rows of the round before.
  for (int n : {3, 70}) {
    std::filesystem::remove_all(Abs(".dornic/issues"));
    Strings want;
    for (int i = 0; i < n; i++) {
      std::string p = fmt::format(".dornic/issues/i{:02}.md", i);
      Write(p, IssueText());
      want.push_back(p + "|issue|kept");
    }
    // This repeats the id of i01.md from inside the children directory of i00.md. As '.' sorts
    // before '/', it comes right after i00.md in path order: it is inserted at index 1, which
    // moves i01.md to index 2.
    Write(".dornic/issues/i00/i01.md", IssueText());
    want.insert(want.begin() + 1, ".dornic/issues/i00/i01.md|issue|repeated-id");
    want[2] = ".dornic/issues/i01.md|issue|repeated-id";
    auto ix = MustOpen(ModeRebuild);
    ASSERT_TRUE(ix);
    EXPECT_EQ(FileVerdicts(), want) << n;
    // There are n + 1 files and both copies of i01 are left out: for n = 3 that is 4 - 2 = 2,
    // namely i00 and i02.
    EXPECT_EQ(ix->Report().Indexed, n - 1) << n;
  }
}

// Two files share the id dup, and one of them has children. Neither copy is preferred, and since
// the parent of the children is then unclear, they go too.
TEST_F(VerdictsTest, RepeatedIdLeavesOutEveryCopyAndWhatLiesBelow) {
  for (const char* p : {".dornic/issues/a.md", ".dornic/issues/b.md", ".dornic/issues/a/dup.md",
                        ".dornic/issues/b/dup.md", ".dornic/issues/a/dup/kid.md"})
    Write(p, IssueText());
  // The bracket is never closed, so the front matter can't be parsed. The file still gets a
  // verdict for its place in the tree.
  Write(".dornic/issues/a/dup/broken.md", "---\ntitle: [\n---\n");
  // The same children directory under the closed root exists too.
  Write(".dornic/issues-closed/a/dup/.keep", "");
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_EQ(FileVerdicts(), (Strings{".dornic/issues/a.md|issue|kept", ".dornic/issues/a/dup.md|issue|repeated-id",
                                     ".dornic/issues/a/dup/broken.md|issue|below-repeated-id",
                                     ".dornic/issues/a/dup/kid.md|issue|below-repeated-id",
                                     ".dornic/issues/b.md|issue|kept", ".dornic/issues/b/dup.md|issue|repeated-id"}));
  // The names broken and kid are refused with the paths of the two dup files, not their own,
  // because the repeated id above them is the cause.
  EXPECT_EQ(NameVerdicts(),
            (Strings{"issue|broken|duplicate|.dornic/issues/b/dup.md|.dornic/issues/a/dup.md|0|0",
                     "issue|dup|duplicate|.dornic/issues/b/dup.md|.dornic/issues/a/dup.md|0|0",
                     "issue|kid|duplicate|.dornic/issues/b/dup.md|.dornic/issues/a/dup.md|0|0"}));
  // broken.md is missing although its verdict leaves it out: without a parsed node it has no
  // issues row that could be marked.
  EXPECT_EQ(Excluded(), (Strings{".dornic/issues/a/dup.md", ".dornic/issues/a/dup/kid.md", ".dornic/issues/b/dup.md"}));
  EXPECT_EQ(ix->Report().Indexed, 2);
  const Strings warnings{
      "orphan-directory .dornic/issues-closed/a/dup: directory left out: its node file dup.md has a duplicate id",
      "orphan-directory .dornic/issues/a/dup: directory left out: its node file dup.md has a duplicate id",
      "duplicate .dornic/issues/a/dup.md: duplicate id \"dup\": also the id of .dornic/issues/b/dup.md; both are "
      "left out",
      "duplicate .dornic/issues/b/dup.md: duplicate id \"dup\": also the id of .dornic/issues/a/dup.md; both are "
      "left out",
  };
  EXPECT_EQ(Texts(ix->Report().Warnings), warnings);  // broken.md's own finding is not shown

  // A read pass over the unchanged store writes nothing and warns the same.
  EXPECT_EQ(Show(ix->Refresh()), "false");
  // A new handle shares no memory with the first, so equal warnings show that they can be made
  // again from the store and its database. The equal generation shows that opening wrote nothing.
  auto again = MustOpen();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Report().generation, ix->Report().generation);
  EXPECT_EQ(Texts(again->Report().Warnings), warnings);

  // Renaming one copy restores every verdict and mark.
  Rename(".dornic/issues/b/dup.md", ".dornic/issues/b/other.md");
  // One edit outside a/dup must reach the files below it: with a single dup left, its children
  // have a clear parent again.
  EXPECT_EQ(Show(ix->Refresh()), "true");
  EXPECT_EQ(FileVerdicts(), (Strings{".dornic/issues/a.md|issue|kept", ".dornic/issues/a/dup.md|issue|kept",
                                     ".dornic/issues/a/dup/broken.md|issue|kept",
                                     ".dornic/issues/a/dup/kid.md|issue|kept", ".dornic/issues/b.md|issue|kept",
                                     ".dornic/issues/b/other.md|issue|kept"}));
  // With the clash gone, broken is refused on its own account: the path is its own file and there
  // is no other.
  EXPECT_EQ(NameVerdicts(), (Strings{"issue|broken|unusable|.dornic/issues/a/dup/broken.md||0|0"}));
  EXPECT_TRUE(Excluded().empty());
  // All six files are kept, but broken.md has no usable node, which leaves five.
  EXPECT_EQ(ix->Report().Indexed, 5);
  // Only b/dup.md was touched on disk, yet a/dup.md and kid.md must be listed as well: they count
  // again, so a caller's stamps for them are out of date.
  const auto& stamps = ix->Report().stampPaths;
  for (const char* p : {".dornic/issues/a/dup.md", ".dornic/issues/a/dup/kid.md", ".dornic/issues/b/dup.md",
                        ".dornic/issues/b/other.md"})
    EXPECT_TRUE(std::ranges::find(stamps, p) != stamps.end()) << p;
}

TEST_F(VerdictsTest, StoredVerdictsThatNoLongerHoldAreWrittenAgain) {
  for (const char* p : {".dornic/issues/a.md", ".dornic/issues/b.md", ".dornic/issues/a/dup.md",
                        ".dornic/issues/b/dup.md"})
    Write(p, IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  Strings names = NameVerdicts();
  // A damaged verdict, seen by the read pass only because refusals exist.
  Exec("UPDATE file_verdicts SET verdict = 'kept' WHERE path = '.dornic/issues/a/dup.md'");
  // A generation this handle did not write. That it turns up as foundGeneration below shows the
  // pass read it from the database.
  Exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('generation', 'OTHER')");
  EXPECT_EQ(Show(ix->Refresh()), "false");  // verdicts alone are no change
  // Although the pass reports no change, it did write a verdict, so the generation must move on;
  // otherwise holders of old stamps would not learn of the corrected path.
  EXPECT_NE(ix->Report().generation, "OTHER");
  EXPECT_EQ(ix->Report().foundGeneration, "OTHER");
  // The verdict of b/dup.md was still right, so just the corrected path is listed.
  EXPECT_EQ(ix->Report().stampPaths, Strings{".dornic/issues/a/dup.md"});
  EXPECT_EQ(Rows("SELECT verdict FROM file_verdicts WHERE path = '.dornic/issues/a/dup.md'"), Strings{"repeated-id"});
  EXPECT_EQ(NameVerdicts(), names);
}

// Each warning names the first other copy in path order and counts the rest, which is copies minus
// two: here 3 - 2 = 1. So a/dup.md names b/dup.md, while b/dup.md and c/dup.md both name a/dup.md.
TEST_F(VerdictsTest, ThreeCopiesNameOneOtherAndCountTheRest) {
  for (const char* p : {".dornic/issues/a.md", ".dornic/issues/b.md", ".dornic/issues/c.md", ".dornic/issues/a/dup.md",
                        ".dornic/issues/b/dup.md", ".dornic/issues/c/dup.md"})
    Write(p, IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_EQ(Texts(ix->Report().Warnings),
            (Strings{"duplicate .dornic/issues/a/dup.md: duplicate id \"dup\": also the id of .dornic/issues/b/dup.md "
                     "and 1 more; all are left out",
                     "duplicate .dornic/issues/b/dup.md: duplicate id \"dup\": also the id of .dornic/issues/a/dup.md "
                     "and 1 more; all are left out",
                     "duplicate .dornic/issues/c/dup.md: duplicate id \"dup\": also the id of .dornic/issues/a/dup.md "
                     "and 1 more; all are left out"}));
}

// An alias clash costs a file just the disputed name. Its id is still unique, so unlike with a
// repeated id the file stays kept and unmarked.
TEST_F(VerdictsTest, AliasClashesAreRefusedButKeepTheirFiles) {
  struct Case {
    std::string name;
    std::string aFront, bFront;
    Strings names, warnings;
  };
  // When an alias meets an id, the alias holder is the refused path and the id's file the other
  // one, flags 1 and 0. When two aliases meet, the later path is refused and the earlier is the
  // other, flags 1 and 1. Either way a single file is warned about.
  const Case cases[] = {
      {"an alias that is another id",
       "aliases: [b]\n",
       "",
       {"issue|b|duplicate|.dornic/issues/a.md|.dornic/issues/b.md|1|0"},
       {"duplicate .dornic/issues/a.md: duplicate alias \"b\": the id of .dornic/issues/b.md"}},
      {"one alias on two files",
       "aliases: [same]\n",
       "aliases: [same]\n",
       {"issue|same|duplicate|.dornic/issues/b.md|.dornic/issues/a.md|1|1"},
       {"duplicate .dornic/issues/b.md: duplicate alias \"same\": also an alias of .dornic/issues/a.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(".dornic/issues/a.md", IssueText(c.aFront));
    Write(".dornic/issues/b.md", IssueText(c.bFront));
    // Both cases rewrite the same two files in one store; the rebuild decides each afresh.
    auto ix = MustOpen(ModeRebuild);
    ASSERT_TRUE(ix);
    EXPECT_EQ(FileVerdicts(), (Strings{".dornic/issues/a.md|issue|kept", ".dornic/issues/b.md|issue|kept"}));
    EXPECT_TRUE(Excluded().empty());
    EXPECT_EQ(NameVerdicts(), c.names);
    EXPECT_EQ(Texts(ix->Report().Warnings), c.warnings);
  }
}

// The issue and the note share both id and alias, and still nothing clashes, as names are compared
// within one kind.
TEST_F(VerdictsTest, KindsAreDecidedApart) {
  Write(".dornic/issues/x.md", IssueText("aliases: [shared]\n"));
  Write(".dornic/knowledge/x.md", NoteText("aliases: [shared]\n"));
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_TRUE(NameVerdicts().empty());
  EXPECT_TRUE(ix->Report().Warnings.empty());
  EXPECT_EQ(FileVerdicts(), (Strings{".dornic/issues/x.md|issue|kept", ".dornic/knowledge/x.md|note|kept"}));
}

TEST_F(VerdictsTest, UnfitFilesRefuseTheirNames) {
  Write(".dornic/issues/a.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  // A changed file that now has findings: kept, but its names unusable.
  Write(".dornic/issues/a.md", IssueText("aliases: [al, Bad_Alias]\n"));
  // A file under a directory without its node file only claims its names.
  Write(".dornic/issues/lost/o.md", IssueText());
  ASSERT_EQ(Show(ix->Refresh()), "true");
  // o.md has no row here: a file in a directory without its node file gets no verdict, though its
  // name is refused below.
  EXPECT_EQ(FileVerdicts(), Strings{".dornic/issues/a.md|issue|kept"});
  // The usable alias al is refused along with the id a, because the whole file is unfit. Bad_Alias
  // gets no row at all. The flag 1 marks al as an alias.
  EXPECT_EQ(NameVerdicts(), (Strings{"issue|a|unusable|.dornic/issues/a.md||0|0",
                                     "issue|al|unusable|.dornic/issues/a.md||1|0",
                                     "issue|o|unusable|.dornic/issues/lost/o.md||0|0"}));
}

TEST_F(VerdictsTest, FastPathTakesAtMost256ChangedPaths) {
  // A stale verdict row that only a full decision drops shows which path a
  // write pass took; both keep every real verdict the same.
  for (int i = 0; i < 257; i++) Write(".dornic/issues/i" + std::to_string(i) + ".md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  struct Case {
    int edited;
    bool isFull;
  };
  // The bound is inclusive: 256 changed paths still take the fast path and 257 do not. That is why
  // the store holds 257 files, so that the second case can edit them all.
  for (auto [edited, isFull] : {Case{256, false}, Case{257, true}}) {
    SCOPED_TRACE(edited);
    // No file backs this row. OR REPLACE is needed because the fast path of the first case leaves
    // the row in place for the second.
    Exec("INSERT OR REPLACE INTO file_verdicts (path, kind, id, verdict) VALUES ('.dornic/issues/ghost.md', 'issue', "
         "'ghost', 'kept')");
    // The label carries the case's number, e256 and then e257, so the second round changes the
    // content of files the first one already edited.
    for (int i = 0; i < edited; i++)
      Write(".dornic/issues/i" + std::to_string(i) + ".md", IssueText("labels: [e" + std::to_string(edited) + "]\n"));
    ASSERT_EQ(Show(ix->Refresh()), "true");
    // Guards the premise: if fewer files were seen as changed, the case would not test the bound.
    EXPECT_EQ(ix->Report().parsed.size(), static_cast<std::size_t>(edited));
    EXPECT_EQ(Rows("SELECT count(*) FROM file_verdicts WHERE path = '.dornic/issues/ghost.md'"),
              Strings{isFull ? "0" : "1"});
    EXPECT_EQ(Rows("SELECT count(*) FROM file_verdicts WHERE verdict = 'kept' AND path <> "
                   "'.dornic/issues/ghost.md'"),
              Strings{"257"});
    // The ghost row must not be counted, even in the case where it survives.
    EXPECT_EQ(ix->Report().Indexed, 257);
  }
}

TEST_F(VerdictsTest, FastPathGivesWayToAClashAndRecordsNewAndRemovedFiles) {
  Write(".dornic/issues/a.md", IssueText());
  Write(".dornic/issues/b.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  Write(".dornic/issues/c.md", IssueText());
  Remove(".dornic/issues/b.md");
  ASSERT_EQ(Show(ix->Refresh()), "true");
  EXPECT_EQ(FileVerdicts(), (Strings{".dornic/issues/a.md|issue|kept", ".dornic/issues/c.md|issue|kept"}));
  // The removed file is listed as well as the new one, so that holders drop its stamp. The
  // untouched a.md is not.
  EXPECT_EQ(ix->Report().stampPaths, (Strings{".dornic/issues/b.md", ".dornic/issues/c.md"}));
  // A new alias that is an existing id clashes: the full decision runs.
  Write(".dornic/issues/c.md", IssueText("aliases: [a]\n"));
  // The file c.md is the only change, well below the bound, so it is the clash and not the number
  // of paths that calls for the full decision.
  ASSERT_EQ(Show(ix->Refresh()), "true");
  EXPECT_EQ(NameVerdicts(), Strings{"issue|a|duplicate|.dornic/issues/c.md|.dornic/issues/a.md|1|0"});
}

TEST(MirroredDirs, AddsEachRootsCopyOnce) {
  // Each directory is followed by its copy under the other root: r1/a/dup gives r2/a/dup. The
  // third entry repeats the first and adds nothing, and x/dup has no root to swap, so four entries
  // give five.
  std::vector<tree::RepeatedIDDir> dirs{{"r1/a/dup", "dup", "r1"}, {"r2/b/dup", "dup", "r2"}, {"r1/a/dup", "dup", "r1"},
                                        {"x/dup", "dup", ""}};
  Strings got;
  for (const auto& d : mirroredDirs(dirs, {"r1", "r2"})) got.push_back(d.Path + " " + d.Root);
  EXPECT_EQ(got, (Strings{"r1/a/dup r1", "r2/a/dup r2", "r2/b/dup r2", "r1/b/dup r1", "x/dup "}));
}

}  // namespace
}  // namespace dornic::index
