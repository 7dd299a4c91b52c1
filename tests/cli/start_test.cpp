// start: the refusal rules, lock and claim in one run, the refusals leaving
// the Issue file, the lock record and the kept token files as they were,
// the resume, and the claim that gives a newly taken lock back.

#include "cli/start.h"

#include <ranges>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/clitest.h"
#include "index/index.h"
#include "index/resolve.h"
#include "lock/token.h"
#include "lockrun.h"
#include "store/store.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Tests the start command at two levels: its steps are first called directly on an in-memory run
// record, then whole commands run against a repository with a lock directory. The steps go in
// order: an issue that cannot be started is refused, then the state of the lock is judged, then
// the claim is written, and a failed claim releases a lock that was newly taken. Both levels
// create their issue files through the helper here, which takes a path below .dornic without its
// extension. Step tests must write those files before opening the index, and the end-to-end tests
// compare stored bytes before and after a refusal.
void writeIssue(const std::string& repo, std::string_view rel, std::string_view status, std::string_view extra = "") {
  // The id is the last path part: "issues/parent/kid" gives "kid". Without a slash rfind returns
  // npos, and npos + 1 wraps to 0, so the whole string is kept.
  const std::string id(rel.substr(rel.rfind('/') + 1));
  // The extra text runs straight into the closing "---", so it must consist of whole lines, each
  // with its own newline.
  testutil::WriteFile(fmt::format("{}/.dornic/{}.md", repo, rel),
                      fmt::format("---\ntitle: The {}\nstatus: {}\ntype: task\npriority: 2\ncreated: "
                                  "2026-10-11T09:30:00Z\n{}---\n",
                                  id, status, extra));
}

lock::Claim claimOf(std::string purpose) {
  lock::Claim c;
  c.Purpose = std::move(purpose);
  c.Holder = "ana";
  return c;
}

// A run record over a store with its index open, for the steps of start.
class StartSteps : public ::testing::Test {
 protected:
  // The index stays closed here so that a test can first write its issues, or replace the store as
  // the test without a doing status does.
  StartSteps() { m.a.store = testutil::NewStoreRepo(dir.Path()); }
  // The body runs before the members are destroyed, so the index is closed while the temporary
  // directory still exists. Tests that never opened an index skip the close.
  ~StartSteps() override {
    if (m.a.issueIndex) {
      EXPECT_TRUE(m.a.issueIndex->Close().has_value());
    }
  }
  // Call this after the issue files are written. A failed ASSERT returns from this helper only,
  // not from the test that called it.
  void openIndex() {
    auto ix = index::Open(*m.a.store, index::ModeRefresh);
    ASSERT_TRUE(ix.has_value()) << ix.error().Message();
    m.a.issueIndex = std::move(*ix);
  }
  // A function with a return value cannot use ASSERT, so a failed lookup is recorded and an empty
  // entry is returned; the test then carries on with that entry.
  index::Entry entry(std::string_view id) {
    auto e = index::Resolve(*m.a.issueIndex, id);
    EXPECT_TRUE(e.has_value()) << id;
    return e ? *e : index::Entry{};
  }
  lock::Worktree worktree() const { return lock::ForWorktree(*m.a.store); }
  // The entry of login, whose file goes away after the index listed it:
  // a claim of it fails.
  index::Entry unclaimable() {
    // The order matters: the file must exist when the index opens, or there would be no entry to
    // return, and it must be gone before the claim is tried, or the claim could succeed.
    writeIssue(dir.Path(), "issues/login", "open");
    openIndex();
    index::Entry login = entry("login");
    std::filesystem::remove(dir / ".dornic/issues/login.md");
    return login;
  }

  // Declared before the run record, so it is destroyed after it and the directory outlives the
  // store kept there.
  testutil::TempDir dir;
  memoryApp m;
};

