/*
 * Plans moves of nodes on small trees in a temporary directory, applies them and checks the disk
 * afterwards. Layout writes the files, load reads them into a Tree, and PlanMove works from that
 * Tree, so a change made to the disk after load is one the plan meets only when it is applied.
 * Status failures are injected through the readFault hook, failing operations through a FaultSeam
 * installed on the plan. Failure tests compare a Snapshot from before with one from after, which
 * also shows leftover directories.
 */
#include "tree/plan_move.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodefile/hooks.h"
#include "platform/error.h"
#include "testutil/testutil.h"
#include "tree/errors.h"
#include "tree/ids.h"
#include "tree/plan_fixture.h"
#include "tree/tree.h"

namespace dornic::tree {
namespace {

using platform::Fail;
using platform::Is;
using platform::Result;
using testing::FaultSeam;
using testing::LoadTree;
using testing::Snapshot;
using testutil::Exists;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Two roots, open and closed. a (alias old-a) has the child c in the open
// root and d in the closed one; b and e have no children.
struct Layout {
  // A node's children directory has the node's path without .md, mirrored in both roots: issues/a
  // and closed/a both belong to issues/a.md, so d is a child of a although their files are in
  // different roots.
  Layout() {
    WriteFile(open + "/a.md", "aliases: old-a\n");
    WriteFile(open + "/a/c.md", "c");
    WriteFile(closed + "/a/d.md", "d");
    WriteFile(open + "/b.md", "b");
    WriteFile(closed + "/e.md", "e");
  }
  // Reads the disk anew at the time of the call. Tests that need the plan to know of a change call
  // it after the change.
  Tree load() const { return LoadTree({open, closed}); }

