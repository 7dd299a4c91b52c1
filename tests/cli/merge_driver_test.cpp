// merge-driver: the labels of its conflict markers, runs by hand, and runs
// by git as the dornic-log driver of a real merge.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/admin.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;
using V = std::vector<std::string>;

// A label argument is used as it stands unless it is absent, empty or one of the placeholders %S,
// %X and %Y; then the path with its side takes its place. The choice is made per label, so one
// call can mix both kinds.
TEST(MergeLabelsFrom, GivenLabelsOrThePathWithTheSide) {
  struct Case {
    V args;
    gitx::MergeLabels want;
  };
  const std::string p = ".dornic/issues/a.md";
  // In the last case %S falls back to the path with (base), HEAD is kept, and the lower-case %s is
  // kept too, because it is no placeholder.
  const Case kCases[] = {
      {{"o", "a", "b", p}, {p + " (base)", p + " (ours)", p + " (theirs)"}},
      {{"o", "a", "b", p, "%S", "%X", "%Y"}, {p + " (base)", p + " (ours)", p + " (theirs)"}},
      // Any placeholder counts at any position.
      {{"o", "a", "b", p, "%Y", "%S", "%X"}, {p + " (base)", p + " (ours)", p + " (theirs)"}},
      {{"o", "a", "b", p, "", "", ""}, {p + " (base)", p + " (ours)", p + " (theirs)"}},
      {{"o", "a", "b", p, "merged common ancestors"}, {"merged common ancestors", p + " (ours)", p + " (theirs)"}},
      {{"o", "a", "b", p, "base", "HEAD", "topic"}, {"base", "HEAD", "topic"}},
      {{"o", "a", "b", p, "%S", "HEAD", "%s"}, {p + " (base)", "HEAD", "%s"}},
  };
  for (const auto& c : kCases) {
    gitx::MergeLabels got = mergeLabelsFrom(c.args);
    EXPECT_EQ(got.base, c.want.base) << c.args.size();
    EXPECT_EQ(got.ours, c.want.ours) << c.args.size();
    EXPECT_EQ(got.theirs, c.want.theirs) << c.args.size();
  }
}

// The title is the one replacement field. The string is not a compile-time constant, so issue()
// has to pass it through fmt::runtime.
const std::string issueHead = "---\ntitle: {}\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n";
// Builds an Issue whose Log already holds one entry. Versions made with different log texts thus
// share everything up to the "filed" line and differ only in what is appended; log must be empty
// or whole lines ending in a newline.
std::string issue(std::string_view title, std::string_view log) {
  return fmt::format(fmt::runtime(issueHead), title) + "\nBody.\n\n## Log\n\n- 2026-10-11 ana: filed\n" +
         std::string(log);
}

// Runs the driver with the temporary directory as its working directory, so tests can pass bare
// file names such as base.md.
class MergeDriverRun : public ::testing::Test {
 protected:
  Outcome Run(V args) { return testutil::RunDornic({std::move(args), dir.Path(), "", home.Path()}); }
  testutil::TempDir dir, home;
};

// Both sides append a different entry after the same last line, which a plain three-way text merge
// would report as a conflict. The driver keeps both, ours first, writes the result into the ours
// file and leaves theirs alone.
TEST_F(MergeDriverRun, ByHandACleanMergePrintsNothing) {
  testutil::WriteFile(dir / "base.md", issue("T", ""));
  testutil::WriteFile(dir / "ours.md", issue("T", "- 2026-10-12 ana: ours\n"));
  testutil::WriteFile(dir / "theirs.md", issue("T", "- 2026-10-12 bo: theirs\n"));
  testutil::ExpectOutcome(Run({"merge-driver", "base.md", "ours.md", "theirs.md", ".dornic/issues/a.md"}), {"", "", 0});
  EXPECT_EQ(testutil::ReadFile(dir / "ours.md"),
            issue("T", "- 2026-10-12 ana: ours\n- 2026-10-12 bo: theirs\n"));
  EXPECT_EQ(testutil::ReadFile(dir / "theirs.md"), issue("T", "- 2026-10-12 bo: theirs\n"));

  // The first run wrote its merge into ours.md, so that file is put back to the base text. base.md
  // and theirs.md are still as they were, and the second merge is clean as well.
  testutil::WriteFile(dir / "ours.md", issue("T", ""));
  testutil::ExpectOutcome(Run({"merge-driver", "--json", "base.md", "ours.md", "theirs.md", "a.md"}),
                          {R"({"schema":1,"kind":"merge","data":{"path":"a.md"},"elsewhere":[],"warnings":[]})"
                           "\n",
                           "", 0});
}