TEST_F(StartSteps, RefuseUnstartableRowsInTableOrder) {
  const std::string& repo = dir.Path();
  writeIssue(repo, "issues-closed/shut", "done", "closed: 2026-10-12T09:30:00Z\nreason: shipped\n");
  // Closed comes first, even for a standing Issue.
  writeIssue(repo, "issues-closed/shut-group", "done", "standing: true\nclosed: 2026-10-12T09:30:00Z\nreason: x\n");
  // Standing and parked at once: the expected refusal is the standing one, which shows that it is
  // judged before the status.
  writeIssue(repo, "issues/group", "parked", "standing: true\n");
  writeIssue(repo, "issues/parked-one", "parked");
  writeIssue(repo, "issues/dep", "open");
  writeIssue(repo, "issues/blocked", "open", "deps: [dep]\n");
  // Fails in two ways, through its dependencies and through its open child kid, so the message
  // lists both and the hint has two steps. The id gone has no file and is reported as missing.
  writeIssue(repo, "issues/parent", "open", "deps: [dep, gone]\n");
  writeIssue(repo, "issues/parent/kid", "open");
  // The parked parent is what holds back its open child: held has no dependencies and an open
  // status, and the hint points to the parent.
  writeIssue(repo, "issues/holder", "parked");
  writeIssue(repo, "issues/holder/held", "open");
  writeIssue(repo, "issues/ready", "open");
  openIndex();

  struct Case {
    std::string id, code, message, hint;
  };
  const Case kCases[] = {
      {"shut", "invalid", "shut is closed (done)", "dornic reopen shut --reason <text>"},
      {"shut-group", "invalid", "shut-group is closed (done)", "dornic reopen shut-group --reason <text>"},
      {"group", "invalid", "group is standing: it only groups its children and is never claimed; pick one of them",
       "dornic list --tree --parent group"},
      {"parked-one", "conflict", "parked-one is not Ready: status \"parked\" is not in the todo category",
       "dornic update parked-one --status open"},
      {"blocked", "conflict", "blocked is not Ready: blocked by dep (todo)", "dornic dep list blocked"},
      {"parent", "conflict", "parent is not Ready: blocked by dep (todo), gone (missing); open children: kid",
       "dornic dep list parent, then dornic list --tree --parent parent"},
      {"held", "conflict", "held is not Ready: held by holder", "dornic show holder"},
  };
  for (const Case& c : kCases) {
    auto refused = refuseUnstartable(m.a, entry(c.id));
    ASSERT_FALSE(refused.has_value()) << c.id;
    const output::Error err = output::AsError(refused.error());
    EXPECT_EQ(err.Code, c.code) << c.id;
    EXPECT_EQ(err.Message, c.message) << c.id;
    EXPECT_EQ(err.Hint, c.hint) << c.id;
  }
  // The issue dep is itself startable: having dependents does not block an issue, only having
  // unfinished dependencies does.
  EXPECT_TRUE(refuseUnstartable(m.a, entry("ready")).has_value());
  EXPECT_TRUE(refuseUnstartable(m.a, entry("dep")).has_value());
}

TEST_F(StartSteps, RefuseUnstartableWithoutADoingStatus) {
  testutil::WriteFile(dir / ".dornic/config.yaml", "format: 8\nstatuses:\n  open: todo\n  done: done\n");
  // The configuration belongs to the opened store, so after config.yaml is rewritten the store is
  // opened again, and the index is opened on the new one.
  auto reopened = store::Open(dir.Path());
  ASSERT_TRUE(reopened.has_value());
  m.a.store = *reopened;
  // Checks the premise: if the store still had a doing status, the refusal expected below would
  // not arise.
  ASSERT_FALSE(m.a.store->Config.DefaultStatus(config::Category::Doing));
  writeIssue(dir.Path(), "issues/ready", "open");
  writeIssue(dir.Path(), "issues/blocked", "open", "deps: [ready]\n");
  openIndex();
  auto refused = refuseUnstartable(m.a, entry("ready"));
  ASSERT_FALSE(refused.has_value());
  const output::Error err = output::AsError(refused.error());
  EXPECT_EQ(err.Code, "invalid");
  EXPECT_EQ(err.Message, "config.yaml declares no status in the doing category; add one to statuses");
  // The step leaves the hint empty. The end-to-end test of the same refusal sees "dornic start
  // --help" there, filled in by the command run.
  EXPECT_EQ(err.Hint, "");
  // Readiness is judged first.
  EXPECT_EQ(output::AsError(refuseUnstartable(m.a, entry("blocked")).error()).Code, "conflict");
}

