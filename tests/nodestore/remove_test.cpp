/*
 * Exercises the removal of issues and Notes against real files: a GitStore is filled, Remove runs
 * on one kind of node, and the test compares the returned report, the files left and the error
 * text. Refusals and failures are framed by two Snapshots, so a write that is left behind makes
 * the test fail. Two tests take the operation apart into load, planNodeRemoval and Apply, because
 * they need to change a file or break a step between planning and applying. The order matters
 * there: a plan holds what was read when it was made, and Apply works against the files as they
 * are by then.
 */
#include "nodestore/remove.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "nodefile/etag.h"
#include "nodestore/gitstore.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::IssueText;
using gitstore::NoteText;
using gitstore::Snapshot;
using gitstore::V;
using Dropped = std::map<std::string, V>;

// An entry under deps blocks the removal, while one under related does not. So bb and zz are named
// in the refusal, and r, which only relates to x, is not.
TEST(Remove, DependentsRefuseTheRemovalUnlessTheirEntriesMayBeDropped) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText({.aliases = {"x1"}}));
  st.Write(".dornic/issues/bb.md", IssueText({.deps = {"x", "k"}}));
  st.Write(".dornic/issues/aa.md", IssueText());
  // zz refers to the node twice, by its alias under deps and by its ID under related, so both
  // names must be searched for in both keys.
  st.Write(".dornic/issues/aa/zz.md", IssueText({.deps = {"x1"}, .related = {"x"}}));
  st.Write(".dornic/issues-closed/r.md", IssueText({.status = "done", .related = {"x"}}));
  // These two entries differ from x only by case and by a trailing space. Neither may count as a
  // reference, or k would show up among the dependents and be rewritten.
  st.Write(".dornic/issues/k.md", IssueText({.deps = {"X", "x "}}));
  auto before = Snapshot(st);

  // The third argument is the etag to match, where an empty one skips the check. The last one says
  // whether entries that block may be dropped.
  auto refused = Remove(Issues(st.s), "x", "", false);
  ASSERT_FALSE(refused);
  auto* d = platform::As<DependentsError>(refused.error());
  ASSERT_NE(d, nullptr) << refused.error().Message();
  EXPECT_EQ(refused.error().Message(), ".dornic/issues/x.md: issue x is a dependency of zz, bb");
  // The file aa/zz.md sorts before bb.md, so zz comes first although bb is the lower ID. The
  // Dropped lists further down run by ID instead: bb before zz, and r before zz.
  EXPECT_EQ(d->Dependents, (V{"zz", "bb"})) << "in the order of their files";
  EXPECT_EQ(Snapshot(st), before);

  // Asking by the alias x1 removes the node x, and entries under either name go: bb held "x" and
  // zz held "x1".
  auto got = Remove(Issues(st.s), "x1", "", true);
  ASSERT_TRUE(got) << got.error().Message();
  const Removed& r = got->Removed;
  EXPECT_EQ(r.ID, "x");
  EXPECT_EQ(r.Path, ".dornic/issues/x.md");
  EXPECT_EQ(r.Dropped, (Dropped{{"deps", {"bb", "zz"}}, {"related", {"r", "zz"}}}));
  EXPECT_FALSE(st.Has(".dornic/issues/x.md"));
  EXPECT_EQ(st.Read(".dornic/issues/bb.md"), IssueText({.deps = {"k"}}));
  // zz loses its sole entry in both lists, and the result must be byte for byte the text of an
  // issue that never had any.
  EXPECT_EQ(st.Read(".dornic/issues/aa/zz.md"), IssueText());
  EXPECT_EQ(st.Read(".dornic/issues-closed/r.md"), IssueText({.status = "done"}));
  EXPECT_EQ(st.Read(".dornic/issues/k.md"), IssueText({.deps = {"X", "x "}})) << "names match exactly";
}

