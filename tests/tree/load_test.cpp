#include <map>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tree/fixture.h"
#include "tree/ids.h"
#include "tree/tree.h"

namespace dornic::tree {
namespace {

using platform::Is;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testutil::TempDir;
using testutil::WriteFile;
using namespace tree::testing;

// A store with two roots and one of every kind of problem:
//   a (alias s), b (aliases s a: both clash), c (aliases C c: both rejected),
//   br (does not parse), dup in both roots with issues/dup/kid.md below it,
//   an orphan directory orph holding x.md (alias r), and e in the second root.
class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(issues + "/a.md", "aliases: s\n");
    WriteFile(issues + "/b.md", "aliases: s a\n");
    WriteFile(issues + "/c.md", "aliases: C c\n");
    WriteFile(issues + "/br.md", "broken\naliases: q\n");
    WriteFile(issues + "/dup.md", "");
    WriteFile(issues + "/dup/kid.md", "");
    WriteFile(issues + "/orph/x.md", "aliases: r\n");
    WriteFile(closed + "/dup.md", "");
    WriteFile(closed + "/e.md", "");
  }
  platform::Result<Tree> load() { return LoadContent({issues, closed}, "issue", ReadTestContent); }

  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
};

TEST_F(LoadFixture, MembersLeftOutFilesAndProblemsInOrder) {
  auto tree = load();
  ASSERT_TRUE(tree) << tree.error().Message();
  EXPECT_THAT(Describe(tree->Nodes(), t.Path()),
              ElementsAre("a issues/a.md ^ @s", "b issues/b.md ^ @s @a", "br issues/br.md ^", "c issues/c.md ^ @C @c",
                          "e closed/e.md ^"));
  EXPECT_THAT(Describe(tree->LeftOut(), t.Path()),
              ElementsAre("dup closed/dup.md ^", "dup issues/dup.md ^", "kid issues/dup/kid.md ^dup"));
  // Sorted by path; one path's problems in the order walk, id conflict,
  // repeated-id directory, rejected alias, alias conflict.
  EXPECT_THAT(Texts(tree->Problems(), t.Path()),
              ElementsAre(R"(issues/b.md: duplicate alias "s": also an alias of issues/a.md)",
                          R"(issues/b.md: duplicate alias "a": the id of issues/a.md)",
                          R"(issues/c.md: invalid alias "C": must use only a-z, 0-9, dots and hyphens)",
                          R"(issues/c.md: alias "c" repeats the issue's own id)",
                          "issues/dup: directory left out: its node file dup.md has a duplicate id",
                          R"(issues/dup.md: duplicate id "dup", also at closed/dup.md)",
                          "issues/orph: directory without its node file: no orph.md beside it; left out"));
  EXPECT_THAT(tree->LinkedCopies(), IsEmpty());
  EXPECT_EQ(tree->Roots(), (std::vector<std::string>{issues, closed}));
}

TEST_F(LoadFixture, ChildrenComeInIDOrder) {
  WriteFile(closed + "/e/z.md", "");
  WriteFile(issues + "/e/y.md", "");
  WriteFile(closed + "/e/m.md", "");
  auto tree = load();
  ASSERT_TRUE(tree);
  EXPECT_THAT(Describe(tree->ChildrenOf("e"), t.Path()),
              ElementsAre("m closed/e/m.md ^e", "y issues/e/y.md ^e", "z closed/e/z.md ^e"));
  std::vector<std::string> top;
  for (const Node& n : tree->ChildrenOf("")) top.push_back(n.ID);
  EXPECT_THAT(top, ElementsAre("a", "b", "br", "c", "e"));
  EXPECT_THAT(tree->ChildrenOf("nobody"), IsEmpty());
}

TEST(Load, NoPresentRootGivesAnEmptyTree) {
  TempDir t;
  auto tree = Load({t / "issues"}, "issue", {});
  ASSERT_TRUE(tree);
  EXPECT_THAT(tree->Nodes(), IsEmpty());
  EXPECT_TRUE(tree->Problems().empty());
}

TEST(Load, WalkFailureGivesNoTree) {
  TempDir t;
  WriteFile(t / "issues", "");
  auto tree = Load({t / "issues"}, "issue", ReadTestAliases);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().Message(), "open " + (t / "issues") + ": not a directory");
}