TEST(RefuseLock, EveryRowOfTheLockCheck) {
  config::Config cfg;
  const std::string path = "/locks/_main.json";
  index::Entry todo, doing;
  todo.ID = doing.ID = "login";
  todo.Status = "open";
  todo.Category = config::Category::Todo;
  doing.Status = "active";
  doing.Category = config::Category::Doing;
  lock::Status theirs{.Key = "_main", .IsHeld = true};
  theirs.Record.Holder = "bo";
  theirs.Record.Purpose = "theirs";
  // The two durations are how long the lock has been held and the age of its heartbeat: 65 and 5
  // seconds print as "1m5s" and "5s ago".
  const platform::Error held =
      platform::Error::Make<lock::HeldError>(path, theirs, std::chrono::seconds(65), std::chrono::seconds(5));
  // The message starts with the path, as the refusal's text does. The rows expect the path once,
  // in front, followed by the reason without it.
  const platform::Error corrupt = platform::Wrapped(path + ": invalid lock record: no token", {lock::ErrCorruptRecord});
  const platform::Error plain = platform::New("disk on fire");
  const lock::Status own{.Key = "_main", .IsHeld = true};
  const lock::Status freeLock{.Key = "_main"};
  // Orphaned but not held: for an issue in doing this must give the same refusal as a free lock.
  const lock::Status orphan{.Key = "_main", .IsOrphaned = true};

  struct Case {
    std::string name;
    bool isDoing;
    platform::Result<lock::Status> checked;
    std::string code, text, hint;  // code empty: no refusal
  };
  const std::string lockedHint = "dornic start login --token <token> if the lock is yours; otherwise ask the user";
  const Case kCases[] = {
      {"todo, free", false, freeLock, "", "", ""},
      {"todo, own", false, own, "", "", ""},
      {"todo, theirs", false, platform::Fail(held), "locked",
       path + ": locked by bo (theirs) for 1m5s, heartbeat 5s ago", lockedHint},
      {"todo, corrupt", false, platform::Fail(corrupt), "invalid",
       path + ": the lock record cannot be read: invalid lock record: no token",
       "dornic lock status, then dornic lock break"},
      {"todo, unreadable", false, platform::Fail(plain), "invalid", "disk on fire", ""},
      {"doing, own", true, own, "", "", ""},
      {"doing, free", true, freeLock, "conflict",
       "login is already in doing (active) and the Tree lock is free; hold the lock, or move the issue back to todo "
       "to start it again",
       "dornic lock acquire --purpose login, or dornic update login --status open"},
      {"doing, orphaned", true, orphan, "conflict",
       "login is already in doing (active) and the Tree lock is free; hold the lock, or move the issue back to todo "
       "to start it again",
       "dornic lock acquire --purpose login, or dornic update login --status open"},
      {"doing, theirs", true, platform::Fail(held), "conflict",
       path + ": login is already in doing (active) and the Tree lock is held without your token; if the lock is "
              "yours, start it again with its token",
       "dornic start login --token <token>"},
      {"doing, corrupt", true, platform::Fail(corrupt), "invalid",
       path + ": the lock record cannot be read: invalid lock record: no token",
       "dornic lock status, then dornic lock break"},
  };
  for (const Case& c : kCases) {
    auto refused = refuseLock(cfg, path, c.isDoing ? doing : todo, c.isDoing, c.checked);
    // Rows without a code expect success. The loop moves on here because a successful result has
    // no error to read.
    if (c.code.empty()) {
      EXPECT_TRUE(refused.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(refused.has_value()) << c.name;
    const output::Error err = output::AsError(refused.error());
    EXPECT_EQ(err.Code, c.code) << c.name;
    EXPECT_EQ(err.Text(), c.text) << c.name;
    EXPECT_EQ(err.Hint, c.hint) << c.name;
  }
  // A plain error passes unchanged, not as a command failure.
  auto refused = refuseLock(cfg, path, todo, false, platform::Fail(plain));
  EXPECT_TRUE(platform::Is(refused.error(), plain));
}

// Both errors carry zero durations, so the stale flag alone changes the hint. The offer to take
// the lock over appears only for a stale lock.
TEST(StartHeldHint, FreshAndStale) {
  lock::Status held{.Key = "_main", .IsHeld = true};
  const lock::HeldError fresh("/r", held, {}, {});
  EXPECT_EQ(startHeldHint("login", fresh),
            "dornic start login --token <token> if the lock is yours; otherwise ask the user");
  held.IsStale = true;
  const lock::HeldError stale("/r", held, {}, {});
  EXPECT_EQ(startHeldHint("login", stale),
            "dornic start login --token <token> if the lock is yours, or dornic lock acquire --purpose \"login\" "
            "--take-stale, then dornic start login, to take it over");
}

TEST_F(StartSteps, AFailedClaimGivesANewLockBack) {
  const index::Entry login = unclaimable();
  const lock::Worktree wt = worktree();
  auto acquired = wt.Acquire(claimOf("login"), "", false);
  ASSERT_TRUE(acquired.has_value());
  // The last argument says whether the lock was resumed. With false the lock counts as taken by
  // this run, so the failed claim has to release it.
  auto claimed = claimForStart(m.a, wt, login, acquired->first.Token, false);
  ASSERT_FALSE(claimed.has_value());
  EXPECT_TRUE(m.a.writes.empty());
  EXPECT_FALSE(testutil::Exists(wt.RecordPath()));
  // An empty token means that no token is kept for this purpose any more. The "?" stands in for a
  // failed lookup, so an error cannot pass as an empty result.
  EXPECT_EQ(wt.SessionToken("", "login").value_or("?"), "");
}

TEST_F(StartSteps, AFailedClaimKeepsAResumedLock) {
  const index::Entry login = unclaimable();
  const lock::Worktree wt = worktree();
  auto acquired = wt.Acquire(claimOf("login"), "", false);
  ASSERT_TRUE(acquired.has_value());
  // The same failure with the flag set to true: the session held this lock before the run, so the
  // lock and its kept token must both survive.
  EXPECT_FALSE(claimForStart(m.a, wt, login, acquired->first.Token, true).has_value());
  auto still = wt.Read();
  ASSERT_TRUE(still.has_value());
  EXPECT_TRUE(still->IsHeld);
  EXPECT_EQ(wt.SessionToken("", "login").value_or(""), acquired->first.Token);
}

TEST_F(StartSteps, AFailedReleaseIsJoinedAfterTheClaimsFailure) {
  const index::Entry login = unclaimable();
  const lock::Worktree wt = worktree();
  ASSERT_TRUE(wt.Acquire(claimOf("theirs"), "", false).has_value());
  // Another session took the lock meanwhile: the release with this run's
  // token is refused too.
  auto claimed = claimForStart(m.a, wt, login, "0123456789abcdef0123456789abcdef", false);
  ASSERT_FALSE(claimed.has_value());
  const std::vector<platform::Error> parts = platform::JoinedParts(claimed.error());
  // The size is asserted before the parts are read by index. Their order is part of the contract:
  // the claim's failure comes first, and AsError reports that one.
  ASSERT_EQ(parts.size(), 2u) << claimed.error().Message();
  EXPECT_NE(platform::As<output::Failure>(parts[0]), nullptr);
  EXPECT_NE(platform::As<lock::HeldError>(parts[1]), nullptr);
  // The run reports the claim's failure.
  const output::Error shown = output::AsError(claimed.error());
  EXPECT_EQ(shown.Message, output::AsError(parts[0]).Message);
  // The refused release must leave the other session's record in place.
  EXPECT_TRUE(testutil::Exists(wt.RecordPath()));
}

// The end-to-end runs.
class StartE2E : public LockRun {
 protected:
  void issue(std::string_view rel, std::string_view status, std::string_view extra = "") {
    writeIssue(repo, rel, status, extra);
  }
  // The store's files and the lock directory.
  std::string state() const {
    // Paths and contents go into the string, file times do not, so rewriting a file with the same
    // bytes goes unnoticed. Git's own directory is skipped. The lock directory need not exist: one
    // test takes this state and then expects the directory to be absent.
    std::string out;
    for (const auto& snap : {testutil::TakeSnapshot(repo, {".git/"}), testutil::TakeSnapshot(locks)})
      for (const auto& [path, file] : snap) out += path + "\n" + file.bytes + "\n";
    return out;
  }
  // Built from the record as it is now, so call it after the run whose output is being checked.
  std::string lockLine(std::string_view word) const { return "_main: " + std::string(word) + holderPart(readRecord()); }
  // The output with its lock line's heartbeat written "<time>", after
  // checking that heartbeat against the record's. start prints the lock as
  // it took it, and the Issue's write right after renews the heartbeat, so
  // across a second's turn the record's is the later one.
  std::string withHeartbeatChecked(const std::string& out) const {
    static const std::regex heartbeat("\\(heartbeat ([0-9TZ:-]+)\\)");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(out, m, heartbeat)) << out;
    // Without a match the group does not exist; the failed expectation above has already reported
    // it.
    if (!m.empty()) {
      // Comparing as text works because times in this fixed-width form sort in time order.
      // Equality is the usual case, and a printed heartbeat later than the record's is an error.
      EXPECT_LE(m[1].str(), wholeSeconds(readRecord().Heartbeat)) << out;
    }
    return std::regex_replace(out, heartbeat, "(heartbeat <time>)");
  }
  // Puts in the same "<time>" mark as withHeartbeatChecked, so that the two results can be
  // compared as text.
  std::string lockLineWithoutHeartbeat(std::string_view word) const {
    return std::regex_replace(lockLine(word), std::regex("\\(heartbeat [0-9TZ:-]+\\)"), "(heartbeat <time>)");
  }
};

TEST_F(StartE2E, AReadyIssueTakesTheLockAndMovesToDoing) {
  issue("issues/login", "open");
  Outcome started = run({"start", "login"});
  const std::string token = tokenOf(started);
  const lock::Record rec = readRecord();
  EXPECT_EQ(rec.Purpose, "login");
  // The shared lock record holds only a digest of the token. The plain token is in the session's
  // kept file, followed by the purpose, as checked below.
  EXPECT_EQ(rec.Token, lock::digestToken(token));
  EXPECT_EQ(rec.Holder, "tester@" + rec.Host);
  EXPECT_TRUE(testutil::ReadFile(repo + "/.dornic/issues/login.md").find("\nstatus: active\n") != std::string::npos);
  EXPECT_EQ(keptFiles(), std::vector<std::string>{keptFile("login")});
  EXPECT_EQ(testutil::ReadFile(locks + "/" + keptFile("login")), token + "\nlogin\n");

  // Run after start, so it shows the issue as claimed. The output of start is then expected to be
  // this text, a blank line, the lock line and the token line.
  const Outcome show = run({"show", "login"});
  ASSERT_EQ(show.code, 0);
  EXPECT_TRUE(show.out.find("\nstatus: active\ncategory: doing\n") != std::string::npos) << show.out;
  EXPECT_EQ(started.code, 0);
  EXPECT_EQ(started.err, "");
  EXPECT_EQ(withHeartbeatChecked(started.out),
            show.out + "\n" + lockLineWithoutHeartbeat("acquired") + "\ntoken " + token + "\n");
}

TEST_F(StartE2E, StartAgainResumesTheLockAndLeavesTheFile) {
  issue("issues/login", "open");
  Outcome first = run({"start", "login", "--kv"});
  ASSERT_EQ(first.code, 0) << first.err;
  // "\nTOKEN=" is 7 characters long and the token 32, so this cuts out exactly the token.
  const std::string token = first.out.substr(first.out.find("\nTOKEN=") + 7, 32);
  const lock::Record taken = readRecord();
  const std::string claimed = testutil::ReadFile(repo + "/.dornic/issues/login.md");
  std::string showKV = run({"show", "login", "--kv"}).out;
  ASSERT_TRUE(showKV.ends_with("\nSTATUS=ok\n")) << showKV;
  // Only the last line is removed and the newline before it stays, because start puts LOCK and
  // TOKEN between the issue's fields and the closing STATUS line.
  showKV.resize(showKV.size() - std::string_view("STATUS=ok\n").size());
  testutil::ExpectOutcome(first, {showKV + "LOCK=acquired\nTOKEN=" + token + "\nSTATUS=ok\n", "", 0});

  // No token is passed: the one kept by the first run identifies the session.
  Outcome again = run({"start", "login", "--json"});
  ASSERT_EQ(again.code, 0) << again.err;
  // Read before the later show run, so the expected JSON uses the record as start left it.
  const lock::Record resumed = readRecord();
  EXPECT_EQ(resumed.Since, taken.Since);
  // Equal heartbeats are allowed, because both runs may fall within the resolution of the recorded
  // time. Since, by contrast, must not move on a resume.
  EXPECT_GE(resumed.Heartbeat, taken.Heartbeat);
  EXPECT_EQ(resumed.Token, taken.Token);
  EXPECT_EQ(testutil::ReadFile(repo + "/.dornic/issues/login.md"), claimed);
  EXPECT_EQ(keptFiles(), std::vector<std::string>{keptFile("login")});

  const auto got = nlohmann::ordered_json::parse(again.out);
  const auto show = nlohmann::ordered_json::parse(run({"show", "login", "--json"}).out);
  // show returns a list, start a single object with the lock added as its last key. Ordered JSON
  // objects compare equal only with their keys in the same order, so this checks the key order as
  // well.
  nlohmann::ordered_json want = show["data"][0];
  want["lock"] = nlohmann::ordered_json{
      {"lock", "resumed"},       {"worktree", "_main"},
      {"holder", resumed.Holder}, {"purpose", "login"},
      {"host", resumed.Host},    {"user", "tester"},
      {"branch", "main"},        {"since", wholeSeconds(resumed.Since)},
      {"heartbeat", wholeSeconds(resumed.Heartbeat)}, {"stale", false},
      {"token", token}};
  EXPECT_EQ(got["kind"], "start");
  EXPECT_EQ(got["data"], want) << again.out;
  EXPECT_EQ(got["warnings"], nlohmann::ordered_json::array());
}

TEST_F(StartE2E, ATokenResumesTheSessionsLockForTheIssue) {
  issue("issues/login", "open");
  Outcome acquired = run({"lock", "acquire", "--purpose", "other work"});
  const std::string token = tokenOf(acquired);
  const lock::Record before = readRecord();
  Outcome started = run({"start", "login", "--token", token});
  ASSERT_EQ(started.code, 0) << started.err;
  EXPECT_TRUE(withHeartbeatChecked(started.out)
                  .ends_with("\n\n" + lockLineWithoutHeartbeat("resumed") + "\ntoken " + token + "\n"))
      << started.out;
  // The lock was taken for "other work". Starting the issue changes its purpose but not its Since,
  // and the one kept token file is now under the new purpose.
  EXPECT_EQ(readRecord().Purpose, "login");
  EXPECT_EQ(readRecord().Since, before.Since);
  EXPECT_EQ(keptFiles(), std::vector<std::string>{keptFile("login")});
  EXPECT_TRUE(testutil::ReadFile(repo + "/.dornic/issues/login.md").find("\nstatus: active\n") != std::string::npos);
}

TEST_F(StartE2E, EveryRefusalChangesNothing) {
  issue("issues-closed/shut", "done", "closed: 2026-10-12T09:30:00Z\nreason: shipped\n");
  issue("issues/group", "open", "standing: true\n");
  issue("issues/parked-one", "parked");
  issue("issues/dep", "open");
  issue("issues/parent", "open", "deps: [dep]\n");
  issue("issues/parent/kid", "open");
  issue("issues/busy", "active");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  const Case kCases[] = {
      {{"start", "shut"}, "dornic: shut is closed (done)\nhint: dornic reopen shut --reason <text>\n", 1},
      {{"start", "group"},
       "dornic: group is standing: it only groups its children and is never claimed; pick one of them\n"
       "hint: dornic list --tree --parent group\n",
       1},
      {{"start", "parked-one"},
       "dornic: parked-one is not Ready: status \"parked\" is not in the todo category\n"
       "hint: dornic update parked-one --status open\n",
       1},
      {{"start", "parent"},
       "dornic: parent is not Ready: blocked by dep (todo); open children: kid\n"
       "hint: dornic dep list parent, then dornic list --tree --parent parent\n",
       1},
      {{"start", "busy"},
       "dornic: busy is already in doing (active) and the Tree lock is free; hold the lock, or move the issue back to "
       "todo to start it again\nhint: dornic lock acquire --purpose busy, or dornic update busy --status open\n",
       1},
  };
  // Taken once, before the loop, so a change made by any case would also fail the comparisons
  // after it.
  const std::string before = state();
  for (const Case& c : kCases) {
    testutil::ExpectOutcome(run(c.args), {"", c.err, c.code}, c.args[1]);
    EXPECT_EQ(state(), before) << c.args[1];
  }
  EXPECT_FALSE(testutil::Exists(locks));

  // The hinted listings run as printed.
  int listings = 0;
  for (const Case& c : kCases) {
    const std::size_t at = c.err.find("hint: ");
    ASSERT_NE(at, std::string::npos) << c.args[1];
    // Skips the 6 characters of "hint: "; the next line drops the final newline, which would
    // otherwise end up in the last argument.
    std::string_view hint = std::string_view(c.err).substr(at + 6);
    hint.remove_suffix(1);
    // A hint may chain commands: the one for parent splits into "dornic dep list parent" and
    // "dornic list --tree --parent parent".
    for (const auto step : std::views::split(hint, std::string_view(", then "))) {
      std::string_view command(step.begin(), step.end());
      // Only plain listings are run. Other hints would change the store or contain a placeholder
      // such as <text>, and "dornic dep list" does not match this prefix.
      if (!command.starts_with("dornic list ")) continue;
      std::vector<std::string> args;
      // Dropping 7 characters removes "dornic " and leaves "list" as the first argument, the form
      // run expects.
      for (const auto word : std::views::split(command.substr(7), ' ')) args.emplace_back(word.begin(), word.end());
      const Outcome listed = run(args);
      EXPECT_EQ(listed.code, 0) << command << "\n" << listed.err;
      EXPECT_EQ(listed.err, "") << command;
      ++listings;
    }
  }
  // The hints for group and parent each contain one listing. The count keeps the loop from passing
  // without having run anything.
  EXPECT_EQ(listings, 2);
}

TEST_F(StartE2E, AnotherSessionsLockRefusesFreshOrStale) {
  issue("issues/login", "open");
  issue("issues/busy", "active");
  ASSERT_EQ(other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"}).code, 0);
  const std::string locked = fmt::format("dornic: {}: locked by bo (theirs) for AGE, heartbeat AGE ago", record);
  // This message contains no ages, so it can be compared as it is and holds for both the fresh and
  // the stale lock.
  const std::string inDoing = fmt::format(
      "dornic: {}: busy is already in doing (active) and the Tree lock is held without your token; if the lock is "
      "yours, start it again with its token\nhint: dornic start busy --token <token>\n",
      record);

  std::string before = state();
  Outcome fresh = run({"start", "login"});
  fresh.err = withoutAges(fresh.err);
  testutil::ExpectOutcome(
      fresh,
      {"", locked + "\nhint: dornic start login --token <token> if the lock is yours; otherwise ask the user\n", 3});
  EXPECT_EQ(state(), before);
  testutil::ExpectOutcome(run({"start", "busy"}), {"", inDoing, 1});
  EXPECT_EQ(state(), before);

  makeStale();
  // Making the lock stale alters the stored record, so the reference state has to be taken again.
  before = state();
  Outcome stale = run({"start", "login"});
  stale.err = withoutAges(stale.err);
  testutil::ExpectOutcome(stale, {"", locked + ", stale\nhint: dornic start login --token <token> if the lock is yours, "
                                               "or dornic lock acquire --purpose \"login\" --take-stale, then dornic "
                                               "start login, to take it over\n",
                                  3});
  testutil::ExpectOutcome(run({"start", "busy"}), {"", inDoing, 1});
  Outcome kv = run({"start", "login", "--kv"});
  EXPECT_EQ(kv.code, 3);
  EXPECT_TRUE(kv.out.ends_with("\nSTATUS=locked\n")) << kv.out;
  EXPECT_EQ(state(), before);
}

TEST_F(StartE2E, AnInvalidRecordRefuses) {
  issue("issues/login", "open");
  testutil::WriteFile(record, "not json");
  const std::string before = state();
  Outcome got = run({"start", "login"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.out, "");
  // Only the start and end of the message are checked; the part between them is the reader's own
  // account of why the record is invalid.
  EXPECT_TRUE(got.err.starts_with(
      fmt::format("dornic: {}: the lock record cannot be read: invalid lock record: ", record)))
      << got.err;
  EXPECT_TRUE(got.err.ends_with("\nhint: dornic lock status, then dornic lock break\n")) << got.err;
  EXPECT_EQ(state(), before);
}

TEST_F(StartE2E, NoDoingStatusConfigured) {
  testutil::WriteFile(repo + "/.dornic/config.yaml", "format: 8\nstatuses:\n  open: todo\n  done: done\n");
  issue("issues/login", "open");
  const std::string before = state();
  testutil::ExpectOutcome(run({"start", "login"}),
                          {"", "dornic: config.yaml declares no status in the doing category; add one to statuses\n"
                               "hint: dornic start --help\n",
                           1});
  EXPECT_EQ(state(), before);
}

TEST_F(StartE2E, AnswersHelpAndTakesOneArgument) {
  Outcome help = run({"start", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage:\n  dornic start <id|alias|prefix>"), std::string::npos) << help.out;
  // A wrong number of arguments is a usage error with exit code 2, unlike the refusals above,
  // which exit with 1 or 3.
  EXPECT_EQ(run({"start"}).code, 2);
  EXPECT_EQ(run({"start", "a", "b"}).code, 2);
}

}  // namespace
}  // namespace dornic::cli
