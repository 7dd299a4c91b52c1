// The four tabs, the filter and the detail pane inside the model, over a
// temporary repository. Commands are run by the test in the order it
// chooses; timers fire only when the test fires them.

#include <deque>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "tui/width.h"
#include "ui/model.h"
#include "ui/model_fixture.h"
#include "ui/scheduler.h"

namespace dornic::ui {
namespace {

using testing::flatten;
using testing::key;
using testing::plain;
using testing::rowsOf;
using testing::run;
using strings = std::vector<std::string>;

// The text in extra goes in directly before the created line, so it must be whole lines, each with
// its own line break.
std::string issueText(std::string_view title, std::string_view status, std::string_view extra = "") {
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\nBody of {}.\n",
                     title, status, extra, title);
}

struct TabsTest : testing::SettledModelTest {
  // The Issues tab over a, labelled x, and b.
  model labelledIssuesTab() {
    write("issues/a.md", issueText("A", "open", "labels: [x]\n"));
    write("issues/b.md", issueText("B", "open"));
    refresh();
    opts.Tab = TabIssues;
    opts.IsTabGiven = true;
    return started();
  }

  // Model and session share one tracer, so the events of both land in the same file. Call it at
  // the point where the record should begin: after started() the first load is left out, before
  // Init it is included.
  tracer traceTo(model& m) {
    auto tr = openTracer(dir / "trace");
    EXPECT_TRUE(tr.has_value());
    m.tracer = *tr;
    m.session->tracer = *tr;
    return *tr;
  }