  // Must stay ahead of open and closed, whose initializers use it; members are initialized in the
  // order of declaration.
  TempDir dir;
  std::string open = dir / "issues", closed = dir / "closed";
};

class MovePlan : public ::testing::Test, public Layout {};

TEST_F(MovePlan, RefusesBeforeTouchingTheDisk) {
  const auto before = Snapshot(dir.Path());
  Tree tree = load();
  struct Case {
    const char* id;
    Destination to;
    std::string want;
    // Checked with Is besides the exact text: the two duplicate rows share one sentinel while
    // their messages differ.
    const platform::Error& answers;
  };
  // A destination is the new id, then the new parent, with an empty parent for the top level. An
  // alias does not stand in for an id: old-a is not found as the node to move or as a parent, yet
  // it is taken as a new id for b. The row with d shows that a descendant in the other root counts
  // too.
  const Case kCases[] = {
      {"zz", {"zz", ""}, "id \"zz\" not found", ErrNotFound},
      {"old-a", {"old-a", ""}, "id \"old-a\" not found", ErrNotFound},
      {"a", {"A", ""}, ValidateID("A").Message(), ErrInvalidID},
      {"b", {"e", ""}, "duplicate id \"e\": already taken by issue e", ErrDuplicate},
      {"b", {"old-a", ""}, "duplicate id \"old-a\": already an alias of issue a", ErrDuplicate},
      {"a",
       {"a", "a"},
       "cannot move an issue below itself or its own descendants: a cannot go below a",
       ErrMoveIntoSubtree},
      {"a",
       {"a", "d"},
       "cannot move an issue below itself or its own descendants: a cannot go below d",
       ErrMoveIntoSubtree},
      {"b", {"b", "zz"}, "parent id \"zz\" not found", ErrNotFound},
      {"b", {"b", "old-a"}, "parent id \"old-a\" not found", ErrNotFound},
  };
  for (const Case& c : kCases) {
    auto got = PlanMove(tree, c.id, c.to, "an issue");
    ASSERT_FALSE(got.has_value()) << c.want;
    EXPECT_TRUE(Is(got.error(), c.answers)) << c.want;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  auto alias = PlanMove(tree, "b", {"old-a", ""}, "an issue");
  // The refusal carries data as well as text: ID is the name asked for, Owner the node that holds
  // it, here a through its alias.
  auto* taken = platform::As<TakenError>(alias.error());
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->ID, "old-a");
  EXPECT_EQ(taken->Owner.ID, "a");
  // Nine refused plans and the alias one later, the disk has to be the same.
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(MovePlan, SameIdAndParentGiveAnEmptyPlan) {
  Tree tree = load();
  auto got = PlanMove(tree, "a", {"a", ""}, "an issue");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->NewPath, got->Node.Path);
  // Children directories are listed in root order even when they stay put, each mapped onto
  // itself. A filled list therefore does not mean that there is work; Plan.empty() tells that.
  EXPECT_EQ(got->ChildrenDirs, (std::vector<DirRename>{{open + "/a", open + "/a"}, {closed + "/a", closed + "/a"}}));
  EXPECT_TRUE(got->Plan.empty());
}

TEST_F(MovePlan, IdChangeRenamesTheFileAndEachChildrenDirectoryInPlace) {
  // In the closed root the children path is a file: it is left where it is.
  ::unlink((closed + "/a/d.md").c_str());
  ::rmdir((closed + "/a").c_str());
  // The name is free only because d.md was unlinked first: rmdir takes nothing but an empty
  // directory.
  WriteFile(closed + "/a", "not a directory");
  Tree tree = load();
  // A new id that is one of the node's own aliases is accepted.
  auto got = PlanMove(tree, "a", {"old-a", ""}, "an issue");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->NewID, "old-a");
  // The parent is unchanged, so only the last part of the path differs: issues/a.md becomes
  // issues/old-a.md.
  EXPECT_EQ(got->NewPath, open + "/old-a.md");
  ASSERT_TRUE(got->Apply().has_value());
  // The move does not edit the file: its aliases line still lists old-a, which is now the id.
  EXPECT_EQ(ReadFile(open + "/old-a.md"), "aliases: old-a\n");
  EXPECT_EQ(ReadFile(open + "/old-a/c.md"), "c");
  EXPECT_FALSE(Exists(open + "/a.md"));
  EXPECT_FALSE(Exists(open + "/a"));
  EXPECT_EQ(ReadFile(closed + "/a"), "not a directory");
  EXPECT_FALSE(Exists(closed + "/old-a"));
}

TEST_F(MovePlan, ClosedNodeStaysInItsRootBelowTheMirroredParent) {
  Tree tree = load();
  auto got = PlanMove(tree, "e", {"e", "b"}, "an issue");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The root comes from the node's own file, the place within it from the parent. b's file is in
  // issues, but e goes from closed/e.md to closed/b/e.md, and closed/b has to be made on the way.
  EXPECT_EQ(got->NewPath, closed + "/b/e.md");
  auto warnings = got->Plan.Apply();
  ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
  EXPECT_TRUE(warnings->empty());
  EXPECT_EQ(ReadFile(closed + "/b/e.md"), "e");
  EXPECT_FALSE(Exists(closed + "/e.md"));
}

TEST_F(MovePlan, ParentWhoseFileVanishedGetsNoChildrenDirectory) {
  Tree tree = load();
  ::unlink((open + "/b.md").c_str());
  // Taken after b.md is gone, since that loss is part of the state to be kept.
  const auto before = Snapshot(dir.Path());
  auto got = PlanMove(tree, "a", {"a", "b"}, "an issue");
  // The tree was loaded while b.md was there, so planning still succeeds. The missing parent file
  // is noticed by a status check during Apply, before issues/b is made.
  ASSERT_TRUE(got.has_value());
  auto failed = got->Apply();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "lstat " + open + "/b.md: no such file or directory");
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

// The status of a's children directory in the open root, failing with
// each errno: only one that says the directory is not there lets the move
// go on without it; any other fails the plan, naming the directory, before
// anything on disk is touched.
TEST(MovePlanStatus, AChildrenDirectoryWhoseStatusFailsFailsThePlanUnlessItIsAbsent) {
  struct Case {
    int code;
    // True where the errno means that the directory is absent, so that the plan leaves it out and
    // moves the rest.
    bool isSkipped;
  };
  const Case kCases[] = {{ENOENT, true}, {ENOTDIR, true}, {EIO, false}, {EACCES, false}, {ELOOP, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(platform::Errno(c.code).Message());
    // Built anew for each errno, because the skipped cases really move files.
    Layout at;
    Tree tree = at.load();
    const auto before = Snapshot(at.dir.Path());
    const std::string children = at.open + "/a";
    nodefile::ScopedHooks hooks;
    hooks->readFault = [&](std::string_view call, const std::string& path) {
      // Fails just the stat of this one path; 0 lets a call go through to the disk.
      return call == "stat" && path == children ? c.code : 0;
    };
    auto got = PlanMove(tree, "a", {"a2", "b"}, "an issue");
    // Cleared before anything else looks at the path, so that Apply and the checks see the real
    // directory.
    hooks->readFault = {};
    if (!c.isSkipped) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), "stat " + children + ": " + platform::Errno(c.code).Message());
      EXPECT_TRUE(platform::IsErrno(got.error(), c.code));
      EXPECT_EQ(Snapshot(at.dir.Path()), before);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    ASSERT_TRUE(got->Apply().has_value());
    // The directory is on disk all along, so leaving it out can be seen: c.md stays at issues/a
    // while closed/a, whose status was fine, moves to closed/b/a2.
    EXPECT_EQ(ReadFile(children + "/c.md"), "c");
    EXPECT_FALSE(Exists(at.open + "/b/a2"));
    EXPECT_EQ(ReadFile(at.closed + "/b/a2/d.md"), "d");
  }
}

