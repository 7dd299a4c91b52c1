// finish run as the built program: the close, the lock released through the
// kept token or --token, kept with --keep-lock, or left alone with the
// reason on the lock line, and the next Ready Issue; the lock record and
// kept token files each case leaves.

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lockrun.h"
#include "nodefile/etag.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Adds Issue files and views of the lock directory to what LockRun offers. The files are written
// straight to disk, so setting up a case neither runs the program nor touches the lock.
class FinishE2E : public LockRun {
 protected:
  // rel is the path below .dornic without its ending, and the id is its last part:
  // issues/group/kid writes .dornic/issues/group/kid.md with the title "The kid". extra goes in
  // right before the closing ---, so it must consist of whole front matter lines, each with its
  // newline.
  void issue(std::string_view rel, std::string_view status, std::string_view extra = "") {
    const std::string id(rel.substr(rel.rfind('/') + 1));
    testutil::WriteFile(fmt::format("{}/.dornic/{}.md", repo, rel),
                        fmt::format("---\ntitle: The {}\nstatus: {}\ntype: task\npriority: 2\ncreated: "
                                    "2026-10-11T09:30:00Z\n{}---\n",
                                    id, status, extra));
  }
  // login, and after, which waits for it.
  void twoIssues() {
    issue("issues/login", "open");
    // The dependency keeps after from being ready until login is closed. This is why a finish of
    // login prints "now ready: after" and can name it as next.
    issue("issues/after", "open", "deps: [login]\n");
  }
  // A failed start is recorded but does not end the test, since gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  std::string startedToken(const std::string& id) {
    Outcome started = run({"start", id});
    EXPECT_EQ(started.code, 0) << started.err;
    return tokenOf(started);
  }
  testutil::Snapshot lockFiles() const { return testutil::TakeSnapshot(locks); }
  // Builds the expected line from the record as it is now, so call it while the record exists and
  // before the finish whose output it is compared with.
  std::string heldLine(std::string_view word) const { return "_main: " + std::string(word) + holderPart(readRecord()); }
};

TEST_F(FinishE2E, ReleasesTheLockStartTookAndNamesTheNextIssue) {
  twoIssues();
  startedToken("login");
  // Taken before the finish, which removes the record; the JSON must still carry this purpose.
  const std::string purpose = readRecord().Purpose;
  Outcome finished = run({"finish", "login", "--reason", "fixed", "--json"});
  ASSERT_EQ(finished.code, 0) << finished.err;
  EXPECT_FALSE(testutil::Exists(record));
  // The kept token goes together with the lock, so none is left that opens nothing.
  EXPECT_EQ(keptFiles(), std::vector<std::string>{});

  // ordered_json keeps the order of keys, and comparing two objects takes that order into account,
  // so the comparisons below pin it as well.
  const auto got = nlohmann::ordered_json::parse(finished.out);
  EXPECT_EQ(got["kind"], "finish");
  const std::string closed = ".dornic/issues-closed/login.md";
  // The etag is computed from the closed file on disk, so the output must describe the content
  // after the status change and the move. The inner {"after"} is an array of one string.
  EXPECT_EQ(got["data"]["close"],
            (nlohmann::ordered_json{{"id", "login"},
                                    {"outcome", "closed"},
                                    {"path", closed},
                                    {"etag", nodefile::ETag(testutil::ReadFile(repo + "/" + closed))},
                                    {"now_ready", {"after"}}}));
  // The released lock keeps its holder fields in JSON, and no token.
  EXPECT_EQ(got["data"]["lock"]["lock"], "released");
  EXPECT_EQ(got["data"]["lock"]["purpose"], purpose);
  EXPECT_FALSE(got["data"]["lock"].contains("token"));
  EXPECT_EQ(got["data"]["next"], (nlohmann::ordered_json{{"id", "after"}, {"title", "The after"}}));
  EXPECT_EQ(got["warnings"], nlohmann::ordered_json::array());

  // The text of the same run on a second Issue.
  issue("issues/third", "open");
  // after can be started now because the first finish closed login. No Issue waits for after, so
  // the output below has no "now ready" line.
  startedToken("after");
  testutil::ExpectOutcome(run({"finish", "after", "--reason", "fixed"}),
                          {"after  closed\n_main: released\nnext: third  The third\n", "", 0});
}

