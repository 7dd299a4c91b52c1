/*
 * Runs Move on small trees of Issues and Notes written into a GitStore and looks at what is left
 * on disk. Successful moves are checked for new paths, rewritten Refs and the values reported in
 * Moved; refused or failed ones for their message and for files that hold the same bytes as
 * before. Most tests go through Move itself, with Issues(st.s) as the kind. The one that breaks a
 * file step calls planNodeMove and Apply by hand, because the rename it replaces belongs to the
 * plan and has to be swapped between those two steps.
 */
#include "nodestore/move.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "nodefile/etag.h"
#include "nodestore/gitstore.h"
#include "tree/errors.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::HookDisk;
using gitstore::IssueText;
using gitstore::NoteText;
using gitstore::Snapshot;
using gitstore::V;

TEST(Move, ReparentingMovesTheSubtreeAndTheRefsBelowIt) {
  GitStore st;
  std::string commented = IssueText();
  // Four bytes is the length of an opening "---\n", so the YAML comment lands as the first line of
  // the front matter. Decoding and encoding the file again could drop it, which the byte
  // comparison after the move would show.
  commented.insert(4, "# by hand\n");
  st.Write(".dornic/issues/a.md", commented);
  st.Write(".dornic/issues/a/b.md", IssueText());
  st.Write(".dornic/issues/p.md", IssueText());
  // ab.md begins with the same letters as a but is no part of its subtree. Its Ref has to come out
  // unchanged, which a plain text prefix match on ".dornic/issues/a" would get wrong.
  st.Write(".dornic/issues/ab.md", IssueText());
  // The Refs cover each form the rewrite meets: a fragment, which is kept; a file and a directory
  // below the moved path; a lookalike sibling; an untidy spelling, "./.dornic/issues//a.md", which
  // comes out normalised as ".dornic/issues/p/a.md"; and src/a.md, which merely shares the file
  // name.
  st.Write(".dornic/knowledge/n.md",
           NoteText({.refs = {".dornic/issues/a.md#Intro", ".dornic/issues/a/b.md", ".dornic/issues/a",
                              ".dornic/issues/ab.md", "./.dornic/issues//a.md", "src/a.md"}}));

  // The etag is taken from the bytes with the inserted comment, so it matches the file on disk; a
  // mismatch would end in the etag refusal tested further down.
  auto got = Move(Issues(st.s), "a", {.Parent = "p", .IsReparented = true}, nodefile::ETag(commented));
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(st.Read(".dornic/issues/p/a.md"), commented) << "a pure re-parent keeps the bytes";
  EXPECT_TRUE(st.Has(".dornic/issues/p/a/b.md"));
  EXPECT_FALSE(st.Has(".dornic/issues/a"));
  EXPECT_EQ(st.Read(".dornic/knowledge/n.md"),
            NoteText({.refs = {".dornic/issues/p/a.md#Intro", ".dornic/issues/p/a/b.md", ".dornic/issues/p/a",
                               ".dornic/issues/ab.md", ".dornic/issues/p/a.md", "src/a.md"}}));
  const Moved& m = got->Moved;
  EXPECT_EQ(m.ID, "a");
  EXPECT_EQ(m.Path, ".dornic/issues/p/a.md");
  EXPECT_EQ(m.ETag, nodefile::ETag(commented));
  EXPECT_TRUE(m.Effects.DroppedComments.Paths().empty());
  // Each entry pairs a children directory with its new place. The open root's pair is first: a
  // becomes p/a, and b.md is found below it.
  EXPECT_EQ(m.ChildrenDirs[0], (tree::DirRename{".dornic/issues/a", ".dornic/issues/p/a"}));

  // A closed Issue below an open parent stays in its own root.
  st.Write(".dornic/issues-closed/z.md", IssueText({.status = "done"}));
  auto closed = Move(Issues(st.s), "z", {.Parent = "p", .IsReparented = true}, "");
  ASSERT_TRUE(closed) << closed.error().Message();
  // The parent's id becomes a directory under the root z already lies in, though p.md itself is in
  // the open root. Status picks the root and the parent only the path below it.
  EXPECT_EQ(closed->Moved.Path, ".dornic/issues-closed/p/z.md");
  EXPECT_TRUE(st.Has(".dornic/issues-closed/p/z.md"));

  // Back to the top of the tree.
  auto top = Move(Issues(st.s), "a", {.IsReparented = true}, "");
  ASSERT_TRUE(top) << top.error().Message();
  EXPECT_EQ(top->Moved.Path, ".dornic/issues/a.md");
  EXPECT_TRUE(st.Has(".dornic/issues/a/b.md"));
}

