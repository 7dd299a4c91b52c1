// The lock commands run as the built program: every transition of the lock
// in text, KV and JSON, another session's lock fresh and stale, an invalid
// record, and the record and kept token files each run leaves.

#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lock/locks.h"
#include "lockrun.h"
#include "platform/format.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using testutil::Outcome;

// Expected output is built from the record read back from disk, because the times and the host
// differ from run to run. The helpers spell out the KV and JSON layouts by hand instead of calling
// the program's own formatting, so a change of layout there shows up as a failing test.
class LockE2E : public LockRun {
 protected:
  // Gives the lock's lines without the closing STATUS line, so callers can put HINT before it on a
  // refusal or WORKTREE ahead of the block under --all. An empty token still leaves a bare TOKEN=
  // line.
  std::string heldPairs(std::string_view state, const lock::Record& r, std::string_view token) const {
    return fmt::format("LOCK={}\nHOLDER={}\nPURPOSE={}\nSINCE={}\nHEARTBEAT={}\nTOKEN={}\n", state, r.Holder, r.Purpose,
                       wholeSeconds(r.Since), wholeSeconds(r.Heartbeat), token);
  }
  // The worktree, user and branch are fixed, so this fits only a lock on _main taken by tester on
  // main. Values go in without JSON escaping: a purpose with a quote or a line break would give an
  // expectation that is not valid JSON.
  std::string heldJSON(std::string_view state, const lock::Record& r, bool isStale, std::string_view token) const {
    std::string out = fmt::format(
        R"({{"lock":"{}","worktree":"_main","holder":"{}","purpose":"{}","host":"{}","user":"tester","branch":"main",)"
        R"("since":"{}","heartbeat":"{}","stale":{})",
        state, r.Holder, r.Purpose, r.Host, wholeSeconds(r.Since), wholeSeconds(r.Heartbeat), isStale);
    // JSON drops the key when there is no token, where KV keeps an empty TOKEN line.
    if (!token.empty()) out += fmt::format(R"(,"token":"{}")", token);
    return out + "}";
  }
  // Both arguments are raw JSON text, pasted in as they are; data may be an object or, for --all,
  // an array. Failures do not fit here, since their error object stands between data and
  // elsewhere, so those tests write the whole line out.
  static std::string envelope(std::string_view data, std::string_view warnings = "") {
    return fmt::format(R"({{"schema":1,"kind":"lock","data":{},"elsewhere":[],"warnings":[{}]}})"
                       "\n",
                       data, warnings);
  }
};

// Unlike heldPairs this includes STATUS=ok, so it matches only a run that succeeded. A failed
// touch prints the same empty fields but ends with a HINT and another status.
constexpr std::string_view freeKV = "LOCK=free\nHOLDER=\nPURPOSE=\nSINCE=\nHEARTBEAT=\nTOKEN=\nSTATUS=ok\n";

