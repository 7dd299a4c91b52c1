/*
 * Drives the detail pane's read cycle with no program running: pend numbers a read, apply takes or
 * refuses its answer, and render turns the taken source into lines. While a read is pending, watch
 * and applyWatch keep the slow read notice up to date. The trace file records these steps, so the
 * tests can check their order and the reason an answer was refused. Time points are passed in and
 * timers are collected in a vector, so nothing here waits.
 */
#include "ui/detail_pane.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testutil/testutil.h"
#include "tui/width.h"

namespace dornic::ui {
namespace {

using namespace std::chrono;
using strings = std::vector<std::string>;

// A trace file in a temporary directory, read back as its events without
// the time stamps.
class traced {
 public:
  // A constructor cannot use ASSERT_TRUE, which returns from the function. If the file does not
  // open, the failure is recorded and trace keeps its default value.
  traced() {
    auto t = openTracer(dir / "trace");
    EXPECT_TRUE(t.has_value());
    if (t) trace = *t;
  }
  // Cuts each line after its first blank, which removes the time stamp. A line without a blank is
  // kept whole, since npos + 1 wraps to 0.
  strings events() const {
    strings out;
    std::istringstream in(testutil::ReadFile(dir / "trace"));
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  // Declared before trace, so it is destroyed after it and the directory outlives the tracer that
  // writes there.
  testutil::TempDir dir;
  tracer trace;
};

// The pane's fields as the model holds them.
struct paneValues {
  issueDetail issue;
  int64_t seq = 0;
  pendingDetail pending;
  std::string notice;
  std::vector<std::string> lines;
  int offset = 0;
  // The fields are passed by position, so their order has to follow detailFields.
  detailFields view() { return {issue, seq, pending, notice, lines, offset}; }
};

// Makes the answer to a read as the pane receives it. The source uses m.id because id has been
// moved from by then.
detailMsg answer(std::string id, int64_t seq, bool isNote = false) {
  detailMsg m;
  m.id = std::move(id);
  m.seq = seq;
  m.isNote = isNote;
  m.source = "# " + m.id + "\n\nstatus: open · P2\n\nBody.\n";
  return m;
}

TEST(DetailPane, FiveQuickMovesShowOnlyTheLastAnswer) {
  traced t;
  paneValues values;
  detailFields p = values.view();
  strings ids = {"a", "b", "c", "d", "e"};
  std::vector<int64_t> seqs;
  for (const auto& id : ids) {
    ASSERT_TRUE(p.wantsDetail(id, false));
    seqs.push_back(p.pend(id, false, t.trace));
  }
  // Numbers start at 1 and rise by one for each read, whichever node it is for.
  EXPECT_EQ(seqs, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  // The answers all arrive while e is selected, so the first four fail on the selection and the
  // fifth is taken.
  for (size_t i = 0; i < ids.size(); ++i) {
    auto got = p.apply(answer(ids[i], seqs[i]), std::string("e"), TabIssues, t.trace);
    EXPECT_EQ(got.isTaken, i == 4) << ids[i];
  }
  EXPECT_EQ(p.issue.id, "e");
  EXPECT_FALSE(p.pending.isPending());
  EXPECT_EQ(t.events(), (strings{
                            "requested id=a note=false seq=1",
                            "requested id=b note=false seq=2",
                            "requested id=c note=false seq=3",
                            "requested id=d note=false seq=4",
                            "requested id=e note=false seq=5",
                            "stale id=a note=false seq=1 reason=selection-moved",
                            "stale id=b note=false seq=2 reason=selection-moved",
                            "stale id=c note=false seq=3 reason=selection-moved",
                            "stale id=d note=false seq=4 reason=selection-moved",
                            "applied id=e note=false seq=5",
                        }));
}

TEST(DetailPane, AnEarlierAnswerForTheSameNodeIsSuperseded) {
  traced t;
  paneValues values;
  detailFields p = values.view();
  p.pend("a", false, t.trace);
  p.pend("b", false, t.trace);
  p.pend("a", false, t.trace);
  // The id fits the selection, but read 3 has replaced read 1, so the reason is the number. The
  // answer for b is refused for its id instead.
  EXPECT_FALSE(p.apply(answer("a", 1), std::string("a"), TabReady, t.trace).isTaken);
  EXPECT_FALSE(p.apply(answer("b", 2), std::string("a"), TabReady, t.trace).isTaken);
  // Refused answers must leave read 3 pending, or its own answer would find nothing to match.
  EXPECT_TRUE(p.pending.isPending());
  auto got = p.apply(answer("a", 3), std::string("a"), TabReady, t.trace);
  EXPECT_TRUE(got.isTaken);
  EXPECT_TRUE(got.isNewNode);
  auto events = t.events();
  // Three requests, two refusals and one applied answer; index 3 is thus the first refusal.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[3], "stale id=a note=false seq=1 reason=superseded");
  EXPECT_EQ(events[4], "stale id=b note=false seq=2 reason=selection-moved");
}

TEST(DetailPane, ShownNodeIsReadAgainOnlyAfterItsReadWasAbandoned) {
  tracer none;
  paneValues values;
  detailFields p = values.view();
  // The first read of a is number 1, and taking its answer makes a the shown node.
  p.pend("a", false, none);
  ASSERT_TRUE(p.apply(answer("a", 1), std::string("a"), TabIssues, none).isTaken);
  EXPECT_FALSE(p.wantsDetail("a", false));

  // A reload re-reads a; the user moves to b before the answer, and back.
  p.pend("a", false, none);
  EXPECT_FALSE(p.wantsDetail("a", false));  // its answer is on the way
  ASSERT_TRUE(p.wantsDetail("b", false));
  p.pend("b", false, none);
  // Asking for b abandoned the second read of a. The pane still shows a, but marks it outdated so
  // that going back asks again.
  EXPECT_TRUE(p.issue.isOutdated);
  EXPECT_TRUE(p.wantsDetail("a", false));
  EXPECT_TRUE(p.wantsDetail("a", true));  // the other kind is another node

  // A number-less answer (the read after a write) is taken while it fits.
  p.clearPending();
  EXPECT_TRUE(p.apply(answer("a", 0), std::string("a"), TabIssues, none).isTaken);
  EXPECT_FALSE(p.issue.isOutdated);
  // The same answer is refused on the Knowledge tab, since it is not a Note, and also when nothing
  // is selected.
  EXPECT_FALSE(p.apply(answer("a", 0), std::string("a"), TabKnowledge, none).isTaken);
  EXPECT_FALSE(p.apply(answer("a", 0), std::nullopt, TabIssues, none).isTaken);
}

TEST(DetailPane, LoadingLineUntilTheFirstAnswerThenTheRenderedNode) {
  traced t;
  paneValues values;
  detailFields p = values.view();
  theme th;
  th.mutedRow = tui::Style{}.Faint();
  markdown::Theme mt;
  p.pend("abc", false, t.trace);
  p.render(40, 10, mt, th, t.trace);
  EXPECT_EQ(p.lines, strings{th.mutedRow.Render("loading abc…")});
  // A scroll position from before the answer; a new node has to start at the top.
  p.offset = 3;
  ASSERT_TRUE(p.apply(answer("abc", 1), std::string("abc"), TabClosed, t.trace).isTaken);
  EXPECT_EQ(p.offset, 0);
  // render reports whether it rendered anew: the second call has the same source, width and theme
  // and returns false.
  EXPECT_TRUE(p.render(40, 10, mt, th, t.trace));
  EXPECT_FALSE(p.render(40, 10, mt, th, t.trace));
  EXPECT_EQ(tui::Strip(p.lines.front()), "abc");
  EXPECT_EQ(t.events().back(), fmt::format("rendered id=abc lines={} width=40", p.lines.size()));

  // The same node again keeps the scroll position, clamped to the pane.
  p.offset = 1;
  // Number 0 is accepted here because read 1 has already ended.
  ASSERT_TRUE(p.apply(answer("abc", 0), std::string("abc"), TabClosed, t.trace).isTaken);
  // Two rows are fewer than the text has lines, so offset 1 is valid. Ten rows hold the whole
  // text, and the clamp then brings the offset to 0.
  p.render(40, 2, mt, th, t.trace);
  EXPECT_EQ(p.offset, 1);
  p.render(40, 10, mt, th, t.trace);
  EXPECT_EQ(p.offset, 0);

  p.clear();
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(p.issue.id, "");
}

TEST(DetailPane, SlowReadNoticeCountsUpWhileTheReadIsPending) {
  traced t;
  paneValues values;
  detailFields p = values.view();
  std::vector<std::pair<tui::Duration, std::function<tui::Msg(tui::Clock::time_point)>>> timers;
  // Stores the delay and the callback in place of starting a timer, so the test decides when each
  // one fires and at what time.
  timerFunc tick = [&](tui::Duration d, std::function<tui::Msg(tui::Clock::time_point)> fire) {
    timers.emplace_back(d, std::move(fire));
    return tui::Cmd();
  };
  system_clock::time_point t0{seconds(5000)};
  std::optional<std::string> held = "the index poll";
  // Reads held by reference, so resetting it later changes what the next notice says.
  holderFunc holder = [&] { return held; };

  p.pend("a", false, t.trace);
  p.watch(detailWatchDelay, t0, tick);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, seconds(2));
  // The message is made before applyWatch runs, because applyWatch may add a timer and move the
  // vector's elements.
  auto fire = [&](size_t i, system_clock::time_point at) {
    auto msg = timers[i].second(at);
    ASSERT_TRUE(msg.Is<detailWatchMsg>());
    p.applyWatch(*msg.As<detailWatchMsg>(), at, holder, t.trace, tick);
  };
  // The first check comes after two seconds and the following ones after one second each. This one
  // finds a holder and names it.
  fire(0, t0 + 2s);
  EXPECT_EQ(p.notice, "reading a: waiting 2s on the index poll");
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[1].first, seconds(1));
  held.reset();
  // 3.5 seconds are shown as 3, and with no holder the "on" part is left out.
  fire(1, t0 + 3500ms);
  EXPECT_EQ(p.notice, "reading a: waiting 3s");
  EXPECT_EQ(t.events().back(), "watch id=a notice=\"reading a: waiting 3s\"");

  // The read ends: the notice goes and the running timer does nothing.
  p.apply(answer("a", 1), std::string("a"), TabIssues, t.trace);
  EXPECT_EQ(p.notice, "");
  // Timer 2 was set by the previous check. Firing it after the read has ended must neither bring
  // the notice back nor set a fourth timer.
  fire(2, t0 + 4s);
  EXPECT_EQ(p.notice, "");
  EXPECT_EQ(timers.size(), 3u);

  // A new read makes an older watch inert too.
  p.pend("b", false, t.trace);
  // This adds timer 3 for the read of b. The read of c then takes over, so firing that timer
  // leaves the notice empty.
  p.watch(detailWatchDelay, t0, tick);
  p.pend("c", false, t.trace);
  fire(3, t0 + 2s);
  EXPECT_EQ(p.notice, "");
}

}  // namespace
}  // namespace dornic::ui