TEST(Remove, ReferencesThatDoNotBlockAreDroppedWithoutAsking) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  std::string commented = IssueText({.related = {"x"}});
  // Offset 4 is just past the opening "---" line, so the comment lands inside the front matter.
  // Rewriting o.md loses it, which the removal has to report under DroppedComments.
  commented.insert(4, "# by hand\n");
  st.Write(".dornic/issues/o.md", commented);
  // The list is never closed, so this front matter cannot be parsed. Whether it refers to x stays
  // unknown: the removal goes on, lists the file as Unread and leaves its bytes alone.
  st.Write(".dornic/issues/broken.md", "---\nrelated: [x\n---\n");
  auto issue = Remove(Issues(st.s), "x", "", false);
  ASSERT_TRUE(issue) << issue.error().Message();
  EXPECT_EQ(issue->Removed.Dropped, (Dropped{{"related", {"o"}}}));
  EXPECT_EQ(issue->Removed.Unread, V{".dornic/issues/broken.md"});
  EXPECT_EQ(issue->Removed.Effects.DroppedComments.Paths(), V{".dornic/issues/o.md"});
  EXPECT_EQ(st.Read(".dornic/issues/broken.md"), "---\nrelated: [x\n---\n");

  st.Write(".dornic/knowledge/old.md", NoteText());
  st.Write(".dornic/knowledge/new.md", NoteText({.supersededBy = {"old", "other"}}));
  int syncs = 0;
  // The hook counts its calls. One file is removed and another rewritten, yet it must run once for
  // the whole removal, and its true result comes back as IsSynced.
  auto note = Remove(Notes(st.s).WithSync([&] {
    ++syncs;
    return platform::Result<bool>(true);
  }),
                     "old", "", false);
  ASSERT_TRUE(note) << note.error().Message();
  EXPECT_EQ(note->Removed.Dropped, (Dropped{{"superseded-by", {"new"}}}));
  // No Note called "other" exists in this store, but its entry stays: a removal takes out the
  // names of the removed node and does not tidy up the rest.
  EXPECT_EQ(st.Read(".dornic/knowledge/new.md"), NoteText({.supersededBy = {"other"}}));
  EXPECT_TRUE(note->Removed.Effects.IsSynced);
  EXPECT_EQ(syncs, 1);
}

// Another node's file is read where it lies now; one that cannot be checked
// is unread, one that vanished is nothing.
TEST(PlanRefDrop, ReadsTheOtherFileWhereverItIs) {
  GitStore st;
  // The first case asks for this issue under .dornic/issues, where it does not lie. The rewrite
  // must therefore carry the path in the closed root.
  st.Write(".dornic/issues-closed/moved.md", IssueText({.status = "done", .deps = {"x"}}));
  st.Write(".dornic/issues/broken.md", "---\ndeps: [x\n---\n");
  // A directory with the name of a node file is there but cannot be read as a file, so it counts
  // as unread and not as vanished.
  std::filesystem::create_directories(st / ".dornic/issues/dir.md");
  struct Case {
    std::string rel;
    bool isUnread;
    std::string rewritten;  // "" for no rewrite
  };
  const Case cases[] = {
      {".dornic/issues/moved.md", false, ".dornic/issues-closed/moved.md"},
      {".dornic/issues/gone.md", false, ""},
      {".dornic/issues/broken.md", true, ""},
      {".dornic/issues/dir.md", true, ""},
  };
  auto k = Issues(st.s);
  for (const Case& c : cases) {
    auto got = planRefDrop(k, st / c.rel, {"x"});
    ASSERT_TRUE(got) << c.rel << ": " << got.error().Message();
    EXPECT_EQ(got->isUnread, c.isUnread) << c.rel;
    // The plan holds an absolute path, which is made relative for the comparison. No rewrite at
    // all becomes the empty string of the table.
    EXPECT_EQ(got->rewrite ? k.relative(got->rewrite->Path) : "", c.rewritten) << c.rel;
    if (got->rewrite) {
      EXPECT_EQ(got->keys, V{"deps"});
      EXPECT_TRUE(got->isBlocking);
      // Only the dropped key disappears; the status written before is still in the new content.
      EXPECT_EQ(got->rewrite->Content, IssueText({.status = "done"}));
    }
  }
}

