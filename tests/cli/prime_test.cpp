// prime: the Briefing's lists, lock lines and advice, health and warnings
// from composed Briefings, the internal failure caught, and the built
// program in a fresh store, with work, with locks of this and another
// session, with an orphan, outside a store and with --additional-context.

#include "cli/prime.h"

#include <filesystem>
#include <new>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config.h"
#include "lockrun.h"
#include "platform/rfc3339.h"

namespace dornic::cli {
namespace {

using json = nlohmann::ordered_json;
using testutil::Outcome;

// Fills an index entry from its id alone, so a test can predict the printed line:
// entryNamed("i00") shows as "i00  open  P2  T i00". The status is open and the priority 2 unless
// the caller changes the entry afterwards.
index::Entry entryNamed(std::string id) {
  index::Entry e;
  e.ID = std::move(id);
  // Reads e.ID, not the parameter: id has been moved from by now and its content is unspecified.
  e.Path = ".dornic/issues/" + e.ID + ".md";
  e.Status = "open";
  e.Category = config::Category::Todo;
  e.Type = "task";
  e.Priority = 2;
  e.Title = "T " + e.ID;
  return e;
}

std::vector<index::Entry> entries(int n) {
  std::vector<index::Entry> list;
  // The number is padded to two digits, so the fifteenth entry is i14 and the names have equal
  // width in the expected lines.
  for (int i = 0; i < n; ++i) list.push_back(entryNamed(fmt::format("i{:02}", i)));
  return list;
}

// An ancestry that counts how often it is asked.
struct countedAncestry {
  // What the function from func hands out. Tests that expect no lookup leave it empty and check
  // calls instead.
  std::vector<Process> chain;
  int calls = 0;
  // The returned function holds this pointer, so the object must outlive its use. A temporary such
  // as countedAncestry().func() as a call argument is still alive until that full expression ends.
  ancestryFunc func() {
    // The return type is written out because a lambda without it would return a copy of chain
    // instead of a reference to it.
    return [this]() -> const std::vector<Process>& {
      ++calls;
      return chain;
    };
  }
};

// Checks the cap on both sides of its limit: 15 entries are shown in full under a plain count, 16
// show 15 and the heading says so, and 0 leaves the heading alone.
TEST(AddCappedList, ShowsAtMostFifteen) {
  struct Case {
    int n;
    std::string heading;
    std::size_t lines;
  };
  const Case kCases[] = {{0, "ready, unplanned: 0\n", 0},
                         {15, "ready, unplanned: 15\n", 15},
                         {16, "ready, unplanned: 16, first 15 shown\n", 15}};
  for (const Case& c : kCases) {
    // Text already in the string must survive, which shows that the list is appended.
    std::string text = "before\n";
    const json data = addCappedList(text, "ready, unplanned", entries(c.n));
    // Fatal on failure, because the substr below throws std::out_of_range when the text is shorter
    // than the expected heading.
    ASSERT_TRUE(text.starts_with("before\n" + c.heading)) << text;
    const std::string lines = text.substr(std::string("before\n").size() + c.heading.size());
    // Counting line ends proves that nothing follows the entries: 16 issues give 15 lines, without
    // an extra line for the one left out.
    EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), c.lines) << c.n;
    if (c.n > 0) {
      EXPECT_TRUE(lines.starts_with("  i00  open  P2  T i00\n  i01  open  P2  T i01\n")) << lines;
      EXPECT_TRUE(lines.ends_with("  i14  open  P2  T i14\n")) << lines;
    }
    // The data keeps the full count beside the capped array: for 16 entries count is 16 while
    // issues has 15 elements.
    EXPECT_EQ(data["count"], c.n);
    EXPECT_EQ(data["issues"].size(), c.lines);
    if (c.n > 0) {
      EXPECT_EQ(data["issues"][0]["id"], "i00");
    }
  }
}

TEST(IndentLines, EveryLineTwoBlanks) {
  // Empty text stays empty, a missing last line end is added, and a single trailing one opens no
  // further line. A blank line inside the text is indented too, so "a\n\n" becomes "  a\n  \n".
  const std::pair<std::string, std::string> kCases[] = {
      {"", ""}, {"a", "  a\n"}, {"a\n", "  a\n"}, {"a\nb\n", "  a\n  b\n"}, {"a\n\nb", "  a\n  \n  b\n"},
      {"a\n\n", "  a\n  \n"}};
  for (const auto& [in, want] : kCases) EXPECT_EQ(indentLines(in), want) << in;
}

