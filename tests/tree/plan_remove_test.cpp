/*
 * Plans the removal of a node and the relocation of a single node file to another root, then
 * applies the plans to real files. A removal takes the node's empty children directories in both
 * roots, its linked copies and at last its own file, and a FaultSeam records that order or breaks
 * it at a chosen operation. Several tests change the disk between planning and Apply, since the
 * plan has to check again what it found while planning. After a failed Apply the snapshot must
 * match the earlier one, link counts and modes included.
 */
#include "tree/plan_remove.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodefile/hooks.h"
#include "platform/error.h"
#include "testutil/testutil.h"
#include "tree/errors.h"
#include "tree/plan_fixture.h"
#include "tree/plan_relocate.h"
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
using testutil::Mode;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Added as the last step of a plan, so that the steps before it have been done and must be undone.
Result<> failing() { return Fail(platform::New("later step failed")); }

// Two roots, open and closed: x (in p's children directory) has empty
// children directories in both roots and a linked copy at the mirrored
// place in the closed root; p has the one child x.
struct Layout {
  Layout() {
    WriteFile(open + "/p.md", "p");
    WriteFile(open + "/p/x.md", "x\r\n");
    testing::MakeDir(open + "/p/x");
    testing::MakeDir(closed);
    testing::MakeDir(closed + "/p");
    // Its mode is then set with chmod, because the mode given to mkdir is cut by the umask. 0777
    // differs from the usual 0755, so a restore that forgot the mode would show.
    testing::MakeDir(closed + "/p/x");
    ::chmod((closed + "/p/x").c_str(), 0777);
    // Both names belong to one file, which snapshots show as a link count of x2.
    testing::HardLink(open + "/p/x.md", closed + "/p/x.md");
  }
  Tree load() const { return LoadTree({open, closed}); }

  TempDir dir;
  std::string open = dir / "issues", closed = dir / "closed";
};

class RemovePlan : public ::testing::Test, public Layout {};

TEST_F(RemovePlan, RefusesNodesWithChildrenOrFilledChildrenDirectories) {
  WriteFile(open + "/q.md", "q");
  for (const char* c : {"q1", "q2", "q3"}) WriteFile(open + "/q/" + c + ".md", c);
  WriteFile(open + "/h.md", "h");
  // A hidden file counts as an entry, and so does one in the root that does not hold the node's
  // file.
  WriteFile(closed + "/h/.hidden", "");
  WriteFile(open + "/f.md", "f");
  // Neither a nor b has the .md ending, so f gets no child nodes from them; its directories are
  // merely not empty.
  WriteFile(open + "/f/a", "");
  WriteFile(closed + "/f/b", "");
  const auto before = Snapshot(dir.Path());
  Tree tree = load();
  struct Case {
    const char* id;
    std::string want;
  };
  // p has one child although x.md is found in both roots: the linked copy is not counted as a
  // second node. The count also picks between issue and issues in the text.
  const Case kCases[] = {
      {"zz", "id \"zz\" not found"},
      {"p", "issue p has 1 child issue; remove or move them first"},
      {"q", "issue q has 3 child issues; remove or move them first"},
      {"h", "the issue's children directory still holds 1 entry; remove them first"},
  };
  for (const Case& c : kCases) {
    auto got = PlanRemove(tree, c.id, "an issue");
    ASSERT_FALSE(got.has_value()) << c.id;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  auto children = PlanRemove(tree, "q", "an issue");
  // The typed error gives callers the number and the node without reading the message.
  auto* ce = platform::As<ChildrenError>(children.error());
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->Count, 3);
  EXPECT_EQ(ce->Node.ID, "q");
  // The first filled directory in root order is named.
  auto filled = PlanRemove(tree, "f", "a Note");
  auto* de = platform::As<ChildrenDirError>(filled.error());
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Dir, open + "/f");
  // Entries counts the named directory alone; the file in closed/f is not added.
  EXPECT_EQ(de->Entries, 1);
  // The noun is passed with its article and shown without it: a Note becomes the Note's.
  EXPECT_EQ(filled.error().Message(), "the Note's children directory still holds 1 entry; remove them first");
  EXPECT_TRUE(Is(PlanRemove(tree, "zz", "an issue").error(), ErrNotFound));
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(RemovePlan, RemovesDirectoriesThenCopiesThenTheFileAndCleansBothRoots) {
  Tree tree = load();
  // Checked first, as the rest rests on the tree having taken closed/p/x.md for a copy of x.
  ASSERT_EQ(tree.LinkedCopies().size(), 1u);
  auto got = PlanRemove(tree, "x", "an issue");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // Root order, the open root first; the operations below follow the same order.
  EXPECT_EQ(got->ChildrenDirs, (std::vector<std::string>{open + "/p/x", closed + "/p/x"}));
  EXPECT_EQ(got->LinkedCopies, (std::vector<std::string>{closed + "/p/x.md"}));
  FaultSeam seam;
  seam.Install(got->Plan);
  auto warnings = got->Plan.Apply();
  ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
  EXPECT_TRUE(warnings->empty());
  // The first four are the steps: both directories, the copy, then the node's own file. The last
  // two are clean-ups of p's children directories, which the steps have left empty. The pruning
  // stops at the roots.
  EXPECT_EQ(seam.Log, (std::vector<std::string>{
                          "remove " + open + "/p/x",
                          "remove " + closed + "/p/x",
                          "remove " + closed + "/p/x.md",
                          "remove " + open + "/p/x.md",
                          "remove " + open + "/p",
                          "remove " + closed + "/p",
                      }));
  EXPECT_EQ(Snapshot(dir.Path()),
            (std::map<std::string, std::string>{
                {"closed", "dir 0755"}, {"issues", "dir 0755"}, {"issues/p.md", "file 0644 x1 p"}}));
}