// Titles changed on both sides cannot be combined the way Log entries can. The run exits 1 but
// still writes the merged text, markers included, into ours.md.
TEST_F(MergeDriverRun, ByHandAConflictKeepsMarkersWithTheDefaultLabels) {
  const std::string p = ".dornic/issues/a.md";
  // The files are written anew for both label sets because the run before left markers in ours.md.
  // Unfilled placeholders must give the same labels as no labels at all.
  for (V labels : {V{}, V{"%S", "%X", "%Y"}}) {
    testutil::WriteFile(dir / "base.md", issue("T", ""));
    testutil::WriteFile(dir / "ours.md", issue("Ours", ""));
    testutil::WriteFile(dir / "theirs.md", issue("Theirs", ""));
    V args = {"merge-driver", "base.md", "ours.md", "theirs.md", p};
    args.insert(args.end(), labels.begin(), labels.end());
    testutil::ExpectOutcome(Run(args),
                            {"", "dornic: " + p + ": conflict markers remain; resolve them\nhint: git add " + p + "\n", 1});
    const std::string merged = testutil::ReadFile(dir / "ours.md");
    EXPECT_NE(merged.find("<<<<<<< " + p + " (ours)\ntitle: Ours\n=======\ntitle: Theirs\n>>>>>>> " + p + " (theirs)\n"),
              std::string::npos)
        << merged;
  }
  // Only ours.md needs restoring, since the driver does not write to the other two. With --json
  // the failure goes to standard output and standard error stays empty, while the exit code is
  // still 1.
  testutil::WriteFile(dir / "ours.md", issue("Ours", ""));
  testutil::ExpectOutcome(
      Run({"merge-driver", "--json", "base.md", "ours.md", "theirs.md", "a.md"}),
      {R"({"schema":1,"kind":"merge","data":{"path":"a.md"},"error":{"code":"conflict","message":"conflict markers remain; resolve them","path":"a.md","hint":"git add a.md"},"elsewhere":[],"warnings":[]})"
       "\n",
       "", 1});
}

// Neither base.md nor theirs.md exists; the message names base.md, the first of them in argument
// order.
TEST_F(MergeDriverRun, AMissingVersionIsNamedAndOursIsUntouched) {
  testutil::WriteFile(dir / "ours.md", issue("T", ""));
  Outcome got = Run({"merge-driver", "base.md", "ours.md", "theirs.md", "a.md"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.starts_with("dornic: base.md: ")) << got.err;
  EXPECT_EQ(testutil::ReadFile(dir / "ours.md"), issue("T", ""));
}

// The command name is not counted: four file arguments plus up to three labels make the range of 4
// to 7. A wrong count exits 2, unlike a conflict or an unreadable file, which exits 1.
TEST_F(MergeDriverRun, EightArgumentsAreTheCountError) {
  testutil::ExpectOutcome(Run({"merge-driver", "1", "2", "3", "4", "5", "6", "7", "8"}),
                          {"", "dornic: accepts between 4 and 7 arg(s), received 8\nhint: dornic merge-driver --help\n", 2});
}

// A repository whose Issue files git hands to the built driver.
class MergeThroughGit : public MergeDriverRun {
 protected:
  // Leaves the repository on the new branch topic with one commit that main shares. That commit is
  // the merge base, and commitBoth relies on topic being checked out.
  void SetUp() override {
    testutil::InitRepo(dir.Path());
    // The driver gets the base, ours and theirs files, then the path and the three labels, in the
    // order the runs by hand use. The name dornic-log must match the merge attribute written
    // below.
    git({"config", "merge.dornic-log.driver", testutil::DornicBinary() + " merge-driver %O %A %B %P %S %X %Y"});
    testutil::WriteFile(dir / ".gitattributes",
                        ".dornic/issues/**/*.md merge=dornic-log\n.dornic/issues-closed/**/*.md merge=dornic-log\n");
    testutil::WriteFile(dir / path, issue("T", ""));
    git({"add", "-A"});
    git({"commit", "-q", "-m", "file"});
    git({"checkout", "-q", "-b", "topic"});
  }
  std::string git(const V& args) { return testutil::Git(dir.Path(), args); }
  // Commits one version on each branch and ends on main, so a following merge of topic sees main
  // as ours. Both texts must differ from the committed one, because git commit fails when there is
  // nothing to commit.
  void commitBoth(const std::string& topic, const std::string& main) {
    testutil::WriteFile(dir / path, topic);
    git({"commit", "-q", "-am", "topic"});
    git({"checkout", "-q", "main"});
    testutil::WriteFile(dir / path, main);
    git({"commit", "-q", "-am", "main"});
  }
  const std::string path = ".dornic/issues/a.md";
};

// main is checked out, so its entry is ours and stands above the one from topic, as in the clean
// merge by hand.
TEST_F(MergeThroughGit, BothLogsAreKept) {
  commitBoth(issue("T", "- 2026-10-12 bo: topic\n"), issue("T", "- 2026-10-12 ana: main\n"));
  git({"merge", "-q", "--no-edit", "topic"});
  EXPECT_EQ(testutil::ReadFile(dir / path),
            issue("T", "- 2026-10-12 ana: main\n- 2026-10-12 bo: topic\n"));
}

TEST_F(MergeThroughGit, TitlesInConflictStopTheMerge) {
  commitBoth(issue("Topic", ""), issue("Main", ""));
  // A non-empty answer shows that the branches share a commit, so the driver gets a real base
  // version.
  EXPECT_EQ(git({"merge-base", "main", "topic"}).empty(), false);
  // git merge exits 1 on a conflict, which testutil::Git treats as a failure,
  // so the merge runs through the shell.
  const std::string script = "git merge -q --no-edit topic >/dev/null 2>&1; echo $?";
  // An alias that starts with ! is run by the shell. Its last command is echo, so git itself exits
  // 0 and the merge's exit code arrives as text; the merge's own output is discarded so that only
  // "1" is left to compare.
  EXPECT_EQ(git({"-c", "alias.try=!" + script, "try"}), "1\n");
  const std::string merged = testutil::ReadFile(dir / path);
  // The expected labels are the path with its side, the form mergeLabelsFrom gives for
  // placeholders that arrive unfilled or empty.
  EXPECT_NE(merged.find("<<<<<<< " + path + " (ours)\ntitle: Main\n=======\ntitle: Topic\n>>>>>>> " + path + " (theirs)\n"),
            std::string::npos)
      << merged;
}

}  // namespace
}  // namespace dornic::cli
