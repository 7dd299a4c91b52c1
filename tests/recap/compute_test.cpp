/*
 * Builds real git repositories in a temporary directory and checks the report of what changed
 * between a boundary commit and HEAD. A typical test writes files, commits them to get the
 * boundary, edits and commits again, then compares each group of the report as plain text lines.
 * The later tests check how a date, a day count or a revision is turned into that boundary commit.
 * An empty boundary means that everything at HEAD is reported.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "gitx/scoped_env.h"
#include "recap/recap.h"
#include "recap/scoped_tz.h"
#include "testutil/testutil.h"

namespace dornic::recap {
namespace {

using testutil::Git;
using Strings = std::vector<std::string>;
using Clock = std::chrono::system_clock;

// The title repeats the status, so an expected line such as "T done" also shows which copy of the
// file was read. Text passed as extra lands inside the front matter and must end with a line feed.
std::string issueText(std::string_view status, std::string_view extra = "", std::string_view body = "Body.\n") {
  bool closed = status == "done" || status == "dropped";
  return fmt::format("---\ntitle: T {}\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n{}---\n{}",
                     status, status, extra, closed ? "closed: 2026-10-12T09:30:00Z\nreason: finished\n" : "", body);
}
std::string noteText(std::string_view title, std::string_view extra = "") {
  return fmt::format("---\ntitle: {}\n{}---\nNote body.\n", title, extra);
}
// Text passed as stray follows the entries inside the Log section, where it makes the whole Log
// unreadable.
std::string logBody(const Strings& entries, std::string_view stray = "") {
  std::string out = "Body.\n\n## Log\n\n";
  for (const auto& e : entries) out += e + "\n";
  return out + std::string(stray);
}

// A repository with a store; files are written and removed below .dornic
// and committed at fixed dates.
class RecapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The branch name is fixed because a later test resolves "main", whatever default the
    // machine's git has.
    Git(dir.Path(), {"init", "-q", "-b", "main"});
    auto init = store::Init(dir.Path());
    ASSERT_TRUE(init.has_value()) << init.error().Message();
    st = init->store;
  }
  void Write(const std::string& rel, std::string_view data) { testutil::WriteFile(dir / (".dornic/" + rel), data); }
  // git rm works on tracked files only, so the file must have been committed before.
  void Remove(const std::string& rel) { Git(dir.Path(), {"rm", "-q", ".dornic/" + rel}); }
  std::string CommitAt(long long secs) {
    // Only the committer date is set, as that is the date git limits history by. The "@" makes git
    // read the number as seconds since 1970.
    gitx::ScopedEnv date("GIT_COMMITTER_DATE", fmt::format("@{} +0000", secs));
    Git(dir.Path(), {"add", "-A"});
    // Empty commits are allowed so that tests can lay down dated history without touching a file.
    Git(dir.Path(), {"commit", "-q", "--allow-empty", "-m", fmt::format("at {}", secs)});
    return std::string(Git(dir.Path(), {"rev-parse", "HEAD"}).substr(0, 40));
  }
  Report MustCompute(const std::string& boundary) {
    auto r = Compute(st, boundary);
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // the test goes on with an empty report.
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : Report{};
  }

  testutil::TempDir dir;
  store::Store st;
};

// A group as "id|title|status|reason|entry" lines.
Strings lines(const std::vector<Entry>& group) {
  Strings out;
  for (const auto& e : group) out.push_back(fmt::format("{}|{}|{}|{}|{}", e.ID, e.Title, e.Status, e.Reason, e.LogEntry));
  return out;
}

TEST_F(RecapTest, EveryGroup) {
  Write("issues/a.md", issueText("open"));
  Write("issues/b.md", issueText("open"));
  Write("issues-closed/c.md", issueText("done"));
  Write("issues-closed/reopened.md", issueText("done"));
  Write("issues/d.md", issueText("open", "", logBody({"- 2026-10-11 Ann: first"})));
  Write("issues/old-name.md", issueText("open"));
  Write("issues/gone.md", issueText("open"));
  Write("issues/stray.md", issueText("open", "", logBody({"- 2026-10-11 Ann: one"})));
  // Broken in both commits but unchanged, so it is not read and adds no warning below.
  Write("issues/broken.md", "---\ntitle: [\n---\n");
  Write("knowledge/n1.md", noteText("N1"));
  Write("knowledge/n2.md", noteText("N2"));
  Write("knowledge/n3.md", noteText("N3"));
  Write("knowledge/old-note.md", noteText("Old"));
  Write("knowledge/n6.md", "---\ntitle: [\n---\n");
  Write("knowledge/still.md", noteText("Still", "retired: true\n"));
  std::string boundary = CommitAt(1790000000);

  Remove("issues/a.md");
  Write("issues-closed/a.md", issueText("done"));
  Write("issues/b.md", issueText("active"));
  // Closed at both ends, so the move from done to dropped appears in no group.
  Write("issues-closed/c.md", issueText("dropped"));
  Remove("issues-closed/reopened.md");
  Write("issues/reopened.md", issueText("open"));
  // Entries are compared by count: the first one stands once at the boundary and twice at HEAD, so
  // one copy is reported as new. The indented line belongs to the entry above it.
  Write("issues/d.md", issueText("open", "", logBody({"- 2026-10-11 Ann: first", "- 2026-10-11 Ann: first",
                                                       "- 2026-10-12 Bob: second\n  more"})));
  Remove("issues/old-name.md");
  // The alias ties this file to the removed old-name, so it is reported as a status change from
  // open to active and not as newly filed.
  Write("issues/new-name.md", issueText("active", "aliases: [old-name]\n"));
  Remove("issues/gone.md");
  // The stray line hides the new entry "two": the Log group gets nothing from this file, and a
  // warning stands in its place.
  Write("issues/stray.md", issueText("open", "", logBody({"- 2026-10-11 Ann: one", "- 2026-10-12 Ann: two"}, "stray\n")));
  Write("issues/f.md", issueText("open", "", logBody({"- 2026-10-12 Cy: made"})));
  // An Issue that first appears already closed is listed under both Filed and Closed.
  Write("issues-closed/g.md", issueText("done"));
  Write("issues/.hidden/h.md", issueText("open"));
  Write("issues/notes.txt", "not an Issue\n");
  Write("knowledge/n1.md", noteText("N1 changed"));
  Write("knowledge/n2.md", noteText("N2", "retired: true\n"));
  // A deleted note counts as retired, and its title can only come from the boundary copy.
  Remove("knowledge/n3.md");
  Remove("knowledge/old-note.md");
  Write("knowledge/new-note.md", noteText("New", "aliases: [old-note]\n"));
  // The removed copy does not parse, so the second warning names the boundary commit and the note
  // is missing from the retired group.
  Remove("knowledge/n6.md");
  // Already retired at the boundary, so the edit counts as a change and not as a second
  // retirement.
  Write("knowledge/still.md", noteText("Still changed", "retired: true\n"));
  Write("knowledge/n7.md", noteText("N7"));
  CommitAt(1790000100);

  Report r = MustCompute(boundary);
  EXPECT_EQ(lines(r.Closed), (Strings{"a|T done|done|finished|", "g|T done|done|finished|"}));
  EXPECT_EQ(lines(r.Filed), (Strings{"f|T open|||", "g|T done|||"}));
  EXPECT_EQ(lines(r.StatusChanged), (Strings{"b|T active|active||", "new-name|T active|active||", "reopened|T open|open||"}));
  EXPECT_EQ(lines(r.Log), (Strings{"d|T open|||- 2026-10-11 Ann: first", "d|T open|||- 2026-10-12 Bob: second\n  more",
                                   "f|T open|||- 2026-10-12 Cy: made"}));
  EXPECT_EQ(lines(r.NotesAdded), Strings{"n7|N7|||"});
  EXPECT_EQ(lines(r.NotesChanged), (Strings{"n1|N1 changed|||", "new-note|New|||", "still|Still changed|||"}));
  EXPECT_EQ(lines(r.NotesRetired), (Strings{"n2|N2|||", "n3|N3|||"}));
  ASSERT_EQ(r.Warnings.size(), 2u) << fmt::format("{}", fmt::join(r.Warnings, "\n"));
  EXPECT_EQ(r.Warnings[0], "recap: HEAD:.dornic/issues/stray.md: Log not read: it holds a line that is not part of an entry");
  EXPECT_TRUE(r.Warnings[1].starts_with("recap: " + boundary + ":.dornic/knowledge/n6.md:")) << r.Warnings[1];

  // The ordered JSON type keeps insertion order, so the dumps also fix the order of the keys.
  // Empty fields are left out of an entry, and the warnings do not appear at all.
  nlohmann::ordered_json j = r;
  EXPECT_EQ(j["closed"].dump(),
            R"([{"id":"a","title":"T done","status":"done","reason":"finished"},{"id":"g","title":"T done","status":"done","reason":"finished"}])");
  EXPECT_EQ(j["notes_added"].dump(), R"([{"id":"n7","title":"N7"}])");
  EXPECT_EQ(j["log"][0].dump(), R"({"id":"d","title":"T open","entry":"- 2026-10-11 Ann: first"})");
  Strings keys;
  for (const auto& [k, _] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (Strings{"closed", "filed", "status_changed", "log", "notes_added", "notes_changed", "notes_retired"}));
  EXPECT_EQ(nlohmann::ordered_json(Report{}).dump(),
            R"({"closed":[],"filed":[],"status_changed":[],"log":[],"notes_added":[],"notes_changed":[],"notes_retired":[]})");
}

TEST_F(RecapTest, RenamedNoteThatBecameRetired) {
  Write("knowledge/old.md", noteText("Old"));
  std::string boundary = CommitAt(1790000000);
  Remove("knowledge/old.md");
  Write("knowledge/new.md", noteText("New", "aliases: [old]\nretired: true\n"));
  CommitAt(1790000100);
  Report r = MustCompute(boundary);
  EXPECT_EQ(lines(r.NotesRetired), Strings{"new|New|||"});
  EXPECT_TRUE(r.NotesAdded.empty() && r.NotesChanged.empty() && r.Warnings.empty());
}

TEST_F(RecapTest, NoBoundaryReportsEverythingAtHead) {
  Write("issues/a.md", issueText("open", "", logBody({"- 2026-10-11 Ann: one"})));
  Write("issues-closed/c.md", issueText("done"));
  // Without a boundary there is no earlier state to retire from, so this retired note is listed as
  // added.
  Write("knowledge/n.md", noteText("N", "retired: true\n"));
  CommitAt(1790000000);
  Report r = MustCompute("");
  EXPECT_EQ(lines(r.Filed), (Strings{"a|T open|||", "c|T done|||"}));
  EXPECT_EQ(lines(r.Closed), Strings{"c|T done|done|finished|"});
  EXPECT_EQ(lines(r.Log), Strings{"a|T open|||- 2026-10-11 Ann: one"});
  EXPECT_EQ(lines(r.NotesAdded), Strings{"n|N|||"});
  EXPECT_TRUE(r.StatusChanged.empty() && r.NotesChanged.empty() && r.NotesRetired.empty() && r.Warnings.empty());
}

TEST_F(RecapTest, StrayLineAtTheBoundaryAndUnchangedFilesNotRead) {
  Write("issues/s.md", issueText("open", "", logBody({"- 2026-10-11 Ann: one"}, "stray\n")));
  Write("issues/broken.md", "---\ntitle: [\n---\n");
  Write("knowledge/broken.md", "---\ntitle: [\n---\n");
  std::string boundary = CommitAt(1790000000);
  Write("issues/s.md", issueText("open", "", logBody({"- 2026-10-11 Ann: one", "- 2026-10-12 Ann: two"})));
  CommitAt(1790000100);
  Report r = MustCompute(boundary);
  // With the old Log unreadable, new entries cannot be told from old ones, so none is reported.
  EXPECT_TRUE(r.Log.empty());
  EXPECT_EQ(r.Warnings, Strings{"recap: " + boundary +
                                ":.dornic/issues/s.md: Log not read: it holds a line that is not part of an entry"});
}

TEST_F(RecapTest, IdInBothRootsHeldByTheOpenRootFile) {
  Write("issues/a.md", issueText("open"));
  Write("issues-closed/a.md", issueText("done"));
  CommitAt(1790000000);
  Report r = MustCompute("");
  EXPECT_EQ(lines(r.Filed), Strings{"a|T open|||"});
  EXPECT_TRUE(r.Closed.empty());
  EXPECT_EQ(r.Warnings,
            Strings{"recap: HEAD: .dornic/issues-closed/a.md: id a already used by .dornic/issues/a.md"});
}

TEST_F(RecapTest, CopyOverOneMiBIsLeftOut) {
  Write("issues/big.md", issueText("open"));
  std::string boundary = CommitAt(1790000000);
  std::string text = issueText("active");
  // One byte over the limit here, exactly at the limit in the next file: the limit itself is still
  // accepted. The skipped file also loses its change from open to active.
  Write("issues/big.md", text + std::string(maxFileSize + 1 - text.size(), 'a'));
  Write("issues/fits.md", text + std::string(maxFileSize - text.size(), 'a'));
  CommitAt(1790000100);
  Report r = MustCompute(boundary);
  EXPECT_EQ(lines(r.Filed), Strings{"fits|T active|||"});
  EXPECT_TRUE(r.StatusChanged.empty());
  EXPECT_EQ(r.Warnings, Strings{"recap: HEAD:.dornic/issues/big.md: file is larger than 1 MiB"});
}

TEST_F(RecapTest, BoundaryNamingNoCommitFails) {
  CommitAt(1790000000);
  auto r = Compute(st, "nope");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(platform::Is(r.error(), ErrUnknownBoundary));
  EXPECT_EQ(r.error().Message(), "nope: names no commit");
}

TEST_F(RecapTest, HeadWithoutACommit) {
  auto b = Boundary(dir.Path(), "2026-10-01", Clock::now());
  ASSERT_TRUE(b.has_value()) << b.error().Message();
  EXPECT_EQ(*b, "");
  Report r = MustCompute(*b);
  EXPECT_EQ(nlohmann::ordered_json(r), nlohmann::ordered_json(Report{}));
  EXPECT_TRUE(r.Warnings.empty());
}

class BoundaryTest : public RecapTest {
 protected:
  void SetUp() override {
    RecapTest::SetUp();
    first = CommitAt(36000000);  // 1971-02-21T16:00:00Z
    second = CommitAt(1790000000);
    third = CommitAt(1790600000);
    Git(dir.Path(), {"tag", "v1", second});
  }
  std::string first, second, third;
  // Dates mean local midnight, so the zone is pinned for the whole test.
  ScopedTZ tz{"UTC0"};
};

TEST_F(BoundaryTest, DatesCountsAndRevisions) {
  // One day after the third commit, so "1d" lands exactly on its time and still selects it: a
  // commit at the boundary moment counts. "2d" falls before it and selects the second.
  const auto now = Clock::time_point(std::chrono::seconds(1790600000 + 86400));
  struct Case {
    std::string since, want;
  };
  // The first commit was made at 16:00 on 1971-02-21, so midnight of that day finds no commit and
  // midnight of the next day finds it.
  const Case cases[] = {
      {"1970-01-01", ""},
      {"1971-02-21", ""},
      {"1971-02-22", first},
      {"2026-09-21", first},  // 1789948800
      {"2026-09-22", second},
      {"0d", third},
      {"1d", third},
      {"2d", second},
      {"100000d", ""},
      {"v1", second},
      {"main", third},
      {third, third},
  };
  for (const auto& c : cases) {
    auto got = Boundary(dir.Path(), c.since, now);
    ASSERT_TRUE(got.has_value()) << c.since << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.since;
  }
}

TEST_F(BoundaryTest, BeforeTheFirstCommitReportsEverything) {
  Write("issues/a.md", issueText("open"));
  CommitAt(1790700000);
  auto b = Boundary(dir.Path(), "1970-01-01", Clock::now());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, "");
  EXPECT_EQ(lines(MustCompute(*b).Filed), Strings{"a|T open|||"});
}

TEST_F(BoundaryTest, FailuresNameTheValue) {
  struct Case {
    std::string since;
    bool runsGit;
  };
  // Values starting with a hyphen are refused before git runs, so they cannot be taken for
  // options. An impossible date, or a day count of 2^64, is tried as a revision name first and
  // fails there.
  const Case cases[] = {{"-x", false}, {"--all", false}, {"2026-02-30", true}, {"nope", true}, {"18446744073709551616d", true}};
  for (const auto& c : cases) {
    // A new recorder for each case keeps the runs of earlier cases out of the check.
    gitx::RecordingGit log;
    auto got = Boundary(dir.Path(), c.since, Clock::now());
    ASSERT_FALSE(got.has_value()) << c.since;
    EXPECT_TRUE(platform::Is(got.error(), ErrUnknownBoundary)) << c.since;
    EXPECT_EQ(got.error().Message(), c.since + ": names no commit");
    EXPECT_EQ(!log.Runs().empty(), c.runsGit) << c.since;
  }
}

TEST_F(BoundaryTest, DayCountBefore1970RunsNoGit) {
  gitx::RecordingGit log;
  auto got = Boundary(dir.Path(), "999999999999d", Clock::now());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "");
  // Expects that no git run was recorded: a time before 1970 already settles the answer.
  EXPECT_FALSE(!log.Runs().empty());
}

}  // namespace
}  // namespace dornic::recap
