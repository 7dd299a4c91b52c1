// recap: the group layout of its text, and runs over a repository whose
// commits carry fixed dates.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/admin.h"
#include "gitx/scoped_env.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;
using V = std::vector<std::string>;

// Unlike indentLines, this adds a line end after the last piece whatever it is. So "a\n" gives a
// second line of four blanks, and an empty entry gives one such line.
TEST(IndentRecapEntry, EveryLineFourBlanksIn) {
  struct Case {
    std::string entry, want;
  };
  const Case kCases[] = {
      {"2026-10-12 ana: one", "    2026-10-12 ana: one\n"},
      {"2026-10-12 ana: one\n  two", "    2026-10-12 ana: one\n      two\n"},
      {"a\n", "    a\n    \n"},
      {"", "    \n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(indentRecapEntry(c.entry), c.want) << c.entry;
}

// The heading counts entries, not issues, and an empty group writes nothing, not even its heading.
// Consecutive log entries of one issue share its line; when another issue comes between, the line
// is printed again, so four entries give "closed: 4" with a twice.
TEST(WriteRecapGroup, LinesDetailsAndLogEntriesUnderTheirIssue) {
  // Used as the detail function. An empty result, as for Beta, drops the colon as well as the
  // text.
  auto reason = [](const recap::Entry& e) { return e.Reason; };
  struct Case {
    std::string name;
    std::vector<recap::Entry> entries;
    bool hasDetail;
    std::string want;
  };
  const Case kCases[] = {
      {"empty", {}, true, ""},
      {"detail", {{"a", "Alpha", "done", "fixed", ""}, {"b", "Beta", "done", "", ""}}, true,
       "closed: 2\n  a  Alpha: fixed\n  b  Beta\n"},
      {"no detail function", {{"a", "Alpha", "done", "fixed", ""}}, false, "closed: 1\n  a  Alpha\n"},
      {"log entries of one issue",
       {{"a", "Alpha", "", "", "2026-10-12 ana: one"}, {"a", "Alpha", "", "", "2026-10-13 bo: two\n  more"},
        {"b", "Beta", "", "", "2026-10-12 ana: three"}, {"a", "Alpha", "", "", "2026-10-14 ana: four"}},
       false,
       "closed: 4\n  a  Alpha\n    2026-10-12 ana: one\n    2026-10-13 bo: two\n      more\n"
       "  b  Beta\n    2026-10-12 ana: three\n  a  Alpha\n    2026-10-14 ana: four\n"},
      {"a plain entry between", {{"a", "Alpha", "", "", "x"}, {"a", "Alpha", "", "", ""}, {"a", "Alpha", "", "", "y"}},
       false, "closed: 3\n  a  Alpha\n    x\n  a  Alpha\n    y\n"},
  };
  for (const auto& c : kCases) {
    std::string text = "before\n";
    // Without hasDetail an empty std::function is passed, and the reason "fixed" is then not
    // printed. The text before it must stay in place.
    writeRecapGroup(text, {"closed", c.entries, c.hasDetail ? reason : std::function<std::string(const recap::Entry&)>()});
    EXPECT_EQ(text, "before\n" + c.want) << c.name;
  }
}

// Only a done issue gets the closed and reason fields. The log follows the closing "---" directly,
// so the caller supplies the blank line and the heading.
std::string issue(std::string_view status, std::string_view log = "") {
  const bool closed = status == "done";
  return fmt::format("---\ntitle: Alpha\nstatus: {}\ntype: task\npriority: 2\ncreated: 2020-09-30T09:30:00Z\n{}---\n{}",
                     status, closed ? "closed: 2020-10-02T09:30:00Z\nreason: fixed\n" : "", log);
}

// A repository with two dated commits: on 2020-10-01 Issue a (open) and
// Note n; on 2020-10-02 at 20:00 UTC a closed with two new Log entries,
// Issue b filed and Note m added.
class RecapRun : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // Dates the store's own setup before both commits of the tests, so it falls outside each
      // recap that starts in October 2020. The block ends these settings before commit makes its
      // own.
      gitx::ScopedEnv author("GIT_AUTHOR_DATE", "2020-09-01T12:00:00Z"), committer("GIT_COMMITTER_DATE", "2020-09-01T12:00:00Z");
      testutil::NewStoreRepo(repo);
    }
    // The second version of issue a repeats this text and appends to it, so a recap from the first
    // commit on must report the two added entries and not this one.
    const std::string log = "\n## Log\n\n- 2020-10-01 ana: filed\n";
    commit("2020-10-01T12:00:00Z", {{".dornic/issues/a.md", issue("open", log)},
                                    {".dornic/knowledge/n.md", "---\ntitle: Notes\n---\n"}});
    // The late hour matters: 20:00 UTC on October 2 is already October 3 in a zone nine hours
    // ahead.
    commit("2020-10-02T20:00:00Z",
           {{".dornic/issues/a.md",
             issue("done", log + "- 2020-10-02 ana: found it\n  in the parser\n- 2020-10-02 bo: fixed\n")},
            {".dornic/issues/b.md",
             "---\ntitle: Beta\nstatus: open\ntype: task\npriority: 2\ncreated: 2020-10-02T09:30:00Z\n---\n"},
            {".dornic/knowledge/m.md", "---\ntitle: More\n---\n"}});
  }
  // Git stores an author date and a committer date, and both are set so that the clock plays no
  // part. The date also serves as the commit message.
  void commit(const char* date, std::vector<std::pair<std::string, std::string>> files) {
    gitx::ScopedEnv author("GIT_AUTHOR_DATE", date), committer("GIT_COMMITTER_DATE", date);
    for (const auto& [path, data] : files) testutil::WriteFile(repo + "/" + path, data);
    testutil::Git(repo, {"add", "-A"});
    testutil::Git(repo, {"commit", "-q", "-m", date});
  }
  Outcome Run(V args, V env = {}) { return testutil::RunDornic({std::move(args), repo, "", home.Path(), std::move(env)}); }
  std::string Head(std::string_view rev) {
    std::string id = testutil::Git(repo, {"rev-parse", std::string(rev)});
    // Cuts the line break that ends the output of git rev-parse. The output must not be empty, as
    // size() - 1 would wrap around.
    return id.substr(0, id.size() - 1);
  }
  testutil::TempDir dir, home;
  // Declared after dir because members are initialised in order of declaration and this one uses
  // dir.
  std::string repo = dir / "repo";
};

