/*
 * Tests which Issues are listed as Ready, in what order, what closing them would unblock, and how
 * hidden ones are counted. ReadyStore writes a table of Issues to disk and indexes them; listed
 * and itemText reduce the result to short strings such as "a>c". The hide labels live in the
 * store's cfg copy and are passed with each call, so tests use s.cfg and not s.st.Config. The
 * combined call is checked against the separate ones instead of against a table.
 */
#include "briefing/ready.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::briefing {
namespace {

// One Issue file of a small store: its path below the Issue root without
// ".md" (a child lies in its parent's directory), status, priority and any
// further front matter lines.
struct Iss {
  // The last part of the path is the ID: "p/x" is listed as "x" and is a child of "p".
  std::string path;
  std::string status = "open";
  int priority = 2;
  // Whole front matter lines, each ending in a newline.
  std::string extra = "";
};

std::string issueText(const Iss& i) {
  // ReadyStore makes the same test to choose the directory, and the two must agree: a closed Issue
  // goes below issues-closed and carries the closed and reason lines.
  bool closed = i.status == "done" || i.status == "dropped";
  return fmt::format(
      "---\ntitle: T\nstatus: {}\ntype: task\npriority: {}\n{}created: 2026-10-11T09:30:00Z\n{}---\nBody.\n", i.status,
      i.priority, i.extra, closed ? "closed: 2026-10-12T09:30:00Z\nreason: finished\n" : "");
}

// A store in a fresh repository holding the given Issues, its index open.
class ReadyStore {
 public:
  // The files must be written before the index is opened, because the refresh at opening is what
  // picks them up.
  explicit ReadyStore(const std::vector<Iss>& issues, std::vector<std::string> hide = {}) {
    testutil::InitRepo(dir.Path());
    auto init = store::Init(dir.Path());
    EXPECT_TRUE(init.has_value()) << (init ? "" : init.error().Message());
    st = init->store;
    for (const auto& i : issues) {
      bool closed = i.status == "done" || i.status == "dropped";
      testutil::WriteFile(dir / (closed ? ".dornic/issues-closed/" : ".dornic/issues/") + i.path + ".md", issueText(i));
    }
    cfg = st.Config;
    // Set on the copy only. The index is opened from st, so hiding is decided when a list is made
    // and not when Issues are indexed.
    cfg.Ready.Hide = std::move(hide);
    auto opened = index::Open(st, index::ModeRefresh);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().Message());
    ix = std::move(*opened);
    // A warning fails the test, so a badly written row shows up as such and not merely as an ID
    // absent from a list.
    for (const auto& w : ix->Report().Warnings) ADD_FAILURE() << w.String();
  }
  ~ReadyStore() {
    if (ix) (void)ix->Close();
  }

  testutil::TempDir dir;
  store::Store st;
  config::Config cfg;
  std::unique_ptr<index::Index> ix;
};

// An item as "id" or "id>u1,u2" with its Unblocks.
std::string itemText(const ReadyItem& item) {
  if (item.Unblocks.empty()) return item.Entry.ID;
  return fmt::format("{}>{}", item.Entry.ID, fmt::join(item.Unblocks, ","));
}

std::vector<std::string> listed(ReadyStore& s, const ReadyOptions& opts) {
  auto got = ReadyList(*s.ix, s.cfg, opts);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message());
  std::vector<std::string> out;
  if (got)
    for (const auto& item : *got) out.push_back(itemText(item));
  return out;
}

ReadyOptions notReadyToo() { return ReadyOptions{.IsNotReadyIncluded = true}; }

// One store with the call made on it: hide holds the configured hide labels, and want the itemText
// strings in list order.
struct Case {
  std::string name;
  std::vector<Iss> issues;
  std::vector<std::string> hide;
  ReadyOptions opts;
  std::vector<std::string> want;
};