TEST_F(FinishE2E, KeepLockGivesTheTokenAndTheStartLine) {
  twoIssues();
  const std::string token = startedToken("login");
  const testutil::Snapshot before = lockFiles();
  const std::string line = heldLine("held");
  testutil::ExpectOutcome(run({"finish", "login", "--reason", "fixed", "--keep-lock"}),
                          {"login  closed\nnow ready: after\n" + line + "; kept (--keep-lock)\ntoken " + token +
                               "\nnext: after  The after; dornic start after --token " + token + "\n",
                           "", 0});
  // The record and the kept token stay as they were: handing the lock to the next Issue is left to
  // the start further down.
  EXPECT_EQ(testutil::SnapshotDiff(before, lockFiles()), "");
  // The Issue is closed by now, so only STATUS changes, to already_closed. The token kept for
  // login is still found and printed.
  testutil::ExpectOutcome(run({"finish", "login", "--reason", "fixed", "--keep-lock", "--kv"}),
                          {"ID=login\nLOCK=held\nNEXT=after\nTOKEN=" + token + "\nSTATUS=already_closed\n", "", 0});
  EXPECT_EQ(testutil::SnapshotDiff(before, lockFiles()), "");

  // The start line it names carries the lock over to the next Issue.
  Outcome resumed = run({"start", "after", "--token", token});
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(readRecord().Purpose, "after");
  // Exactly one kept token remains. The one for login has given way to one for after, so a later
  // finish of after can release the lock without --token.
  EXPECT_EQ(keptFiles(), std::vector<std::string>{keptFile("after")});
}