// a lies two levels down, below p and q whose files are in the closed root,
// so its directories in the open root hold nothing else.
TEST(MovePlanCleanup, RemovesEmptiedDirectoriesUpToTheRootInEveryRootTouched) {
  TempDir dir;
  const std::string open = dir / "issues", closed = dir / "closed";
  WriteFile(open + "/b.md", "b");
  WriteFile(open + "/p/q/a.md", "a");
  WriteFile(open + "/p/q/a/c.md", "c");
  WriteFile(closed + "/p.md", "p");
  WriteFile(closed + "/p/q.md", "q");
  WriteFile(closed + "/p/q/a/d.md", "d");
  Tree tree = LoadTree({open, closed});
  auto got = PlanMove(tree, "a", {"a", "b"}, "an issue");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  auto warnings = got->Plan.Apply();
  ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
  EXPECT_TRUE(warnings->empty());
  // Each file entry gives mode, link count and content. issues/p/q and then issues/p are left
  // empty and go; closed/p/q goes too, but closed/p stays because it holds q.md. Both roots stay.
  EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{
                                      {"closed", "dir 0755"},
                                      {"closed/b", "dir 0755"},
                                      {"closed/b/a", "dir 0755"},
                                      {"closed/b/a/d.md", "file 0644 x1 d"},
                                      {"closed/p", "dir 0755"},
                                      {"closed/p.md", "file 0644 x1 p"},
                                      {"closed/p/q.md", "file 0644 x1 q"},
                                      {"issues", "dir 0755"},
                                      {"issues/b", "dir 0755"},
                                      {"issues/b.md", "file 0644 x1 b"},
                                      {"issues/b/a", "dir 0755"},
                                      {"issues/b/a.md", "file 0644 x1 a"},
                                      {"issues/b/a/c.md", "file 0644 x1 c"},
                                  }));
}

