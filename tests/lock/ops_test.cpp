/*
 * Drives the lock store against a real git repository in a temporary directory and checks the
 * answers as well as the files left on disk. Most cases acquire a lock or write a record by hand,
 * shift its times into the past instead of waiting, run one operation and then look at the record
 * and the kept token files. Two facts decide most outcomes: whether the caller's token matches the
 * digest in the record, and whether the record is free, held, stale, orphaned or corrupt. A second
 * fixture builds on the first for the write check, where the caller's process chain can stand in
 * for the token. The last test needs no store and reads the claim from environment variables and
 * the repository.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "fixture.h"
#include "lock/token.h"
#include "platform/digest.h"

namespace dornic::lock {
namespace {

using namespace std::chrono;

// Helpers over the store that the base fixture opens with a two-hour limit. They reach below the
// public operations, to read, write and the kept file paths, so that a test can set up a state
// that no operation would leave.
class OpsTest : public LockTest {
 protected:
  // Acquires and checks in the same step whether the lock was resumed (wantResume) or newly taken.
  // It returns a value, so ASSERT macros cannot be used here: a failed acquire is reported and the
  // test goes on with an empty Status.
  Status acquire(const std::string& purpose, const std::string& token = "", bool takeStale = false,
                 bool wantResume = false, const std::string& key = "_main") {
    auto r = locks->Acquire(key, claim(purpose), token, takeStale);
    EXPECT_TRUE(r) << r.error().Message();
    if (!r) return {};
    EXPECT_EQ(r->second, wantResume) << purpose;
    return r->first;
  }
  // Moves the record's heartbeat (and since) back by age.
  void age(const std::string& key, nanoseconds by) {
    // Reads the record and writes it back with only the two times changed, so token, purpose and
    // process still match afterwards. With the two-hour limit, an age of three hours makes a fresh
    // lock stale. A failing ASSERT leaves this helper only, not the calling test.
    auto st = locks->read(key, clockNow());
    ASSERT_TRUE(st);
    Record r = st->Record;
    r.Heartbeat -= by;
    r.Since -= by;
    ASSERT_TRUE(locks->write(key, r));
  }
  // Paths of the files that keep clear tokens for the key, whatever their purpose. A failed
  // listing is reported and then looks like an empty one.
  std::vector<std::string> tokenFiles(const std::string& key = "_main") {
    auto p = locks->tokenFilePaths(key);
    EXPECT_TRUE(p);
    return p ? *p : std::vector<std::string>{};
  }
  // Where the token for this purpose is kept, for the main worktree only; tests on other keys call
  // tokenPath themselves.
  std::string kept(const std::string& purpose) const { return locks->tokenPath("_main", purpose); }
};

TEST_F(OpsTest, AcquireOfAFreeLockWithoutPurposeWritesOnlyTheRecord) {
  Time before = clockNow();
  Status st = acquire("");
  EXPECT_TRUE(st.IsHeld);
  // The caller gets the clear token of 32 characters, while the record stores only its digest.
  // This answer is the one place to learn the token here, since without a purpose no file keeps
  // it.
  EXPECT_EQ(st.Token.size(), 32u);
  EXPECT_EQ(st.Record.Token, digestToken(st.Token));
  EXPECT_GE(st.Record.Since, before);
  EXPECT_EQ(st.Record.Since, st.Record.Heartbeat);
  EXPECT_TRUE(tokenFiles().empty());
  std::string file = testutil::ReadFile(locks->RecordPath("_main"));
  EXPECT_EQ(file, encodeRecord(st.Record));
  EXPECT_EQ(file.find(st.Token), std::string::npos) << "the record holds only the digest";
  EXPECT_EQ(testutil::Mode(locks->RecordPath("_main")), 0644u);
  // The .lck file next to the record carries no data; the state of the lock is in the JSON record
  // alone.
  EXPECT_EQ(testutil::ReadFile(locks->dir + "/_main.lck"), "");
}

TEST_F(OpsTest, AcquireAgainWithTheKeptTokenResumesAlsoWhenStale) {
  Status first = acquire("fix-a");
  // The kept file holds the token in clear, then the purpose, one per line. That is why its mode
  // is 0600 while the record, with a digest only, is 0644.
  EXPECT_EQ(testutil::ReadFile(kept("fix-a")), first.Token + "\nfix-a\n");
  EXPECT_EQ(testutil::Mode(kept("fix-a")), 0600u);

  age("_main", hours(3));
  auto stale = locks->Read("_main");
  ASSERT_TRUE(stale);
  ASSERT_TRUE(stale->IsStale);

  // With no token passed in, the session finds its own again through the purpose, which names the
  // kept file.
  auto token = locks->SessionToken("_main", "", "fix-a");
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, first.Token);
  // takeStale stays false: a matching token resumes even a stale lock, so a session that was idle
  // for long does not have to take over from itself.
  Status again = acquire("fix-a", *token, false, true);
  EXPECT_EQ(again.Token, first.Token);
  // A resume keeps the start of the lock and moves only the heartbeat. Both were three hours back,
  // so an unchanged Since and a later Heartbeat tell a resume from a new lock.
  EXPECT_EQ(again.Record.Since, stale->Record.Since);
  EXPECT_GT(again.Record.Heartbeat, stale->Record.Heartbeat);
  EXPECT_EQ(tokenFiles(), std::vector<std::string>{kept("fix-a")});
}

// The token alone identifies the lock on a resume. Purpose, holder and process are taken from the
// new claim, and the kept file follows the purpose, so one token does not stay behind under two
// names.
TEST_F(OpsTest, ResumeUnderANewPurposeMovesTheKeptFile) {
  Status first = acquire("fix-a");
  Claim c = claim("fix-b");
  c.Holder = "bo@box";
  c.Process = proc::Process{77, "123", "node"};
  auto r = locks->Acquire("_main", c, first.Token, false);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->second);
  EXPECT_EQ(r->first.Record.Purpose, "fix-b");
  EXPECT_EQ(r->first.Record.Holder, "bo@box");
  // Only the process id and its start are recorded; the name "node" from the claim is dropped.
  EXPECT_EQ(r->first.Record.Process, (HolderProcess{77, "123"}));
  EXPECT_EQ(tokenFiles(), std::vector<std::string>{kept("fix-b")});

  // A resume with an empty purpose keeps no file of the token at all.
  acquire("", first.Token, false, true);
  EXPECT_TRUE(tokenFiles().empty());
}

TEST_F(OpsTest, AnotherSessionsLockIsTakenOverOnlyWhenStaleAndAsked) {
  Status first = acquire("fix-a");
  // While the heartbeat is fresh, takeStale changes nothing: both rounds must fail and name the
  // purpose of the present holder.
  for (bool takeStale : {false, true}) {
    auto r = locks->Acquire("_main", claim("fix-b"), "", takeStale);
    ASSERT_FALSE(r);
    auto* held = platform::As<HeldError>(r.error());
    ASSERT_NE(held, nullptr) << r.error().Message();
    EXPECT_EQ(held->Status.Record.Purpose, "fix-a");
  }
  age("_main", hours(3));
  // Being stale is not enough either. Without takeStale the lock is still refused, and the message
  // only adds the mark at its end.
  auto refused = locks->Acquire("_main", claim("fix-b"), "", false);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(platform::As<HeldError>(refused.error()));
  EXPECT_TRUE(platform::As<HeldError>(refused.error())->Message().ends_with(", stale"));

  auto before = locks->Read("_main");
  ASSERT_TRUE(before);
  // Stale and asked for together: the lock passes to a new token. Since starts anew, unlike on a
  // resume, and so lies after the value that was set three hours back.
  Status taken = acquire("fix-b", "", true);
  EXPECT_NE(taken.Token, first.Token);
  EXPECT_GT(taken.Record.Since, before->Record.Since);
  EXPECT_TRUE(testutil::Exists(kept("fix-a"))) << "the old kept file stays until a break";
  auto token = locks->SessionToken("_main", "", "fix-a");
  ASSERT_TRUE(token);
  // The kept file still yields the old token, but the record now has the digest of another one. A
  // kept file is therefore a hint to the token, not proof of holding the lock.
  auto check = locks->Check("_main", *token);
  EXPECT_FALSE(check) << "the old token no longer counts";
}

TEST_F(OpsTest, TouchRenewsWithTheTokenOnly) {
  auto free = locks->Touch("_main", "x");
  ASSERT_FALSE(free);
  auto* notHeld = platform::As<NotHeldError>(free.error());
  ASSERT_NE(notHeld, nullptr);
  // The same failure can be recognized by its type, which carries details, and by the plain
  // ErrNotHeld value.
  EXPECT_TRUE(platform::Is(free.error(), ErrNotHeld));
  EXPECT_EQ(free.error().Message(), locks->RecordPath("_main") + ": no lock is held on this worktree");
  // A touch never creates a lock: on a free worktree it fails and leaves no record behind.
  EXPECT_FALSE(testutil::Exists(locks->RecordPath("_main")));

  Status st = acquire("fix-a");
  age("_main", hours(3));
  // An empty token matches nothing on a held lock, even a stale one, so this is "held by another"
  // and not "not held".
  auto empty = locks->Touch("_main", "");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(platform::As<HeldError>(empty.error()));

  auto touched = locks->Touch("_main", st.Token);
  ASSERT_TRUE(touched) << touched.error().Message();
  EXPECT_FALSE(touched->IsStale);
  // The caller already has the token, so the answer leaves it out.
  EXPECT_EQ(touched->Token, "");
  // Compared with the heartbeat from before the three-hour shift, so this passes only if the touch
  // set the current time rather than a small step on the old value.
  EXPECT_GE(touched->Record.Heartbeat, st.Record.Heartbeat);
}

// A record may hold its token in clear instead of as a digest. The token still matches, and the
// first renewal replaces it on disk.
TEST_F(OpsTest, TouchRewritesAClearTokenAsItsDigest) {
  Record r = record("clear-token", "fix-a", clockNow());
  ASSERT_TRUE(locks->write("_main", r));
  auto touched = locks->Touch("_main", "clear-token");
  ASSERT_TRUE(touched) << touched.error().Message();
  std::string file = testutil::ReadFile(locks->RecordPath("_main"));
  EXPECT_EQ(file.find("clear-token"), std::string::npos);
  EXPECT_NE(file.find(digestToken("clear-token")), std::string::npos);
}

// Whoever is refused must not learn the token from the refusal. The error blanks the field
// completely, while a plain Read answers the digest in place of the clear text.
TEST_F(OpsTest, HeldErrorsOfAClearTokenRecordNeverCarryTheToken) {
  ASSERT_TRUE(locks->write("_main", record("clear-token", "fix-a", clockNow())));
  auto r = locks->Check("_main", "wrong");
  ASSERT_FALSE(r);
  auto* held = platform::As<HeldError>(r.error());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Status.Record.Token, "");
  EXPECT_EQ(r.error().Message().find("clear-token"), std::string::npos);
  auto st = locks->Read("_main");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Record.Token, digestToken("clear-token"));
}

TEST_F(OpsTest, TouchHolderRenewsForTheRecordedProcessOnly) {
  Claim c = claim("fix-a");
  c.Process = proc::Process{4242, "1798000000123456789", "node"};
  ASSERT_TRUE(locks->Acquire("_main", c, "", false));
  age("_main", hours(3));
  struct Case {
    std::vector<proc::Process> chain;
    bool ok;
  };
  // The start must match along with the process id, since the system gives ids out again. The
  // second start differs from the recorded one in its last digit only (...788 against ...789), so
  // it has to be compared in full. In the third case the holder is not first in the chain; any
  // place in it counts. The renewing case comes last, so the refusals before it meet the stale
  // record.
  const Case cases[] = {
      {{}, false},
      {{{4242, "1798000000123456788", "node"}}, false},
      {{{1, "5", "bash"}, {4242, "1798000000123456789", "node"}}, true},
  };
  for (const auto& cs : cases) {
    auto r = locks->TouchHolder("_main", cs.chain);
    EXPECT_EQ(r.has_value(), cs.ok);
    if (!r) {
      EXPECT_TRUE(platform::As<HeldError>(r.error()));
    } else {
      EXPECT_FALSE(r->IsStale);
    }
  }
}

TEST_F(OpsTest, ReleaseFreesTheLockAndTheFilesOfItsToken) {
  Status mine = acquire("fix-a");
  // A file of another token under the same key; it must outlive the release, which removes files
  // by the token in them and not by the key.
  ASSERT_TRUE(locks->writeTokenFile("_main", "someone-else", "fix-z"));

  auto wrong = locks->Release("_main", "nope");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(platform::As<HeldError>(wrong.error()));
  EXPECT_TRUE(testutil::Exists(locks->RecordPath("_main")));

  auto released = locks->Release("_main", mine.Token);
  ASSERT_TRUE(released) << released.error().Message();
  EXPECT_TRUE(released->IsHeld) << "the status as it was";
  EXPECT_FALSE(testutil::Exists(locks->RecordPath("_main")));
  EXPECT_EQ(tokenFiles(), std::vector<std::string>{kept("fix-z")});
}

// Files can outlast their record. Release still cleans up by token: "tok" is kept under two
// purposes and both files go, while the file with "other" stays.
TEST_F(OpsTest, ReleaseOfAFreeLockRemovesOnlyTheFilesOfTheToken) {
  ASSERT_TRUE(locks->writeTokenFile("_main", "tok", "fix-a"));
  ASSERT_TRUE(locks->writeTokenFile("_main", "tok", "fix-b"));
  ASSERT_TRUE(locks->writeTokenFile("_main", "other", "fix-c"));
  auto r = locks->Release("_main", "tok");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->State(), "free");
  EXPECT_EQ(tokenFiles(), std::vector<std::string>{kept("fix-c")});
}

// Once git has removed the worktree, its record is orphaned. Release then succeeds even with an
// empty token, but changes nothing and answers the status with the orphaned mark.
TEST_F(OpsTest, ReleaseLeavesAnOrphanedRecord) {
  std::string key = addWorktree("feat");
  ASSERT_TRUE(locks->Acquire(key, claim("fix-a"), "", false));
  testutil::Git(repo.Path(), {"worktree", "remove", "--force", wtDir / "feat"});
  auto r = locks->Release(key, "");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsOrphaned);
  EXPECT_TRUE(testutil::Exists(locks->RecordPath(key)));
}

// Break asks for no token and does not need a readable record, so it can clear a state that
// Release cannot. It removes the kept files of whatever token, but only those of its own key: the
// file of wt-x stays.
TEST_F(OpsTest, BreakDiscardsACorruptRecordAndEveryKeptFile) {
  writeRaw("_main", "not json at all");
  ASSERT_TRUE(locks->writeTokenFile("_main", "a", "fix-a"));
  ASSERT_TRUE(locks->writeTokenFile("_main", "b", "fix-b"));
  ASSERT_TRUE(locks->writeTokenFile("wt-x", "c", "fix-c"));
  auto r = locks->Break("_main");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->IsCorrupt);
  EXPECT_FALSE(r->IsHeld);
  EXPECT_FALSE(testutil::Exists(locks->RecordPath("_main")));
  EXPECT_TRUE(tokenFiles().empty());
  EXPECT_EQ(tokenFiles("wt-x").size(), 1u);

  Status st = acquire("fix-a");
  auto broken = locks->Break("_main");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->Record.Purpose, "fix-a");
  EXPECT_TRUE(tokenFiles().empty());
  EXPECT_TRUE(locks->Break("_main")) << "breaking a free lock is no failure";
}

TEST_F(OpsTest, CheckAcceptsOnlyTheMatchingToken) {
  // On a free worktree there is nothing to match, so even an empty token passes. As soon as a lock
  // is held the same call is refused.
  auto free = locks->Check("_main", "");
  ASSERT_TRUE(free);
  EXPECT_EQ(free->State(), "free");
  Status st = acquire("fix-a");
  EXPECT_FALSE(locks->Check("_main", ""));
  auto ok = locks->Check("_main", st.Token);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->State(), "held");
}

TEST_F(OpsTest, LinkedWorktreeGetsAnIdOnceAndOrphansAreReplaced) {
  std::string key = addWorktree("feat");
  // The id lies inside git's own directory for the worktree and disappears with it. A worktree
  // added later under the same name thus gets a new id, which shows that the old record is not its
  // own.
  std::string idFile = repo / ".git/worktrees/feat/dornic/worktree-id";
  Status st = acquire("fix-a", "", false, false, key);
  std::string id = testutil::ReadFile(idFile);
  // 32 characters and a newline; the record carries the id without the newline.
  ASSERT_EQ(id.size(), 33u);
  EXPECT_EQ(id.back(), '\n');
  EXPECT_EQ(st.Record.Worktree + "\n", id);
  ASSERT_TRUE(locks->Release(key, st.Token));
  Status again = acquire("fix-a", "", false, false, key);
  EXPECT_EQ(again.Record.Worktree + "\n", id) << "the id never changes";

  // Removed and added again: the old record is orphaned, and the next
  // acquire replaces it and every kept file of the key.
  testutil::Git(repo.Path(), {"worktree", "remove", "--force", wtDir / "feat"});
  addWorktree("feat");
  ASSERT_TRUE(locks->writeTokenFile(key, "stray", "fix-z"));
  // Neither a token nor takeStale is given and the old record is still fresh, so only its being
  // orphaned lets this acquire succeed. The purpose differs, so that a leftover fix-a or fix-z
  // file would show up in the list below.
  Status fresh = acquire("fix-b", "", false, false, key);
  EXPECT_NE(fresh.Record.Worktree, again.Record.Worktree);
  auto files = tokenFiles(key);
  EXPECT_EQ(files, std::vector<std::string>{locks->tokenPath(key, "fix-b")});
}

// The token is drawn first and the worktree id second, and both must be there before anything is
// written. Otherwise a failure could leave a record without an id or an id file without a lock.
TEST_F(OpsTest, AFailingRandomSourceEndsTheAcquireWithNothingWritten) {
  struct Case {
    std::string name;
    int goodDraws;  // draws that succeed before the source fails
    bool isLinked;
    std::string want;
  };
  const Case cases[] = {
      {"token", 0, false, "generating lock token: no entropy"},
      {"linked token", 0, true, "generating lock token: no entropy"},
      {"worktree id", 1, true, "generating worktree id: no entropy"},
  };
  for (const Case& c : cases) {
    // The cases share one repository, so each linked case needs a worktree name of its own.
    std::string key = c.isLinked ? addWorktree(c.name == "linked token" ? "t" : "w") : "_main";
    // Cuts "wt-" off the key, so "wt-t" gives "t". For "_main" the path means nothing and is not
    // looked at.
    std::string idFile = repo / (".git/worktrees/" + key.substr(3) + "/dornic/worktree-id");
    int draws = 0;
    platform::RandomSource saved =
        platform::SetRandomSource([&](unsigned char* out, std::size_t n) -> platform::Result<> {
          // With goodDraws 1 the first draw compares 0 >= 1 and fills the bytes, the second
          // compares 1 >= 1 and fails. With goodDraws 0 the first draw already fails.
          if (draws++ >= c.goodDraws) return platform::Fail(platform::New("no entropy"));
          std::fill(out, out + n, 7);
          return {};
        });
    auto r = locks->Acquire(key, claim("fix-a"), "", false);
    // Put back before the first ASSERT, which could leave the test early. The lambda refers to
    // locals of this loop and must not be called after they are gone.
    platform::SetRandomSource(saved);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.want) << c.name;
    EXPECT_FALSE(testutil::Exists(locks->RecordPath(key))) << c.name;
    EXPECT_TRUE(tokenFiles(key).empty()) << c.name;
    if (c.isLinked) {
      EXPECT_FALSE(testutil::Exists(idFile)) << c.name;
    }
  }
}

TEST_F(OpsTest, OverviewListsLocksOrphansAndProblemsInKeyOrder) {
  std::string a = addWorktree("a"), gone = addWorktree("gone");
  acquire("fix-main");
  acquire("fix-a", "", false, false, a);
  acquire("fix-gone", "", false, false, gone);
  testutil::Git(repo.Path(), {"worktree", "remove", "--force", wtDir / "gone"});
  // Cut off in the middle of the token, to check further down that the message about a broken
  // record quotes none of it.
  writeRaw("wt-bad", R"({"token": "secret-0123456789abcdef)");
  writeRaw("wt-empty", "{}");
  // Three entries that must not be listed at all: a directory named like a record, a hidden file,
  // and a name that leaves an empty key.
  testutil::WriteFile(locks->dir + "/wt-dir.json/x", "");
  testutil::WriteFile(locks->dir + "/.hidden.json", "garbage");
  testutil::WriteFile(locks->dir + "/.json", "garbage");

  auto ov = locks->Overview("_main");
  ASSERT_TRUE(ov) << ov.error().Message();
  std::vector<std::string> held, orphans, problems;
  for (const auto& s : ov->Locks) held.push_back(s.Key);
  for (const auto& s : ov->Orphans) orphans.push_back(s.Key);
  for (const auto& p : ov->Problems) problems.push_back(p.Key + " " + p.State);
  // "_" sorts before "w", so the main worktree comes ahead of the linked ones.
  EXPECT_EQ(held, (std::vector<std::string>{"_main", a}));
  EXPECT_EQ(orphans, std::vector<std::string>{gone});
  EXPECT_EQ(problems, (std::vector<std::string>{"wt-bad invalid", "wt-empty invalid"}));
  EXPECT_EQ(ov->State, "held");
  EXPECT_EQ(ov->Own.Record.Purpose, "fix-main");
  for (const auto& p : ov->Problems) {
    EXPECT_EQ(p.Message().find("secret"), std::string::npos) << p.Message();
    EXPECT_TRUE(platform::Is(p.Err, ErrCorruptRecord));
  }
  for (const auto& s : ov->Locks) EXPECT_EQ(s.Token, "");
}

// A directory under a record's name is passed over for other keys, but not for the caller's own:
// there it is a problem with a state of its own, since "free" would hide that the lock cannot be
// read.
TEST_F(OpsTest, OverviewShowsADirectoryInThePlaceOfTheOwnRecordAsUnreadable) {
  testutil::WriteFile(locks->dir + "/_main.json/x", "");
  auto ov = locks->Overview("_main");
  ASSERT_TRUE(ov);
  EXPECT_EQ(ov->State, "unreadable");
  ASSERT_EQ(ov->Problems.size(), 1u);
  EXPECT_EQ(ov->Problems[0].Path, locks->RecordPath("_main"));
  EXPECT_EQ(ov->Own.Key, "_main");

  // A missing lock directory just means that no lock was ever taken, so the overview is empty and
  // no failure.
  auto none = Open(repo / "nowhere", hours(2))->Overview("_main");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Locks.empty());
  EXPECT_EQ(none->State, "free");

  // A plain file in the place of the lock directory is a failure, in contrast to a missing one.
  testutil::WriteFile(repo / "file/dornic/locks", "");
  auto notDir = Open(repo / "file", hours(2))->Overview("_main");
  ASSERT_FALSE(notDir);
  EXPECT_EQ(notDir.error().Message(), repo / "file/dornic/locks" + ": not a directory");
}

// An orphaned record does not block its key, as the next acquire replaces it, so the state is
// "free" although Own still shows the record.
TEST_F(OpsTest, OverviewOfAnOrphanedOwnRecordStaysFree) {
  std::string key = addWorktree("feat");
  acquire("fix-a", "", false, false, key);
  testutil::Git(repo.Path(), {"worktree", "remove", "--force", wtDir / "feat"});
  auto ov = locks->Overview(key);
  ASSERT_TRUE(ov);
  EXPECT_EQ(ov->State, "free");
  EXPECT_TRUE(ov->Own.IsOrphaned);
}

// Renewing an orphaned record fails as not held and answers the status read,
// orphaned mark kept and token digest left out; a free lock answers its key.
TEST_F(OpsTest, TouchOfAnOrphanedRecordAnswersItsStatus) {
  auto free = locks->Touch("_main", "x");
  ASSERT_FALSE(free);
  const auto* freeErr = platform::As<NotHeldError>(free.error());
  ASSERT_NE(freeErr, nullptr);
  EXPECT_EQ(freeErr->Status.Key, "_main");
  EXPECT_FALSE(freeErr->Status.IsOrphaned);

  std::string key = addWorktree("feat");
  Status st = acquire("fix-a", "", false, false, key);
  testutil::Git(repo.Path(), {"worktree", "remove", "--force", wtDir / "feat"});
  std::string before = testutil::ReadFile(locks->RecordPath(key));
  // Both ways to renew must end alike. The orphaned state is found before the caller is compared:
  // the right token does not help, and an empty chain gives "not held" here, where a live lock
  // would answer "held".
  for (bool holder : {false, true}) {
    auto touched = holder ? locks->TouchHolder(key, {}) : locks->Touch(key, st.Token);
    ASSERT_FALSE(touched);
    const auto* notHeld = platform::As<NotHeldError>(touched.error());
    ASSERT_NE(notHeld, nullptr) << touched.error().Message();
    EXPECT_EQ(notHeld->Path, locks->RecordPath(key));
    EXPECT_EQ(notHeld->Status.Key, key);
    EXPECT_TRUE(notHeld->Status.IsOrphaned);
    EXPECT_FALSE(notHeld->Status.IsHeld);
    EXPECT_EQ(notHeld->Status.Record.Purpose, "fix-a");
    EXPECT_EQ(notHeld->Status.Record.Token, "");
    EXPECT_EQ(notHeld->Status.Token, "");
  }
  EXPECT_EQ(testutil::ReadFile(locks->RecordPath(key)), before) << "nothing written";
}

// Adds the write check, which takes the process chain as a function and asks for it only when
// needed; calls counts how often that happens.
class CheckWritesTest : public OpsTest {
 protected:
  Worktree wt() const { return Worktree{locks, "_main"}; }
  // The warning of the write check, or "" for none.
  std::string warning(const WriteGroups& writes, std::vector<proc::Process> chain = {}) {
    // Reset on each call, so the count covers the latest check only.
    calls = 0;
    auto r = wt().CheckWrites(
        [&] {
          ++calls;
          return chain;
        },
        writes);
    EXPECT_TRUE(r) << r.error().Message();
    return r && *r ? (*r)->Status.Record.Purpose : "";
  }
  int calls = 0;
};

TEST_F(CheckWritesTest, WarnsUnlessEveryGroupNamesThePurpose) {
  EXPECT_EQ(warning({{"a"}}), "") << "free";
  acquire("a");
  struct Case {
    WriteGroups writes;
    std::string want;
  };
  // One id in a group is enough, but each group needs the purpose among its ids. An empty group
  // names nothing and so warns, while no groups at all means no writes and no warning. Case
  // matters: "A" is not "a".
  const Case cases[] = {
      {{{"a"}, {"a", "b"}}, ""},
      {{{"a"}, {}}, "a"},
      {{}, ""},
      {{{"b"}}, "a"},
      {{{"A"}}, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(warning(c.writes), c.want);
  EXPECT_EQ(calls, 0) << "no holder process, no chain";
}

TEST_F(CheckWritesTest, RenewsTheHoldersLockWhateverTheWrites) {
  Claim c = claim("a");
  c.Process = proc::Process{4242, "99", "node"};
  ASSERT_TRUE(locks->Acquire("_main", c, "", false));
  age("_main", hours(3));
  // The holder is in the chain, so neither group is held against it although none names "a". The
  // check also renews the three-hour-old heartbeat, which the read below confirms.
  EXPECT_EQ(warning({{"b"}, {}}, {{1, "1", "bash"}, {4242, "99", "node"}}), "");
  EXPECT_EQ(calls, 1);
  auto st = locks->Read("_main");
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->IsStale);

  // Start 98 instead of 99 makes this a stranger, for whom the groups decide again: "b" warns and
  // "a" passes.
  EXPECT_EQ(warning({{"b"}}, {{4242, "98", "node"}}), "a") << "a reused process id";
  EXPECT_EQ(warning({{"a"}}, {{4242, "98", "node"}}), "");
}

TEST_F(CheckWritesTest, AnUnreadableRecordIsTheFailure) {
  writeRaw("_main", "garbage");
  auto r = wt().CheckWrites([] { return std::vector<proc::Process>{}; }, {{"a"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(platform::Is(r.error(), ErrCorruptRecord));
  // The record could not be read, so no renewal was tried. Callers can tell this apart from a
  // renewal that failed.
  EXPECT_FALSE(platform::As<RenewalError>(r.error()));
}

TEST(CurrentClaim, TakesUserHostBranchAndHolder) {
  testutil::TempDir repo;
  testutil::InitRepo(repo.Path());
  const char* oldUser = std::getenv("USER");
  const char* oldName = std::getenv("USERNAME");
  // Copied at once, because setenv and unsetenv may invalidate the pointers that getenv returned.
  std::string savedUser = oldUser ? oldUser : "", savedName = oldName ? oldName : "";
  struct Case {
    const char *user, *username, *holder;
    std::string wantUser, wantHolder;
  };
  // USER is trimmed, and USERNAME steps in when nothing is left of it. A null pointer stands for
  // an unset variable. With no user the holder is the bare host, and a holder given by the caller
  // is used as it is.
  const Case cases[] = {
      {" ana ", "bo", "", "ana", "ana@"},
      {"  ", "bo", "", "bo", "bo@"},
      {nullptr, nullptr, "", "", ""},
      {"ana", nullptr, "agent-7", "ana", "agent-7"},
  };
  for (const auto& c : cases) {
    if (c.user) setenv("USER", c.user, 1); else unsetenv("USER");
    if (c.username) setenv("USERNAME", c.username, 1); else unsetenv("USERNAME");
    auto cl = CurrentClaim(repo.Path(), "fix-a", c.holder);
    ASSERT_TRUE(cl) << cl.error().Message();
    EXPECT_FALSE(cl->Host.empty());
    EXPECT_EQ(cl->Purpose, "fix-a");
    EXPECT_EQ(cl->Branch, "main");
    EXPECT_EQ(cl->User, c.wantUser);
    // The host differs between machines, so the table ends in "@" where the host belongs: "ana@"
    // becomes "ana@" and the host of the claim.
    std::string want = c.wantHolder == "" ? cl->Host : c.wantHolder.ends_with("@") ? c.wantHolder + cl->Host : c.wantHolder;
    EXPECT_EQ(cl->Holder, want);
    // The process is left to the caller to fill in; without one, no process chain can renew the
    // lock.
    EXPECT_FALSE(cl->Process);
  }
  // A variable that was unset before is unset again, not set to an empty string.
  if (oldUser) setenv("USER", savedUser.c_str(), 1); else unsetenv("USER");
  if (oldName) setenv("USERNAME", savedName.c_str(), 1); else unsetenv("USERNAME");
}

}  // namespace
}  // namespace dornic::lock
