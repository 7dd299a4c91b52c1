/*
 * Checks a three-way merge of single files through MergeFile and the listing of conflicted index
 * entries through UnmergedFiles. MergeFile is given real files for its results, and a scripted or
 * absent git for failures that are hard to provoke. UnmergedFiles reads a repository whose merge
 * has stopped on conflicts, then scripted records that break the expected format. In both halves a
 * conflict is a normal result, while a git that fails or prints malformed records gives an error.
 */
#include "gitx/merge.h"

#include <gtest/gtest.h>

#include "gitx/parse.h"
#include "gitx/scoped_env.h"
#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::gitx {
namespace {

using testutil::Git;

// The three texts differ so that swapped labels show up in the conflict markers or in the argument
// list.
const MergeLabels kLabels = {.base = "base label", .ours = "ours label", .theirs = "theirs label"};

TEST(MergeFile, MergesCleanlyOrWithLabelledConflicts) {
  struct Case {
    std::string name, base, ours, theirs, want;
    bool conflicts;
  };
  const Case cases[] = {
      {"equal", "a\nb\n", "a\nb\n", "a\nb\n", "a\nb\n", false},
      {"one side", "a\nb\nc\n", "A\nb\nc\n", "a\nb\nc\n", "A\nb\nc\n", false},
      {"apart", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\ne\n", "a\nb\nc\nd\nE\n", "A\nb\nc\nd\nE\n", false},
      {"overlap", "a\nb\n", "a\nours\n", "a\ntheirs\n",
       "a\n<<<<<<< ours label\nours\n=======\ntheirs\n>>>>>>> theirs label\n", true},
      {"crlf kept", "a\r\nb\r\n", "a\r\nB\r\n", "a\r\nb\r\n", "a\r\nB\r\n", false},
  };
  testutil::TempDir tmp;
  for (const Case& c : cases) {
    testutil::WriteFile(tmp / "0", c.base);
    testutil::WriteFile(tmp / "1", c.ours);
    testutil::WriteFile(tmp / "2", c.theirs);
    auto got = MergeFile(tmp / "0", tmp / "1", tmp / "2", kLabels);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    // A merge with conflicts is still a value: the content holds the markers and the flag tells
    // the caller.
    EXPECT_EQ(got->content, c.want) << c.name;
    EXPECT_EQ(got->conflicts, c.conflicts) << c.name;
    // With -p the merge goes to standard output only.
    EXPECT_EQ(testutil::ReadFile(tmp / "1"), c.ours) << c.name;
  }
}

TEST(MergeFile, ManyConflictsAreStillConflictsNotErrors) {
  testutil::TempDir tmp;
  std::string base, ours, theirs;
  // 200 conflicts, far enough apart to stay separate: git caps its exit
  // code at 127, which still means conflicts.
  for (int i = 0; i < 200; ++i) {
    std::string n = std::to_string(i) + "\n";
    std::string gap;
    for (int j = 0; j < 10; ++j) gap += "keep" + std::to_string(j) + "\n";
    // Each round changes its first line differently on both sides, for example "line0" to "ours0"
    // and "theirs0", which makes one conflict. The ten "keep" lines are equal in all three texts.
    base += "line" + n + gap;
    ours += "ours" + n + gap;
    theirs += "theirs" + n + gap;
  }
  testutil::WriteFile(tmp / "0", base);
  testutil::WriteFile(tmp / "1", ours);
  testutil::WriteFile(tmp / "2", theirs);
  auto got = MergeFile(tmp / "0", tmp / "1", tmp / "2", kLabels);
  ASSERT_TRUE(got) << got.error().Message();
  // 200 conflicts are more than the exit code can count, so 127 has to be taken as conflicts too,
  // although a shell uses that code for a command it can't find.
  EXPECT_TRUE(got->conflicts);
}

TEST(MergeFile, FailuresOfGitAreErrors) {
  testutil::TempDir tmp;
  testutil::WriteFile(tmp / "1", "x\n");
  // "0" was never written, so the real git fails to read the base.
  auto missing = MergeFile(tmp / "0", tmp / "1", tmp / "1", kLabels);
  ASSERT_FALSE(missing);
  auto* e = platform::As<Error>(missing.error());
  ASSERT_NE(e, nullptr);
  // MergeFile takes base, ours, theirs, but git merge-file wants ours, base, theirs. Labels and
  // files must both be reordered the same way, or the merge would run against the wrong base.
  EXPECT_EQ(e->args, (std::vector<std::string>{"merge-file", "-p", "-L", "ours label", "-L", "base label", "-L",
                                               "theirs label", tmp / "1", tmp / "0", tmp / "1"}));
  // Conflict counts end at 127, so codes from 128 up are left for failures.
  EXPECT_GE(e->ExitCode(), 128);

  {
    // This git prints text before it fails. The exit code decides, and the partial output must not
    // come back as a merge. The block ends the fake's scope, which takes it off PATH again.
    FakeGit killed("printf 'merged\\n'; echo 'fatal: out of memory' >&2; exit 128");
    auto got = MergeFile("b", "o", "t", kLabels);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(),
              "git merge-file -p -L ours label -L base label -L theirs label o b t: fatal: out of memory");
  }

  testutil::TempDir empty;
  ScopedEnv path("PATH", empty.Path());
  auto noGit = MergeFile("b", "o", "t", kLabels);
  ASSERT_FALSE(noGit);
  // The leading "run" tells a git that never started from one that ran and failed, whose message
  // begins with "git".
  EXPECT_EQ(noGit.error().Message(),
            "run git merge-file -p -L ours label -L base label -L theirs label o b t: start git: no such file or "
            "directory");
}

// A merge of "side" into "main" that leaves a file changed on both sides, a
// file added on both sides and a file removed on one side and changed on the
// other, next to a file that merged cleanly.
class UnmergedFilesTest : public ::testing::Test {
 protected:
  // Builds the history in the order the merge needs: a common commit, the commit on side, then the
  // one on main. InitRepo has to name its first branch "main" for the later checkout to work.
  void SetUp() override {
    testutil::InitRepo(repo.Path());
    testutil::WriteFile(repo / "issues/both.md", "base\n");
    testutil::WriteFile(repo / "issues/gone.md", "base\n");
    testutil::WriteFile(repo / "clean.md", "base\n");
    Git(repo.Path(), {"add", "."});
    Git(repo.Path(), {"commit", "-q", "-m", "base"});
    Git(repo.Path(), {"checkout", "-q", "-b", "side"});
    testutil::WriteFile(repo / "issues/both.md", "side\n");
    testutil::WriteFile(repo / "issues/new.md", "side\n");
    Git(repo.Path(), {"rm", "-q", "issues/gone.md"});
    testutil::WriteFile(repo / "clean.md", "side\n");
    Git(repo.Path(), {"add", "."});
    Git(repo.Path(), {"commit", "-q", "-m", "side"});
    // Going back to main restores "issues/gone.md" and takes away side's "issues/new.md", so the
    // writes below start from the common commit.
    Git(repo.Path(), {"checkout", "-q", "main"});
    testutil::WriteFile(repo / "issues/both.md", "main\n");
    testutil::WriteFile(repo / "issues/new.md", "main\n");
    testutil::WriteFile(repo / "issues/gone.md", "main\n");
    Git(repo.Path(), {"add", "."});
    Git(repo.Path(), {"commit", "-q", "-m", "main"});
    // The merge is meant to stop, so it is started through platform::Run, which hands back the
    // exit code to check.
    auto merge = platform::Run({.argv = {"git", "-c", "user.name=T", "-c", "user.email=t@x", "merge", "-q", "side"},
                                .dir = repo.Path()});
    ASSERT_TRUE(merge);
    // Git ends a merge that stopped on conflicts with 1. A fatal failure here in SetUp keeps the
    // test body from running on a wrong repository.
    ASSERT_EQ(merge->exitCode, 1) << merge->err;
  }