// An Issue is credited with an Unblocks entry when it is the last thing the other one waits for.
// With c depending on a and b, neither gets credit while both are open; once b is done, a is
// listed as "a>c". A parent waits for its open children as well, so p, which also names its child
// x by alias, still appears once, as "x>p". A dep that names no Issue keeps b from being Ready and
// gives nobody credit.
TEST(ReadyList, OrderAndUnblocks) {
  const std::string root = "(root)";  // replaced by the store's working-tree root
  // In the priority row, c comes first with priority 0. Of the three with priority 1, b moves
  // ahead because it unblocks u1 and u2, while a and d keep the index's order, giving c, b, a, d.
  // Issues that are not Ready follow the Ready ones when asked for: with a waiting for b and b for
  // c, the list is "c>b", a, b, and b gets no credit for a because it is blocked itself. In the
  // row with held Issues, w is parked, which holds its child k too, so a unblocks only n.
  const std::vector<Case> cases = {
      {"a dep naming no Issue gives no sole closer",
       {{"a"}, {"b", "open", 2, "deps: [nope]\n"}},
       {},
       notReadyToo(),
       {"a", "b"}},
      {"blocked by two open Issues: counted for neither",
       {{"a"}, {"b"}, {"c", "open", 2, "deps: [a, b]\n"}},
       {},
       {},
       {"a", "b"}},
      {"one of the two closed: counted for the other",
       {{"a"}, {"b", "done"}, {"c", "open", 2, "deps: [a, b]\n"}},
       {},
       {},
       {"a>c"}},
      {"a dep by alias on its own open child counts once",
       {{"p", "open", 2, "deps: [ex]\n"}, {"p/x", "open", 2, "aliases: [ex]\n"}},
       {},
       {},
       {"x>p"}},
      {"the same Issue named twice, by id and by alias",
       {{"a", "open", 2, "aliases: [ay]\n"}, {"b", "open", 2, "deps: [a, ay]\n"}},
       {},
       {},
       {"a>b"}},
      {"standing, hidden and held Issues are never unblocked",
       {{"a"},
        {"s", "open", 2, "standing: true\ndeps: [a]\n"},
        {"h", "open", 2, "labels: [later]\ndeps: [a]\n"},
        {"w", "parked"},
        {"w/k", "open", 2, "deps: [a]\n"},
        {"n", "open", 2, "deps: [a]\n"}},
       {"later"},
       {},
       {"a>n"}},
      {"an Issue listed only as not Ready carries no Unblocks",
       {{"a", "open", 2, "deps: [b]\n"}, {"b", "open", 2, "deps: [c]\n"}, {"c"}},
       {},
       notReadyToo(),
       {"c>b", "a", "b"}},
      {"priority first, then more unblocks, then the index's order",
       {{"a", "open", 1},
        {"b", "open", 1},
        {"c", "open", 0},
        {"d", "open", 1},
        {"u1", "open", 3, "deps: [b]\n"},
        {"u2", "open", 3, "deps: [b]\n"}},
       {},
       {},
       {"c", "b>u1,u2", "a", "d"}},
      {"labels narrow the list, not the counts",
       {{"a", "open", 2, "labels: [x]\n"}, {"b"}, {"u", "open", 2, "deps: [a]\n"}},
       {},
       {.Labels = {"x"}},
       {"a>u"}},
      {"excluded labels narrow the list, not the counts",
       {{"a"}, {"u", "open", 2, "labels: [x]\ndeps: [a]\n"}},
       {},
       {.NoLabels = {"x"}, .IsNotReadyIncluded = true},
       {"a>u"}},
      {"planned: only a plan whose file exists",
       {{"a", "open", 2, "plan: exists\n"}, {"b", "open", 2, "plan: gone\n"}, {"c"}},
       {},
       {.Plan = index::PlanSet, .Root = root},
       {"a"}},
      {"unplanned: a plan naming no file counts as none",
       {{"a", "open", 2, "plan: exists\n"}, {"b", "open", 2, "plan: gone\n"}, {"c"}},
       {},
       {.Plan = index::PlanUnset, .Root = root},
       {"b", "c"}},
      {"limit 3 over five", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, {}, {.Limit = 3}, {"a", "b", "c"}},
      {"limit 0 is none", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, {}, {.Limit = 0}, {"a", "b", "c", "d", "e"}},
      {"a hidden Issue that is not Ready stays out even with not Ready ones",
       {{"a"}, {"h", "open", 2, "labels: [later]\n"}, {"g", "open", 2, "labels: [later]\ndeps: [a]\n"}},
       {"later"},
       notReadyToo(),
       {"a"}},
      {"hidden Issues asked for",
       {{"a"}, {"h", "open", 2, "labels: [later]\n"}, {"g", "open", 2, "labels: [later]\ndeps: [a]\n"}},
       {"later"},
       {.IsHiddenIncluded = true},
       {"a", "h"}},
      {"closed, doing and waiting Issues are never listed",
       {{"a", "done"}, {"b", "active"}, {"c", "parked"}, {"d", "dropped"}, {"e"}},
       {},
       notReadyToo(),
       {"e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadyStore s(c.issues, c.hide);
    // Written after the index was opened, so the planned rows pass only if the plan file is looked
    // up when the list is made.
    testutil::WriteFile(s.dir / "docs/plans/exists.md", "# plan\n");
    ReadyOptions opts = c.opts;
    // The temporary directory exists only once s is built, so the table cannot hold its path.
    if (opts.Root == root) opts.Root = s.dir.Path();
    EXPECT_EQ(listed(s, opts), c.want);
  }
}

// Labels and Limit narrow the list to a, but b still gets its verdict, so a caller can explain
// Issues that are not in the list. Issues c and d are done and active and get none.
TEST(ReadyListJudged, JudgementCoversEveryTodoIssueWhateverTheOptions) {
  ReadyStore s({{"a", "open", 2, "labels: [x]\n"}, {"b", "open", 2, "deps: [a]\n"}, {"c", "done"}, {"d", "active"}});
  auto got = ReadyListJudged(*s.ix, s.cfg, {.Labels = {"x"}, .Limit = 1});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->first.size(), 1u);
  EXPECT_EQ(got->first[0].Entry.ID, "a");
  EXPECT_TRUE(got->first[0].Readiness.IsReady);
  const auto& verdicts = got->second.Verdicts;
  ASSERT_EQ(verdicts.size(), 2u);
  EXPECT_EQ(verdicts[0].ID, "a");
  EXPECT_EQ(verdicts[1].ID, "b");
  EXPECT_EQ(verdicts[1].Blocking, (std::vector<issue::Blocker>{{"a", "todo"}}));
  EXPECT_EQ(got->second.Deps.Dependents("a"), (std::vector<std::string>{"b"}));
  // Closed Issues stay in the dep graph, or a dep on c would look as if it named nothing.
  EXPECT_EQ(got->second.Deps.Resolve("c"), "c");
}

TEST(ReadyListJudged, StoreWithoutTodoIssues) {
  ReadyStore s({{"a", "done"}, {"b", "active"}}, {"later"});
  auto got = ReadyListJudged(*s.ix, s.cfg, {});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->first.empty());
  EXPECT_TRUE(got->second.Verdicts.empty());
  EXPECT_EQ(got->second.Deps.Resolve("a"), "a");
  EXPECT_EQ(got->second.Deps.Resolve("b"), "b");
  auto hidden = ReadyHidden(*s.ix, s.cfg, {});
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(*hidden, Hidden{});
}