// Here the lock belongs to some other process in each case, so the held and stale lines ask the
// reader to find out whose it is. A state the function does not know, "something else", gets the
// same line as free.
TEST(WorktreeLockLine, EveryStateWithAndWithoutADoingStatus) {
  const std::string ask = " again to resume it (or pass --token <token>), otherwise ask the user before editing it";
  struct Case {
    std::string state;
    // True adds dornic start to the advice of the held, stale and free lines, as a second way to
    // take the lock.
    bool hasDoing;
    std::string want;
  };
  const Case kCases[] = {
      {"held", true,
       "this worktree: held; if it is yours, run the same dornic lock acquire --purpose <text> or dornic start <id>" +
           ask},
      {"held", false, "this worktree: held; if it is yours, run the same dornic lock acquire --purpose <text>" + ask},
      {"stale", true, "this worktree: stale; if it is yours, run the same acquire or start" + ask},
      {"stale", false, "this worktree: stale; if it is yours, run the same acquire" + ask},
      {"invalid", true,
       "this worktree: invalid; its lock record does not parse, so acquire fails; ask the user before dornic lock "
       "break frees it"},
      {"unreadable", false, "this worktree: unreadable; its lock record cannot be read; ask the user before editing it"},
      {"free", true,
       "this worktree: free; before a multi-file change run dornic lock acquire --purpose <text>, or dornic start "
       "<id> for an issue"},
      {"free", false, "this worktree: free; before a multi-file change run dornic lock acquire --purpose <text>"},
      {"something else", false, "this worktree: free; before a multi-file change run dornic lock acquire --purpose <text>"},
  };
  for (const Case& c : kCases) {
    lock::Overview o;
    o.Key = "_main";
    o.State = c.state;
    // IsHeld has to agree with State: a held or stale lock has a holder, the other states have
    // none.
    o.Own = lock::Status{.Key = "_main", .IsHeld = c.state == "held" || c.state == "stale"};
    // A holder process the caller does not descend from.
    o.Own.Record.Process = lock::HolderProcess{.PID = 4242, .Started = "1"};
    // Process 7 is not the recorded holder 4242, so a lookup finds no match. A new object per case
    // starts the call count at 0.
    countedAncestry ancestry{{{.PID = 7, .Started = "1", .Name = "agent"}}};
    EXPECT_EQ(worktreeLockLine(o, c.hasDoing, ancestry.func()), c.want) << c.state << c.hasDoing;
    // The ancestry is expected to be asked once where a holder can be compared, and not at all for
    // invalid, unreadable, free or unknown states.
    EXPECT_EQ(ancestry.calls, c.state == "held" || c.state == "stale" ? 1 : 0) << c.state;
  }
}

// A holder found among the caller's ancestors outranks the state: the line is the same for held
// and stale, and neither the word stale nor any advice appears in it.
TEST(WorktreeLockLine, HeldByThisSessionEvenWhenStale) {
  for (const std::string state : {"held", "stale"}) {
    lock::Overview o;
    o.Key = "_main";
    o.State = state;
    o.Own = lock::Status{.Key = "_main", .IsHeld = true, .IsStale = state == "stale"};
    // The carriage return and line feed together must become one blank, so that the purpose fits
    // on the single line: "fix the login".
    o.Own.Record.Purpose = "fix\r\nthe login";
    o.Own.Record.Process = lock::HolderProcess{.PID = 7, .Started = "100"};
    // The match is the second process of the chain, so looking at the first one alone would miss
    // it. Both the process id 7 and the start time 100 have to agree.
    countedAncestry mine{{{.PID = 3, .Started = "5", .Name = "bash"}, {.PID = 7, .Started = "100", .Name = "agent"}}};
    EXPECT_EQ(worktreeLockLine(o, true, mine.func()), "this worktree: held by this session (fix the login)");
    // The same process id with another start time is another process.
    countedAncestry reused{{{.PID = 7, .Started = "999", .Name = "agent"}}};
    EXPECT_TRUE(worktreeLockLine(o, true, reused.func()).starts_with("this worktree: " + state + ";"));
    // Without a recorded holder process the ancestry is not read.
    o.Own.Record.Process.reset();
    countedAncestry unasked;
    EXPECT_TRUE(worktreeLockLine(o, true, unasked.func()).starts_with("this worktree: " + state + ";"));
    EXPECT_EQ(unasked.calls, 0);
  }
}

