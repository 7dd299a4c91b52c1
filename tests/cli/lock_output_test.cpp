/*
 * Checks how a lock status becomes output by calling the formatting functions directly, without
 * running the program. Statuses are built by hand with fixed times, so the expected text can be
 * written out in full. A state word, a status and a token go into newLockData, and the JSON, text
 * and KV forms are all rendered from the one value it returns. The remaining tests cover line
 * breaks, the cutting of times to whole seconds, and the error for a record that cannot be read.
 */
#include "cli/lock_output.h"

#include <gtest/gtest.h>

#include "platform/rfc3339.h"

namespace dornic::cli {
namespace {

using namespace std::chrono_literals;

// Text that does not parse fails the test but still returns a default time, so an empty result is
// never dereferenced.
lock::Time when(std::string_view text) {
  auto t = platform::ParseRFC3339Nano(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t ? *t : lock::Time{};
}

// A held lock with times that carry fractions close to the next second.
lock::Status heldStatus() {
  lock::Status s;
  s.Key = "_main";
  // This is the stored digest and must not reach any output; the tokens expected below are the
  // ones passed to newLockData.
  s.Record.Token = "sha256:00";
  s.Record.Purpose = "release plan";
  s.Record.Holder = "ana@box";
  s.Record.Host = "box";
  s.Record.User = "ana";
  s.Record.Branch = "main";
  // 11:30 at +02:00 is 09:30 in UTC. The fraction has to be cut: rounding would give 09:30:01.
  s.Record.Since = when("2026-10-11T11:30:00.999999999+02:00");
  s.Record.Heartbeat = when("2026-10-11T09:45:59.5Z");
  s.IsHeld = true;
  return s;
}

// Keeps the pairs in the order they come, so a comparison also catches lines that have changed
// places.
std::string pairsText(const std::vector<output::KVPair>& pairs) {
  std::string out;
  for (const auto& p : pairs) out += p.Key + "=" + p.Value + "\n";
  return out;
}

TEST(LockOutput, EveryFormOfEveryStatus) {
  lock::Status free{.Key = "_main"};
  lock::Status stale = heldStatus();
  stale.IsStale = true;
  lock::Status orphan{.Key = "wt-gone", .IsOrphaned = true};
  orphan.Record = heldStatus().Record;  // an orphan holds no lock: its record is not shown
  const std::string tok = "0123456789abcdef0123456789abcdef";
  const std::string heldPairs =
      "HOLDER=ana@box\nPURPOSE=release plan\nSINCE=2026-10-11T09:30:00Z\nHEARTBEAT=2026-10-11T09:45:59Z\n";
  const std::string heldJSON =
      R"("holder":"ana@box","purpose":"release plan","host":"box","user":"ana","branch":"main",)"
      R"("since":"2026-10-11T09:30:00Z","heartbeat":"2026-10-11T09:45:59Z",)";
  const std::string heldLine = " by ana@box since 2026-10-11T09:30:00Z (heartbeat 2026-10-11T09:45:59Z): release plan";
  // The state is given apart from the status because acquired and released tell what a command has
  // just done: both cases use the same held status.
  struct Case {
    std::string_view name, state;
    lock::Status status;
    std::string token, json, text, kv;
  };
  // A token passed with a free or orphaned lock is dropped from every form, since there is no lock
  // for it to open.
  const Case kCases[] = {
      {"free", "free", free, "", R"({"lock":"free","worktree":"_main","stale":false})", "_main: free\n",
       "LOCK=free\nHOLDER=\nPURPOSE=\nSINCE=\nHEARTBEAT=\nTOKEN=\n"},
      {"free given a token", "free", free, tok, R"({"lock":"free","worktree":"_main","stale":false})", "_main: free\n",
       "LOCK=free\nHOLDER=\nPURPOSE=\nSINCE=\nHEARTBEAT=\nTOKEN=\n"},
      {"held", "held", heldStatus(), "", R"({"lock":"held","worktree":"_main",)" + heldJSON + R"("stale":false})",
       "_main: held" + heldLine + "\n", "LOCK=held\n" + heldPairs + "TOKEN=\n"},
      {"acquired with its token", "acquired", heldStatus(), tok,
       R"({"lock":"acquired","worktree":"_main",)" + heldJSON + R"("stale":false,"token":")" + tok + R"("})",
       "_main: acquired" + heldLine + "\ntoken " + tok + "\n", "LOCK=acquired\n" + heldPairs + "TOKEN=" + tok + "\n"},
      {"stale", "stale", stale, "", R"({"lock":"stale","worktree":"_main",)" + heldJSON + R"("stale":true})",
       "_main: stale" + heldLine + "\n", "LOCK=stale\n" + heldPairs + "TOKEN=\n"},
      {"orphaned", "free", orphan, tok, R"({"lock":"free","worktree":"wt-gone","stale":false,"orphaned":true})",
       "wt-gone: free (orphaned record of a removed worktree)\n",
       "LOCK=free\nHOLDER=\nPURPOSE=\nSINCE=\nHEARTBEAT=\nTOKEN=\n"},
      // Released keeps the holder fields and the token in JSON and KV only.
      {"released", "released", heldStatus(), tok,
       R"({"lock":"released","worktree":"_main",)" + heldJSON + R"("stale":false,"token":")" + tok + R"("})",
       "_main: released\n", "LOCK=released\n" + heldPairs + "TOKEN=" + tok + "\n"},
  };
  for (const Case& c : kCases) {
    const lockData d = newLockData(c.state, c.status, c.token);
    // ordered_json keeps keys in the order they were inserted, so comparing the dumped text also
    // pins the order of the fields.
    EXPECT_EQ(nlohmann::ordered_json(d).dump(), c.json) << c.name;
    EXPECT_EQ(lockText(d), c.text) << c.name;
    EXPECT_EQ(pairsText(lockPairs(d)), c.kv) << c.name;
  }
}

TEST(LockOutput, LineBreaksInHolderAndPurposeStayOnTheLockLine) {
  lock::Status s = heldStatus();
  s.Record.Purpose = "a\nb";
  // Covers a CRLF pair and a lone CR. The pair must become one space, not two, giving "x y z".
  s.Record.Holder = "x\r\ny\rz";
  const lockData d = newLockData("held", s, "");
  EXPECT_EQ(lockText(d), "_main: held by x y z since 2026-10-11T09:30:00Z (heartbeat 2026-10-11T09:45:59Z): a b\n");
  // JSON keeps the values as they are.
  EXPECT_EQ(d.Purpose, "a\nb");
  EXPECT_EQ(nlohmann::ordered_json(d)["holder"], "x\r\ny\rz");
}

TEST(LockOutput, TimesDropTheirFractionEvenBeforeTheEpoch) {
  EXPECT_EQ(lockTime(when("2026-10-11T09:30:00.999Z")), "2026-10-11T09:30:00Z");
  // Half a second before the epoch is -0.5 seconds. Cutting toward zero would print
  // 1970-01-01T00:00:00Z; rounding down gives the second that contains it.
  EXPECT_EQ(lockTime(when("1969-12-31T23:59:59.5Z")), "1969-12-31T23:59:59Z");
}

TEST(LockOutput, CorruptLockFailureStripsOnlyALeadingRecordPath) {
  const std::string path = "/r/.git/dornic/locks/_main.json";
  struct Case {
    std::string text, message;
  };
  // The error carries the path in its own field, so a path at the start of the message would
  // appear twice and is removed. Further inside, as in "read <path>: denied", it is part of the
  // sentence and stays.
  const Case kCases[] = {
      {path + ": invalid lock record: no token", "the lock record cannot be read: invalid lock record: no token"},
      {"invalid lock record: byte 1", "the lock record cannot be read: invalid lock record: byte 1"},
      {"read " + path + ": denied", "the lock record cannot be read: read " + path + ": denied"},
  };
  for (const Case& c : kCases) {
    const output::Error e = corruptLockFailure(path, platform::New(c.text));
    EXPECT_EQ(e.Code, output::CodeInvalid);
    EXPECT_EQ(e.Message, c.message);
    EXPECT_EQ(e.Path, path);
    EXPECT_EQ(e.Hint, "dornic lock status, then dornic lock break");
    EXPECT_EQ(e.ExitCode(), 1);
  }
}

}  // namespace
}  // namespace dornic::cli
