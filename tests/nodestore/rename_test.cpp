/*
 * Covers what a rename does to a node and to everything that names it. renameRefs is checked on
 * bare lists first; after that, Move gets a new ID and the tests compare whole files with the text
 * they should hold. A rename moves the file and its children directory, keeps the old ID as an
 * alias, and replaces the old names in references of the same kind and in Notes that cite a moved
 * path. Files that cannot be parsed do not stop it but are reported where they lie afterwards.
 */
#include <gtest/gtest.h>

#include "nodefile/etag.h"
#include "nodestore/gitstore.h"
#include "nodestore/move.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::IssueText;
using gitstore::NoteText;
using gitstore::V;

// An entry that matches one of the names becomes the new ID, and further copies of that ID are
// dropped. If no entry matches, the list comes back as it was and changed is false, even when it
// already holds the new ID twice.
TEST(RenameRefs, RenamesEveryNameAndKeepsTheFirstNewID) {
  struct Case {
    V entries;
    V want;
    bool changed;
  };
  const V names{"old", "a1"};
  // In the first case "old" turns into "new", so "a1" and the "new" that was there would repeat it
  // and go. The doubled "y" has nothing to do with the rename and stays.
  const Case cases[] = {
      {{"x", "old", "a1", "new", "y", "y"}, {"x", "new", "y", "y"}, true},
      {{"new", "old"}, {"new"}, true},
      {{"a1"}, {"new"}, true},
      {{"x", "x", "new", "new"}, {"x", "x", "new", "new"}, false},
      {{"OLD", "old "}, {"OLD", "old "}, false},
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    auto [got, changed] = renameRefs(c.entries, names, "new");
    EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.entries);
    EXPECT_EQ(changed, c.changed) << ::testing::PrintToString(c.entries);
  }
}

TEST(Rename, AnIssueRenameRenamesItsReferencesInBothRootsAndTheNotesNamingItsFile) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText({.aliases = {"x1"}, .body = "# Intro\n"}));
  st.Write(".dornic/issues/x/child.md", IssueText());
  // x1 and x are two names of the same issue, so both become y and collapse into one: a, x1, x
  // ends as a, y.
  st.Write(".dornic/issues/o.md", IssueText({.deps = {"a", "x1", "x"}, .related = {"x"}}));
  st.Write(".dornic/issues-closed/c.md", IssueText({.status = "done", .deps = {"x"}}));
  st.Write(".dornic/issues/u.md", IssueText({.deps = {"X", "a"}}));
  // One ref has an anchor, and the other points to a child that moves along with the directory.
  // The path part changes in both, and "#Intro" is kept.
  st.Write(".dornic/knowledge/n.md", NoteText({.refs = {".dornic/issues/x.md#Intro", ".dornic/issues/x/child.md"}}));
  // The x in superseded-by is the ID of a Note, not of the issue being renamed, so this file must
  // keep its bytes.
  std::string successor = NoteText({.supersededBy = {"x"}});
  st.Write(".dornic/knowledge/s.md", successor);

  auto got = Move(Issues(st.s), "x", {.ID = "y"}, "");
  ASSERT_TRUE(got) << got.error().Message();
  const Moved& m = got->Moved;
  EXPECT_EQ(m.ID, "y");
  EXPECT_EQ(m.OldID, "x");
  EXPECT_EQ(m.Path, ".dornic/issues/y.md");
  EXPECT_EQ(m.OldPath, ".dornic/issues/x.md");
  // The old ID is appended after the existing aliases, so the issue still answers to x.
  std::string own = IssueText({.aliases = {"x1", "x"}, .body = "# Intro\n"});
  EXPECT_EQ(st.Read(".dornic/issues/y.md"), own);
  EXPECT_EQ(m.ETag, nodefile::ETag(own));
  EXPECT_FALSE(st.Has(".dornic/issues/x.md"));
  EXPECT_TRUE(st.Has(".dornic/issues/y/child.md"));
  EXPECT_EQ(st.Read(".dornic/issues/o.md"), IssueText({.deps = {"a", "y"}, .related = {"y"}}));
  EXPECT_EQ(st.Read(".dornic/issues-closed/c.md"), IssueText({.status = "done", .deps = {"y"}}));
  EXPECT_EQ(st.Read(".dornic/issues/u.md"), IssueText({.deps = {"X", "a"}})) << "names match exactly";
  EXPECT_EQ(st.Read(".dornic/knowledge/n.md"),
            NoteText({.refs = {".dornic/issues/y.md#Intro", ".dornic/issues/y/child.md"}}));
  EXPECT_EQ(st.Read(".dornic/knowledge/s.md"), successor) << "Note references are another kind's";
  // Lists the files whose refs to a path were rewritten. The changes to deps and related in o.md
  // and c.md do not appear here.
  EXPECT_EQ(m.RefsRewritten, V{".dornic/knowledge/n.md"});
  // Both roots are listed, although the test never creates a children directory for x in the
  // closed one.
  EXPECT_EQ(m.ChildrenDirs, (std::vector<tree::DirRename>{{".dornic/issues/x", ".dornic/issues/y"},
                                                          {".dornic/issues-closed/x", ".dornic/issues-closed/y"}}));
  EXPECT_TRUE(m.Unread.empty());
  EXPECT_TRUE(m.UnreadNotes.empty());
  EXPECT_TRUE(m.LeftInPlace.empty());
}