// A message gets its section name as prefix and its line breaks folded to single blanks. The
// elsewhere message is the exception: it already names its section, gets no second prefix and
// keeps its line break.
TEST(PrimeWarnings, OneTextPerSectionFailure) {
  const std::vector<briefing::Failure> failures = {
      {briefing::SectionStore, platform::Wrap(store::ErrNotInitialized, "/r")},
      {briefing::SectionIndex, platform::New("the index is busy;\r\nretry\nlater")},
      {briefing::SectionElsewhere, platform::New("elsewhere: branch x: cannot read\nit")},
      {briefing::SectionLocks, platform::New("/r/.git/dornic/locks/wt-a.json: invalid lock record: bad")},
  };
  const std::vector<std::string> got = primeWarnings(failures);
  // Fatal on failure, since the checks below index the list up to 3.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0].starts_with("store: ")) << got[0];
  // The warning for a missing store must not carry the advice to run dornic init. The built
  // program is held to the same in OutsideAStoreOnlyTheStoreWarning.
  EXPECT_EQ(got[0].find("; run dornic init"), std::string::npos) << got[0];
  EXPECT_EQ(got[1], "index: the index is busy; retry later");
  EXPECT_EQ(got[2], "elsewhere: branch x: cannot read\nit");
  EXPECT_EQ(got[3], "locks: /r/.git/dornic/locks/wt-a.json: invalid lock record: bad");
}

class BriefingText : public ::testing::Test {
 protected:
  // Builds a held lock whose since and heartbeat are given as ages, counted back from the
  // fixture's fixed now. A negative age therefore lies in the future.
  static lock::Status held(std::string key, std::string purpose, std::chrono::minutes since,
                           std::chrono::minutes heartbeat, bool isStale = false) {
    lock::Status s{.Key = std::move(key), .IsHeld = true, .IsStale = isStale};
    s.Record.Holder = "bo";
    s.Record.Purpose = std::move(purpose);
    s.Record.Since = now - since;
    s.Record.Heartbeat = now - heartbeat;
    return s;
  }
  // A fixed time, passed to briefingResult in place of the clock, makes the printed ages exact: 61
  // minutes before it must print as 1h01m.
  static inline const std::chrono::system_clock::time_point now =
      std::chrono::sys_days{std::chrono::year{2026} / 10 / 11} + std::chrono::hours(9);
};

TEST_F(BriefingText, LocksAgesOrphansAndAdvice) {
  briefing::Briefing b;
  lock::Overview o;
  o.Key = "_main";
  o.State = "free";
  o.Own.Key = "_main";
  // The ages sit on both sides of an hour: 59 minutes print as 59m and 61 as 1h01m. The heartbeat
  // of -5 minutes is ahead of now and must print as 0m, not as a negative age.
  o.Locks = {held("wt-a", "one\ntwo", std::chrono::minutes(59), std::chrono::minutes(59)),
             held("wt-b", "late", std::chrono::minutes(61), std::chrono::minutes(-5), true)};
  // Not held, so its line reads free and has no holder or ages.
  lock::Status orphan{.Key = "wt-gone", .IsOrphaned = true};
  o.Orphans = {orphan};
  b.LockOverview = o;
  countedAncestry ancestry;
  const output::Result r = briefingResult(b, now, ancestry.func());
  // The heading counts the two held locks and leaves out the orphan, though the orphan still gets
  // a line below them.
  EXPECT_EQ(r.Text,
            "locks: 2\n"
            "  wt-a: held by bo for 59m, heartbeat 59m ago: one two\n"
            "  wt-b: held by bo for 1h01m, heartbeat 0m ago: late (stale)\n"
            "  wt-gone: free (orphaned record of a removed worktree)\n"
            "this worktree: free; before a multi-file change run dornic lock acquire --purpose <text>\n");
  EXPECT_EQ(ancestry.calls, 0);
  const json& data = *r.Data;
  // Unlike the heading's count of 2, the array includes the orphan, so it has three elements.
  ASSERT_EQ(data["locks"].size(), 3u);
  EXPECT_EQ(data["locks"][0]["lock"], "held");
  // The data keeps the purpose as recorded, line break included; folding it to "one two" is done
  // for the text.
  EXPECT_EQ(data["locks"][0]["purpose"], "one\ntwo");
  EXPECT_EQ(data["locks"][1]["lock"], "stale");
  // The whole object is compared, so a holder, purpose or time key added to an orphan's entry
  // would fail here.
  EXPECT_EQ(data["locks"][2], (json{{"lock", "free"}, {"worktree", "wt-gone"}, {"stale", false}, {"orphaned", true}}));
  EXPECT_EQ(data["worktree"], (json{{"key", "_main"},
                                    {"state", "free"},
                                    {"advice", "this worktree: free; before a multi-file change run dornic lock "
                                               "acquire --purpose <text>"}}));
  // A section that the Briefing does not carry leaves no key at all, which differs from a section
  // that is present and empty.
  EXPECT_FALSE(data.contains("doing"));
  EXPECT_FALSE(data.contains("check_problems"));
}

