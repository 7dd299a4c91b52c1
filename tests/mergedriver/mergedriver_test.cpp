/*
 * Tests the merge driver at three depths: Merge on three plain files, the text merge that hands
 * its work to git, and a real git merge that runs the helper program as the driver. Merge reads
 * base, ours and theirs, writes the result over ours and reports conflicts apart from failures.
 * The tests point TMPDIR at a directory of their own, so anything a merge leaves behind can be
 * seen. The last test builds a repository for each case, with one branch for each side, and
 * compares the merged file and git's exit code.
 */
#include "mergedriver/mergedriver.h"

#include <filesystem>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gitx/scoped_env.h"
#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::mergedriver {
namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const gitx::MergeLabels labels{"base", "ours", "theirs"};

// The order of a directory listing is unspecified, so callers compare the names without regard to
// order.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Expects text with bare line feeds; one that already has CR LF would get a second CR. Twice the
// size is the upper bound, reached when the text is all line feeds.
std::string crlf(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text ends with the last Log entry, so appending a line to it adds an entry to the Log.
const std::string issueFile = "---\ntitle: Fix the parser\nstatus: open\n---\n\nThe parser drops a line.\n\n## Log\n\n"
                              "- 2026-01-05 ana: found it\n";

// Three versions of an Issue in a directory, and $TMPDIR pointed at an empty
// directory of its own, so a test sees every temporary directory a merge makes.
struct Versions {
  // The order of the members matters: tmpdir takes its value from tmp, so tmp has to be made
  // first, and it is destroyed only after tmpdir.
  TempDir dir, tmp;
  gitx::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
  std::string base = dir / "base", ours = dir / "ours", theirs = dir / "theirs";
  Versions(std::string_view b, std::string_view o, std::string_view t) {
    WriteFile(base, b);
    WriteFile(ours, o);
    WriteFile(theirs, t);
  }
};

TEST(Merge, ReplacesOursWithTheMergeKeepingModeAndLineEnds) {
  // A body far over the 1 MiB limit of node files: the driver reads
  // whatever git hands it.
  const std::string big = issueFile.substr(0, issueFile.find("## Log")) + std::string(1536 * 1024, 'x') +
                          "\n\n## Log\n\n- 2026-01-05 ana: found it\n";
  // Both sides add an entry of the same date, which the Log merge settles by putting ours first. A
  // plain text merge would see two changes in one place.
  Versions v(crlf(big), crlf(big + "- 2026-01-06 ana: ours\n"), crlf(big + "- 2026-01-06 bo: theirs\n"));
  // This differs from the 0600 of a private temporary file and the usual 0644 of a new one, so a
  // result that lost the mode of ours would show.
  ASSERT_EQ(::chmod(v.ours.c_str(), 0640), 0);
  MergeResult r = Merge(v.base, v.ours, v.theirs, labels);
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_FALSE(r.hasConflict);
  EXPECT_EQ(r.failedPath, "");
  EXPECT_EQ(ReadFile(v.ours), crlf(big + "- 2026-01-06 ana: ours\n- 2026-01-06 bo: theirs\n"));
  EXPECT_EQ(testutil::Mode(v.ours), 0640u);
  EXPECT_EQ(ReadFile(v.theirs), crlf(big + "- 2026-01-06 bo: theirs\n"));
  EXPECT_THAT(entries(v.tmp.Path()), ::testing::IsEmpty());
  // Nothing but the three inputs may remain next to ours, so a temporary file left there would
  // fail the test.
  EXPECT_THAT(entries(v.dir.Path()), ::testing::UnorderedElementsAre("base", "ours", "theirs"));
}

TEST(Merge, WritesConflictsAndReportsThem) {
  Versions v("a\nb\nc\n", "a\nours\nc\n", "a\ntheirs\nc\n");
  MergeResult r = Merge(v.base, v.ours, v.theirs, labels);
  ASSERT_FALSE(r.err) << r.err.Message();
  // A conflict is a result, not a failure: err stays empty, and the text with its markers is still
  // written to ours.
  EXPECT_TRUE(r.hasConflict);
  EXPECT_EQ(ReadFile(v.ours), "a\n<<<<<<< ours\nours\n=======\ntheirs\n>>>>>>> theirs\nc\n");
}

TEST(Merge, NamesTheFileThatCouldNotBeRead) {
  struct Case {
    std::string name, missing, wantMessage;
  };
  // The braces in a message stand for the path of the failing file, filled in below, since each
  // case gets a new directory.
  const Case cases[] = {
      {"missing base", "base", "open {}: no such file or directory"},
      {"missing theirs", "theirs", "open {}: no such file or directory"},
      {"theirs is a directory", "theirs-dir", "read {}: is a directory"},
  };
  for (const auto& c : cases) {
    Versions v(issueFile, issueFile + "- 2026-01-06 ana: o\n", issueFile);
    std::string base = v.base, theirs = v.theirs;
    if (c.missing == "base") std::filesystem::remove(base);
    if (c.missing == "theirs") std::filesystem::remove(theirs);
    // A directory can be opened for reading, and only the read itself fails, hence "read" in place
    // of "open" in the message.
    if (c.missing == "theirs-dir") {
      std::filesystem::remove(theirs);
      std::filesystem::create_directory(theirs);
    }
    const std::string failed = c.missing == "base" ? base : theirs;
    MergeResult r = Merge(base, v.ours, theirs, labels);
    EXPECT_FALSE(r.hasConflict) << c.name;
    EXPECT_EQ(r.failedPath, failed) << c.name;
    std::string want = c.wantMessage;
    want.replace(want.find("{}"), 2, failed);
    EXPECT_EQ(r.err.Message(), want) << c.name;
    // After a failure ours must still hold its own text, for the other side's changes were not
    // merged in.
    EXPECT_EQ(ReadFile(v.ours), issueFile + "- 2026-01-06 ana: o\n") << c.name;
    EXPECT_THAT(entries(v.tmp.Path()), ::testing::IsEmpty()) << c.name;
  }
}

TEST(Merge, ReportsAMergeFailureWithoutAPath) {
  Versions v(issueFile, issueFile + "- 2026-01-06 ana: o\n", issueFile);
  const std::string gone = v.tmp / "gone";
  // This overrides the TMPDIR set by Versions with a path that does not exist, so the merge fails
  // at making its directory. None of the three inputs is at fault, and failedPath stays empty.
  gitx::ScopedEnv tmpdir("TMPDIR", gone);
  MergeResult r = Merge(v.base, v.ours, v.theirs, labels);
  EXPECT_EQ(r.failedPath, "");
  EXPECT_THAT(r.err.Message(), MatchesRegex("mkdir " + gone + "/dornic-merge-[0-9]+: no such file or directory"));
  EXPECT_EQ(ReadFile(v.ours), issueFile + "- 2026-01-06 ana: o\n");
}

TEST(GitTextMerge, HandsGitPrivateFilesAndRemovesThem) {
  // A git that reports how it was called: the three files' modes and names,
  // and the directory that holds them.
  TempDir record;
  // The script logs the mode and name of the directory and of arguments 9 to 11, then the labels
  // in arguments 4, 6 and 8. It prints argument 9 as the merged text. The braces in ${10} are
  // needed because a shell reads $10 as $1 followed by a 0.
  gitx::FakeGit git("stat -c '%a %n' \"$(dirname \"$9\")\" \"$9\" \"${10}\" \"${11}\" > " + (record / "calls") +
                    "\necho \"$4|$6|$8\" >> " + (record / "calls") + "\ncat \"$9\"\nexit ${FAKE_EXIT:-0}");
  TempDir tmp;
  gitx::ScopedEnv tmpdir("TMPDIR", tmp.Path());

  // The contents go in as base, ours, theirs and become the files 0, 1 and 2, but git is given
  // ours first. The log therefore names 1, 0, 2, and the output is "O".
  auto merged = gitTextMerge(labels)("B", "O", "T");
  ASSERT_TRUE(merged) << merged.error().Message();
  EXPECT_EQ(merged->content, "O");
  EXPECT_FALSE(merged->conflicts);
  const std::string d = tmp.Path() + "/dornic-merge-[0-9]+";
  EXPECT_THAT(ReadFile(record / "calls"),
              MatchesRegex("700 " + d + "\n600 " + d + "/1\n600 " + d + "/0\n600 " + d + "/2\nours\\|base\\|theirs\n"));
  EXPECT_THAT(entries(tmp.Path()), ::testing::IsEmpty());

  // Exit code 128 has to come back as an error that keeps the code, not as a merge with conflicts.
  // The private directory is removed on this path too.
  gitx::ScopedEnv exit("FAKE_EXIT", "128");
  merged = gitTextMerge(labels)("B", "O", "T");
  ASSERT_FALSE(merged);
  EXPECT_EQ(gitx::ExitCode(merged.error()), 128);
  EXPECT_THAT(entries(tmp.Path()), ::testing::IsEmpty());
}

// The text with the label of each opening and closing conflict marker
// replaced by "L": git before 2.44 hands a driver "%X" and "%Y" literally.
std::string unlabelled(std::string_view text) {
  std::string out;
  for (std::size_t start = 0, end; start < text.size(); start = end) {
    // Without a further line feed find gives npos, and the smaller value, the last index, makes
    // end the size of the text. So the loop still moves on and stops. The subtraction cannot wrap,
    // because an empty text does not enter the loop.
    end = std::min(text.find('\n', start), text.size() - 1) + 1;
    std::string_view line = text.substr(start, end - start);
    // Eight characters, the seven of the marker and the space, are kept and the rest of the line
    // becomes "L". The "=======" line has no label and passes unchanged.
    if (line.starts_with("<<<<<<< ") || line.starts_with(">>>>>>> "))
      out.append(line.substr(0, 8)).append(line.ends_with('\n') ? "L\n" : "L");
    else
      out.append(line);
  }
  return out;
}

// Runs git like testutil::Git, but returns the exit code instead of failing.
int gitExit(const std::string& dir, const std::vector<std::string>& args) {
  platform::Command cmd{.dir = dir};
  cmd.argv = {"git"};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  // Dropping HOME and all GIT_ variables keeps the user's settings, or a git process around the
  // tests, from steering this repository. The rest stays, PATH among it, so that git is found.
  for (const std::string& e : platform::Environ())
    if (!e.starts_with("HOME=") && !e.starts_with("GIT_")) env.push_back(e);
  for (const char* e : {"GIT_CONFIG_NOSYSTEM=1", "HOME=/nonexistent", "GIT_AUTHOR_NAME=Test",
                        "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=Test",
                        "GIT_COMMITTER_EMAIL=t@example.com"})
    env.emplace_back(e);
  cmd.env = env;
  auto out = platform::Run(cmd);
  // No case expects -1, so a git that could not be started fails the comparison.
  return out ? out->exitCode : -1;
}

TEST(LogMergeDriver, MergesBranchesThatAppendedEntries) {
  struct Case {
    std::string name, base, ours, theirs, want;
    int wantExit;  // of git merge: 0 clean, 1 conflicts
  };
  // The blank line between its entries keeps this Log from being merged entry by entry. Both
  // additions then meet in an ordinary text conflict.
  const std::string gap = issueFile + "\n- 2026-01-05 bo: after a blank line\n";
  // With text on both sides of the Log, conflicts outside it can be told from the entries. In the
  // last case both changed places end up in one conflict ahead of the Log, while the entries one,
  // two and three are merged without markers.
  const std::string around = "---\ntitle: T\n---\nintro\n## Log\n- 2026-01-01 a: one\n## After\nend\n";
  const Case cases[] = {
      {"same date: ours first", issueFile, issueFile + "- 2026-01-06 ana: ours\n",
       issueFile + "- 2026-01-06 bo: theirs\n", issueFile + "- 2026-01-06 ana: ours\n- 2026-01-06 bo: theirs\n", 0},
      {"interleaved by date", issueFile, issueFile + "- 2026-01-07 ana: o7\n- 2026-01-09 ana: o9\n",
       issueFile + "- 2026-01-06 bo: t6\n- 2026-01-08 bo: t8\n",
       issueFile + "- 2026-01-06 bo: t6\n- 2026-01-07 ana: o7\n- 2026-01-08 bo: t8\n- 2026-01-09 ana: o9\n", 0},
      {"Log with a blank line: plain text merge", gap, gap + "- 2026-01-06 ana: ours\n",
       gap + "- 2026-01-06 bo: theirs\n",
       gap + "<<<<<<< L\n- 2026-01-06 ana: ours\n=======\n- 2026-01-06 bo: theirs\n>>>>>>> L\n", 1},
      {"CR LF in ours", issueFile, crlf(issueFile + "- 2026-01-06 ana: ours\n"),
       issueFile + "- 2026-01-07 bo: theirs\n",
       crlf(issueFile + "- 2026-01-06 ana: ours\n- 2026-01-07 bo: theirs\n"), 0},
      {"conflicts on both sides of the Log", around,
       "---\ntitle: T\n---\nintro ours\n## Log\n- 2026-01-01 a: one\n- 2026-01-02 a: two\n## After ours\nend\n",
       "---\ntitle: T\n---\nintro theirs\n## Log\n- 2026-01-01 a: one\n- 2026-01-02 b: three\n## After theirs\nend\n",
       "---\ntitle: T\n---\n<<<<<<< L\nintro ours\n## After ours\n=======\nintro theirs\n## After theirs\n"
       ">>>>>>> L\n\n## Log\n- 2026-01-01 a: one\n- 2026-01-02 a: two\n- 2026-01-02 b: three\nend\n",
       1},
  };
  for (const auto& c : cases) {
    TempDir repo;
    const std::string& r = repo.Path();
    testutil::InitRepo(r);
    testutil::Git(r, {"config", "merge.dornic-log.name", "dornic Log merge"});
    testutil::Git(r, {"config", "merge.dornic-log.driver", std::string(DORNIC_MERGE_HELPER) + " %O %A %B %S %X %Y"});
    // The file is committed with the base, so both branches have it, and git picks the driver for
    // everything below the issues directory.
    WriteFile(repo / ".gitattributes", ".dornic/issues/** merge=dornic-log\n");
    const std::string file = repo / ".dornic/issues/fix.md";
    WriteFile(file, c.base);
    testutil::Git(r, {"add", "-A"});
    testutil::Git(r, {"commit", "-q", "-m", "base"});
    // Each side is committed before the next checkout, and main comes last, because git takes the
    // branch that is checked out as ours.
    testutil::Git(r, {"checkout", "-q", "-b", "side"});
    WriteFile(file, c.theirs);
    testutil::Git(r, {"commit", "-q", "-am", "theirs"});
    testutil::Git(r, {"checkout", "-q", "main"});
    WriteFile(file, c.ours);
    testutil::Git(r, {"commit", "-q", "-am", "ours"});

    // A merge with conflicts exits with 1, which is expected here, so this goes through gitExit
    // and not testutil::Git.
    EXPECT_EQ(gitExit(r, {"merge", "-q", "--no-edit", "side"}), c.wantExit) << c.name;
    EXPECT_EQ(unlabelled(ReadFile(file)), c.want) << c.name;
    // Git hands the driver its versions in files named .merge_file and a suffix. With --ignored
    // the listing would show one left behind even if an ignore rule covered it.
    EXPECT_THAT(testutil::Git(r, {"status", "--porcelain", "--ignored"}), ::testing::Not(HasSubstr(".merge_file")))
        << c.name;
  }
}

}  // namespace
}  // namespace dornic::mergedriver