// Each case below passes true for dropping entries, which shows that this permission does not
// extend to children or stray files.
TEST(Remove, ChildrenAndEntriesOfTheChildrenDirectoryRefuse) {
  GitStore st;
  st.Write(".dornic/issues/p.md", IssueText());
  st.Write(".dornic/issues/p/c.md", IssueText());
  // Issue p and Note p share an ID but not their children: the issue counts one child and the Note
  // two, each from its own kind's directories.
  st.Write(".dornic/knowledge/p.md", NoteText());
  st.Write(".dornic/knowledge/p/a.md", NoteText());
  st.Write(".dornic/knowledge/p/b.md", NoteText());
  st.Write(".dornic/issues/s.md", IssueText());
  // The issue lies in the open root and the stray file in the closed one. The children directory
  // has to be looked up under both roots, or this file would go unnoticed.
  st.Write(".dornic/issues-closed/s/junk.txt", "");
  st.Write(".dornic/issues/t.md", IssueText());
  st.Write(".dornic/issues/t/one.txt", "");
  // A name with a leading dot counts like any other, which brings the entries of t to two.
  st.Write(".dornic/issues/t/.two", "");
  // A directory without its node file is a problem of the tree: the store's
  // fault, not the request's.
  st.Write(".dornic/issues/u.md", IssueText());
  std::filesystem::create_directories(st / ".dornic/issues/u/orphan");
  auto before = Snapshot(st);
  struct Case {
    bool isNote;
    std::string ref, want;
    bool isValidation;
    std::string childrenOf;
  };
  const Case cases[] = {
      {false, "p", ".dornic/issues/p.md: issue p has 1 child issue; remove or move them first", true, "p"},
      {true, "p", ".dornic/knowledge/p.md: Note p has 2 child Notes; remove or move them first", true, "p"},
      {false, "s", ".dornic/issues-closed/s: the issue's children directory still holds 1 entry; remove them first",
       true, ""},
      {false, "t", ".dornic/issues/t: the issue's children directory still holds 2 entries; remove them first", true,
       ""},
      {false, "u", ".dornic/issues/u: the issue's children directory still holds 1 entry; remove them first", false,
       ""},
  };
  for (const Case& c : cases) {
    platform::Error err =
        c.isNote ? Remove(Notes(st.s), c.ref, "", true).error() : Remove(Issues(st.s), c.ref, "", true).error();
    auto* fe = platform::As<FileError>(err);
    ASSERT_NE(fe, nullptr) << c.want;
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(fe->IsValidation, c.isValidation) << c.want;
    // ChildrenOf names the node only when real child nodes stand in the way. For leftover entries
    // it is empty, so a caller can tell the two refusals apart without reading the text.
    EXPECT_EQ(fe->ChildrenOf, c.childrenOf) << c.want;
  }
  EXPECT_EQ(Snapshot(st), before);
}

TEST(Remove, EmptyChildrenDirectoriesGoWithTheNodeInEveryRoot) {
  GitStore st;
  st.Write(".dornic/issues/p.md", IssueText());
  st.Write(".dornic/issues/p/q.md", IssueText());
  // q has an empty children directory in each root, and neither may block the removal or survive
  // it.
  std::filesystem::create_directories(st / ".dornic/issues/p/q");
  std::filesystem::create_directories(st / ".dornic/issues-closed/p/q");
  auto got = Remove(Issues(st.s), "q", "", false);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_FALSE(st.Has(".dornic/issues/p/q"));
  // Once p/q is gone from the closed root, p is empty there as well, so the cleanup has to climb
  // one level up.
  EXPECT_FALSE(st.Has(".dornic/issues-closed/p"));
  EXPECT_FALSE(st.Has(".dornic/issues/p")) << "the emptied parent's children directory is cleaned up";
  // Only the parent's directory goes. The parent issue itself is a file beside it and stays.
  EXPECT_TRUE(st.Has(".dornic/issues/p.md"));
  EXPECT_TRUE(got->Removed.LeftInPlace.empty());
}