TEST_F(BriefingText, HealthAndWorkSections) {
  briefing::Briefing b;
  // The three lists are the planned and unplanned ready issues and those in doing. The middle one
  // is empty to show that its heading is still printed, with 0.
  b.Work = briefing::Work{{entryNamed("planned")}, {}, {entryNamed("busy")}};
  b.Work->Doing[0].Status = "active";
  // The last number is the count of check problems. It is given apart from the two lists of refs,
  // so the second Briefing below can report 2 problems with one ref.
  b.Health = briefing::Health{{{".dornic/knowledge/n.md", 3, "broken-ref", "ref a.go no longer resolves"}}, {}, 1};
  b.AgentsFileWithoutBlock = "AGENTS.md";
  // The message already starts with "locks: ", yet the prefix is added again, giving "locks:
  // locks: cannot list".
  b.Failures = {{briefing::SectionLocks, platform::New("locks: cannot list")}};
  // LockOverview is unset, so there is neither a lock list nor a worktree line, and the failure
  // shows up as a warning instead.
  const output::Result r = briefingResult(b, now, countedAncestry().func());
  EXPECT_EQ(r.Text,
            "ready, planned: 1\n  planned  open  P2  T planned\n"
            "ready, unplanned: 0\n"
            "doing: 1\n  busy  active  P2  T busy\n"
            "broken Note refs: 1\n  .dornic/knowledge/n.md:3: ref a.go no longer resolves\n"
            "check: 1 problem; run dornic check\n"
            "agent guide: no dornic block in AGENTS.md; run dornic agents so every agent learns the commands, or "
            "install the dornic Claude Code plugin\n");
  EXPECT_EQ(r.Warnings, std::vector<std::string>{"locks: locks: cannot list"});
  const json& data = *r.Data;
  EXPECT_EQ(data["ready_unplanned"], (json{{"count", 0}, {"issues", json::array()}}));
  EXPECT_EQ(data["broken_refs"][0], (json{{"path", ".dornic/knowledge/n.md"},
                                          {"line", 3},
                                          {"code", "broken-ref"},
                                          {"message", "ref a.go no longer resolves"}}));
  // With no unshared refs both the key and the text line are left out, while the broken refs are
  // reported even when there are 0 of them.
  EXPECT_FALSE(data.contains("unshared_refs"));
  EXPECT_FALSE(data.contains("locks"));
  EXPECT_EQ(data["check_problems"], 1);
  EXPECT_EQ(data["agents_block"], "missing");
  // Collects the keys in their stored order. ordered_json keeps insertion order, so this fixes the
  // order of the sections for readers of the output.
  std::vector<std::string> keys;
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ready_planned", "ready_unplanned", "doing", "broken_refs",
                                            "check_problems", "agents_block"}));

  b.Health = briefing::Health{{}, {{"n.md", 0, "unshared-ref", "x is ignored"}}, 2};
  b.Work.reset();
  const output::Result two = briefingResult(b, now, countedAncestry().func());
  EXPECT_TRUE(two.Text.starts_with("broken Note refs: 0\nunshared Note refs: 1\n  n.md: x is ignored\n"
                                   "check: 2 problems; run dornic check\n"))
      << two.Text;
  EXPECT_EQ((*two.Data)["unshared_refs"].size(), 1u);
}