// A file that vanishes between the walk and its read makes the load run
// once more; what the second pass meets stands.
TEST(Load, VanishedFileRunsASecondPass) {
  TempDir t;
  std::string r = t / "issues";
  WriteFile(r + "/a.md", "");
  WriteFile(r + "/b.md", "");
  WriteFile(r + "/b/c.md", "");
  for (bool keepsVanishing : {false, true}) {
    int retries = 0, readsOfB = 0;
    auto aliases = [&](const std::string& path) -> platform::Result<std::vector<std::string>> {
      if (path == r + "/b.md" && (++readsOfB == 1 || keepsVanishing)) return platform::Fail(Gone(path));
      return ReadTestAliases(path);
    };
    auto tree = LoadParallelOnRetry({r}, "issue", aliases, [&] { ++retries; });
    ASSERT_TRUE(tree) << tree.error().Message();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(readsOfB, 2);
    std::vector<std::string> ids;
    for (const Node& n : tree->Nodes()) ids.push_back(n.ID);
    if (keepsVanishing)
      EXPECT_THAT(ids, ElementsAre("a"));  // b and its child drop out
    else
      EXPECT_THAT(ids, ElementsAre("a", "b", "c"));
  }
}

// Any other read failure fails the load: the smallest member id first,
// members before left-out files.
TEST(Load, ReadFailureOfTheSmallestMemberIsReported) {
  TempDir t;
  std::string r = t / "issues", c = t / "closed";
  WriteFile(r + "/a.md", "");
  WriteFile(r + "/zed.md", "");
  WriteFile(r + "/mid.md", "");
  WriteFile(c + "/a.md", "");
  struct Case {
    std::vector<std::string> failing;
    std::string want;
  };
  const Case cases[] = {
      {{r + "/zed.md", r + "/mid.md"}, "open " + r + "/mid.md: permission denied"},
      {{c + "/a.md", r + "/zed.md"}, "open " + r + "/zed.md: permission denied"},
      {{c + "/a.md"}, "open " + c + "/a.md: permission denied"},
  };
  for (const Case& k : cases) {
    auto content = [&](const std::string& path) -> platform::Result<Content> {
      for (const std::string& f : k.failing)
        if (path == f) return platform::Fail(Denied(path));
      return ReadTestContent(path);
    };
    auto tree = LoadContent({r, c}, "issue", content);
    ASSERT_FALSE(tree) << k.want;
    EXPECT_EQ(tree.error().Message(), k.want);
  }
}

// The parallel pre-read reads every file once, and the tree it gives is the
// one a load on the caller's thread gives.
TEST(Load, ParallelReadGivesTheSameTree) {
  TempDir t;
  std::string r = t / "issues";
  for (int i = 0; i < 40; ++i) WriteFile(r + "/n" + std::to_string(i) + ".md", "aliases: a" + std::to_string(i % 30));
  std::mutex mu;
  std::map<std::string, int> reads;
  auto aliases = [&](const std::string& path) {
    std::lock_guard lock(mu);
    ++reads[path];
    return ReadTestAliases(path);
  };
  auto parallel = LoadParallelOnRetry({r}, "issue", aliases, {});
  auto serial = Load({r}, "issue", ReadTestAliases);
  ASSERT_TRUE(parallel);
  ASSERT_TRUE(serial);
  EXPECT_EQ(parallel->Nodes(), serial->Nodes());
  EXPECT_EQ(Texts(parallel->Problems(), r), Texts(serial->Problems(), r));
  EXPECT_EQ(parallel->Problems().size(), 10u);
  EXPECT_EQ(reads.size(), 40u);
  for (const auto& [path, n] : reads) EXPECT_EQ(n, 1) << path;
}

// A repeated id in one root leaves out the same relative place in every
// root: the mirrored children directory is reported and its files are left
// out, though no file of that id lies in that root.
TEST(Load, RepeatedIDLeavesOutItsMirroredDirectoryInEveryRoot) {
  TempDir t;
  std::string r = t / "issues", c = t / "closed";
  WriteFile(r + "/d.md", "");
  WriteFile(r + "/x.md", "");
  WriteFile(r + "/x/d.md", "");
  WriteFile(c + "/d/k.md", "");
  WriteFile(c + "/x/d/j.md", "");
  auto tree = Load({r, c}, "issue", ReadTestAliases);
  ASSERT_TRUE(tree);
  EXPECT_THAT(Describe(tree->Nodes(), t.Path()), ElementsAre("x issues/x.md ^"));
  EXPECT_THAT(Describe(tree->LeftOut(), t.Path()),
              ElementsAre("d issues/d.md ^", "d issues/x/d.md ^x", "j closed/x/d/j.md ^d", "k closed/d/k.md ^d"));
  EXPECT_THAT(Texts(tree->Problems(), t.Path()),
              ElementsAre("closed/d: directory left out: its node file d.md has a duplicate id",
                          "closed/x/d: directory left out: its node file d.md has a duplicate id",
                          R"(issues/x/d.md: duplicate id "d", also at issues/d.md)"));
}

