/*
 * Tests the layer between the tabs and the store's write operations, from the pure texts up to
 * whole writes. The first tests feed values to the functions that word questions, notices and
 * errors, compare two readings of an Issue, and bind a write to the shown Issue. The WriteActions
 * tests then run the actions on a store on disk, first directly and then through landWrite, which
 * adds the lock question, the refresh and the handling of conflicts. An action works on an id and
 * an etag, so when a test takes the etag decides whether the write can meet a conflict.
 */
#include "ui/writes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "index/index.h"
#include "index/resolve.h"
#include "issue/status.h"
#include "nodestore/errors.h"
#include "nodestore/writelock.h"
#include "ops/fixture.h"
#include "ops/indexcatalog.h"
#include "testutil/testutil.h"

namespace dornic::ui {
namespace {

using platform::Error;

// A stale lock is still held and asks like a fresh one, while an orphaned lock that is not held
// asks nothing. In the last case the status says held, but the error wins and the purpose is not
// mentioned. Newlines in either text are folded, as the question has one line.
TEST(LockQuestion, AsksForEveryHeldOrUnreadableLock) {
  lock::Status held;
  held.IsHeld = true;
  held.Record.Purpose = "fix the\nparser";
  lock::Status stale = held;
  stale.IsStale = true;
  lock::Status orphaned;
  orphaned.IsOrphaned = true;
  orphaned.Record.Purpose = "gone";
  struct Case {
    std::string name;
    lock::Status status;
    Error err;
    std::string want;
  };
  const Case cases[] = {
      {"free", {}, {}, ""},
      {"orphaned", orphaned, {}, ""},
      {"held", held, {}, "locked by fix the parser, write anyway? (y/n)"},
      {"stale", stale, {}, "locked by fix the parser, write anyway? (y/n)"},
      {"unreadable", held, platform::New("read lock:\nbad json"),
       "lock unreadable: read lock: bad json, write anyway? (y/n)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lockQuestion(c.status, c.err), c.want) << c.name;
}

TEST(WriteErrors, RewriteTheRefusalsTheUserCanAct) {
  Error standing = platform::Error::Make<issue::StatusError>("open", config::Category::Todo, issue::ErrStanding);
  Error closed = platform::Error::Make<issue::StatusError>("done", config::Category::Done, issue::ErrAlreadyClosed);
  Error notClosed = platform::Error::Make<issue::StatusError>("open", config::Category::Todo, issue::ErrNotClosed);
  Error other = platform::New("a: changed on disk");
  const std::string standingText =
      "a is standing: it only groups its children and is never claimed or closed; "
      "run dornic update a --no-standing first";
  struct Case {
    std::string name;
    // All three rewriters take the id and the error, so one table can run them.
    Error (*rewrite)(std::string_view, const Error&);
    Error in;
    std::string want;  // empty: the error comes back unchanged
  };
  // Each rewriter touches its own refusals and passes the rest on: closeError words both standing
  // and already closed, while reopenError leaves a standing refusal as it is.
  const Case cases[] = {
      {"standing", standingRefusal, standing, standingText},
      {"standing other", standingRefusal, closed, ""},
      {"close standing", closeError, standing, standingText},
      {"close closed", closeError, closed, "a is already closed"},
      {"close other", closeError, other, ""},
      {"reopen open", reopenError, notClosed, "a is not closed; only a closed issue can be reopened"},
      {"reopen standing", reopenError, standing, ""},
  };
  for (const auto& c : cases) {
    Error got = c.rewrite("a", c.in);
    if (c.want.empty()) {
      EXPECT_EQ(got, c.in) << c.name;
      continue;
    }
    EXPECT_EQ(got.Message(), c.want) << c.name;
    // The rewritten error still matches the original, so callers can go on testing for the kind of
    // refusal after the text has changed.
    EXPECT_TRUE(platform::Is(got, c.in)) << c.name;
  }
}

TEST(WriteNotices, CloseNamesTheNewlyReady) {
  EXPECT_EQ(closedNotice("a", {}), "closed a");
  EXPECT_EQ(closedNotice("a", {"b", "c"}), "closed a; now ready: b, c");
}

TEST(WithRefreshFailure, AppendsTheRefreshErrorOnOneLine) {
  Error busy = platform::New("the index\nis busy");
  struct Case {
    std::string notice;
    Error err;
    std::string want;
  };
  // With no notice to append to, the refresh error stands alone and without the parentheses.
  const Case cases[] = {
      {"claimed a", {}, "claimed a"},
      {"", {}, ""},
      {"claimed a", busy, "claimed a (refresh: the index is busy)"},
      {"", busy, "refresh: the index is busy"},
  };
  for (const auto& c : cases) EXPECT_EQ(withRefreshFailure(c.notice, c.err), c.want) << c.notice;
}

TEST(ConflictTexts, FoldErrorsAndNameTheFields) {
  // Newlines and tabs inside an error are folded into single spaces, since these texts are shown
  // on one line.
  Error conflict = platform::New(".dornic/issues/a.md: changed\nsince it was read");
  EXPECT_EQ(writeFailure(conflict), "write: .dornic/issues/a.md: changed since it was read");
  EXPECT_EQ(rereadFailure(conflict, platform::New("no issue\t\"a\"")),
            "write: .dornic/issues/a.md: changed since it was read (reload: no issue \"a\")");
  EXPECT_EQ(conflictQuestion({"status", "log"}, "status in review"),
            "changed on disk: status, log \u2014 run status in review again? (y/n)");
  EXPECT_EQ(conflictQuestion({"file"}, "claim"), "changed on disk: file \xe2\x80\x94 run claim again? (y/n)");
}

TEST(ChangedFields, NamesEachDifferenceInOrderElseFile) {
  issue::Issue base;
  base.Title = "T";
  base.Status = "open";
  base.Labels = {"x", "y"};
  base.Created = std::chrono::sys_seconds{std::chrono::seconds{1000}};
  // The log is a section at the end of the body, so a changed body has to be split to tell which
  // of the two parts differs.
  base.Body = "Text.\n\n## Log\n\n- 2026-10-11 ada: one\n";
  struct Case {
    std::string name;
    void (*change)(issue::Issue&);
    std::string parent;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"ext only", [](issue::Issue& i) { i.Ext["k"] = "v"; }, "", {"file"}},
      {"status and log",
       [](issue::Issue& i) {
         i.Status = "active";
         // The line is appended at the end and so falls into the log section; the text before it
         // is equal, and "body" is not named.
         i.Body += "- 2026-10-12 bob: two\n";
       },
       "",
       {"status", "log"}},
      {"labels reordered", [](issue::Issue& i) { i.Labels = {"y", "x"}; }, "", {"labels"}},
      {"parent", [](issue::Issue&) {}, "p", {"parent"}},
      {"body before the log", [](issue::Issue& i) { i.Body = "Other.\n\n## Log\n\n- 2026-10-11 ada: one\n"; }, "",
       {"body"}},
      {"every field",
       [](issue::Issue& i) {
         i.Title = "U";
         i.Status = "done";
         i.Type = "bug";
         // base leaves the priority at its default, so this shows as a change only because that
         // default is not 0.
         i.Priority = 0;
         i.Labels = {};
         i.Deps = {"d"};
         i.Related = {"r"};
         i.Plan = "p";
         i.IsStanding = true;
         i.Aliases = {"al"};
         i.Created = std::chrono::sys_seconds{std::chrono::seconds{1001}};
         i.Closed = std::chrono::sys_seconds{std::chrono::seconds{2000}};
         i.Reason = "why";
         // Replaces the text and drops the log section as well, which is why both "body" and "log"
         // are expected.
         i.Body = "New.\n";
       },
       "p",
       {"title", "status", "type", "priority", "labels", "parent", "deps", "related", "plan", "standing", "aliases",
        "created", "closed", "reason", "body", "log"}},
  };
  for (const auto& c : cases) {
    // A new copy for every case, so that changes do not add up.
    issue::Issue disk = base;
    c.change(disk);
    EXPECT_EQ(changedFields(base, "", disk, c.parent), c.want) << c.name;
  }
}

TEST(ShownWrite, BindsOnlyToTheShownParsedIssue) {
  shownIssue shown{"a", "etag-1", {}, "p"};
  shown.node.Title = "T";
  // An empty etag under a known id marks an Issue whose file did not parse.
  shownIssue broken{"a", "", {}, ""};
  struct Case {
    std::string name;
    Tab tab;
    std::optional<std::string> selected;
    shownIssue shown;
    bool ok;
    std::string notice;
  };
  // Where there is no Issue to act on, or the detail still shows another one than the selected,
  // the key is dropped without a word. The file that does not parse is the one refusal with a
  // notice, because the user can do something about it.
  const Case cases[] = {
      {"knowledge", TabKnowledge, "a", shown, false, ""},
      {"no selection", TabIssues, std::nullopt, shown, false, ""},
      {"detail not yet arrived", TabReady, "b", shown, false, ""},
      {"nothing shown", TabReady, "a", {}, false, ""},
      {"does not parse", TabClosed, "a", broken, false, "write: a does not parse; fix its file first"},
      {"bound", TabIssues, "a", shown, true, ""},
  };
  for (const auto& c : cases) {
    auto got = shownWrite(c.tab, c.selected, c.shown, claimAction());
    EXPECT_EQ(got.ok, c.ok) << c.name;
    EXPECT_EQ(got.notice, c.notice) << c.name;
  }
  auto got = shownWrite(TabIssues, "a", shown, claimAction());
  EXPECT_EQ(got.write.id, "a");
  // The etag is the one the pane read, not a fresh one, so a change made on disk since then shows
  // up as a conflict.
  EXPECT_EQ(got.write.etag, "etag-1");
  EXPECT_EQ(got.write.shown.Title, "T");
  EXPECT_EQ(got.write.shownParentID, "p");
  EXPECT_EQ(got.write.action.name, "claim");
  // Starts out false, so a held lock is asked about before the first attempt.
  EXPECT_FALSE(got.write.isLockConfirmed);
}

TEST(StatusAction, NamesTheStatusOnOneLine) {
  EXPECT_EQ(claimAction().name, "claim");
  // The name goes into the one-line question "run ... again?", so a newline in a status becomes a
  // space and an escape character is written out visibly.
  EXPECT_EQ(statusAction("in\nreview").name, "status in review");
  EXPECT_EQ(statusAction("red\x1b[31m").name, "status red\\x1b[31m");
  EXPECT_EQ(closeAction("r").name, "close");
  EXPECT_EQ(reopenAction("r").name, "reopen");
  EXPECT_EQ(logAction("t").name, "log");
}

// The actions against a real store, its index as catalog.
class WriteActions : public ::testing::Test, public ops::testing::StoreFixture {
 protected:
  actionOutcome run(const writeAction& a, const std::string& id, std::string etag = "") {
    // An empty etag stands for the file as it is now, so the write cannot conflict. A stale etag,
    // or the etag of a closed Issue, which lies under another path, has to be passed in.
    if (etag.empty()) etag = ETagOf(IssuePath(id));
    auto o = ops::New(st, std::make_shared<ops::IndexCatalog>(Index()));
    return a.run(o, st.Config, id, etag);
  }
};

TEST_F(WriteActions, EachWritesAndNoticesTheIssue) {
  // b and c both wait for a alone, so closing a must name the two of them as newly ready.
  WriteIssue("a");
  WriteIssue("b", "deps: [a]\n");
  WriteIssue("c", "deps: [a]\n");
  auto claimed = run(claimAction(), "a");
  EXPECT_FALSE(claimed.err) << claimed.err.Message();
  EXPECT_EQ(claimed.notice, "claimed a");
  EXPECT_NE(ReadIssue("a").find("status: active\n"), std::string::npos);

  auto parked = run(statusAction("parked"), "a");
  EXPECT_EQ(parked.notice, "a: status parked");
  EXPECT_NE(ReadIssue("a").find("status: parked\n"), std::string::npos);

  // The blanks in front of the log text are trimmed.
  auto logged = run(logAction("  tried the fix"), "a");
  EXPECT_EQ(logged.notice, "a: log entry added");
  EXPECT_NE(ReadIssue("a").find(": tried the fix\n"), std::string::npos);

  auto closed = run(closeAction(" it works"), "a");
  EXPECT_FALSE(closed.err) << closed.err.Message();
  EXPECT_EQ(closed.notice, "closed a; now ready: b, c");
  std::string closedPath = ".dornic/issues-closed/a.md";
  ASSERT_TRUE(Has(closedPath));
  // A reason, unlike a log text, keeps its leading blank, and the YAML needs quotes to hold it.
  EXPECT_NE(Read(closedPath).find("reason: \" it works\"\n"), std::string::npos) << Read(closedPath);

  // The Issue has moved to the closed directory, so the etag must come from there for the action
  // to get as far as its own refusal.
  auto again = run(closeAction("twice"), "a", ETagOf(closedPath));
  EXPECT_EQ(again.err.Message(), "a is already closed");

  auto reopened = run(reopenAction("not yet"), "a", ETagOf(closedPath));
  EXPECT_FALSE(reopened.err) << reopened.err.Message();
  EXPECT_EQ(reopened.notice, "reopened a");
  EXPECT_NE(ReadIssue("a").find("status: open\n"), std::string::npos);

  auto open = run(reopenAction("r"), "b");
  EXPECT_EQ(open.err.Message(), "b is not closed; only a closed issue can be reopened");
}

TEST_F(WriteActions, RefusalsReachTheUserAsTheyAreOrRewritten) {
  WriteIssue("s", "standing: true\n");
  WriteIssue("a");
  EXPECT_EQ(run(claimAction(), "s").err.Message(),
            "s is standing: it only groups its children and is never claimed or closed; "
            "run dornic update s --no-standing first");
  EXPECT_TRUE(platform::Is(run(closeAction("r"), "s").err, issue::ErrStanding));

  // Taken before the file is rewritten, so the claim below carries an etag that no longer fits.
  std::string stale = ETagOf(IssuePath("a"));
  Write(IssuePath("a"), ops::testing::IssueText("", "Changed.\n"));
  Error conflict = run(claimAction(), "a", stale).err;
  // The conflict comes through as its own type, which is how landWrite can tell it from other
  // failures.
  EXPECT_NE(platform::As<nodestore::ConflictError>(conflict), nullptr) << conflict.Message();

  // These statuses offer nothing in the doing category. The etag is left to run, so the claim
  // fails for the configuration and not for a conflict.
  Configure("format: 8\nstatuses:\n  open: todo\n  done: done\n");
  Error noDoing = run(claimAction(), "a").err;
  EXPECT_TRUE(platform::Is(noDoing, ops::ErrNoDoingStatus));
  EXPECT_EQ(noDoing.Message(), "config.yaml declares no status in the doing category");
}

// The index's entry of id as the index holds it now, without a refresh.
index::Entry indexed(index::Index& ix, const std::string& id) {
  // Left unrefreshed on purpose: a caller that finds the new state here knows that landWrite has
  // brought the index up to date itself.
  auto e = index::Resolve(ix, id);
  EXPECT_TRUE(e.has_value()) << id << ": " << (e ? "" : e.error().Message());
  // After a failed lookup an empty entry is returned, so the caller's comparison fails without
  // reading through an error.
  return e ? *e : index::Entry{};
}

TEST_F(WriteActions, LandAsksUnderAHeldLockUnlessConfirmed) {
  WriteIssue("a");
  index::Index& ix = Index();
  // The last value is isLockConfirmed; the two before it, the shown Issue and its parent, stay
  // empty because nothing here compares fields.
  pendingWrite w{claimAction(), "a", ETagOf(IssuePath("a")), {}, "", false};
  lock::Claim claim{.Purpose = "fix\nthings", .Holder = "other"};
  ASSERT_TRUE(lock::ForWorktree(st).Acquire(claim, "", false).has_value());
  std::string before = ReadIssue("a");

  // The question comes back in place of a result, and the file is untouched. Running the same
  // write with isLockConfirmed set is how a yes is carried out.
  landed asked = landWrite(w, st, ix);
  EXPECT_EQ(asked.question, "locked by fix things, write anyway? (y/n)");
  EXPECT_EQ(ReadIssue("a"), before);

  w.isLockConfirmed = true;
  landed wrote = landWrite(w, st, ix);
  EXPECT_EQ(wrote.question, "");
  EXPECT_EQ(wrote.notice, "claimed a");
  EXPECT_FALSE(wrote.err || wrote.conflict || wrote.refreshErr);
  EXPECT_EQ(indexed(ix, "a").Status, "active");
}

// A write that waited for the store's write lock while another writer moved
// its Issue below another parent decides from the store as it stands then:
// it finds the Issue at its new place and closes it there.
TEST_F(WriteActions, AWriteThatWaitedForTheLockDecidesFromTheRefreshedStore) {
  WriteIssue("a");
  WriteIssue("t");
  index::Index& ix = Index();
  // The write lock used below is a separate thing from the Tree lock that is asked about, so the
  // write is marked as confirmed and goes straight on to wait.
  pendingWrite close{closeAction("done"), "a", ETagOf(IssuePath("a")), {}, "", true};
  const std::string lock = nodestore::writeLockPath(st.GitDir);
  auto held = nodestore::lockWrites(lock);
  ASSERT_TRUE(held) << held.error().Message();
  // Filled by the writer thread and read only after the join.
  landed wrote;
  std::thread writer([&] { wrote = landWrite(close, st, ix); });
  // The move must happen while the write is waiting; without this the write could run first and
  // find a at its old place.
  testutil::AwaitLockWaiters(lock, 1);
  // Checked with EXPECT, because an ASSERT would leave the function with the thread still
  // joinable, and its destructor would end the program.
  EXPECT_EQ(testutil::LockWaiters(lock), 1);
  std::filesystem::create_directories(dir / ".dornic/issues/t");
  // The directory t makes t the parent of a. The content stays the same, so the etag taken before
  // the move still fits.
  std::filesystem::rename(dir / ".dornic/issues/a.md", dir / ".dornic/issues/t/a.md");
  *held = nodestore::writeLock();
  writer.join();

  EXPECT_FALSE(wrote.err) << wrote.err.Message();
  EXPECT_FALSE(wrote.conflict);
  EXPECT_TRUE(wrote.isRefreshed);
  // t becomes ready because its only child is now closed.
  EXPECT_EQ(wrote.notice, "closed a; now ready: t");
  EXPECT_TRUE(Has(".dornic/issues-closed/t/a.md"));
  EXPECT_FALSE(Has(".dornic/issues/t/a.md"));
}

TEST_F(WriteActions, LandRefreshesBeforeTheWriteAndAfterAConflict) {
  WriteIssue("a");
  WriteIssue("s", "standing: true\n");
  index::Index& ix = Index();
  // The etag is taken before the file is replaced on the next line, which makes this write
  // conflict.
  pendingWrite stale{claimAction(), "a", ETagOf(IssuePath("a")), {}, "", false};
  Write(IssuePath("a"), "---\ntitle: Renamed\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n");

  landed conflict = landWrite(stale, st, ix);
  // A conflict is kept apart from err, since it leads to a question and not to a failure notice.
  EXPECT_FALSE(conflict.err);
  EXPECT_NE(platform::As<nodestore::ConflictError>(conflict.conflict), nullptr);
  EXPECT_EQ(indexed(ix, "a").Title, "Renamed");

  // A failing write still decided from the store as the refresh under the
  // write lock found it, and says so, so that the tabs are read again.
  WriteIssue("n");
  landed failed = landWrite({claimAction(), "s", ETagOf(IssuePath("s")), {}, "", false}, st, ix);
  EXPECT_TRUE(platform::Is(failed.err, issue::ErrStanding));
  EXPECT_FALSE(failed.conflict);
  EXPECT_TRUE(failed.isRefreshed);
  EXPECT_TRUE(index::Resolve(ix, "n").has_value());
  // The same failing write once more, with nothing changed in between: the refresh finds no news
  // and isRefreshed stays false, so it is the change in the store that sets it and not the
  // attempt.
  landed again = landWrite({claimAction(), "s", ETagOf(IssuePath("s")), {}, "", false}, st, ix);
  EXPECT_FALSE(again.isRefreshed);
}

}  // namespace
}  // namespace dornic::ui