TEST_F(LockE2E, StatusOfAFreeLock) {
  testutil::ExpectOutcome(run({"lock", "status"}), {"_main: free\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--kv"}), {std::string(freeKV), "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--json"}),
                          {envelope(R"({"lock":"free","worktree":"_main","stale":false})"), "", 0});
  // A free worktree gets no row under --all. Text says so in words, KV is left with its status
  // line alone and JSON has an empty array.
  testutil::ExpectOutcome(run({"lock", "status", "--all"}), {"no locks held\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--all", "--kv"}), {"STATUS=ok\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--all", "--json"}), {envelope("[]"), "", 0});
  // Releasing or breaking a lock that is already free succeeds with exit code 0, so a script can
  // repeat either one without checking first.
  testutil::ExpectOutcome(run({"lock", "release"}), {"_main: free\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "break", "--kv"}), {std::string(freeKV), "", 0});
  // With no lock there is nothing to compare a token with, so even a malformed one is accepted.
  testutil::ExpectOutcome(run({"lock", "check", "--token", "nonsense"}), {"_main: free\n", "", 0});
  // None of the commands above may leave a record behind, or asking about a free lock would change
  // it.
  EXPECT_FALSE(testutil::Exists(record));
}

// Touch differs from release here: it has no heartbeat to renew, so a free lock is an error with
// exit code 3.
TEST_F(LockE2E, TouchOfAFreeLockFailsNotFound) {
  const std::string text = fmt::format("dornic: {}: no lock is held on this worktree\nhint: dornic lock status\n", record);
  testutil::ExpectOutcome(run({"lock", "touch"}), {"", text, 3});
  // In KV the failure is told on stdout through HINT and STATUS and stderr stays empty, while text
  // mode does the reverse.
  testutil::ExpectOutcome(run({"lock", "touch", "--kv"}),
                          {"LOCK=free\nHOLDER=\nPURPOSE=\nSINCE=\nHEARTBEAT=\nTOKEN=\nHINT=dornic lock status\nSTATUS=not_found\n",
                           "", 3});
  // The data still describes the free lock next to the error. The record's path has its own key
  // here, where the text form puts it in front of the message.
  testutil::ExpectOutcome(
      run({"lock", "touch", "--json"}),
      {fmt::format(R"({{"schema":1,"kind":"lock","data":{{"lock":"free","worktree":"_main","stale":false}},)"
                   R"("error":{{"code":"not_found","message":"no lock is held on this worktree","path":"{}",)"
                   R"("hint":"dornic lock status"}},"elsewhere":[],"warnings":[]}})"
                   "\n",
                   record),
       "", 3});
}

TEST_F(LockE2E, OwnLockFromAcquireToReleaseInText) {
  // The steps below form one sequence and cannot be reordered: each starts from the record and the
  // kept token file that the one before it left.
  Outcome acquired = run({"lock", "acquire", "--purpose", "release plan", "--holder", "ana"});
  const std::string token = tokenOf(acquired);
  lock::Record rec = readRecord();
  testutil::ExpectOutcome(acquired, {"_main: acquired" + holderPart(rec) + "\ntoken " + token + "\n", "", 0});
  // The record holds a digest, so reading it does not reveal the token. The token itself is in the
  // kept file and in the output of acquire.
  EXPECT_EQ(rec.Token, lock::digestToken(token));
  // The kept file's name comes from the purpose, which is how a later acquire with the same
  // purpose can find its token.
  EXPECT_EQ(keptFiles(), std::vector<std::string>{keptFile("release plan")});
  EXPECT_EQ(testutil::ReadFile(locks + "/" + keptFile("release plan")), token + "\nrelease plan\n");

  // The kept token resumes: same token, same since.
  Outcome resumed = run({"lock", "acquire", "--purpose", "release plan", "--holder", "ana"});
  lock::Record again = readRecord();
  // Resuming continues the same lock. A new Since would make it look freshly taken and lose the
  // time it has been held.
  EXPECT_EQ(again.Since, rec.Since);
  testutil::ExpectOutcome(resumed, {"_main: resumed" + holderPart(again) + "\ntoken " + token + "\n", "", 0});

  // Under the holder process touch and check present the kept token.
  Outcome touched = run({"lock", "touch"});
  // The record is read again for this comparison, since touch moves the heartbeat and the earlier
  // copy no longer matches.
  testutil::ExpectOutcome(touched, {"_main: held" + holderPart(readRecord()) + "\ntoken " + token + "\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "check"}),
                          {"_main: held" + holderPart(readRecord()) + "\ntoken " + token + "\n", "", 0});
  // status never shows the token.
  testutil::ExpectOutcome(run({"lock", "status"}), {"_main: held" + holderPart(readRecord()) + "\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--kv"}), {heldPairs("held", readRecord(), "") + "STATUS=ok\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--all"}), {"_main: held" + holderPart(readRecord()) + "\n", "", 0});

  // Release has to remove both files. A kept token that outlived its record would belong to a lock
  // that is gone.
  testutil::ExpectOutcome(run({"lock", "release"}), {"_main: released\n", "", 0});
  EXPECT_FALSE(testutil::Exists(record));
  EXPECT_EQ(keptFiles(), std::vector<std::string>{});
  // The second release finds a free lock, so it reports free instead of released.
  testutil::ExpectOutcome(run({"lock", "release"}), {"_main: free\n", "", 0});
}