TEST_F(RemovePlan, FailedFileRemovalRestoresDirectoriesAndCopiesAsLinks) {
  // Under this mask a plain mkdir with 0777 gives 0755, so the restored directory only matches if
  // its mode is set explicitly.
  testing::UmaskGuard mask(022);
  Tree tree = load();
  const auto before = Snapshot(dir.Path());
  ASSERT_EQ(before.at("closed/p/x"), "dir 0777");
  // Two links before the failure. Had the undo written the copy back as a file of its own, both
  // names would show x1 afterwards.
  ASSERT_EQ(before.at("issues/p/x.md"), "file 0644 x2 x\r\n");
  auto got = PlanRemove(tree, "x", "an issue");
  ASSERT_TRUE(got.has_value());
  FaultSeam seam;
  // Operations 1 and 2 remove the directories and 3 the copy, so all three have to be undone.
  seam.FailAt = 4;  // the node's own file
  seam.Install(got->Plan);
  auto failed = got->Plan.Apply();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "injected fault");
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(RemovePlan, ChildrenPathThatIsAFileIsIgnoredAndAVanishedCopyPassedOver) {
  ::rmdir((closed + "/p/x").c_str());
  // A plain file at the mirrored children path, there before the load, is not taken for a children
  // directory.
  WriteFile(closed + "/p/x", "a file");
  Tree tree = load();
  auto got = PlanRemove(tree, "x", "an issue");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->ChildrenDirs, (std::vector<std::string>{open + "/p/x"}));
  ::unlink((closed + "/p/x.md").c_str());
  // The copy was unlinked after planning, so its step finds nothing to remove. That is no failure,
  // as the step wanted the name gone anyway.
  auto warnings = got->Plan.Apply();
  ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
  EXPECT_EQ(ReadFile(closed + "/p/x"), "a file");
  EXPECT_FALSE(Exists(open + "/p/x.md"));
  EXPECT_FALSE(Exists(open + "/p/x"));
}

// A children directory that is not there, or lies below a file, holds no
// children; any other failure of its status fails the plan.
TEST(RemovePlanStatus, AChildrenDirectoryWhoseStatusFails) {
  struct Case {
    int code;
    // True where the errno means absent: the plan is made without that directory.
    bool isPlanned;
  };
  for (const Case& c : {Case{ENOENT, true}, Case{ENOTDIR, true}, Case{EIO, false}, Case{EACCES, false}}) {
    SCOPED_TRACE(platform::Errno(c.code).Message());
    Layout at;
    Tree tree = at.load();
    const std::string failing = at.closed + "/p/x";
    nodefile::ScopedHooks hooks;
    hooks->readFault = [&](std::string_view call, const std::string& path) {
      // Aimed at the closed root's directory only, so the open one is still examined for real.
      return call == "stat" && path == failing ? c.code : 0;
    };
    auto got = PlanRemove(tree, "x", "an issue");
    hooks->readFault = {};
    if (c.isPlanned) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      // The closed directory is on disk but was reported absent, and so it is not listed.
      EXPECT_EQ(got->ChildrenDirs, (std::vector<std::string>{at.open + "/p/x"}));
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "stat " + failing + ": " + platform::Errno(c.code).Message());
  }
}