// When rendering throws, the half-built text and data are dropped, including the lock list, but
// the warnings gathered before survive and one for the exception follows them.
TEST_F(BriefingText, AnExceptionWhileRenderingKeepsTheWarnings) {
  briefing::Briefing b;
  b.Failures = {{briefing::SectionCheck, platform::New("cannot check")}};
  lock::Overview o;
  o.Key = "_main";
  o.State = "held";
  o.Own = held("_main", "p", std::chrono::minutes(1), std::chrono::minutes(1));
  // The recorded process is what makes the ancestry be asked. Without it the throwing function
  // would not be called and the test would prove nothing.
  o.Own.Record.Process = lock::HolderProcess{.PID = 7, .Started = "1"};
  o.Locks = {o.Own};
  b.LockOverview = o;
  // The body only throws, so the return type has to be written out; it would otherwise be deduced
  // as void.
  const ancestryFunc throwing = []() -> const std::vector<Process>& { throw std::bad_alloc(); };
  const output::Result r = briefingResult(b, now, throwing);
  EXPECT_EQ(r.Kind, "prime");
  EXPECT_EQ(r.Text, "");
  EXPECT_EQ(r.Data, json::object());
  // The second warning ends in the exception's what(), whose wording the C++ standard leaves to
  // the library, so this text depends on the library in use.
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{"check: cannot check", "prime: internal error: std::bad_alloc"}));
}

// The built program.
class PrimeE2E : public LockRun {
 protected:
  // Writes an issue file straight into the store, without a dornic command. The extra text goes in
  // before the closing "---", so it has to be whole lines that end in a line break, such as "plan:
  // exists\n".
  void issue(std::string_view id, std::string_view status, std::string_view extra = "") {
    testutil::WriteFile(fmt::format("{}/.dornic/issues/{}.md", repo, id),
                        fmt::format("---\ntitle: The {}\nstatus: {}\ntype: task\npriority: 2\ncreated: "
                                    "2026-10-11T09:30:00Z\n{}---\n",
                                    id, status, extra));
  }
  // Lock ages change with the clock.
  static std::string withoutLockAges(const std::string& text) {
    // Matches ages in both forms, such as 0m and 1h01m. The words around them stay in the pattern,
    // so nothing else in the output is replaced.
    static const std::regex ages("for [0-9hm]+, heartbeat [0-9hm]+ ago");
    return std::regex_replace(text, ages, "for AGE, heartbeat AGE ago");
  }
  static inline const std::string agentGuide =
      "agent guide: no dornic block in AGENTS.md; run dornic agents so every agent learns the commands, or install "
      "the dornic Claude Code plugin\n";
  static inline const std::string health = "broken Note refs: 0\ncheck: no problems\n";
};

// No issue is in doing here, yet the advice mentions dornic start <id>, so that advice does not
// depend on the number of issues in doing.
TEST_F(PrimeE2E, AFreshStore) {
  testutil::ExpectOutcome(run({"prime"}), {"ready, planned: 0\nready, unplanned: 0\ndoing: 0\nlocks: 0\n"
                                           "this worktree: free; before a multi-file change run dornic lock acquire "
                                           "--purpose <text>, or dornic start <id> for an issue\n" +
                                               health + agentGuide,
                                           "", 0});
  const json got = json::parse(run({"prime", "--json"}).out);
  EXPECT_EQ(got["kind"], "prime");
  // The doing section is a bare array, unlike the ready sections, which hold a count and an issues
  // array.
  EXPECT_EQ(got["data"]["doing"], json::array());
  EXPECT_EQ(got["data"]["locks"], json::array());
  EXPECT_EQ(got["data"]["check_problems"], 0);
  EXPECT_EQ(got["warnings"], json::array());
}