TEST_F(LockE2E, OwnLockInKVAndJSON) {
  Outcome acquired = run({"lock", "acquire", "--purpose", "p", "--holder", "ana", "--kv"});
  // The 6 skips the length of "TOKEN=" and 32 is the length of the token, so the STATUS line after
  // it is not picked up.
  const std::string token = acquired.out.substr(acquired.out.find("TOKEN=") + 6, 32);
  testutil::ExpectOutcome(acquired, {heldPairs("acquired", readRecord(), token) + "STATUS=ok\n", "", 0});
  // Each run renews the heartbeat: the record is read after it.
  Outcome resumed = run({"lock", "acquire", "--purpose", "p", "--holder", "ana", "--json"});
  testutil::ExpectOutcome(resumed, {envelope(heldJSON("resumed", readRecord(), false, token)), "", 0});
  Outcome touched = run({"lock", "touch", "--kv"});
  testutil::ExpectOutcome(touched, {heldPairs("held", readRecord(), token) + "STATUS=ok\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "check", "--json"}), {envelope(heldJSON("held", readRecord(), false, token)), "", 0});
  // The lock's own lines do not say which worktree they belong to, so under --all a WORKTREE line
  // goes ahead of them.
  testutil::ExpectOutcome(run({"lock", "status", "--all", "--kv"}),
                          {"WORKTREE=_main\n" + heldPairs("held", readRecord(), "") + "STATUS=ok\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--all", "--json"}),
                          {envelope("[" + heldJSON("held", readRecord(), false, "") + "]"), "", 0});
  // The release keeps the released record's fields and the presented token.
  const lock::Record before = readRecord();
  // The expectation uses the record read before the run, because release deletes the file and
  // there is nothing to read afterwards.
  testutil::ExpectOutcome(run({"lock", "release", "--json"}), {envelope(heldJSON("released", before, false, token)), "", 0});

  // The release above freed the lock, so it is taken again to give break something to remove.
  run({"lock", "acquire", "--purpose", "p", "--holder", "ana"});
  const lock::Record held = readRecord();
  // Break reports the fields of the lock it removed but leaves TOKEN empty, even though this
  // session holds the lock and its token was kept.
  testutil::ExpectOutcome(run({"lock", "break", "--kv"}), {heldPairs("released", held, "") + "STATUS=ok\n", "", 0});
  EXPECT_FALSE(testutil::Exists(record));
  // Breaking one's own lock clears the kept token as well, just as release does.
  EXPECT_EQ(keptFiles(), std::vector<std::string>{});
}

TEST_F(LockE2E, LineBreaksInThePurposeStayOnTheLockLine) {
  Outcome acquired = run({"lock", "acquire", "--purpose", "a\nb", "--holder", "ana"});
  lock::Record rec = readRecord();
  // The record stores the purpose unchanged; the line break is replaced only when the text line is
  // printed.
  EXPECT_EQ(rec.Purpose, "a\nb");
  // Changes the local copy only, so that holderPart builds the line with the space that the output
  // should have.
  rec.Purpose = "a b";
  testutil::ExpectOutcome(acquired, {"_main: acquired" + holderPart(rec) + "\ntoken " + tokenOf(acquired) + "\n", "", 0});
}

TEST_F(LockE2E, TheDefaultHolderIsUserAtHost) {
  ASSERT_EQ(run({"lock", "acquire", "--purpose", "p"}).code, 0);
  const lock::Record rec = readRecord();
  // The host is taken from the record because it depends on the machine that runs the test.
  EXPECT_EQ(rec.Holder, "tester@" + rec.Host);
  EXPECT_EQ(rec.User, "tester");
  EXPECT_EQ(rec.Branch, "main");
}

TEST_F(LockE2E, AnotherSessionsLockRefusesAndChangesNothing) {
  Outcome theirs = other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"});
  ASSERT_EQ(theirs.code, 0) << theirs.err;
  const std::string token = tokenOf(theirs);
  const lock::Record rec = readRecord();
  // Taken after the other session's acquire, so any difference found later comes from the refused
  // commands.
  const auto before = testutil::TakeSnapshot(locks);
  // The ages depend on how long the test has been running, so withoutAges puts AGE in their place
  // before the comparison.
  const std::string locked = fmt::format("dornic: {}: locked by bo (theirs) for AGE, heartbeat AGE ago\n", record);

  // The refusal itself is the same for each case, so a case holds just the arguments and the hint
  // that goes with them.
  struct Case {
    std::vector<std::string> args;
    std::string hint;
  };
  const std::string resume = R"(dornic lock acquire --purpose "theirs" if the lock is yours; otherwise ask the user)";
  // The hint depends on what the caller can still try. Touch and release without a token suggest
  // passing one; after a wrong token that advice would not help, so only status is named. Check
  // and acquire point to the purpose under which the kept token can resume the lock.
  const Case kCases[] = {
      {{"lock", "touch"}, "dornic lock status; pass --token <token> if the lock is yours"},
      {{"lock", "release"}, "dornic lock status; pass --token <token> if the lock is yours"},
      {{"lock", "touch", "--token", "0123456789abcdef0123456789abcdef"}, "dornic lock status"},
      {{"lock", "check"}, resume},
      {{"lock", "acquire", "--purpose", "mine"}, resume},
  };
  for (const Case& c : kCases) {
    Outcome got = run(c.args);
    got.err = withoutAges(got.err);
    testutil::ExpectOutcome(got, {"", locked + "hint: " + c.hint + "\n", 3}, c.args[1]);
  }
  // This output carries no message and so no ages, and can be compared as it is. The earlier
  // record still matches because a refused touch does not renew the heartbeat.
  Outcome kv = run({"lock", "touch", "--kv"});
  testutil::ExpectOutcome(kv,
                          {heldPairs("held", rec, "") + "HINT=dornic lock status; pass --token <token> if the lock is yours\n"
                                                        "STATUS=locked\n",
                           "", 3});
  Outcome json = run({"lock", "check", "--json"});
  json.out = withoutAges(json.out);
  // The hint's quotes are escaped inside the JSON string, so the expected text has a backslash
  // before each of them, unlike the text form above.
  testutil::ExpectOutcome(
      json,
      {fmt::format(R"({{"schema":1,"kind":"lock","data":{},"error":{{"code":"locked","message":"locked by bo (theirs) )"
                   R"(for AGE, heartbeat AGE ago","path":"{}","hint":"{}"}},"elsewhere":[],"warnings":[]}})"
                   "\n",
                   heldJSON("held", rec, false, ""), record,
                   R"(dornic lock acquire --purpose \"theirs\" if the lock is yours; otherwise ask the user)"),
       "", 3});
  // An empty difference shows that refused commands left the record and the kept tokens alone. It
  // has to be checked before the tokens are dropped below.
  EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(locks)), "");

  // Without a kept token for its purpose the only advice is to ask.
  dropKeptTokens();
  Outcome got = run({"lock", "acquire", "--purpose", "mine"});
  got.err = withoutAges(got.err);
  testutil::ExpectOutcome(got, {"", locked + "hint: dornic lock status; ask the user before taking it over\n", 3});

  // The token works from any process.
  Outcome touched = run({"lock", "touch", "--token", token});
  testutil::ExpectOutcome(touched, {"_main: held" + holderPart(readRecord()) + "\ntoken " + token + "\n", "", 0});
}

