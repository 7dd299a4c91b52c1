// The writes inside the model over a real store: the keys that start them,
// the text prompt and status picker, the Tree-lock question, the etag
// conflict and its question, and a claim the configuration cannot serve.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "index/resolve.h"
#include "lock/locks.h"
#include "nodestore/writelock.h"
#include "testutil/testutil.h"
#include "ui/model.h"
#include "ui/model_fixture.h"

namespace dornic::ui {
namespace {

using testing::key;

// extra is pasted in as whole front matter lines, so it must be empty or end with a newline. The
// title is repeated in the body, so changing the title through this function changes two fields at
// once.
std::string issueText(std::string_view title, std::string_view status, std::string_view extra = "") {
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\nBody of {}.\n",
                     title, status, extra, title);
}

// A key's work can be run in two ways: press runs it to the end, while held hands it back so that
// a test can change the store, the lock or the selection before the work runs.
struct WritesTest : testing::SettledModelTest {
  // The Issue's file wherever the index finds it now (a close moves it).
  std::string fileOf(std::string_view id) {
    EXPECT_TRUE(ix->Refresh().has_value());
    auto e = index::Resolve(*ix, id);
    // An id that does not resolve yields the error text in parentheses, so a later check on the
    // content fails with the reason in view.
    if (!e) return "(" + e.error().Message() + ")";
    return testutil::ReadFile(st.WorktreeRoot + "/" + e->Path);
  }

  // The Ready tab over the open Issue a, its detail shown.
  model readyOverA() {
    write("issues/a.md", issueText("A", "open"));
    refresh();
    return showing(TabReady, "a");
  }

  // The Issues tab on a, claimed with the file replaced by text between
  // the pane's read and the write.
  model claimedAfterChange(const std::string& text) {
    write("issues/a.md", issueText("A", "open"));
    refresh();
    model m = showing(TabIssues, "a");
    // The write is bound to the file as the pane read it. The file is replaced before the work
    // runs, so the write meets content it does not know.
    auto work = held(m.Update(key("a")));
    EXPECT_EQ(work.size(), 1u);
    write("issues/a.md", text);
    // The count above is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value; the test for empty keeps the index valid after such a failure.
    if (!work.empty()) settle(m, m.Update(testing::run(work[0])));
    return m;
  }

  // Presses each key in turn, running what each gives.
  void press(model& m, const std::vector<std::string>& keys) {
    // Settled key by key, because a prompt or picker may open only after the work of the key
    // before it has run.
    for (const auto& k : keys) settle(m, m.Update(key(k)));
  }
};

bool hasLine(const std::string& file, std::string_view line) {
  // The line must have a newline on both sides, so a longer line that merely contains the text
  // does not match. The first line of a file is never found.
  return file.find("\n" + std::string(line) + "\n") != std::string::npos;
}

TEST_F(WritesTest, EachWriteKeyWritesTheShownIssue) {
  struct testCase {
    std::string id;
    std::vector<std::string> keys;
    std::string notice, fileLine;
  };
  // In the picker j steps from open to active and then to parked; the third j in case c stays on
  // that last entry. In the prompts the letters are text: "w", "h", "y" spell the reason and do
  // not act as keys of the map.
  const testCase cases[] = {
      {"a", {"a"}, "claimed a", "status: active"},
      {"b", {"s", "j", "enter"}, "b: status active", "status: active"},
      {"c", {"s", "j", "j", "j", "enter"}, "c: status parked", "status: parked"},
      {"d", {"c", "w", "h", "y", "enter"}, "closed d", "reason: why"},
      {"e", {"L", "n", "b", "enter"}, "e: log entry added", "nb"},
  };
  for (const auto& c : cases) write("issues/" + c.id + ".md", issueText(c.id, "open"));
  refresh();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    // A new model per case, so that no notice or open overlay is left from the case before.
    model m = showing(TabIssues, c.id);
    press(m, c.keys);
    EXPECT_EQ(m.writeNotice, c.notice);
    EXPECT_FALSE(m.prompt.isOpen || m.textPrompt.isOpen || m.picker.isOpen);
    std::string file = fileOf(c.id);
    EXPECT_TRUE(file.find(c.fileLine) != std::string::npos) << file;
  }
}

TEST_F(WritesTest, ReopenInTheClosedTab) {
  write("issues/c.md", issueText("C", "done", "closed: 2026-10-12T09:30:00Z\nreason: old\n"));
  refresh();
  model m = started();
  press(m, {"4"});
  ASSERT_EQ(m.issue.id, "c");
  // Claim, close, status and Log do nothing in the Closed tab.
  press(m, {"a", "c", "s", "L"});
  EXPECT_FALSE(m.textPrompt.isOpen || m.picker.isOpen);
  EXPECT_TRUE(hasLine(fileOf("c"), "status: done"));
  // x is the reason asked for before the reopen. fileOf resolves the id again, so it finds the
  // file wherever the reopen has put it.
  press(m, {"R", "x", "enter"});
  EXPECT_EQ(m.writeNotice, "reopened c");
  EXPECT_TRUE(hasLine(fileOf("c"), "status: open")) << fileOf("c");
}