// Issues a, b and d are hidden and Ready; c is hidden too but blocked by a dep that names nothing,
// so the count is 3. Issue a carries two hide labels and counts once. The labels returned are the
// hide labels found on the counted Issues, so "never", "y" and "z" are absent.
TEST(ReadyHidden, CountsReadyHiddenIssuesAndTheirHideLabels) {
  ReadyStore s({{"a", "open", 2, "labels: [someday, later, z]\n"},
                {"b", "open", 2, "labels: [later]\n"},
                {"c", "open", 2, "labels: [later, y]\ndeps: [nope]\n"},
                {"d", "open", 2, "labels: [someday, y]\n"},
                {"e"}},
               {"later", "someday", "never"});
  struct HiddenCase {
    ReadyOptions opts;
    Hidden want;
  };
  // Label y selects c and d, and only d is Ready: 1 with "someday". Leaving out "someday" drops a
  // and d, so b remains: 1 with "later". Limit does not cap the count, and once hidden Issues are
  // included none are left to count.
  const HiddenCase cases[] = {
      {{}, {3, {"later", "someday"}}},
      {{.Labels = {"y"}}, {1, {"someday"}}},
      {{.NoLabels = {"someday"}}, {1, {"later"}}},
      {{.IsNotReadyIncluded = true, .Limit = 1}, {3, {"later", "someday"}}},
      {{.IsHiddenIncluded = true}, {0, {}}},
  };
  for (const auto& c : cases) {
    auto got = ReadyHidden(*s.ix, s.cfg, c.opts);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->Count, c.want.Count);
    EXPECT_EQ(got->Labels, c.want.Labels);
  }
}