TEST_F(LockE2E, StaleLockHintsAndTakeOver) {
  ASSERT_EQ(other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"}).code, 0);
  lock::Record rec = readRecord();
  // Moving the heartbeat back in the record makes the lock stale without waiting. Since stays put,
  // so the later check on it can tell a takeover from a resume.
  rec.Heartbeat -= std::chrono::hours(3);
  writeRecord(rec);
  const std::string locked = fmt::format("dornic: {}: locked by bo (theirs) for AGE, heartbeat AGE ago, stale\n", record);
  // Staleness is a state to report and not a failure: status still exits with 0 and names the
  // holder.
  testutil::ExpectOutcome(run({"lock", "status"}), {"_main: stale" + holderPart(rec) + "\n", "", 0});
  testutil::ExpectOutcome(run({"lock", "status", "--json"}), {envelope(heldJSON("stale", rec, true, "")), "", 0});

  struct Case {
    std::vector<std::string> args;
    std::string hint;
  };
  // Check has no purpose of its own, so its hint shows a placeholder. Acquire repeats the purpose
  // it was given, with inner quotes escaped so that the argument stays in one piece: x "$y" is
  // shown as "x \"$y\"".
  const Case kCases[] = {
      {{"lock", "check"},
       R"(dornic lock acquire --purpose "theirs" to resume it, or dornic lock acquire --purpose <purpose> --take-stale to take it over)"},
      {{"lock", "acquire", "--purpose", "x \"$y\""},
       R"(dornic lock acquire --purpose "theirs" to resume it, or dornic lock acquire --purpose "x \"$y\"" --take-stale to take it over)"},
  };
  for (const Case& c : kCases) {
    Outcome got = run(c.args);
    got.err = withoutAges(got.err);
    testutil::ExpectOutcome(got, {"", locked + "hint: " + c.hint + "\n", 3}, c.args[1]);
  }
  // Without the kept token the lock cannot be resumed by purpose, so the first half of the hint
  // disappears and the takeover remains.
  dropKeptTokens();
  Outcome got = run({"lock", "check"});
  got.err = withoutAges(got.err);
  testutil::ExpectOutcome(
      got, {"", locked + "hint: dornic lock acquire --purpose <purpose> --take-stale to take it over\n", 3});

  // Staleness alone does not let acquire through, as the case above shows; the flag has to be
  // given.
  Outcome taken = run({"lock", "acquire", "--purpose", "mine", "--holder", "ana", "--take-stale"});
  const lock::Record now = readRecord();
  testutil::ExpectOutcome(taken, {"_main: acquired" + holderPart(now) + "\ntoken " + tokenOf(taken) + "\n", "", 0});
  // A takeover starts a new lock with its own Since, where a resume keeps the old one.
  EXPECT_NE(now.Since, rec.Since);
}

TEST_F(LockE2E, InvalidRecord) {
  testutil::WriteFile(record, "not json");
  const std::string reason = "invalid lock record: ";
  Outcome status = run({"lock", "status"});
  EXPECT_EQ(status.code, 0);
  // Only the start and the end are compared, because the detail after the reason is not fixed by
  // this test.
  EXPECT_TRUE(status.out.starts_with("warning: " + record + ": " + reason)) << status.out;
  EXPECT_TRUE(status.out.ends_with("\n_main: invalid\n")) << status.out;
  // Two line breaks mean one warning line and one state line, so the reason itself must not
  // contain a break.
  EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 2) << status.out;

  // An unreadable record does not count as a free lock. Acquire must not write over it, and the
  // others cannot tell whose it is, so they fail with code 1, not the 3 of a lock held by someone
  // else.
  for (const auto& args : std::vector<std::vector<std::string>>{{"lock", "acquire", "--purpose", "p"}, {"lock", "touch"},
                                                                {"lock", "release"}, {"lock", "check"}}) {
    Outcome got = run(args);
    EXPECT_EQ(got.code, 1) << args[1];
    EXPECT_EQ(got.out, "") << args[1];
    EXPECT_TRUE(got.err.starts_with(fmt::format("dornic: {}: the lock record cannot be read: {}", record, reason)))
        << got.err;
    EXPECT_TRUE(got.err.ends_with("\nhint: dornic lock status, then dornic lock break\n")) << got.err;
    // The damaged file must survive each refusal byte for byte; removing it is left to break.
    EXPECT_EQ(testutil::ReadFile(record), "not json");
  }
  // With no readable record there are no lock fields to print, so the KV output opens with the
  // message.
  Outcome kv = run({"lock", "acquire", "--purpose", "p", "--kv"});
  EXPECT_TRUE(kv.out.starts_with("MESSAGE=" + record + ": the lock record cannot be read: " + reason)) << kv.out;
  EXPECT_TRUE(kv.out.ends_with("\nHINT=dornic lock status, then dornic lock break\nSTATUS=invalid\n")) << kv.out;

  // Break is the way out of this state. It reports free and not released, and a warning tells that
  // a record was thrown away.
  testutil::ExpectOutcome(run({"lock", "break"}),
                          {"warning: " + record + ": invalid lock record; discarded\n_main: free\n", "", 0});
  EXPECT_FALSE(testutil::Exists(record));
}