  // A revision such as "main:issues/both.md" names the blob at that path, so this gives the id
  // that the index should hold for a stage.
  std::string blob(const std::string& rev) { return std::string(trimSpace(Git(repo.Path(), {"rev-parse", rev}))); }

  testutil::TempDir repo;
};

TEST_F(UnmergedFilesTest, ListsEachPathOnceWithTheIdsOfItsStages) {
  auto got = UnmergedFiles(repo.Path(), {});
  ASSERT_TRUE(got) << got.error().Message();
  // "clean.md" changed on side alone and merged by itself, so it has no unmerged stages and is not
  // among the three.
  ASSERT_EQ(got->size(), 3u);
  using Row = std::tuple<std::string, std::string, std::string, std::string>;
  auto row = [](const UnmergedFile& f) { return Row{f.path, f.base, f.ours, f.theirs}; };
  // The stopped merge has made no commit, so main~1 is still the common commit and main is still
  // our side.
  EXPECT_EQ(row(got->at(0)), (Row{"issues/both.md", blob("main~1:issues/both.md"), blob("main:issues/both.md"),
                                  blob("side:issues/both.md")}));
  // Side removed this file, so it has no stage for theirs. The next row was added on both sides
  // and has no base.
  EXPECT_EQ(row(got->at(1)), (Row{"issues/gone.md", blob("main~1:issues/gone.md"), blob("main:issues/gone.md"), ""}));
  EXPECT_EQ(row(got->at(2)), (Row{"issues/new.md", "", blob("main:issues/new.md"), blob("side:issues/new.md")}));
}

TEST_F(UnmergedFilesTest, PathspecsAreReadFromTheTopWhateverTheDirectory) {
  // Read relative to the directory given, the first pathspec would mean "issues/issues/new.md" and
  // match nothing.
  auto got = UnmergedFiles(repo / "issues", {"issues/new.md", "clean.md"});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->at(0).path, "issues/new.md");
  // A pathspec that matches just a merged file must give no entries, not fall back to the whole
  // list.
  auto none = UnmergedFiles(repo.Path(), {"clean.md"});
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(none->empty());
}

TEST(UnmergedFiles, NoMergeGivesAnEmptyList) {
  testutil::TempDir repo;
  testutil::InitRepo(repo.Path());
  auto got = UnmergedFiles(repo.Path(), {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());
}

TEST(UnmergedFiles, MalformedRecordsEndTheCall) {
  struct Case {
    std::string record, want;
  };
  // The records lack the tab before the path, lack the stage field, or carry a stage other than a
  // single 1, 2 or 3. The message quotes the record with its tab written as \t.
  const Case cases[] = {
      {"100644 abc 1 issues/x.md", "unexpected entry \"100644 abc 1 issues/x.md\""},
      {"100644 abc\tissues/x.md", "unexpected entry \"100644 abc\\tissues/x.md\""},
      {"100644 abc 0\tissues/x.md", "unexpected stage in \"100644 abc 0\\tissues/x.md\""},
      {"100644 abc 12\tissues/x.md", "unexpected stage in \"100644 abc 12\\tissues/x.md\""},
  };
  for (const Case& c : cases) {
    // A good record first: no partial list comes back.
    FakeGit git("printf '100644 def 1\\tissues/x.md\\000" + c.record + "\\000'");
    auto got = UnmergedFiles("", {});
    ASSERT_FALSE(got) << c.record;
    EXPECT_EQ(got.error().Message(), "git ls-files -u in : " + c.want);
  }
}

}  // namespace
}  // namespace dornic::gitx