TEST_F(RemovePlan, FileThatTookAChildrenDirectorysPlaceIsNotRemoved) {
  Tree tree = load();
  auto got = PlanRemove(tree, "x", "an issue");
  ASSERT_TRUE(got.has_value());
  ::rmdir((closed + "/p/x").c_str());
  // The plan still holds closed/p/x as a directory. Its step must refuse the file now there
  // instead of unlinking it.
  WriteFile(closed + "/p/x", "someone's file");
  const auto before = Snapshot(dir.Path());
  auto failed = got->Plan.Apply();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "remove " + closed + "/p/x: not a directory");
  // issues/p/x had been removed by the step before, so an equal snapshot shows that it was made
  // again.
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(RemovePlan, ExpectedContentRefusesAFileEditedAfterItWasRead) {
  Tree tree = load();
  const auto before = Snapshot(dir.Path());
  auto got = PlanRemove(tree, "x", "an issue");
  ASSERT_TRUE(got.has_value());
  // States what the file must hold when the plan is applied. It differs from the x with CRLF on
  // disk, as if the file had been edited after reading.
  got->ExpectContent("x as read\n");
  auto failed = got->Plan.Apply();
  ASSERT_FALSE(failed.has_value());
  // The copy is the same file, so its step is the one that notices.
  EXPECT_EQ(testing::Lines(failed.error()),
            std::vector<std::string>{"remove " + closed + "/p/x.md: changed since it was read"});
  EXPECT_TRUE(Is(failed.error(), ErrChanged));
  // The directory steps run ahead of the content check, so they have been undone here.
  EXPECT_EQ(Snapshot(dir.Path()), before);

  Tree again = load();
  auto same = PlanRemove(again, "x", "an issue");
  ASSERT_TRUE(same.has_value());
  // With the content that is on disk, CRLF included, the same removal goes through.
  same->ExpectContent("x\r\n");
  ASSERT_TRUE(same->Plan.Apply().has_value());
  EXPECT_FALSE(Exists(open + "/p/x.md"));
}

// The removal with a rewrite of p, failed at each primitive operation in
// turn and at a step after all of them, with and without the seam: each
// time the disk is as it was, the copy a second name of the file again.
TEST(RemovePlanFaults, FailureAtAnyOperationLeavesTheDiskAsItWas) {
  struct Run {
    bool seam;
    // Counts operations from 1; 0 lets the run pass, as the counting run needs.
    int failAt;  // -1: a step after all others fails
  };
  // The expected content matches the disk, so the check passes and the injected failure is the one
  // reported.
  auto attempt = [](const Layout& at, Run run, FaultSeam& seam) -> Result<std::vector<platform::Error>> {
    Tree tree = at.load();
    auto removal = PlanRemove(tree, "x", "an issue");
    if (!removal) return Fail(removal.error());
    removal->ExpectContent("x\r\n");
    removal->Plan.AddRewrite({at.open + "/p.md", "p", "p without x"});
    if (run.seam) {
      seam.FailAt = run.failAt;
      seam.Install(removal->Plan);
    }
    // Stands behind the steps but ahead of the clean-ups, which do not run once a step has failed.
    if (run.failAt < 0) removal->Plan.AddStep(failing, {});
    return removal->Plan.Apply();
  };

  // Covers the layouts made below as well, so that their modes agree with the reference snapshot.
  testing::UmaskGuard mask(022);
  const auto before = Snapshot(Layout().dir.Path());
  Layout counted;
  FaultSeam counting;
  auto ok = attempt(counted, {true, 0}, counting);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  // Four steps, then the clean-ups of p's children directory in both roots.
  ASSERT_EQ(counting.Calls, 6);

  std::vector<Run> runs{{false, -1}, {true, -1}};
  // Stops at 4 although 6 operations were counted: numbers 5 and 6 are clean-ups, whose failure is
  // a warning and leaves Apply successful, so nothing would be undone.
  for (int n = 1; n <= 4; ++n) runs.push_back({true, n});
  for (Run run : runs) {
    SCOPED_TRACE(::testing::Message() << "seam " << run.seam << " failAt " << run.failAt);
    Layout at;
    FaultSeam seam;
    auto got = attempt(at, run, seam);
    ASSERT_FALSE(got.has_value());
    // No further lines, so none of the undos failed.
    EXPECT_EQ(testing::Lines(got.error()),
              std::vector<std::string>{run.failAt < 0 ? "later step failed" : "injected fault"});
    EXPECT_EQ(Snapshot(at.dir.Path()), before);
  }
}