TEST_F(PrimeE2E, ReadyWorkAndLocksOfThisAndAnotherSession) {
  // The plan that the issue planned names, there without the directory and the .md ending.
  testutil::WriteFile(repo + "/docs/plans/exists.md", "# plan\n");
  issue("planned", "open", "plan: exists\n");
  issue("plain", "open");
  issue("busy", "active");
  // The record of a worktree that no longer exists.
  lock::Record gone{.Token = lock::digestToken("t"), .Purpose = "old", .Holder = "cy", .Host = "box",
                    .User = "tester", .Branch = "main"};
  // Both times are current, so the record is listed as orphaned for its missing worktree and not
  // for its age.
  gone.Since = gone.Heartbeat = std::chrono::floor<std::chrono::seconds>(lock::clockNow());
  testutil::WriteFile(locks + "/wt-gone.json", lock::encodeRecord(gone));
  // Taken through other, not run, so the prime below must not recognise the lock as its own. The
  // line break in the purpose checks the folding in the built program.
  ASSERT_EQ(other({"lock", "acquire", "--purpose", "their\nwork", "--holder", "bo"}).code, 0);

  const std::string work =
      "ready, planned: 1\n  planned  open  P2  The planned\nready, unplanned: 1\n  plain  open  P2  The plain\n"
      "doing: 1\n  busy  active  P2  The busy\n";
  Outcome theirs = run({"prime"});
  // The ages are blanked before the comparison, since a slow run could move them from 0m to 1m.
  theirs.out = withoutLockAges(theirs.out);
  testutil::ExpectOutcome(theirs,
                          {work + "locks: 1\n  _main: held by bo for AGE, heartbeat AGE ago: their work\n"
                                  "  wt-gone: free (orphaned record of a removed worktree)\n"
                                  "this worktree: held; if it is yours, run the same dornic lock acquire --purpose "
                                  "<text> or dornic start <id> again to resume it (or pass --token <token>), otherwise "
                                  "ask the user before editing it\n" +
                               health + agentGuide,
                           "", 0});

  // The lock of the other session has to go before this one can acquire it. The orphaned record
  // stays, as the second output shows.
  ASSERT_EQ(run({"lock", "break"}).code, 0);
  // Acquire and prime now both go through run, and the worktree line changes to "held by this
  // session".
  ASSERT_EQ(run({"lock", "acquire", "--purpose", "mine", "--holder", "ana"}).code, 0);
  Outcome mine = run({"prime"});
  mine.out = withoutLockAges(mine.out);
  testutil::ExpectOutcome(mine,
                          {work + "locks: 1\n  _main: held by ana for AGE, heartbeat AGE ago: mine\n"
                                  "  wt-gone: free (orphaned record of a removed worktree)\n"
                                  "this worktree: held by this session (mine)\n" +
                               health + agentGuide,
                           "", 0});
}

TEST_F(PrimeE2E, AFailingSourceIsAWarningInsideTheAdditionalContext) {
  // Replaces this worktree's lock record with text that does not parse. Prime must still exit with
  // 0 and print its other sections.
  testutil::WriteFile(record, "not json");
  Outcome plain = run({"prime"});
  EXPECT_EQ(plain.code, 0);
  EXPECT_TRUE(plain.out.starts_with("warning: locks: " + record + ": invalid lock record: ")) << plain.out;
  EXPECT_NE(plain.out.find("\nthis worktree: invalid; its lock record does not parse"), std::string::npos) << plain.out;
  // The JSON object wraps the plain output byte for byte, warning included. Two separate runs can
  // be compared because an invalid record prints no ages.
  testutil::ExpectOutcome(run({"prime", "--additional-context"}),
                          {json{{"additionalContext", plain.out}}.dump() + "\n", "", 0});
  // Combining the flags is a usage error with exit code 2, and because --json was given the error
  // goes to standard output as JSON, with standard error empty.
  testutil::ExpectOutcome(run({"prime", "--additional-context", "--json"}),
                          {R"({"schema":1,"kind":"error","error":{"code":"invalid","message":"--additional-context and )"
                           R"(--json cannot be combined","hint":"dornic prime --help"},"elsewhere":[],"warnings":[]})"
                           "\n",
                           "", 2});
}

TEST_F(PrimeE2E, OutsideAStoreOnlyTheStoreWarning) {
  testutil::TempDir bare;
  testutil::InitRepo(bare.Path());
  // Runs in the bare repository, which has Git but no store, with the fixture's home directory.
  auto outside = [&](std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), bare.Path(), "", home.Path()});
  };
  Outcome text = outside({"prime"});
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(text.out.starts_with("warning: store: ")) << text.out;
  // One line end means the warning is the entire output: no empty sections, no worktree line and
  // no agent guide.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1) << text.out;
  EXPECT_EQ(text.out.find("run dornic init"), std::string::npos) << text.out;
  const json got = json::parse(outside({"prime", "--json"}).out);
  EXPECT_EQ(got["data"], json::object());
  EXPECT_EQ(got["warnings"].size(), 1u);
  testutil::ExpectOutcome(outside({"prime", "--additional-context"}),
                          {json{{"additionalContext", text.out}}.dump() + "\n", "", 0});
}

TEST_F(PrimeE2E, AnswersHelpAndRefusesArguments) {
  Outcome help = run({"prime", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage:\n  dornic prime"), std::string::npos) << help.out;
  // Prime takes no positional argument and has no --kv flag; either one ends in exit code 2.
  EXPECT_EQ(run({"prime", "x"}).code, 2);
  EXPECT_EQ(run({"prime", "--kv"}).code, 2);
}

}  // namespace
}  // namespace dornic::cli