TEST(Remove, AStaleEtagFailsBeforeAnythingIsWritten) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  // Without the etag check this entry would be dropped and the file rewritten, so a check made too
  // late would show in the Snapshot.
  st.Write(".dornic/issues/o.md", IssueText({.related = {"x"}}));
  auto before = Snapshot(st);
  auto stale = Remove(Issues(st.s), "x", "0000000000000000", false);
  ASSERT_FALSE(stale);
  EXPECT_NE(platform::As<ConflictError>(stale.error()), nullptr);
  EXPECT_EQ(stale.error().Message(), ".dornic/issues/x.md: etag 0000000000000000 does not match the file's etag " +
                                         nodefile::ETag(IssueText()) + "; show the issue again");
  EXPECT_EQ(Snapshot(st), before);
  // The etag is computed from the file's full text, so the same call succeeds once it is given the
  // value for the bytes on disk.
  auto matching = Remove(Issues(st.s), "x", nodefile::ETag(IssueText()), false);
  ASSERT_TRUE(matching) << matching.error().Message();
}

// Between planning and applying another writer edits the node's file or a
// file to rewrite: the removal stops with a ConflictError at that file and
// nothing stays removed or rewritten.
TEST(Remove, AFileChangedAfterItWasReadStopsTheRemoval) {
  for (std::string changed : {".dornic/issues/x.md", ".dornic/issues/o.md"}) {
    GitStore st;
    st.Write(".dornic/issues/x.md", IssueText());
    st.Write(".dornic/issues/o.md", IssueText({.deps = {"x"}}));
    auto k = Issues(st.s);
    auto loaded = k.load();
    ASSERT_TRUE(loaded) << loaded.error().Message();
    auto plan = planNodeRemoval(k, *loaded, *loaded->Lookup("x"), "", true);
    ASSERT_TRUE(plan) << plan.error().Message();
    // The edit comes after planning, so the plan still holds the earlier content of the file and
    // has to notice the difference when it is applied.
    st.Write(changed, IssueText({.body = "theirs\n"}));
    // Taken after the foreign edit and not before it, so the comparison below also demands that
    // the other writer's text survives.
    auto before = Snapshot(st);
    auto applied = plan->Removal.Plan.Apply();
    ASSERT_FALSE(applied) << changed;
    platform::Error err = k.applyChangedFailure(applied.error());
    EXPECT_EQ(err.Message(), changed + ": changed since this command read it; run the command again");
    EXPECT_EQ(Snapshot(st), before) << changed;
  }
}

// A step that fails is undone with everything before it, and the failure is
// located at the file or directory it concerns.
TEST(Remove, AFailedStepIsUndoneAndLocated) {
  for (std::string failing : {".dornic/issues/x", ".dornic/issues/x.md"}) {
    GitStore st;
    st.Write(".dornic/issues/x.md", IssueText());
    std::filesystem::create_directories(st / ".dornic/issues/x");
    st.Write(".dornic/issues/o.md", IssueText({.deps = {"x"}}));
    auto before = Snapshot(st);
    auto k = Issues(st.s);
    auto loaded = k.load();
    ASSERT_TRUE(loaded) << loaded.error().Message();
    auto plan = planNodeRemoval(k, *loaded, *loaded->Lookup("x"), "", true);
    ASSERT_TRUE(plan) << plan.error().Message();
    // Replaces the plan's remove operation. It fails with EIO for the chosen path and does the
    // real work for every other one; ::remove takes files as well as empty directories, so both
    // kinds of step pass through here.
    plan->Removal.Plan.primitives().remove = [&](const std::string& path) -> platform::Result<> {
      if (path == st / failing) return platform::Fail(platform::MakePathError("remove", path, platform::Errno(EIO)));
      if (::remove(path.c_str()) != 0) return platform::Fail(platform::Errno(errno));
      return {};
    };
    auto applied = plan->Removal.Plan.Apply();
    ASSERT_FALSE(applied) << failing;
    // An empty error means that no file had changed. The failure then goes to removalApplyFailure,
    // which ties it to a path.
    EXPECT_FALSE(k.applyChangedFailure(applied.error()));
    platform::Error err = removalApplyFailure(k, applied.error(), *plan);
    auto* fe = platform::As<FileError>(err);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->Path, failing);
    // The injected error carried the absolute path, while the text shown to the user has the path
    // relative to the worktree.
    EXPECT_EQ(fe->Text, "remove " + failing + ": input/output error");
    EXPECT_EQ(Snapshot(st), before) << failing;
  }
}

}  // namespace
}  // namespace dornic::nodestore