TEST_F(MovePlan, DirectoryAtTheNewChildrenPathUndoesTheMove) {
  testing::MakeDir(open + "/b");
  testing::MakeDir(closed + "/b");
  // Even an empty directory blocks the move. It is in the way of the last rename, so a.md and
  // issues/a have already moved when the conflict is met, and both have to come back.
  testing::MakeDir(closed + "/b/a");
  Tree tree = load();
  const auto before = Snapshot(dir.Path());
  auto got = PlanMove(tree, "a", {"a", "b"}, "an issue");
  // Planning does not look at the target; the conflict comes up in Apply.
  ASSERT_TRUE(got.has_value());
  auto failed = got->Apply();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), closed + "/b/a: the move's target path already exists");
  EXPECT_TRUE(Is(failed.error(), ErrMoveTarget));
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

// The move of a (new id and parent) with both children directories and a
// rewrite of b, failed at each primitive operation in turn, and at a step
// after all of them, with and without the seam: each time the disk is as it
// was.
TEST(MovePlanFaults, FailureAtAnyOperationLeavesTheDiskAsItWas) {
  struct Run {
    bool seam;
    // Operations are counted from 1, so 0 makes none of them fail; the counting run uses that.
    int failAt;  // -1: a step after all others fails
  };
  // Plans the move, adds the rewrite and applies the whole on the given layout. The failing last
  // step is added after the seam is in place and has no undo of its own.
  auto attempt = [](const Layout& at, Run run, FaultSeam& seam) -> Result<std::vector<platform::Error>> {
    Tree tree = at.load();
    auto move = PlanMove(tree, "a", {"a2", "b"}, "an issue");
    if (!move) return Fail(move.error());
    move->Plan.AddRewrite({at.open + "/b.md", "b", "b refers to a2"});
    if (run.seam) {
      seam.FailAt = run.failAt;
      seam.Install(move->Plan);
    }
    if (run.failAt < 0) move->Plan.AddStep([] { return Result<>(Fail(platform::New("last step failed"))); }, {});
    return move->Plan.Apply();
  };

  // The temporary Layout lives until the end of this statement. Snapshot keys are relative to the
  // directory, so the result can be compared with layouts made elsewhere.
  const auto before = Snapshot(Layout().dir.Path());
  Layout counted;
  FaultSeam counting;
  auto ok = attempt(counted, {true, 0}, counting);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  const std::string& open = counted.open;
  const std::string& closed = counted.closed;
  // The seam sees three operations, the file first and then the directories in root order. Neither
  // the rewrite of b.md nor the making of the b directories is logged.
  EXPECT_EQ(counting.Log, (std::vector<std::string>{"rename " + open + "/a.md " + open + "/b/a2.md",
                                                    "rename " + open + "/a " + open + "/b/a2",
                                                    "rename " + closed + "/a " + closed + "/b/a2"}));
  EXPECT_EQ(ReadFile(open + "/b/a2/c.md"), "c");
  EXPECT_EQ(ReadFile(closed + "/b/a2/d.md"), "d");
  EXPECT_EQ(ReadFile(open + "/b.md"), "b refers to a2");

  std::vector<Run> runs{{false, -1}, {true, -1}};
  // One run for each operation the counting run saw, so a new operation in the plan is covered
  // without a change here.
  for (int n = 1; n <= counting.Calls; ++n) runs.push_back({true, n});
  for (Run run : runs) {
    SCOPED_TRACE(::testing::Message() << "seam " << run.seam << " failAt " << run.failAt);
    Layout at;
    FaultSeam seam;
    auto got = attempt(at, run, seam);
    ASSERT_FALSE(got.has_value());
    // A single line also means that the undo went through, as a failed undo would add a line of
    // its own.
    EXPECT_EQ(testing::Lines(got.error()),
              std::vector<std::string>{run.failAt < 0 ? "last step failed" : "injected fault"});
    EXPECT_EQ(Snapshot(at.dir.Path()), before);
  }
}

// The case of the noun is kept, and a text without a blank comes back whole.
TEST(BareNoun, IsTheTextAfterTheFirstBlank) {
  EXPECT_EQ(bareNoun("an issue"), "issue");
  EXPECT_EQ(bareNoun("a Note"), "Note");
  EXPECT_EQ(bareNoun("node"), "node");
}

}  // namespace
}  // namespace dornic::tree