// One judging gives what the list and the hidden count give apart: the
// same items in the same order, and the hidden count exactly when no listed
// item is Ready.
TEST(ReadyListWithHidden, AgreesWithListAndHiddenApart) {
  // Issues a and b are Ready but hidden, e is hidden and blocked, f is closed, c waits for a, and
  // g waits for d through the alias. That leaves d as the one Ready Issue in view, so the choice
  // of labels decides whether a hidden count is due.
  ReadyStore s({{"a", "open", 2, "labels: [someday, later]\n"},
                {"b", "open", 1, "labels: [later]\n"},
                {"c", "open", 3, "labels: [y]\ndeps: [a]\n"},
                {"d", "open", 2, "labels: [y]\naliases: [al-d]\n"},
                {"e", "open", 2, "labels: [later, y]\ndeps: [nope]\n"},
                {"f", "done", 2, "labels: [later]\n"},
                {"g", "open", 2, "deps: [al-d]\n"}},
               {"later", "someday"});
  const ReadyOptions cases[] = {
      {},
      {.Labels = {"y"}},
      {.Labels = {"later"}},
      {.NoLabels = {"y"}},
      {.IsNotReadyIncluded = true},
      {.Labels = {"y"}, .IsNotReadyIncluded = true, .Limit = 1},
      {.IsHiddenIncluded = true},
      {.Limit = 1},
  };
  for (const ReadyOptions& opts : cases) {
    auto got = ReadyListWithHidden(*s.ix, s.cfg, opts);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    auto apart = ReadyListJudged(*s.ix, s.cfg, opts);
    ASSERT_TRUE(apart.has_value()) << apart.error().Message();
    std::vector<std::string> want, have;
    bool isReadyListed = false;
    for (const auto& item : apart->first) {
      want.push_back(itemText(item));
      // A list with entries is not enough: when Issues that are not Ready are included, it may
      // hold no Ready one.
      isReadyListed = isReadyListed || item.Readiness.IsReady;
    }
    for (const auto& item : got->Items) have.push_back(itemText(item));
    EXPECT_EQ(have, want) << fmt::format("labels {}", opts.Labels);
    EXPECT_EQ(got->Judged.Verdicts.size(), apart->second.Verdicts.size());
    // Stays empty when a Ready item is listed, which is what the combined call must return then.
    Hidden wantHidden;
    if (!isReadyListed) {
      auto hidden = ReadyHidden(*s.ix, s.cfg, opts);
      ASSERT_TRUE(hidden.has_value());
      wantHidden = *hidden;
    }
    EXPECT_EQ(got->Hidden, wantHidden) << fmt::format("labels {} count {}", opts.Labels, got->Hidden.Count);
  }
  // The label "later" alone selects only hidden or blocked Issues: nothing
  // Ready is listed and two Ready Issues are hidden.
  // Unblocks resolve dep texts, aliases too, as the graph does.
  auto plain = ReadyListWithHidden(*s.ix, s.cfg, {});
  ASSERT_TRUE(plain.has_value());
  std::vector<std::string> items;
  for (const auto& item : plain->Items) items.push_back(itemText(item));
  EXPECT_EQ(items, (std::vector<std::string>{"d>g"}));
  // Label "later" selects a, b and e. Both a and b are Ready but hidden, and e is blocked, hence
  // the count of 2.
  auto later = ReadyListWithHidden(*s.ix, s.cfg, {.Labels = {"later"}});
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(later->Items.empty());
  EXPECT_EQ(later->Hidden, (Hidden{2, {"later", "someday"}}));
}

TEST(ReadyHidden, HiddenIncludedReadsNoIndex) {
  ReadyStore s({{"a"}});
  // With the index closed a call that reads it fails, so the success further down shows that the
  // count returns before any read.
  ASSERT_TRUE(s.ix->Close().has_value());
  auto list = ReadyList(*s.ix, s.cfg, {});
  EXPECT_FALSE(list.has_value());
  auto judged = ReadyListJudged(*s.ix, s.cfg, {});
  EXPECT_FALSE(judged.has_value());
  auto hidden = ReadyHidden(*s.ix, s.cfg, {.IsHiddenIncluded = true});
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(*hidden, Hidden{});
  // The same call without the option fails, so it is the option that avoids the index.
  EXPECT_FALSE(ReadyHidden(*s.ix, s.cfg, {}).has_value());
  // Already closed above; with the pointer empty, the destructor does not close it again.
  s.ix.reset();
}

}  // namespace
}  // namespace dornic::briefing