TEST_F(WritesTest, BlankAndCancelledPromptsWriteNothing) {
  model m = readyOverA();
  std::string before = fileOf("a");
  press(m, {"c", "enter"});
  EXPECT_EQ(m.writeNotice, "write: the reason is empty; say why");
  // This also shows that the refused blank reason closed its prompt: had it stayed open, L would
  // have been typed into it.
  press(m, {"L", "enter"});
  EXPECT_EQ(m.writeNotice, "write: the log text is empty");
  // Escape drops a reason that has already been typed, and leaves the picker without a choice.
  press(m, {"c", "x", "esc", "s", "esc"});
  EXPECT_FALSE(m.textPrompt.isOpen || m.picker.isOpen);
  EXPECT_EQ(fileOf("a"), before);
}

TEST_F(WritesTest, PickerOffersOpenStatusesOnTheCurrentOne) {
  write("issues/a.md", issueText("A", "parked"));
  refresh();
  model m = started();
  press(m, {"1"});
  ASSERT_EQ(m.issue.id, "a");
  press(m, {"s"});
  ASSERT_TRUE(m.picker.isOpen);
  EXPECT_EQ(m.picker.statuses, (std::vector<std::string>{"open", "active", "parked"}));
  // parked is the third of the offered statuses, hence index 2, and one k below moves up to
  // active.
  EXPECT_EQ(m.picker.highlight(), 2);
  // The picker shows in the detail pane and takes the keys before the map.
  std::string frame = testing::plain(m.View());
  EXPECT_NE(frame.find("status of a:"), std::string::npos) << frame;
  // With the picker open, q must not reach the key that quits.
  EXPECT_EQ(testing::flatten(m.Update(key("q"))).quits, 0);
  press(m, {"k", "enter"});
  EXPECT_EQ(m.writeNotice, "a: status active");
}

TEST_F(WritesTest, AnswerForAnotherIssueIsDropped) {
  write("issues/a.md", issueText("A", "open"));
  write("issues/b.md", issueText("B", "open"));
  refresh();
  model m = started();
  ASSERT_EQ(m.issue.id, "a");
  // The picker needs a read first. That read is held back for a while the cursor moves on to b, so
  // its answer arrives for an Issue that is no longer shown and must not open a picker over b.
  auto load = held(m.Update(key("s")));
  ASSERT_EQ(load.size(), 1u);
  press(m, {"j"});
  ASSERT_EQ(m.issue.id, "b");
  settle(m, m.Update(testing::run(load[0])));
  EXPECT_FALSE(m.picker.isOpen);
}

TEST_F(WritesTest, HeldLockAsksFirstAndYesWritesWithoutAskingAgain) {
  model m = readyOverA();
  auto locked = lock::ForWorktree(st).Acquire({.Purpose = "fix-b", .Holder = "someone"}, "", false);
  ASSERT_TRUE(locked) << locked.error().Message();
  std::string before = fileOf("a");
  press(m, {"a"});
  ASSERT_TRUE(m.prompt.isOpen);
  EXPECT_EQ(m.prompt.text, "locked by fix-b, write anyway? (y/n)");
  EXPECT_EQ(fileOf("a"), before);
  // An upper-case Y is no answer; "n" drops the write.
  press(m, {"Y"});
  EXPECT_TRUE(m.prompt.isOpen);
  press(m, {"n"});
  EXPECT_FALSE(m.prompt.isOpen);
  EXPECT_EQ(fileOf("a"), before);
  // The earlier "n" is not remembered: the claim asks again, and "y" writes although the lock is
  // still held.
  press(m, {"a", "y"});
  EXPECT_FALSE(m.prompt.isOpen);
  EXPECT_EQ(m.writeNotice, "claimed a");
  EXPECT_TRUE(hasLine(fileOf("a"), "status: active"));
}

TEST_F(WritesTest, ALockAnsweredYesIsNotAskedAgainAfterAConflict) {
  model m = readyOverA();
  auto locked = lock::ForWorktree(st).Acquire({.Purpose = "fix-b", .Holder = "someone"}, "", false);
  ASSERT_TRUE(locked) << locked.error().Message();
  press(m, {"a"});
  ASSERT_EQ(m.prompt.text, "locked by fix-b, write anyway? (y/n)");
  auto work = held(m.Update(key("y")));
  ASSERT_EQ(work.size(), 1u);
  // The change comes after the lock question was answered and before the write runs, so the write
  // passes the lock and then meets the conflict.
  std::string changed = issueText("A", "open");
  // 11 is the length of "priority: 2", so just that value changes and the question names one
  // field.
  changed.replace(changed.find("priority: 2"), 11, "priority: 1");
  write("issues/a.md", changed);
  settle(m, m.Update(testing::run(work[0])));
  ASSERT_EQ(m.prompt.text, "changed on disk: priority \u2014 run claim again? (y/n)");
  // One "y" has to be enough. The lock is still held, so a rerun that forgot the first answer
  // would open the lock question here instead of writing.
  press(m, {"y"});
  EXPECT_FALSE(m.prompt.isOpen);
  EXPECT_EQ(m.writeNotice, "claimed a");
  EXPECT_TRUE(hasLine(fileOf("a"), "status: active"));
}