TEST_F(FinishE2E, KeepLockWithoutAHoldingTokenShowsTheLockWithoutOne) {
  twoIssues();
  ASSERT_EQ(other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"}).code, 0);
  const std::string line = heldLine("held");
  // With no token that holds the lock there is no token line, and the next line ends after the
  // title: a start command with --token would have nothing to offer.
  testutil::ExpectOutcome(run({"finish", "login", "--reason", "fixed", "--keep-lock"}),
                          {"login  closed\nnow ready: after\n" + line + "; kept (--keep-lock)\nnext: after  The after\n",
                           "", 0});
}

TEST_F(FinishE2E, ALockItCannotReleaseIsLeftAloneWithTheReason) {
  twoIssues();
  issue("issues/third", "open");
  issue("issues/fourth", "open");
  // Another session holds the lock, and no token is kept for login.
  ASSERT_EQ(other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"}).code, 0);
  const testutil::Snapshot before = lockFiles();
  const std::string line = heldLine("held");
  testutil::ExpectOutcome(
      run({"finish", "login", "--reason", "fixed"}),
      {"login  closed\nnow ready: after\n" + line +
           "; left alone: no --token given and no kept token for login; run dornic lock status\nnext: after  The after\n",
       "", 0});
  // A token that is given but does not match has its own reason, different from the one for no
  // token at all.
  testutil::ExpectOutcome(run({"finish", "third", "--reason", "fixed", "--token", "0123456789abcdef0123456789abcdef"}),
                          {"third  closed\n" + line +
                               "; left alone: --token does not hold it; run dornic lock status\nnext: after  The after\n",
                           "", 0});
  // Both Issues were closed with exit status 0 although the lock stayed. A lock that cannot be
  // released is told, not treated as a failure.
  EXPECT_EQ(testutil::SnapshotDiff(before, lockFiles()), "");
  makeStale();
  // The --kv form gives the state of the lock as one word, without the reason it was left alone.
  testutil::ExpectOutcome(run({"finish", "fourth", "--reason", "fixed", "--kv"}),
                          {"ID=fourth\nLOCK=stale\nNEXT=after\nSTATUS=closed\n", "", 0});
}

TEST_F(FinishE2E, AKeptTokenThatNoLongerHoldsTheLock) {
  twoIssues();
  const std::string token = startedToken("login");
  // Another session took the lock over since.
  lock::Record rec = readRecord();
  // The record holds a digest and not the token itself, so storing the digest of a different token
  // is enough to play a new holder. The file kept for login stays, but its token no longer
  // matches.
  rec.Token = lock::digestToken("fedcba9876543210fedcba9876543210");
  writeRecord(rec);
  const testutil::Snapshot before = lockFiles();
  const std::string line = heldLine("held");
  // The reason names the kept token, so a reader can tell a lock lost to another session from one
  // for which no token was ever kept.
  testutil::ExpectOutcome(run({"finish", "login", "--reason", "fixed"}),
                          {"login  closed\nnow ready: after\n" + line +
                               "; left alone: the kept token for login does not hold it; run dornic lock status\n"
                               "next: after  The after\n",
                           "", 0});
  EXPECT_EQ(testutil::SnapshotDiff(before, lockFiles()), "");
  // A wrong --token is named as such even beside a kept token.
  issue("issues/third", "open");
  Outcome wrong = run({"finish", "after", "--reason", "fixed", "--token", token + "x"});
  EXPECT_NE(wrong.out.find("; left alone: --token does not hold it;"), std::string::npos) << wrong.out;
}

TEST_F(FinishE2E, NoLockAndNothingReady) {
  issue("issues/login", "open");
  testutil::ExpectOutcome(run({"finish", "login", "--reason", "fixed"}),
                          {"login  closed\n_main: free\nnothing is ready to work on\n", "", 0});
  issue("issues/other", "open");
  testutil::ExpectOutcome(run({"finish", "other", "--reason", "fixed", "--kv"}),
                          {"ID=other\nLOCK=free\nNEXT=\nSTATUS=closed\n", "", 0});
  // other is closed already, so this run only shows the JSON form of a free lock and an empty
  // next.
  const auto got = nlohmann::ordered_json::parse(run({"finish", "other", "--reason", "fixed", "--json"}).out);
  EXPECT_EQ(got["data"]["lock"], (nlohmann::ordered_json{{"lock", "free"}, {"worktree", "_main"}, {"stale", false}}));
  // A null next has to be told from a missing one. got is const, and operator[] on a const value
  // requires the key to exist, so contains comes first.
  EXPECT_TRUE(got["data"].contains("next"));
  EXPECT_TRUE(got["data"]["next"].is_null());
  // Looking at a free lock must not leave a record behind.
  EXPECT_FALSE(testutil::Exists(locks + "/_main.json"));
}

TEST_F(FinishE2E, AnAlreadyClosedIssueStillReleasesTheLock) {
  issue("issues/login", "open");
  const std::string token = startedToken("login");
  // Closed by another run that did not release the lock.
  ASSERT_EQ(run({"close", "login", "--reason", "fixed"}).code, 0);
  // close leaves the lock held, so the release below is the work of finish.
  ASSERT_TRUE(testutil::Exists(record));
  // The token kept for login outlives the close. finish looks for it even when there is nothing
  // left to close, which frees a lock that would otherwise stay held.
  testutil::ExpectOutcome(run({"finish", "login", "--reason", "fixed", "--kv"}),
                          {"ID=login\nLOCK=released\nNEXT=\nSTATUS=already_closed\n", "", 0});
  EXPECT_FALSE(testutil::Exists(record));
  EXPECT_EQ(keptFiles(), std::vector<std::string>{});
}

TEST_F(FinishE2E, UnreadableRecordOrKeptToken) {
  twoIssues();
  issue("issues/third", "open");
  testutil::WriteFile(record, "not json");
  Outcome invalid = run({"finish", "login", "--reason", "fixed"});
  EXPECT_EQ(invalid.code, 0);
  EXPECT_EQ(invalid.err, "");
  // Only the start of the warning is pinned, since what follows is the detail of the parse
  // failure. The check after it skips to the first newline and compares the rest in full. The
  // warning stands on standard output; standard error is empty.
  const std::string warning = "warning: " + record + ": invalid lock record: ";
  EXPECT_TRUE(invalid.out.starts_with(warning)) << invalid.out;
  EXPECT_EQ(invalid.out.substr(invalid.out.find('\n') + 1),
            "login  closed\nnow ready: after\n_main: invalid; left alone: its record cannot be read; run dornic lock "
            "status, then dornic lock break to free it\nnext: after  The after\n");
  // The broken record is left untouched, because removing it is the job of dornic lock break.
  EXPECT_EQ(testutil::ReadFile(record), "not json");

  // A kept token file that cannot be read: the lock is read and left alone.
  std::filesystem::remove(record);
  ASSERT_EQ(other({"lock", "acquire", "--purpose", "theirs", "--holder", "bo"}).code, 0);
  // A directory where the token file belongs makes the read fail for whichever user runs the test.
  // Taking away read permission would not stop root.
  std::filesystem::create_directories(locks + "/" + keptFile("third"));
  const testutil::Snapshot before = lockFiles();
  // The record itself can be read this time, so the holder is shown as usual and only the reason
  // speaks of the token.
  const std::string line = heldLine("held");
  Outcome kept = run({"finish", "third", "--reason", "fixed"});
  EXPECT_EQ(kept.code, 0);
  EXPECT_TRUE(kept.out.starts_with("warning: " + locks + "/" + keptFile("third") + ": ")) << kept.out;
  EXPECT_EQ(kept.out.substr(kept.out.find('\n') + 1),
            "third  closed\n" + line +
                "; left alone: the kept token cannot be read; run dornic lock status\nnext: after  The after\n");
  EXPECT_EQ(testutil::SnapshotDiff(before, lockFiles()), "");
}

TEST_F(FinishE2E, AMissingOrStandingIssueLeavesTheLockAlone) {
  issue("issues/group", "open", "standing: true\n");
  issue("issues/group/kid", "open");
  // kid takes the lock so that the refused runs below have one they could wrongly release.
  startedToken("kid");
  const testutil::Snapshot before = lockFiles();
  // The lock files have a snapshot of their own; this one covers the working tree without .git/. A
  // refusal that wrote to either would show up.
  const testutil::Snapshot store = testutil::TakeSnapshot(repo, {".git/"});
  // An unknown id exits with 3 and a standing Issue with 1. Both write to standard error only and
  // print no lock or next line.
  testutil::ExpectOutcome(run({"finish", "nosuch", "--reason", "fixed"}),
                          {"", "dornic: id \"nosuch\" not found\nhint: dornic search <text>\n", 3});
  testutil::ExpectOutcome(run({"finish", "group", "--reason", "fixed"}),
                          {"",
                           "dornic: .dornic/issues/group.md: the issue is standing: it only groups its children and is "
                           "never claimed or closed\nhint: dornic update group --no-standing\n",
                           1});
  EXPECT_EQ(testutil::SnapshotDiff(before, lockFiles()), "");
  EXPECT_EQ(testutil::SnapshotDiff(store, testutil::TakeSnapshot(repo, {".git/"})), "");
}

TEST_F(FinishE2E, ReasonIsRequiredAndHelpAnswers) {
  issue("issues/login", "open");
  const testutil::Snapshot store = testutil::TakeSnapshot(repo, {".git/"});
  EXPECT_EQ(run({"finish", "login"}).code, 2);
  // A blank reason was given but is refused as a value, hence 1, while leaving the flag out is a
  // usage failure, hence 2. The second id in the next run is also a usage failure: it is not
  // looked up, which would end in 3.
  EXPECT_EQ(run({"finish", "login", "--reason", " "}).code, 1);
  EXPECT_EQ(run({"finish", "login", "nosuch", "--reason", "x"}).code, 2);
  // login is still open after the three refused runs.
  EXPECT_EQ(testutil::SnapshotDiff(store, testutil::TakeSnapshot(repo, {".git/"})), "");
  // Help is answered without an id or a reason, although a real run needs both.
  Outcome help = run({"finish", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage:\n  dornic finish <id|alias|prefix> --reason <text>"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace dornic::cli