TEST(RootBelow, IsTheFirstRootHoldingThePath) {
  TempDir dir;
  WriteFile(dir / "issues/a.md", "a");
  testing::MakeDir(dir / "closed");
  // The second root is given with a trailing slash, while the answer below comes without it.
  Tree tree = LoadTree({dir / "issues", dir / "closed/"});
  // The file need not exist; closed/x was never made.
  EXPECT_EQ(rootBelow(tree, dir / "closed/x/y.md", "fb"), dir / "closed");
  EXPECT_EQ(rootBelow(tree, dir / "issues/a.md", "fb"), dir / "issues");
  // A root is not below itself, so the fallback is returned, as for a path outside both roots.
  EXPECT_EQ(rootBelow(tree, dir / "closed", "fb"), "fb");
  EXPECT_EQ(rootBelow(tree, dir / "elsewhere/a.md", "fb"), "fb");
}

TEST(RelocatePlan, MovesOnlyTheFileIntoAnotherRoot) {
  TempDir dir;
  const std::string open = dir / "issues", closed = dir / "closed";
  WriteFile(open + "/p.md", "p");
  WriteFile(open + "/p/q/x.md", "x");  // q's file is in the closed root
  WriteFile(open + "/p/q/x/c.md", "c");
  WriteFile(closed + "/p/q.md", "q");
  Tree tree = LoadTree({open, closed});

  auto own = PlanRelocate(tree, "x", open);
  ASSERT_TRUE(own.has_value()) << own.error().Message();
  EXPECT_EQ(own->NewPath, own->Node.Path);
  // Moving to the root it is already in is no error, just a plan without steps.
  EXPECT_TRUE(own->Plan.empty());

  auto elsewhere = PlanRelocate(tree, "x", dir / "other");
  ASSERT_FALSE(elsewhere.has_value());
  EXPECT_EQ(elsewhere.error().Message(), (dir / "other") + ": not a root of the tree");
  EXPECT_TRUE(Is(PlanRelocate(tree, "zz", closed).error(), ErrNotFound));

  // c is x's child: x moves, its children directory stays.
  auto got = PlanRelocate(tree, "c", closed);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The place within the root is kept: p/q/x/c.md under issues becomes p/q/x/c.md under closed.
  // The directories missing there are made by the plan.
  EXPECT_EQ(got->NewPath, closed + "/p/q/x/c.md");
  auto warnings = got->Plan.Apply();
  ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
  EXPECT_TRUE(warnings->empty());
  EXPECT_EQ(ReadFile(closed + "/p/q/x/c.md"), "c");
  EXPECT_FALSE(Exists(open + "/p/q/x/c.md"));
  EXPECT_TRUE(Exists(open + "/p/q/x.md"));

  // Read again because c has a new path on disk.
  Tree later = LoadTree({open, closed});
  auto x = PlanRelocate(later, "x", closed);
  ASSERT_TRUE(x.has_value());
  ASSERT_TRUE(x->Plan.Apply().has_value());
  EXPECT_EQ(ReadFile(closed + "/p/q/x.md"), "x");
  // x.md arrives next to the children directory that c's move had made, which is no obstacle since
  // only the file is moved.
  EXPECT_EQ(ReadFile(closed + "/p/q/x/c.md"), "c");
  // open/p/q emptied: removed up to p's children directory, which holds
  // nothing now either, up to the root.
  EXPECT_FALSE(Exists(open + "/p/q"));
  // Two levels go at once: q held nothing after x.md left, and then p held nothing either. For
  // that, the directory x that c came from must be gone as well.
  EXPECT_FALSE(Exists(open + "/p"));
  EXPECT_TRUE(Exists(open + "/p.md"));

  // Never onto an existing file.
  WriteFile(open + "/p/q/x.md", "in the way");
  Tree blocked = LoadTree({open, closed});
  auto refused = PlanRelocate(blocked, "p", closed);
  ASSERT_TRUE(refused.has_value());
  // Put there after planning, so the refusal has to come from the check made during Apply.
  WriteFile(closed + "/p.md", "taken");
  auto failed = refused->Plan.Apply();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), closed + "/p.md: the move's target path already exists");
  EXPECT_EQ(ReadFile(open + "/p.md"), "p");
  EXPECT_EQ(ReadFile(closed + "/p.md"), "taken");
}

}  // namespace
}  // namespace dornic::tree