TEST_F(WritesTest, ConflictShowsTheFileAndAsksToRunAgain) {
  // Another program changes the title and status; the body stays.
  std::string changed = issueText("A changed", "parked");
  // issueText repeats the title in the body. Putting back the old body, 17 characters replaced by
  // "Body of A", keeps "body" out of the question.
  changed.replace(changed.find("Body of A changed"), 17, "Body of A");
  model m = claimedAfterChange(changed);
  ASSERT_TRUE(m.prompt.isOpen);
  EXPECT_EQ(m.prompt.text, "changed on disk: title, status \u2014 run claim again? (y/n)");
  EXPECT_EQ(m.writeNotice, "");
  // The pane shows the file as it is on disk before the question is answered, so the user decides
  // with the new content in view.
  EXPECT_NE(m.issue.source.find("A changed"), std::string::npos);
  EXPECT_TRUE(hasLine(fileOf("a"), "status: parked"));
  press(m, {"y"});
  EXPECT_EQ(m.writeNotice, "claimed a");
  EXPECT_TRUE(hasLine(fileOf("a"), "status: active"));
  // The rerun starts from the changed file: it sets the status and keeps the other program's
  // title.
  EXPECT_TRUE(hasLine(fileOf("a"), "title: A changed"));
}

TEST_F(WritesTest, ConflictWithAFileThatNoLongerParsesAsksNothing) {
  model m = claimedAfterChange("---\ntitle: [unclosed\n---\n");
  EXPECT_FALSE(m.prompt.isOpen);
  EXPECT_TRUE(m.writeNotice.starts_with("write: ")) << m.writeNotice;
  // With the etag empty, the pane has nothing a further write could be bound to until the file
  // parses again.
  EXPECT_TRUE(m.issue.etag.empty());
  EXPECT_EQ(fileOf("a").find("status: active"), std::string::npos);
}

// Every key that quits, in every overlay, abandons a write that waits for
// the store's write lock, which another writer holds: the write ends at
// once and writes nothing, also once the lock is free.
TEST_F(WritesTest, EveryQuitAbandonsAWriteWaitingForTheWriteLock) {
  struct testCase {
    std::string name;
    // Brings up the overlay once the write has been started and before the quit key is pressed.
    std::function<void(WritesTest&, model&)> open;
    std::string quitKey;
  };
  const testCase cases[] = {
      {"q", [](WritesTest&, model&) {}, "q"},
      {"ctrl+c", [](WritesTest&, model&) {}, "ctrl+c"},
      {"the text prompt", [](WritesTest& t, model& m) { t.press(m, {"c"}); }, "ctrl+c"},
      {"the status picker", [](WritesTest& t, model& m) { t.press(m, {"s"}); }, "ctrl+c"},
      {"the yes/no prompt", [](WritesTest&, model& m) { m.prompt = {true, "go on? (y/n)", {}}; }, "ctrl+c"},
  };
  const std::string lock = nodestore::writeLockPath(st.GitDir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model m = readyOverA();
    const std::string before = fileOf("a");
    auto work = held(m.Update(key("a")));
    ASSERT_EQ(work.size(), 1u);
    c.open(*this, m);
    // Taken before the thread starts, so the write is certain to find the lock held.
    auto other = nodestore::lockWrites(lock);
    ASSERT_TRUE(other) << other.error().Message();
    std::promise<tui::Msg> answered;
    auto answer = answered.get_future();
    std::thread writer([&] { answered.set_value(testing::run(work[0])); });
    // The quit must come while the write is really waiting; pressed earlier, it would not show
    // that a wait can be ended.
    EXPECT_TRUE(testutil::AwaitLockWaiters(lock, 1));
    EXPECT_EQ(testing::flatten(m.Update(key(c.quitKey))).quits, 1);
    // Bounded, so that a quit that does not end the wait is reported as a failure and does not
    // hang the test.
    const bool isEnded = answer.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    // Released before the join: a write the quit did not abandon lands now.
    *other = nodestore::writeLock();
    writer.join();
    EXPECT_TRUE(isEnded) << "the quit did not end the wait";
    const tui::Msg msg = answer.get();
    const auto* written = msg.As<writtenMsg>();
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(platform::Is(written->err, nodestore::ErrWaitAbandoned)) << written->err.Message();
    EXPECT_EQ(fileOf("a"), before);
  }
}

TEST_F(WritesTest, ClaimWithoutADoingStatusFails) {
  write("issues/a.md", issueText("A", "open"));
  refresh();
  // Removed before the model is started, so the model works with a configuration that has no doing
  // status from its first key on.
  std::erase_if(st.Config.Statuses, [](const config::Status& s) { return s.Category == config::Category::Doing; });
  model m = started();
  ASSERT_EQ(m.issue.id, "a");
  press(m, {"a"});
  EXPECT_EQ(m.writeNotice, "write: config.yaml declares no status in the doing category");
  EXPECT_TRUE(hasLine(fileOf("a"), "status: open"));
}

}  // namespace
}  // namespace dornic::ui