TEST(Load, HardLinkedCopyIsKeptAsALinkedCopyNotADuplicate) {
  TempDir t;
  std::string r = t / "issues", c = t / "closed";
  WriteFile(r + "/x.md", "");
  MakeDir(c);
  HardLink(r + "/x.md", c + "/x.md");
  auto tree = Load({r, c}, "issue", ReadTestAliases);
  ASSERT_TRUE(tree);
  EXPECT_THAT(Describe(tree->Nodes(), t.Path()), ElementsAre("x issues/x.md ^"));
  EXPECT_TRUE(tree->Problems().empty());
  ASSERT_EQ(tree->LinkedCopies().size(), 1u);
  EXPECT_EQ(tree->LinkedCopies()[0].Of, r + "/x.md");
}

TEST_F(LoadFixture, PathsOfNewNodes) {
  WriteFile(closed + "/e/k.md", "");
  auto tree = load();
  ASSERT_TRUE(tree);
  struct Case {
    std::string root, id, parent, want;
  };
  const Case cases[] = {
      {issues, "n", "", issues + "/n.md"},
      {closed + "/", "n", "", closed + "/n.md"},
      // The parent's children directory, mirrored to the root asked for.
      {issues, "n", "e", issues + "/e/n.md"},
      {closed, "n", "k", closed + "/e/k/n.md"},
      {issues, "n", "k", issues + "/e/k/n.md"},
      {issues, "Bad", "", R"(invalid id "Bad": upper-case letter "B"; ids are lower-case)"},
      {t / "other", "n", "", t / "other" + ": not a root of the tree"},
      {issues, "n", "dup", R"(parent id "dup" not found)"},
      {issues, "n", "nobody", R"(parent id "nobody" not found)"},
  };
  for (const Case& c : cases) {
    auto got = tree->PathIn(c.root, c.id, c.parent);
    EXPECT_EQ(got ? *got : got.error().Message(), c.want) << c.root << " " << c.id << " " << c.parent;
  }
  EXPECT_TRUE(Is(tree->PathIn(issues, "n", "dup").error(), ErrNotFound));
  EXPECT_TRUE(Is(tree->PathIn(issues, "N", "").error(), ErrInvalidID));
  // PathFor: the parent's own root, the first root at the top.
  EXPECT_EQ(tree->PathFor("n", "e").value(), closed + "/e/n.md");
  EXPECT_EQ(tree->PathFor("n", "a").value(), issues + "/a/n.md");
  EXPECT_EQ(tree->PathFor("n", "").value(), issues + "/n.md");
}

// A children directory that is a file, or a link even to a directory, in
// the place of the real directory refuses the path.
TEST_F(LoadFixture, ChildrenDirectoryMustBeARealDirectory) {
  WriteFile(closed + "/a", "");
  MakeDir(t / "elsewhere");
  Symlink(t / "elsewhere", issues + "/e");
  auto tree = load();
  ASSERT_TRUE(tree);
  struct Case {
    std::string root, parent, want;
  };
  const Case cases[] = {
      {closed, "a", closed + "/a: children directory of a is not a real directory"},
      {issues, "e", issues + "/e: children directory of e is not a real directory"},
      {issues, "a", issues + "/a/n.md"},
  };
  for (const Case& c : cases) {
    auto got = tree->PathIn(c.root, "n", c.parent);
    EXPECT_EQ(got ? *got : got.error().Message(), c.want);
    if (!got) {
      EXPECT_TRUE(Is(got.error(), ErrNotDirectory));
    }
  }
}

TEST(NewNodePath, UnderTheFirstRootInTheMirrorOfTheParent) {
  TempDir t;
  std::string r = t / "issues", c = t / "closed";
  WriteFile(r + "/p/q", "");
  struct Case {
    std::string id, parent, want;
  };
  const Case cases[] = {
      {"n", "", r + "/n.md"},
      {"n", c + "/p.md", r + "/p/n.md"},
      {"n", c + "/x/y.md", r + "/x/y/n.md"},
      {"n", c + "//p/./q.md", r + "/p/q: children directory of q is not a real directory"},
      {"n", t / "loose.md", t / "loose.md" + ": below no root of the tree"},
      {"n", c, c + ": below no root of the tree"},
      {"bad id", "", R"(invalid id "bad id": character " " not allowed; use a-z, 0-9 and hyphens)"},
  };
  for (const Case& k : cases) {
    auto got = NewNodePath({r, c}, k.id, k.parent);
    EXPECT_EQ(got ? *got : got.error().Message(), k.want) << k.parent;
  }
}

TEST(ChildrenDir, DropsOneFinalEnding) {
  EXPECT_EQ(ChildrenDir("r/a.md"), "r/a");
  EXPECT_EQ(ChildrenDir("r/a.md.md"), "r/a.md");
  EXPECT_EQ(ChildrenDir("r/a"), "r/a");
}

}  // namespace
}  // namespace dornic::tree