// What the second commit alone changed. Issue a is under closed but not under filed, because it
// was there before, and an entry of several lines keeps its inner indent.
const std::string lastDay =
    "closed: 1\n  a  Alpha: fixed\n"
    "filed: 1\n  b  Beta\n"
    "log: 2\n  a  Alpha\n    - 2020-10-02 ana: found it\n      in the parser\n    - 2020-10-02 bo: fixed\n"
    "notes added: 1\n  m  More\n";

TEST_F(RecapRun, SinceADateARefOrADayCount) {
  testutil::ExpectOutcome(Run({"recap", "--since", "2020-10-02"}), {lastDay, "", 0});
  testutil::ExpectOutcome(Run({"recap", "--since", "HEAD~1"}), {lastDay, "", 0});
  // Local midnight: in a zone nine hours ahead, 2020-10-03 begins before the
  // second commit.
  testutil::ExpectOutcome(Run({"recap", "--since", "2020-10-03"}, {"TZ=JST-9"}), {lastDay, "", 0});
  testutil::ExpectOutcome(Run({"recap", "--since", "2020-10-03"}), {"nothing changed since 2020-10-03\n", "", 0});
  // Without --since the period is 7d, and the commits of 2020 are older than that.
  testutil::ExpectOutcome(Run({"recap"}), {"nothing changed since 7d\n", "", 0});
  // The boundary is the commit the period is compared with, here HEAD since nothing is newer. The
  // doubled braces are literal ones for fmt; the single pair takes the commit id.
  testutil::ExpectOutcome(
      Run({"recap", "--json"}),
      {fmt::format(R"({{"schema":1,"kind":"recap","data":{{"since":"7d","boundary":"{}","closed":[],"filed":[],"status_changed":[],"log":[],"notes_added":[],"notes_changed":[],"notes_retired":[]}},"elsewhere":[],"warnings":[]}})"
                   "\n",
                   Head("HEAD")),
       "", 0});
}

TEST_F(RecapRun, BeforeTheFirstCommitEverythingIsNew) {
  const std::string all = "closed: 1\n  a  Alpha: fixed\nfiled: 2\n  a  Alpha\n  b  Beta\n"
                          "log: 3\n  a  Alpha\n    - 2020-10-01 ana: filed\n    - 2020-10-02 ana: found it\n      in the parser\n"
                          "    - 2020-10-02 bo: fixed\nnotes added: 2\n  m  More\n  n  Notes\n";
  testutil::ExpectOutcome(Run({"recap", "--since", "2000-01-01"}), {all, "", 0});
  // A count of 100000 days is about 273 years, which reaches back before 1970, so the start time
  // is negative as a Unix time and must still work.
  testutil::ExpectOutcome(Run({"recap", "--since", "100000d"}), {all, "", 0});
  Outcome json = Run({"recap", "--since", "2000-01-01", "--json"});
  EXPECT_EQ(json.code, 0);
  // No commit precedes the period, so the boundary is an empty string and the comparison starts
  // from nothing. Issue a then counts as both closed and filed.
  EXPECT_NE(json.out.find(R"("data":{"since":"2000-01-01","boundary":"","closed":[{"id":"a","title":"Alpha","status":"done","reason":"fixed"}],)"),
            std::string::npos)
      << json.out;
}

TEST_F(RecapRun, AnUnknownRefIsNamed) {
  // The second value starts with a dash and must be reported like any unknown ref, not taken for
  // an option. Both end with exit code 1, not the 2 of a usage error.
  for (std::string since : {"nosuch", "-x"})
    testutil::ExpectOutcome(
        Run({"recap", "--since", since}),
        {"", "dornic: --since \"" + since +
                 "\": not a date (YYYY-MM-DD), a day count (<n>d) or a commit\nhint: git log --oneline -- .dornic\n",
         1});
}

}  // namespace
}  // namespace dornic::cli