TEST(Move, TheSameIDUnderTheSameParentWritesNothingAndStillSyncs) {
  GitStore st;
  st.Write(".dornic/issues/p.md", IssueText());
  st.Write(".dornic/issues/p/x.md", IssueText());
  auto before = Snapshot(st);
  int syncs = 0;
  // The callback counts its calls and answers false without an error, and the move must still
  // succeed. The count shows that the sync runs once even when there is nothing to write.
  auto k = Issues(st.s).WithSync([&] {
    ++syncs;
    return platform::Result<bool>(false);
  });
  // IsReparented stays false, so the missing Parent means "leave it under p". With the flag set,
  // the same missing Parent sent a to the top of the tree in the test above.
  auto got = Move(k, "x", {.ID = "x"}, "");
  ASSERT_TRUE(got) << got.error().Message();
  const Moved& m = got->Moved;
  EXPECT_EQ(m.ID, m.OldID);
  EXPECT_EQ(m.Path, ".dornic/issues/p/x.md");
  EXPECT_EQ(m.Path, m.OldPath);
  EXPECT_EQ(m.ETag, nodefile::ETag(IssueText()));
  // Holds for an empty list too; what counts is that no listed directory changes its name.
  for (const tree::DirRename& d : m.ChildrenDirs) EXPECT_EQ(d.Old, d.New);
  EXPECT_TRUE(m.Unread.empty() && m.UnreadNotes.empty() && m.RefsRewritten.empty());
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(Snapshot(st), before);
}

// The refusals come in a fixed order, all before anything is written: the
// plan (id rules, a taken id, a parent below the node), the claims of files
// the tree left out, the tree's problems, and last the etag.
TEST(Move, RefusalsComeInTheirOrderAndWriteNothing) {
  struct Case {
    std::string name;
    Destination dest;
    // A part of the expected message; "{etag}" in it stands for the etag of x.md, filled in by the
    // loop.
    std::string want;
  };
  const Case cases[] = {
      {"taken", {.ID = "o"}, ".dornic/issues/o.md: id \"o\" is already taken by issue o"},
      {"alias", {.ID = "oa"}, ".dornic/issues/o.md: id \"oa\" is already an alias of issue o"},
      {"rules", {.ID = "Y"}, ".dornic/issues/x.md: invalid id \"Y\": upper-case letter \"Y\"; ids are lower-case"},
      {"subtree",
       {.Parent = "xc", .IsReparented = true},
       ".dornic/issues/x.md: cannot move an issue below itself or its own descendants: x cannot go below xc"},
      {"left out",
       {.ID = "dup"},
       ".dornic/issues/dup.md: id \"dup\" is already taken by this file, left out for the duplicate id \"dup\""},
      {"problem", {.ID = "y"}, ".dornic/issues-closed/y: directory without its node file: no y.md beside it"},
      {"etag",
       {.ID = "free"},
       ".dornic/issues/x.md: etag 0000000000000000 does not match the file's etag {etag}; show the issue again"},
      {"parent", {.Parent = "nope", .IsReparented = true}, "id \"nope\" not found"},
  };
  // One store serves all the cases. That works only because a refusal writes nothing: a case that
  // changed a file would alter the tree the later ones are tried on.
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  st.Write(".dornic/issues/x/xc.md", IssueText());
  st.Write(".dornic/issues/o.md", IssueText({.aliases = {"oa"}}));
  // Two files claim the id dup, so the tree leaves this one out. The id must still count as taken,
  // since x renamed to dup would land on exactly this path.
  st.Write(".dornic/issues/dup.md", IssueText());
  st.Write(".dornic/issues/q/dup.md", IssueText());
  st.Write(".dornic/issues/q.md", IssueText());
  // The directory y has no y.md beside it. It is there in every case, but blocks only the move to
  // the id y; the move to free gets past it and is stopped by the etag.
  st.Write(".dornic/issues-closed/y/z.md", IssueText());
  auto before = Snapshot(st);
  for (const Case& c : cases) {
    // The wrong etag goes into every call. A case that reports something else therefore shows that
    // its check comes before the etag's.
    auto got = Move(Issues(st.s), "x", c.dest, "0000000000000000");
    ASSERT_FALSE(got) << c.name;
    std::string want = c.want;
    if (auto at = want.find("{etag}"); at != std::string::npos) want.replace(at, 6, nodefile::ETag(IssueText()));
    EXPECT_NE(got.error().Message().find(want), std::string::npos) << c.name << ": " << got.error().Message();
    EXPECT_EQ(Snapshot(st), before) << c.name;
  }
}