  // Drops the time stamp, which ends at the first space, so that lines can be compared as
  // literals. The space added after the event name keeps a longer name with the same beginning
  // from matching.
  strings traceEvents(std::string_view event) {
    strings out;
    std::istringstream in(testutil::ReadFile(dir / "trace"));
    for (std::string line; std::getline(in, line);) {
      std::string rest = line.substr(line.find(' ') + 1);
      if (rest.starts_with(std::string(event) + " ")) out.push_back(rest);
    }
    return out;
  }
};

TEST_F(TabsTest, EmptyStoreShowsEachTabsEmptyText) {
  model m = started();
  EXPECT_EQ(rowsOf(plain(m.View()))[2].substr(0, 20), "No issues are ready.");
  struct testCase {
    std::string key, want;
  };
  // The keys follow the screen order, 1 for Issues up to 4 for Closed. Key 2 is left out because
  // the model starts on Ready, as the check above shows.
  const testCase cases[] = {{"1", "No open issues."}, {"3", "No Notes."}, {"4", "No issue is closed."}};
  for (const auto& c : cases) {
    settle(m, m.Update(key(c.key)));
    EXPECT_TRUE(rowsOf(plain(m.View()))[2].starts_with(c.want)) << c.key;
  }
}

TEST_F(TabsTest, TabsLoadCountAndShowTheSelectedIssue) {
  write("issues/a.md", issueText("A", "open"));
  // b waits for the open a, so both count as Issues but only a is Ready.
  write("issues/b.md", issueText("B", "open", "deps: [a]\n"));
  refresh();
  model m = started();
  auto rows = rowsOf(plain(m.View()));
  EXPECT_TRUE(rows[0].starts_with(" Issues [2]  │  Ready [1]  │  Knowledge [0]  │  Closed [0] ")) << rows[0];
  EXPECT_TRUE(rows[2].starts_with("a  open  P2  task  A")) << rows[2];
  bool statusShown = false;
  // List and detail pane share the screen rows, so the detail text is searched for within a row
  // instead of at its start.
  for (const auto& row : rows) statusShown |= row.find("status: open · P2 · task") != std::string::npos;
  EXPECT_TRUE(statusShown) << plain(m.View());
  EXPECT_EQ(m.issue.id, "a");
  EXPECT_FALSE(m.issue.etag.empty());
}

TEST_F(TabsTest, DetailIsRenderedAgainOnlyForANewWidthThemeOrMeasure) {
  write("issues/a.md", issueText("A", "open"));
  refresh();
  model m = at(120, 30);
  traceTo(m);
  // The tracer is attached before Init runs, so the first rendering is recorded too.
  settle(m, m.Init());
  ASSERT_EQ(m.issue.id, "a");
  m.Update(tui::WindowSizeMsg{120, 30});                              // the same width: kept
  m.Update(tui::ModeReportMsg{2027, 1});                              // the grapheme measure
  m.Update(tui::BackgroundColorMsg{tui::Color::RGB(250, 250, 250)});  // a light theme
  m.Update(tui::WindowSizeMsg{100, 30});
  // Four renderings for five steps: the first load, the measure, the theme and the new size, which
  // narrows the text from 75 to 62 columns. The repeated 120x30 adds no line.
  EXPECT_EQ(traceEvents("rendered"), (strings{"rendered id=a lines=7 width=75", "rendered id=a lines=7 width=75",
                                               "rendered id=a lines=7 width=75", "rendered id=a lines=7 width=62"}));
}

TEST_F(TabsTest, AnIdNotInTheReadyQueueIsNamed) {
  write("issues/a.md", issueText("A", "open"));
  write("issues/b.md", issueText("B", "open", "deps: [a]\n"));
  refresh();
  // b depends on the open a and so is missing from Ready. The notice says so, and the selection
  // falls to a, the only row there.
  opts.ID = "b";
  opts.IsTabGiven = true;
  model m = started();
  EXPECT_EQ(m.notice, "b is not in the Ready queue");
  EXPECT_EQ(m.sidebarSelection(), "a");

  // An id that names nothing in the store gets a different notice, one that begins with the failed
  // selection.
  opts.ID = "nope";
  model unknown = started();
  EXPECT_TRUE(unknown.notice.starts_with("select nope: ")) << unknown.notice;
}

TEST_F(TabsTest, FiveQuickMovesShowOnlyTheLastAnswer) {
  // Subtracting 32 turns the lower-case ASCII letter into its capital, so a.md gets the title A.
  for (char c = 'a'; c <= 'f'; ++c) write(fmt::format("issues/{}.md", c), issueText(std::string(1, char(c - 32)), "open"));
  refresh();
  model m = started();
  traceTo(m);
  ASSERT_EQ(m.issue.id, "a");
  std::vector<tui::Cmd> reads;
  for (int i = 0; i < 5; ++i)
    for (auto& w : held(m.Update(key("j")))) reads.push_back(w);
  ASSERT_EQ(reads.size(), 5u);
  // The reads run only now, in the order they were asked for, when f is already selected. The
  // answers for b to e no longer match the selection and are dropped; only the last one is shown.
  for (auto& r : reads) m.Update(run(r));
  EXPECT_EQ(m.issue.id, "f");
  EXPECT_EQ(traceEvents("stale").size(), 4u);
  for (const auto& line : traceEvents("stale")) EXPECT_TRUE(line.ends_with("reason=selection-moved")) << line;
  // The read of a at the start was number 1, the five moves took 2 to 6, so f carries seq=6.
  EXPECT_EQ(traceEvents("applied"), strings{"applied id=f note=false seq=6"});
}

TEST_F(TabsTest, AnEarlierReadOfTheSameIssueIsSuperseded) {
  write("issues/a.md", issueText("A", "open"));
  write("issues/b.md", issueText("B", "open"));
  refresh();
  model m = at(120, 30);
  traceTo(m);
  // The loaders answer, but the first read of a waits.
  std::vector<tui::Cmd> reads;
  // Running the loaders makes the model ask for the detail of a. That command is collected instead
  // of run and stays outstanding as read number 1.
  for (auto& w : held(m.Init())) {
    auto l = flatten(m.Update(run(w)));
    reads.insert(reads.end(), l.work.begin(), l.work.end());
  }
  ASSERT_EQ(reads.size(), 1u);
  // Down to b and back to a asks for reads 2 and 3, so two reads of a are now outstanding.
  for (auto k : {"j", "k"})
    for (auto& w : held(m.Update(key(k)))) reads.push_back(w);
  ASSERT_EQ(reads.size(), 3u);
  for (auto& r : reads) m.Update(run(r));
  // Comparing ids alone would let read 1 through, because a is selected again. The sequence number
  // shows that read 3 has replaced it, while read 2 fails on the id already.
  EXPECT_EQ(traceEvents("stale"), (strings{"stale id=a note=false seq=1 reason=superseded",
                                            "stale id=b note=false seq=2 reason=selection-moved"}));
  EXPECT_EQ(traceEvents("applied"), strings{"applied id=a note=false seq=3"});
}

TEST_F(TabsTest, ReloadMovesAVanishedSelectionToItsNeighbour) {
  write("issues/p.md", issueText("P", "open"));
  write("issues/p/c.md", issueText("C", "open"));
  write("issues/r.md", issueText("R", "open"));
  write("issues/s.md", issueText("S", "open"));
  refresh();
  opts.Tab = TabIssues;
  opts.ID = "c";
  opts.IsTabGiven = true;
  model m = started();
  ASSERT_EQ(m.sidebarSelection(), "c");

  // Closing c takes it out of the open tree while its parent p stays, so the selection moves up to
  // p and the detail follows.
  write("issues/p/c.md", issueText("C", "done", "closed: 2026-10-12T09:30:00Z\nreason: finished\n"));
  refresh();
  settle(m, m.reloadTabs());
  EXPECT_EQ(m.sidebarSelection(), "p");
  EXPECT_EQ(m.issue.id, "p");

  // r has no parent to fall back on. Once its file is gone the following sibling s is taken,
  // before the preceding p is considered.
  ASSERT_TRUE(m.issues.tree.selectID("r"));
  std::filesystem::remove(st.Root + "/issues/r.md");
  refresh();
  settle(m, m.reloadTabs());
  EXPECT_EQ(m.sidebarSelection(), "s");
}

TEST_F(TabsTest, FilterAnswerAfterAClearIsDropped) {
  model m = labelledIssuesTab();
  m.Update(key("/"));
  ASSERT_TRUE(m.isFilterOpen);
  typed(m, "label:x");
  // Enter only issues the match command. The test keeps it back, so the filter is asked for but
  // not yet applied.
  auto match = held(m.Update(key("enter")));
  ASSERT_EQ(match.size(), 1u);
  EXPECT_EQ(m.filterAsked[TabIssues], "label:x");
  m.Update(key("/"));
  // Esc withdraws the filter while its answer is still outstanding. The late answer must then
  // change nothing, and both Issues stay listed.
  m.Update(key("esc"));
  m.Update(run(match[0]));
  EXPECT_FALSE(m.filters[TabIssues].isActive());
  EXPECT_EQ(m.issues.tree.rows.size(), 2u);
}

// The answer of a filter submitted before the dependency view opened gives
// the pane back: the Issue is drawn again at the offset it had.
TEST_F(TabsTest, FilterAnswerClosesTheDependencyView) {
  std::string body;
  // Forty paragraphs make the text long enough to have a scroll offset worth restoring.
  for (int i = 1; i <= 40; ++i) body += fmt::format("Line {}.\n\n", i);
  write("issues/a.md", fmt::format("---\ntitle: A\nstatus: open\ntype: task\npriority: 2\nlabels: [x]\ncreated: "
                                   "2026-10-11T09:30:00Z\n---\n{}",
                                   body));
  write("issues/b.md", issueText("B", "open"));
  refresh();
  opts.Tab = TabIssues;
  opts.IsTabGiven = true;
  model m = started();
  ASSERT_EQ(m.issue.id, "a");
  m.detailOffset = 7;
  // A copy is needed because the dependency view draws into the same m.detail, as the inequality
  // further down confirms.
  const std::vector<std::string> text = m.detail;
  m.Update(key("/"));
  typed(m, "label:x");
  auto match = held(m.Update(key("enter")));
  ASSERT_EQ(match.size(), 1u);
  settle(m, m.Update(key("d")));
  ASSERT_TRUE(m.deps.isOpen);
  ASSERT_NE(m.detail, text);
  settle(m, m.Update(run(match[0])));
  EXPECT_TRUE(m.filters[TabIssues].isActive());
  EXPECT_FALSE(m.deps.isOpen);
  EXPECT_EQ(m.detail, text);
  EXPECT_EQ(m.detailOffset, 7);
}

TEST_F(TabsTest, FilterIsKeptAcrossAReloadAndMatchedAgain) {
  model m = labelledIssuesTab();
  m.Update(key("/"));
  // The spaces around the filter are trimmed before it is stored, hence the bare "label:x" below.
  typed(m, "  label:x  ");
  settle(m, m.Update(key("enter")));
  ASSERT_EQ(m.filters[TabIssues].text, "label:x");
  EXPECT_EQ(m.issues.tree.rows.size(), 1u);
  // With a filter active the count reads matches over total: one of two Issues.
  EXPECT_TRUE(rowsOf(plain(m.View()))[0].starts_with(" Issues [1/2] ")) << rowsOf(plain(m.View()))[0];

  write("issues/n.md", issueText("N", "open", "labels: [x]\n"));
  refresh();
  settle(m, m.reloadTabs());
  // n did not exist when the filter was entered. Finding it here proves that the reload ran the
  // match again instead of reusing the old set of ids.
  EXPECT_EQ(*m.filters[TabIssues].matched, (std::set<std::string>{"a", "n"}));
  EXPECT_EQ(m.issues.tree.rows.size(), 2u);

  // Esc clears it and brings every Issue back.
  settle(m, m.Update(key("esc")));
  EXPECT_FALSE(m.filters[TabIssues].isActive());
  EXPECT_EQ(m.issues.tree.rows.size(), 3u);
}

TEST_F(TabsTest, SlowReadNoticeCountsWhileTheSessionIsHeld) {
  write("issues/a.md", issueText("A", "open"));
  refresh();
  model m = at(120, 30);
  tui::Clock::time_point clock{std::chrono::seconds(10000)};
  // The lambda captures clock by reference, so each later change of clock moves the model's time
  // as well.
  m.now = [&] { return clock; };
  std::vector<tui::Cmd> reads;
  for (auto& w : held(m.Init())) {
    auto l = flatten(m.Update(run(w)));
    reads.insert(reads.end(), l.work.begin(), l.work.end());
    for (auto& t : l.timers) timers.push_back(t);
  }
  ASSERT_EQ(reads.size(), 1u);
  // Several timers can be pending after Init; the slow-read watch is picked out by its delay of
  // two seconds.
  auto watch = std::find_if(timers.begin(), timers.end(), [](auto& t) { return t.after == std::chrono::seconds(2); });
  ASSERT_NE(watch, timers.end());
  auto fired = *watch;

  // This thread holds the session while it calls Update, so Update has to learn the holder without
  // acquiring the session itself, or the test would hang. The purpose given here supplies "the
  // index poll" in the notice.
  m.session->acquire(purposePoll);
  clock += std::chrono::seconds(2);
  auto next = flatten(m.Update(fired.fire(clock)));
  m.session->release();
  EXPECT_EQ(m.detailNotice, "reading a: waiting 2s on the index poll");
  ASSERT_EQ(next.timers.size(), 1u);
  EXPECT_EQ(next.timers[0].after, std::chrono::seconds(1));
  clock += std::chrono::milliseconds(1500);
  m.Update(next.timers[0].fire(clock));
  // 2s plus 1.5s is 3.5s, shown as whole seconds rounded down. The session has been released by
  // now, so no holder is named.
  EXPECT_EQ(m.detailNotice, "reading a: waiting 3s");

  m.Update(run(reads[0]));
  EXPECT_EQ(m.detailNotice, "");
  // The answer ended the wait, so a watch timer that fires afterwards must not schedule another
  // one.
  EXPECT_FALSE(flatten(m.Update(next.timers[0].fire(clock))).timers.size());
}

// Following a dep closes the dependency view, whose rows hold the id being
// followed: the id must outlive them.
TEST_F(TabsTest, FollowingADepLeavesTheViewForTheIssuesTab) {
  write("issues/a.md", issueText("A", "open"));
  // The dep on a gives the view opened on b a row to follow.
  write("issues/b.md", issueText("B", "open", "deps: [a]\n"));
  refresh();
  opts.Tab = TabIssues;
  opts.IsTabGiven = true;
  opts.ID = "b";
  model m = started();
  settle(m, m.Update(key("d")));
  ASSERT_TRUE(m.deps.isOpen);
  settle(m, m.Update(key("enter")));
  EXPECT_FALSE(m.deps.isOpen);
  EXPECT_EQ(m.tab, TabIssues);
}

}  // namespace
}  // namespace dornic::ui