TEST(Rename, ANoteRenameRenamesSupersededByAndItsOwnRefsInOneRewrite) {
  GitStore st;
  // The Note names itself through its alias n1. After the rename that entry is dropped and not
  // turned into m, so the Note does not end up superseded by itself.
  st.Write(".dornic/knowledge/n.md", NoteText({.refs = {".dornic/knowledge/n.md#Top", ".dornic/knowledge/n/c.md"},
                                               .supersededBy = {"n1", "other"},
                                               .aliases = {"n1"}}));
  st.Write(".dornic/knowledge/n/c.md", NoteText());
  // Both entries mean the renamed Note, so a single m remains.
  st.Write(".dornic/knowledge/o.md", NoteText({.supersededBy = {"n1", "n"}}));
  st.Write(".dornic/knowledge/other.md", NoteText());
  std::string dependent = IssueText({.deps = {"n"}});
  st.Write(".dornic/issues/i.md", dependent);

  auto got = Move(Notes(st.s), "n", {.ID = "m"}, "");
  ASSERT_TRUE(got) << got.error().Message();
  std::string own = NoteText({.refs = {".dornic/knowledge/m.md#Top", ".dornic/knowledge/m/c.md"},
                              .supersededBy = {"other"},
                              .aliases = {"n1", "n"}});
  EXPECT_EQ(st.Read(".dornic/knowledge/m.md"), own);
  EXPECT_EQ(got->Moved.ETag, nodefile::ETag(own));
  EXPECT_EQ(st.Read(".dornic/knowledge/o.md"), NoteText({.supersededBy = {"m"}}));
  EXPECT_TRUE(st.Has(".dornic/knowledge/m/c.md"));
  EXPECT_EQ(st.Read(".dornic/issues/i.md"), dependent);
  EXPECT_EQ(got->Moved.RefsRewritten, V{".dornic/knowledge/m.md"});
}

TEST(Rename, ToAnAliasOfItsOwnSwapsTheAliasForTheOldID) {
  GitStore st;
  // y stops being an alias because it becomes the ID, and x is added at the end: y, z turns into
  // z, x.
  st.Write(".dornic/issues/x.md", IssueText({.aliases = {"y", "z"}}));
  auto got = Move(Issues(st.s), "x", {.ID = "y"}, "");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(st.Read(".dornic/issues/y.md"), IssueText({.aliases = {"z", "x"}}));
}

TEST(Rename, FilesNotCheckedAreListedAtTheirPlacesAfterTheMove) {
  GitStore st;
  std::string commented = NoteText({.aliases = {"n1"}});
  commented.insert(4, "# by hand\n");
  st.Write(".dornic/knowledge/n.md", commented);
  // This broken Note lies in the children directory of n, so it moves without being read, and the
  // report must give its new place, m/bad.md.
  st.Write(".dornic/knowledge/n/bad.md", "---\ntitle: [\n---\n");
  st.Write(".dornic/knowledge/o.md", "---\ntitle: T\nsuperseded-by: [n\n---\n");
  auto note = Move(Notes(st.s), "n", {.ID = "m"}, "");
  ASSERT_TRUE(note) << note.error().Message();
  EXPECT_EQ(note->Moved.Unread, (V{".dornic/knowledge/m/bad.md", ".dornic/knowledge/o.md"}));
  EXPECT_TRUE(note->Moved.UnreadNotes.empty()) << "a Note unread as a node is not read again";
  // Adding the old ID as an alias rewrites the Note and loses the comment, which is reported under
  // the new path.
  EXPECT_EQ(note->Moved.Effects.DroppedComments.Paths(), V{".dornic/knowledge/m.md"});
  EXPECT_EQ(st.Read(".dornic/knowledge/m/bad.md"), "---\ntitle: [\n---\n");

  st.Write(".dornic/issues/x.md", IssueText());
  st.Write(".dornic/issues/broken.md", "---\nstatus: [\n---\n");
  auto issue = Move(Issues(st.s), "x", {.ID = "y"}, "");
  ASSERT_TRUE(issue) << issue.error().Message();
  EXPECT_EQ(issue->Moved.Unread, V{".dornic/issues/broken.md"});
  // Renaming an issue also searches the Notes for refs to its file, so unreadable Notes are listed
  // apart from unreadable issues. The order differs from Unread above: o.md comes before m/bad.md.
  EXPECT_EQ(issue->Moved.UnreadNotes, (V{".dornic/knowledge/o.md", ".dornic/knowledge/m/bad.md"}));
}

}  // namespace
}  // namespace dornic::nodestore