// What the request asks is refused with no file at fault, which check would
// not find; a node file that does not parse is the file's fault.
TEST(Move, ARefusedRequestIsNoFaultOfTheFile) {
  struct Case {
    std::string name, ref;
    Destination dest;
    // True when the request itself is refused, false when the node's file is at fault.
    bool isValidation;
    // The node whose subtree the wanted parent lies in, empty for other refusals. A node counts as
    // part of its own subtree, so moving xc below xc gives "xc".
    std::string childrenOf;
  };
  const Case cases[] = {
      {"rules", "x", {.ID = "Y"}, true, ""},
      {"subtree", "x", {.Parent = "xc", .IsReparented = true}, true, "x"},
      {"itself", "xc", {.Parent = "xc", .IsReparented = true}, true, "xc"},
      {"broken", "b", {.ID = "c"}, false, ""},
  };
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  st.Write(".dornic/issues/x/xc.md", IssueText());
  st.Write(".dornic/issues/b.md", "---\ntitle: [broken\n---\n");
  for (const Case& c : cases) {
    auto got = Move(Issues(st.s), c.ref, c.dest, "");
    ASSERT_FALSE(got) << c.name;
    auto* fe = platform::As<FileError>(got.error());
    ASSERT_NE(fe, nullptr) << c.name << ": " << got.error().Message();
    EXPECT_EQ(fe->IsValidation, c.isValidation) << c.name;
    EXPECT_EQ(fe->ChildrenOf, c.childrenOf) << c.name;
  }
}

// Plan failures injected at each file step: whatever had been applied is
// undone and the disk is as it was.
TEST(Move, AFailedStepOfThePlanUndoesEverything) {
  // Counts calls of the rename primitive. At 1 the first rename already fails; at 2 one has really
  // happened on disk and has to be taken back.
  for (int failAt : {1, 2}) {
    GitStore st;
    st.Write(".dornic/issues/x.md", IssueText());
    st.Write(".dornic/issues/x/child.md", IssueText());
    st.Write(".dornic/issues/o.md", IssueText({.deps = {"x"}}));
    st.Write(".dornic/knowledge/n.md", NoteText({.refs = {".dornic/issues/x/child.md"}}));
    auto before = Snapshot(st);
    auto k = Issues(st.s);
    auto loaded = k.load();
    ASSERT_TRUE(loaded) << loaded.error().Message();
    auto node = loaded->Lookup("x");
    ASSERT_TRUE(node);
    auto mv = planNodeMove(k, *loaded, *node, {"y", ""});
    ASSERT_TRUE(mv) << mv.error().Message();
    int calls = 0;
    mv->Move.Plan.primitives().rename = [&](const std::string& from, const std::string& to) -> platform::Result<> {
      // The test is for equality, so just one call fails and later ones reach std::rename. With >=
      // the renames that undo the plan would fail as well, and the snapshot could not match.
      if (++calls == failAt) return platform::Fail(platform::MakeLinkError("rename", from, to, platform::Errno(EIO)));
      if (std::rename(from.c_str(), to.c_str()) != 0) return platform::Fail(platform::Errno(errno));
      return {};
    };
    auto applied = mv->Move.Plan.Apply();
    ASSERT_FALSE(applied) << failAt;
    EXPECT_FALSE(k.applyChangedFailure(applied.error())) << failAt;
    EXPECT_EQ(Snapshot(st), before) << failAt << ": " << applied.error().Message();
  }
}

// Between planning and applying another writer changes a file the move is
// about to rewrite, or puts a file at the new path: the move fails and
// nothing stays changed. The change is made when the name check reads the
// unparsable file for its aliases, after every file was read for the plan.
TEST(Move, AChangeBetweenPlanningAndApplyingFailsAndUndoesEverything) {
  struct Case {
    std::string rel, bytes, want;
  };
  const Case cases[] = {
      {".dornic/knowledge/n.md", "theirs\n",
       ".dornic/knowledge/n.md: changed since this command read it; run the command again"},
      {".dornic/issues/y.md", "theirs\n",
       ".dornic/issues/x.md: .dornic/issues/y.md: the move's target path already exists"},
  };
  for (const Case& c : cases) {
    GitStore st;
    st.Write(".dornic/issues/x.md", IssueText());
    st.Write(".dornic/issues/o.md", IssueText({.deps = {"x"}}));
    st.Write(".dornic/issues/broken.md", "---\nstatus: [\n---\n");
    st.Write(".dornic/knowledge/n.md", NoteText({.refs = {".dornic/issues/x.md"}}));
    auto disk = std::make_shared<HookDisk>();
    int reads = 0;
    disk->onRead = [&](const std::string& path) {
      // The path is compared first, so only reads of broken.md are counted. The first passes
      // untouched; the second makes the change, once. Writing on the first could be too early, as
      // the plan might then take the other writer's bytes for its own starting point.
      if (path == st / ".dornic/issues/broken.md" && ++reads == 2) st.Write(c.rel, c.bytes);
    };
    auto got = Move(Issues(st.s).WithFS(disk), "x", {.ID = "y"}, "");
    ASSERT_FALSE(got) << c.rel;
    EXPECT_EQ(got.error().Message(), c.want);
    EXPECT_EQ(st.Read(".dornic/issues/x.md"), IssueText()) << c.rel;
    EXPECT_EQ(st.Read(".dornic/issues/o.md"), IssueText({.deps = {"x"}})) << c.rel;
    // The other writer's bytes stay: undoing takes back what the move did and must not remove or
    // overwrite a file somebody else has put there.
    EXPECT_EQ(st.Read(c.rel), c.bytes);
  }
}

}  // namespace
}  // namespace dornic::nodestore
