/*
 * Checks which problems of the node tree stop a write and how paths in errors are made relative.
 * MirroredPaths and isBlockingProblem are tested as plain functions on relative paths. The later
 * tests go through a kind bound to a store: load returns problems with absolute paths, triage
 * compares them with the targets of a write, and resolveFailure converts the errors of a failed
 * lookup.
 */
#include <gtest/gtest.h>

#include "nodestore/fixture.h"
#include "nodestore/kind.h"
#include "tree/resolve.h"

namespace dornic::nodestore {
namespace {

using testing::IssueFile;
using testing::Messages;
using testing::StoreDir;
using V = std::vector<std::string>;

// The order counts: MirroredPaths answers in the order of the roots, so a path in the closed root
// still yields the open one first.
const V kRoots{".dornic/issues", ".dornic/issues-closed"};

TEST(MirroredPaths, ThePlaceUnderEveryRootWhenBelowOne) {
  struct Case {
    std::string path;
    V want;
  };
  // A root itself is not below a root and comes back alone. So does .dornic/issuesx, which shares
  // the characters of a root but is a different directory.
  const Case cases[] = {
      {".dornic/issues-closed/a/b.md", {".dornic/issues/a/b.md", ".dornic/issues-closed/a/b.md"}},
      {".dornic/issues/a", {".dornic/issues/a", ".dornic/issues-closed/a"}},
      {".dornic/issues", {".dornic/issues"}},
      {".dornic/issuesx/a.md", {".dornic/issuesx/a.md"}},
      {"elsewhere/a.md", {"elsewhere/a.md"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MirroredPaths(c.path, kRoots), c.want) << c.path;
}

TEST(IsBlockingProblem, OnlyProblemsAboutTheTargets) {
  platform::Error dup = platform::New("duplicate id");
  // Carries ErrOrphanDirectory as its cause. The table pairs the same paths with dup as well, and
  // then they do not block, so the cause decides and not the path.
  platform::Error orphan = platform::Wrapped("orphan", {tree::ErrOrphanDirectory});
  struct Case {
    std::string name;
    tree::Error problem;
    V targets;
    bool want;
  };
  // A target file stands for its children directory too: .dornic/issues/a.md gives
  // .dornic/issues/a, which mirrors to .dornic/issues-closed/a, and an orphan there blocks. Empty
  // strings mean "no path" and must be skipped, or a problem without a second path would match a
  // write without a parent.
  const Case cases[] = {
      {"path is the target", {".dornic/issues/a.md", "", "", dup}, {".dornic/issues/a.md", ""}, true},
      {"other is the target", {".dornic/issues/x.md", ".dornic/issues/a.md", "", dup}, {"", ".dornic/issues/a.md"}, true},
      {"unrelated", {".dornic/issues/x.md", ".dornic/issues/y.md", "", dup}, {".dornic/issues/a.md", ""}, false},
      {"empty targets are skipped", {"", "", "", dup}, {"", ""}, false},
      {"orphan children directory in the other root",
       {".dornic/issues-closed/a", "", "", orphan},
       {".dornic/issues/a.md"},
       true},
      {"orphan children directory of the parent",
       {".dornic/issues/p/q", "", "", orphan},
       {".dornic/issues/p/q/new.md", ".dornic/issues/p/q.md"},
       true},
      {"a directory that is no orphan does not count",
       {".dornic/issues-closed/a", "", "", dup},
       {".dornic/issues/a.md"},
       false},
      {"an orphan elsewhere", {".dornic/issues/b", "", "", orphan}, {".dornic/issues/a.md"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isBlockingProblem(c.problem, c.targets, kRoots), c.want) << c.name;
}

TEST(Triage, PassingProblemsComeBackRelativeAndBlockingOnesStopTheWrite) {
  StoreDir st;
  auto k = Issues(st.s);
  // Builds problems with absolute paths, the form in which load delivers them.
  auto problem = [&](std::string path, std::string other) {
    return std::make_shared<const tree::Error>(st / path, other.empty() ? "" : st / other, "",
                                               platform::New("duplicate id"));
  };
  tree::Errors problems({problem(".dornic/issues/x.md", ".dornic/issues-closed/x.md"),
                         problem(".dornic/issues/a.md", ""), problem(".dornic/issues/p.md", "")});

  // The targets are the file to write and its parent, here none. No problem touches n.md, so all
  // three come back for display.
  auto top = k.triage(problems, {".dornic/issues/n.md", ""});
  ASSERT_TRUE(top) << top.error().Message();
  EXPECT_EQ(Messages(*top), (V{".dornic/issues/x.md: duplicate id .dornic/issues-closed/x.md",
                               ".dornic/issues/a.md: duplicate id", ".dornic/issues/p.md: duplicate id"}));
  // The problem that was passed in still has its absolute path, so triage must convert copies and
  // leave the shared originals alone.
  EXPECT_EQ(problems[0]->Path, st / ".dornic/issues/x.md");

  // The new file itself is clear of problems, but its parent p.md is not, and that is enough to
  // stop the write.
  auto below = k.triage(problems, {".dornic/issues/p/n.md", ".dornic/issues/p.md"});
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().Message(), ".dornic/issues/p.md: duplicate id");

  // Two problems block at once and are joined, one to a line, in the order of the list. The first
  // matches by its second path, the closed x.md.
  auto both = k.triage(problems, {".dornic/issues-closed/x.md", ".dornic/issues/a.md"});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().Message(),
            ".dornic/issues/x.md: duplicate id .dornic/issues-closed/x.md\n.dornic/issues/a.md: duplicate id");
}

TEST(Load, ReadsThroughTheKindsFileSystemAndKeepsProblemsAbsolute) {
  StoreDir st;
  st.Write(".dornic/issues/a.md", IssueFile());
  st.Write(".dornic/issues/dup.md", IssueFile());
  // The ID dup now exists in both roots. Neither file becomes a node, which leaves a as the only
  // one, and the clash is listed as a problem.
  st.Write(".dornic/issues-closed/dup.md", IssueFile("", "done"));
  auto disk = std::make_shared<testing::CountingDisk>();
  auto k = Issues(st.s).WithFS(disk);
  auto loaded = k.load();
  ASSERT_TRUE(loaded) << loaded.error().Message();
  // A count above zero shows that the listing went through the file system handed to WithFS.
  EXPECT_GT(disk->listings, 0);
  ASSERT_EQ(loaded->Nodes().size(), 1u);
  EXPECT_EQ(loaded->Nodes()[0].ID, "a");
  ASSERT_FALSE(loaded->Problems().empty());
  EXPECT_TRUE(loaded->Problems()[0]->Path.starts_with(st.s.WorktreeRoot + "/")) << loaded->Problems()[0]->Path;
}

TEST(Load, AFileThatCannotBeReadStopsTheLoadWithItsRelativePath) {
  StoreDir st;
  st.Write(".dornic/issues/a.md", IssueFile());
  auto disk = std::make_shared<testing::CountingDisk>();
  disk->failing.insert(st / ".dornic/issues/a.md");
  auto loaded = Issues(st.s).WithFS(disk).load();
  ASSERT_FALSE(loaded);
  // The cast looks at the outermost error alone, so the tree::Error has to be on the outside. The
  // permission error beneath it is still found by platform::Is.
  auto* problem = dynamic_cast<const tree::Error*>(loaded.error().Value());
  ASSERT_NE(problem, nullptr) << loaded.error().Message();
  EXPECT_EQ(problem->Path, ".dornic/issues/a.md");
  EXPECT_TRUE(platform::Is(loaded.error(), platform::ErrPermission));
}

TEST(ResolveFailure, PathsOfTreeProblemsAndUnusableNamesBecomeRelative) {
  StoreDir st;
  auto k = Issues(st.s);
  std::string a = st / ".dornic/issues/a.md";
  platform::Error problem = platform::Error::Make<tree::Error>(a, st / ".dornic/issues/b.md", "", tree::ErrDuplicate);
  // The result is the tree problem itself with both paths made relative; the "parent" put around
  // it is gone.
  EXPECT_EQ(k.resolveFailure(platform::Wrap(problem, "parent")).Message(),
            ".dornic/issues/a.md: duplicate .dornic/issues/b.md");
  platform::Error unusable = platform::Error::Make<tree::UnusableError>("A", a);
  platform::Error rel = k.resolveFailure(unusable);
  EXPECT_EQ(rel.Message(), "id \"A\" not found: .dornic/issues/a.md is invalid");
  // The converted error must still match ErrNotFound, or callers that test for it would take it
  // for some other failure.
  EXPECT_TRUE(platform::Is(rel, tree::ErrNotFound));
  platform::Error missing = platform::Error::Make<tree::NotFoundError>("x");
  // This error has no path to convert, so the very same error comes back.
  EXPECT_EQ(k.resolveFailure(missing), missing);
}

}  // namespace
}  // namespace dornic::nodestore