TEST_F(LockE2E, BreakFreesAnotherSessionsLock) {
  Outcome theirs = other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"});
  const std::string token = tokenOf(theirs);
  // Break asks for no token, so it also works on a lock this session does not own.
  testutil::ExpectOutcome(run({"lock", "break"}), {"_main: released\n", "", 0});
  EXPECT_FALSE(testutil::Exists(record));
  // The other session's kept token goes too, though a different session ran the break.
  EXPECT_EQ(keptFiles(), std::vector<std::string>{});
  // The old token does not bring the lock back: touch fails with 3, as on a lock that was free
  // from the start.
  EXPECT_EQ(other({"lock", "touch", "--token", token}).code, 3);
}

TEST_F(LockE2E, StatusAllListsHeldLocksThenOrphans) {
  lock::Record rec = lock::Record{.Token = lock::digestToken("t"), .Purpose = "old", .Holder = "cy", .Host = "box",
                                  .User = "tester", .Branch = "main"};
  // Both times are the present moment, so the lock counts as held and not stale once its worktree
  // exists.
  rec.Since = rec.Heartbeat = std::chrono::floor<std::chrono::seconds>(lock::clockNow());
  // The record of a worktree that no longer exists is an orphan.
  testutil::WriteFile(locks + "/wt-gone.json", lock::encodeRecord(rec));
  // An orphan is listed but does not count as a held lock, so the line about no locks appears
  // together with it.
  testutil::ExpectOutcome(run({"lock", "status", "--all"}),
                          {"no locks held\nwt-gone: free (orphaned record of a removed worktree)\n", "", 0});
  testutil::ExpectOutcome(
      run({"lock", "status", "--all", "--json"}),
      {envelope(R"([{"lock":"free","worktree":"wt-gone","stale":false,"orphaned":true}])"), "", 0});

  // Creates a real worktree named side, so the wt-side record written next belongs to something
  // that exists, while wt-gone stays an orphan.
  testutil::Git(repo, {"worktree", "add", "-q", "--detach", dir / "side"});
  testutil::WriteFile(locks + "/wt-side.json", lock::encodeRecord(rec));
  // An invalid record gives a warning and no row of its own, and must not keep the other locks
  // from being listed.
  testutil::WriteFile(locks + "/wt-bad.json", "not json");
  ASSERT_EQ(run({"lock", "acquire", "--purpose", "p", "--holder", "ana"}).code, 0);
  const lock::Record own = readRecord();

  // Orphans come last whatever their name: by name alone wt-gone would stand before wt-side.
  Outcome text = run({"lock", "status", "--all"});
  const std::string warning = "warning: " + locks + "/wt-bad.json: invalid lock record: ";
  EXPECT_TRUE(text.out.starts_with(warning)) << text.out;
  // Cuts off the warning line, whose ending is not fixed, so the rest can be compared exactly. If
  // there were no line break, find would give npos, adding 1 would wrap to 0 and nothing would be
  // erased.
  text.out.erase(0, text.out.find('\n') + 1);
  testutil::ExpectOutcome(text,
                          {"_main: held" + holderPart(own) + "\nwt-side: held" + holderPart(rec) +
                               "\nwt-gone: free (orphaned record of a removed worktree)\n",
                           "", 0});
  Outcome kv = run({"lock", "status", "--all", "--kv"});
  EXPECT_TRUE(kv.out.starts_with("WARNING=" + locks + "/wt-bad.json: invalid lock record: ")) << kv.out;
  kv.out.erase(0, kv.out.find('\n') + 1);
  // Each block closes with its own STATUS line. The orphan looks like any free lock here, since KV
  // has no field that marks it.
  testutil::ExpectOutcome(kv,
                          {"WORKTREE=_main\n" + heldPairs("held", own, "") + "STATUS=ok\nWORKTREE=wt-side\n" +
                               heldPairs("held", rec, "") + "STATUS=ok\nWORKTREE=wt-gone\n" + std::string(freeKV),
                           "", 0});
  // This worktree's own status warns only about its own record.
  testutil::ExpectOutcome(run({"lock", "status"}), {"_main: held" + holderPart(own) + "\n", "", 0});
}

TEST_F(LockE2E, EveryCommandAnswersHelpAndRefusesArguments) {
  // The empty name stands for the lock group itself, which is asked for help but skipped in the
  // check for extra arguments.
  for (std::string sub : {"", "acquire", "break", "check", "release", "status", "touch"}) {
    std::vector<std::string> args{"lock"};
    if (!sub.empty()) args.push_back(sub);
    args.push_back("--help");
    Outcome help = run(args);
    EXPECT_EQ(help.code, 0) << sub;
    EXPECT_NE(help.out.find("Usage:\n  dornic lock " + sub), std::string::npos) << help.out;
    if (sub.empty()) continue;
    // The x is a stray argument and must give the usage code 2. The purpose is passed along so
    // that acquire has no missing purpose to complain about instead.
    Outcome extra = run({"lock", sub, "x", "--purpose", "p"});
    EXPECT_EQ(extra.code, 2) << sub;
  }
  // Without a subcommand the group prints its list of commands.
  Outcome group = run({"lock"});
  EXPECT_TRUE(group.out.find("Available Commands:\n  acquire     ") != std::string::npos) << group.out;
}

}  // namespace
}  // namespace dornic::cli
