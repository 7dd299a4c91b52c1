/*
 * Checks how Issues are read back from the index: which ones a Filter lets through, in what order
 * they come, and whether each entry carries its own labels, deps, related names and aliases. Most
 * tests write rows through a Filler, commit them, and then ask List, ListIDs, Issue, IssueNodes or
 * RelatedBy. ListIDs serves as the yardstick for order, and List must return the same ids in the
 * same sequence. The remaining tests go below the queries, to the order key, the position sort,
 * the column reader and the generated SQL.
 */
#include "index/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "index/nodes.h"
#include "index/query_fixture.h"
#include "tree/errors.h"

namespace dornic::index {
namespace {

using testing::Filler;
using testing::IssuePath;
using testing::IssueRow;
using testing::QueryStore;

// Keeps the order of the entries, so comparing the result with a list of ids checks the sequence
// as well as the members.
std::vector<std::string> idsOf(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.ID);
  return out;
}

// Seven Issues across both roots: a with children b (open) and e (closed),
// c closed, d with an unconfigured status, f parked, g left out.
class EntriesTest : public ::testing::Test {
 protected:
  // The wanted ids of the filter table follow from these rows, so a change to a label, plan,
  // priority or status here shifts several cases at once. In tree order the usable ones are a, b,
  // e, c, d, f.
  void SetUp() override {
    Filler f(*s.ix);
    // No status is given, so a gets the Filler's default, which the case asking for statuses open
    // and done matches as open.
    f.Issue({.path = IssuePath("a"), .id = "a", .type = "bug", .priority = 1, .plan = "docs/plans/auth-flow.md",
             .labels = {"ui", "backend"}});
    f.Issue({.path = IssuePath("a/b"), .id = "b", .parent = "a", .status = "active", .type = "feature",
             .plan = "oauth.md", .labels = {"ui"}});
    // A closed child of an open parent: it lives in the other root, yet must be listed right after
    // b and before c, and be found through ParentID a once closed ones are included.
    f.Issue({.path = IssuePath("a/e", true), .id = "e", .parent = "a", .status = "dropped", .type = "chore",
             .labels = {"ui", "backend", "legacy"}});
    // The capital A matters: a search for "auth" finds auth-flow.md and oauth.md but must pass
    // over Auth.md, even with closed Issues included.
    f.Issue({.path = IssuePath("c", true), .id = "c", .status = "done", .priority = 3, .plan = "Auth.md",
             .labels = {"backend"}});
    // An unconfigured status belongs to neither closed category, so d counts as open. Its priority
    // 0 shows that zero is a value to search for and not a sign of a missing priority.
    f.Issue({.path = IssuePath("d"), .id = "d", .status = "weird", .type = "bug", .priority = 0});
    f.Issue({.path = IssuePath("f"), .id = "f", .status = "parked", .labels = {"ui", "backend", "legacy"}});
    // The verdict takes g out of every listing, although its file lies in the open root and its id
    // is unique here.
    f.Issue({.path = IssuePath("g"), .id = "g", .verdict = "repeated-id"});
    f.Commit();
  }
  QueryStore s;
};

// Each filter runs through both List and ListIDs, so the two cannot drift apart in what they
// select or how they order it.
TEST_F(EntriesTest, EveryFilterFieldAloneAndCombined) {
  using config::Category;
  struct Case {
    const char* name;
    Filter filter;
    std::vector<std::string> want;
  };
  // Different fields narrow each other, and so do the labels in Labels, but values within
  // Statuses, Categories, Types or Priorities are alternatives. Labels ui and backend leave a and
  // f, as b lacks backend; adding NoLabels legacy then drops f. Asking for a closed status or
  // category is not enough by itself: {open, done} gives only a, and c appears only when
  // IsClosedIncluded is set.
  const Case cases[] = {
      {"zero filter: open ones, unconfigured status included", {}, {"a", "b", "d", "f"}},
      {"every usable issue", {.IsClosedIncluded = true}, {"a", "b", "e", "c", "d", "f"}},
      {"statuses leave closed out", {.Statuses = {"open", "done"}}, {"a"}},
      {"statuses with closed", {.Statuses = {"done"}, .IsClosedIncluded = true}, {"c"}},
      {"categories", {.Categories = {Category::Doing, Category::Waiting}}, {"b", "f"}},
      {"closed categories", {.Categories = {Category::Done, Category::Dropped}, .IsClosedIncluded = true},
       {"e", "c"}},
      {"every label", {.Labels = {"ui", "backend"}}, {"a", "f"}},
      {"every label with closed", {.Labels = {"ui", "backend"}, .IsClosedIncluded = true}, {"a", "e", "f"}},
      {"labels less no-labels", {.Labels = {"ui", "backend"}, .NoLabels = {"legacy"}}, {"a"}},
      {"no-labels alone", {.NoLabels = {"ui", "nothing"}}, {"d"}},
      {"types", {.Types = {"bug"}}, {"a", "d"}},
      {"priorities", {.Priorities = {0, 1}}, {"a", "d"}},
      {"parent", {.ParentID = "a"}, {"b"}},
      {"parent with closed", {.ParentID = "a", .IsClosedIncluded = true}, {"b", "e"}},
      {"plan substring is case-sensitive", {.PlanContains = "auth", .IsClosedIncluded = true}, {"a", "b"}},
      {"plan set", {.Plan = PlanSet}, {"a", "b"}},
      {"plan unset", {.Plan = PlanUnset}, {"d", "f"}},
      {"other plan values add nothing", {.Plan = 7}, {"a", "b", "d", "f"}},
      {"limit", {.Limit = 2}, {"a", "b"}},
      {"negative limit is none", {.Limit = -1}, {"a", "b", "d", "f"}},
      {"limit with every issue", {.IsClosedIncluded = true, .Limit = 3}, {"a", "b", "e"}},
      {"combined", {.Labels = {"ui"}, .Types = {"bug"}, .Priorities = {1}, .Plan = PlanSet}, {"a"}},
      {"combined to nothing", {.Statuses = {"open"}, .Types = {"feature"}}, {}},
  };
  for (const Case& c : cases) {
    auto got = List(*s.ix, c.filter);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
    EXPECT_EQ(idsOf(*got), c.want) << c.name;
    auto ids = ListIDs(*s.ix, c.filter);
    ASSERT_TRUE(ids.has_value()) << c.name;
    EXPECT_EQ(*ids, c.want) << c.name;
  }
}

TEST_F(EntriesTest, LeftOutIssueIsNeverSeen) {
  auto g = Issue(*s.ix, "g");
  ASSERT_TRUE(g.has_value());
  // The outer result says that the read worked, the inner one that no Issue was found. An excluded
  // id is therefore an empty answer and not an error.
  EXPECT_FALSE(g->has_value());
  auto names = ListIDs(*s.ix, {.IsClosedIncluded = true});
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(std::count(names->begin(), names->end(), "g"), 0);
}

TEST(Entries, TreeOrderMapsClosedRootOntoOpenRoot) {
  QueryStore s;
  Filler f(*s.ix);
  // The files are written out of tree order, so a listing that merely followed the order of
  // insertion would fail. The first element fixes the type of the list, which is why only it has
  // to name std::pair.
  for (auto [rel, closed] : {std::pair{"a/b", true}, {"a-x", true}, {"a", false}, {"c", false}, {"b", true},
                             {"a", true}})
    f.Issue({.path = IssuePath(rel, closed), .id = std::string(closed ? "closed-" : "open-") + rel,
             .status = closed ? "done" : "open"});
  f.Commit();
  auto all = ListIDs(*s.ix, {.IsClosedIncluded = true});
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  // a-x sorts before a.md ('-' < '.'); a child follows its parent; at the
  // same place in both roots the closed file comes first.
  EXPECT_EQ(*all, (std::vector<std::string>{"closed-a-x", "closed-a", "open-a", "closed-a/b", "closed-b", "open-c"}));
  auto entries = List(*s.ix, {.IsClosedIncluded = true});
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(idsOf(*entries), *all);
}

// Enough Issues for the whole-table read of the lists, written in shuffled
// order across both roots and interleaved with a Note's rows: every way of
// listing them (all, open only, with a limit, by ids) agrees with the SQL
// order of ListIDs, and each entry carries exactly its own lists.
TEST(Entries, LargeListingsKeepSQLOrderAndOwnLists) {
  QueryStore s;
  std::vector<IssueRow> rows;
  // Builds 100 groups of one parent and three children, with every third Issue closed. For i = 6
  // the group is t1, the id t1-2 and the path t1/t1-2 in the closed root, with labels t1-2-l0 and
  // t1-2-l1 and no alias, since 6 is even. Because the values contain the id, a row given to the
  // wrong entry shows up.
  for (int i = 0; i < 400; i++) {
    std::string top = "t" + std::to_string(i / 4);
    bool isChild = i % 4 != 0, closed = i % 3 == 0;
    std::string id = isChild ? top + "-" + std::to_string(i % 4) : top;
    std::vector<std::string> labels;
    for (int n = 0; n < i % 4; n++) labels.push_back(id + "-l" + std::to_string(n));
    rows.push_back({.path = IssuePath(isChild ? top + "/" + id : id, closed), .id = id,
                    .parent = isChild ? top : "", .status = closed ? "done" : "open", .labels = labels,
                    .deps = {"dep-of-" + id}, .aliases = i % 2 ? std::vector<std::string>{"alias-" + id}
                                                            : std::vector<std::string>{}});
  }
  // The fixed seed repeats the same shuffle from run to run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(3);
  std::shuffle(rows.begin(), rows.end(), rng);
  {
    Filler f(*s.ix);
    for (std::size_t i = 0; i < rows.size(); i++) {
      f.Issue(rows[i]);
      if (i == rows.size() / 2)
        f.Note({.path = testing::NotePath("n"), .id = "n", .labels = {"note-label"}, .aliases = {"note-alias"}});
    }
    f.Commit();
  }
  std::map<std::string, const IssueRow*> byID;
  // The map points into rows, so it may be filled only after the shuffle, and rows must not be
  // reordered or resized while it is in use.
  for (const IssueRow& r : rows) byID[r.id] = &r;

  struct Case {
    const char* name;
    Filter filter;
  };
  // Each case still returns a long listing: 400 Issues in all, 266 open ones, and 350 under the
  // limit.
  const Case cases[] = {
      {"every usable issue", {.IsClosedIncluded = true}},
      {"open ones", {}},
      {"with a limit", {.IsClosedIncluded = true, .Limit = 350}},
  };
  for (const Case& c : cases) {
    auto ids = ListIDs(*s.ix, c.filter);
    ASSERT_TRUE(ids.has_value()) << c.name << ": " << ids.error().Message();
    auto got = List(*s.ix, c.filter);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
    EXPECT_EQ(idsOf(*got), *ids) << c.name;
    for (const Entry& e : *got) {
      // Looks the entry up by id, as its place in rows says nothing after the shuffle; at() throws
      // if the listing holds an id that was never written.
      const IssueRow& r = *byID.at(e.ID);
      EXPECT_EQ(e.Path, r.path) << c.name;
      EXPECT_EQ(e.Labels, r.labels) << c.name << " " << e.ID;
      EXPECT_EQ(e.Deps, r.deps) << c.name << " " << e.ID;
      EXPECT_EQ(e.Aliases, r.aliases) << c.name << " " << e.ID;
      // No row sets related names, so anything found here would have come from another list table.
      EXPECT_TRUE(e.Related.empty()) << c.name << " " << e.ID;
    }
    // Reading by ids must give the entries in the order of the ids passed in, equal in every
    // compared field to those List built by itself.
    auto byIDs = issues(*s.ix, s.ix->db, *ids);
    ASSERT_TRUE(byIDs.has_value()) << c.name;
    EXPECT_EQ(*byIDs, *got) << c.name;
  }
  auto nodes = IssueNodes(*s.ix);
  auto all = List(*s.ix, {.IsClosedIncluded = true});
  ASSERT_TRUE(nodes.has_value() && all.has_value());
  // The nodes read directly must equal those derived from the complete listing, closed Issues
  // included.
  EXPECT_EQ(*nodes, Nodes(*all));
}

// List rows need not follow the issues table: a file's rows may come in two
// runs, the rows of closed Issues and of Notes lie between those of the
// listed ones, and a file indexed again has its rows last. Below and above
// the size at which the list tables are read whole, each entry still gets
// exactly its rows, in rowid order.
TEST(Entries, ListRowsOutOfEntryOrderReachTheirEntries) {
  for (int count : {3, 300}) {
    QueryStore s;
    // The expected lists, kept in step with each write below. Looking up an unknown id yields an
    // empty list, so a Note listed by mistake would fail on its label.
    std::map<std::string, std::vector<std::string>> labels, deps;
    {
      Filler f(*s.ix);
      for (int i = 0; i < count; i++) {
        std::string id = "i" + std::to_string(i);
        // Closes i1, i4, i7 and so on. With three Issues, i0 and i2 are the open ones, and the
        // rows of i1 and of the Note lie between theirs.
        bool closed = i % 3 == 1;
        labels[id] = {id + "-a", id + "-b"};
        deps[id] = {"d" + std::to_string(i)};
        f.Issue({.path = IssuePath(id, closed), .id = id, .status = closed ? "done" : "open", .labels = labels[id],
                 .deps = deps[id]});
        if (i == 1) f.Note({.path = testing::NotePath("n"), .id = "n", .labels = {"note"}});
      }
      // A second run of rows for the first Issue, and the second open
      // Issue indexed again.
      ASSERT_TRUE(s.ix->db
                      .Exec("INSERT INTO labels (path, kind, label) VALUES (?, ?, ?)", IssuePath("i0"), "issue",
                            "i0-late")
                      .has_value());
      // The late row has the highest rowid among the labels of i0, so it is expected after i0-a
      // and i0-b.
      labels["i0"].push_back("i0-late");
      // Removing and writing i2 again moves its rows behind those of all later Issues, while its
      // place in tree order stays the same. Its old labels must not come back beside "again".
      f.Remove(IssuePath("i2"));
      labels["i2"] = {"again"};
      f.Issue({.path = IssuePath("i2"), .id = "i2", .labels = labels["i2"], .deps = deps["i2"]});
      f.Commit();
    }
    for (const Filter& filter : {Filter{}, Filter{.IsClosedIncluded = true}}) {
      auto got = List(*s.ix, filter);
      ASSERT_TRUE(got.has_value()) << count << ": " << got.error().Message();
      // (count + 1) / 3 is the number of closed Issues: 4 / 3 = 1 of 3, which leaves 2, and 301 /
      // 3 = 100 of 300, which leaves 200.
      EXPECT_EQ(got->size(), filter.IsClosedIncluded ? static_cast<std::size_t>(count)
                                                     : static_cast<std::size_t>(count - (count + 1) / 3));
      for (const Entry& e : *got) {
        EXPECT_EQ(e.Labels, labels[e.ID]) << count << " " << e.ID;
        EXPECT_EQ(e.Deps, deps[e.ID]) << count << " " << e.ID;
      }
    }
  }
}

// Rows arrive in any number of ascending runs; the positions equal those
// of a full sort by order key, then path.
TEST(Entries, TreeOrderPositionsEqualAFullSort) {
  QueryStore s;
  auto key = issueOrderKey(*s.ix);
  std::vector<std::string> all;
  for (int i = 0; i < 60; i++) {
    // Ten parents with five children each: i = 6 gives t1 and i = 7 gives t1/c1.
    std::string rel = "t" + std::to_string(i / 6) + (i % 6 ? "/c" + std::to_string(i % 6) : "");
    all.push_back(IssuePath(rel, i % 4 == 0));
    if (i % 10 == 0) all.push_back(IssuePath(rel, i % 4 != 0));  // the same place in the other root
  }
  // The order key alone is not a total order, since the same place in both roots has one key. The
  // path as second part settles such ties, which keeps the expected order unique.
  std::sort(all.begin(), all.end(), [&](const std::string& a, const std::string& b) {
    return std::pair(key(a), a) < std::pair(key(b), b);
  });
  std::mt19937 rng(5);
  // The edge inputs: nothing, a single path, one run that is already in order, and the reverse,
  // where no two neighbours ascend.
  std::vector<std::vector<std::string>> inputs = {{}, {all[0]}, all, {all.rbegin(), all.rend()}};
  for (std::size_t runs : {2u, 3u, 7u, 64u}) {
    // Each input is the sorted paths dealt into runs, one after the other.
    std::vector<std::vector<std::string>> dealt(runs);
    // Paths are handed out in sorted order, so each run is ascending whatever the generator picks.
    // With 64 runs for 66 paths many runs are very short or empty.
    for (const std::string& p : all) dealt[rng() % runs].push_back(p);
    std::vector<std::string> in;
    for (const auto& run : dealt) in.insert(in.end(), run.begin(), run.end());
    inputs.push_back(in);
  }
  for (const auto& in : inputs) {
    // The views point into the strings of in, which outlive the call.
    std::vector<std::string_view> paths(in.begin(), in.end());
    // Holds positions and not paths: want[k] is the index in the input of the path that belongs at
    // place k. For the reversed input of 66 paths it reads 65, 64, down to 0.
    std::vector<std::size_t> want(in.size());
    std::iota(want.begin(), want.end(), std::size_t{0});
    std::sort(want.begin(), want.end(), [&](std::size_t a, std::size_t b) {
      return std::pair(key(in[a]), in[a]) < std::pair(key(in[b]), in[b]);
    });
    EXPECT_EQ(treeOrderPositions(*s.ix, paths), want) << in.size() << " paths";
  }
}

// A text column read in place keeps every byte, also past a NUL, and the
// other stored forms read as SQLite converts them.
TEST(Entries, ColumnViewReadsEveryStoredForm) {
  QueryStore s;
  std::vector<std::string> got;
  auto ok = eachRow(s.ix->db, "SELECT NULL, '', 'a' || char(0) || 'b', 42, 'path'", {}, [&](sqlite3_stmt* row) {
    // Each value is copied into a string at once, because SQLite's column memory does not outlast
    // the next step of the statement.
    for (int c = 0; c < 5; c++) got.emplace_back(columnView(row, c));
    return Result<>{};
  });
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  // NULL and the empty text both read as empty. The length 3 is spelled out because a string built
  // from the bare literal would end at the NUL.
  EXPECT_EQ(got, (std::vector<std::string>{"", "", std::string("a\0b", 3), "42", "path"}));
}

TEST(Entries, TreeOrderBelowFormat7IsPathOrder) {
  // A store of format 6 has no mapping between the roots, so listings are ordered by the plain
  // path.
  QueryStore s(6);
  Filler f(*s.ix);
  f.Issue({.path = IssuePath("b"), .id = "b"});
  f.Issue({.path = IssuePath("a/z"), .id = "z", .parent = "a"});
  f.Issue({.path = IssuePath("a"), .id = "a"});
  f.Issue({.path = IssuePath("a-x"), .id = "a-x"});
  f.Commit();
  auto all = ListIDs(*s.ix, {});
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  // Compares the paths a-x.md, a.md, a/z.md and b.md, where '-' < '.' < '/'. A child still follows
  // its parent without any help from a key.
  EXPECT_EQ(*all, (std::vector<std::string>{"a-x", "a", "z", "b"}));
  auto key = issueOrderKey(*s.ix);
  // The key must leave closed paths alone here; mapping them would make it disagree with the SQL
  // order of this format.
  EXPECT_EQ(key(".dornic/issues-closed/x.md"), ".dornic/issues-closed/x.md");
}

TEST(Entries, OrderKeyMatchesSQLOrder) {
  QueryStore s;
  auto key = issueOrderKey(*s.ix);
  EXPECT_EQ(key(".dornic/issues-closed/a/b.md"), ".dornic/issues/a/b.md");
  EXPECT_EQ(key(".dornic/issues/a.md"), ".dornic/issues/a.md");
  // The closed root is recognised only as a whole directory name. This path merely begins with the
  // same letters and keeps its key.
  EXPECT_EQ(key(".dornic/issues-closedx.md"), ".dornic/issues-closedx.md");
}

TEST(Entries, EntryOfEqualsTheIndexedEntry) {
  QueryStore s;
  issue::Issue rec;
  rec.Title = "Fix the login";
  rec.Status = "parked";
  rec.Type = "bug";
  rec.Priority = 4;
  // Neither labels nor deps are in alphabetical order, so a sort on the way in or out of the index
  // would break the equality below.
  rec.Labels = {"zeta", "alpha"};
  rec.Deps = {"b", "a"};
  rec.Related = {"r"};
  rec.Aliases = {"login"};
  rec.Plan = "auth.md";
  rec.IsStanding = true;
  rec.Created = std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1)) +
                std::chrono::hours(9) + std::chrono::minutes(30);
  rec.Reason = "why";
  // Backslashes in the given path become slashes, so the entry can equal one read from the index.
  // The category is not part of the record; it comes from the status and the configuration.
  Entry want = EntryOf(".dornic\\issues\\x.md", "x", "p", rec, s.store.Config);
  EXPECT_EQ(want.Path, ".dornic/issues/x.md");
  EXPECT_EQ(want.Category, config::Category::Waiting);

  Filler f(*s.ix);
  f.Issue({.path = want.Path, .id = "x", .parent = "p", .status = rec.Status, .type = rec.Type,
           .priority = rec.Priority, .plan = rec.Plan, .created = formatTime(rec.Created), .closed = "",
           .reason = rec.Reason, .title = rec.Title, .standing = true, .labels = rec.Labels, .deps = rec.Deps,
           .related = rec.Related, .aliases = rec.Aliases});
  // Sorts before x, which puts it at position 0 of the listing and x at position 1.
  f.Issue({.path = IssuePath("bare"), .id = "bare"});
  f.Commit();
  EXPECT_EQ(formatTime(rec.Created), "2025-03-01T09:30:00Z");

  auto got = Issue(*s.ix, "x");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_TRUE(got->has_value());
  // The first dereference opens the result and the second the optional entry. The comparison
  // covers the whole entry, so a field that is lost in storage fails here.
  EXPECT_EQ(**got, want);
  auto listed = List(*s.ix, {.IsClosedIncluded = true});
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[1], want);
  // A file without list rows or times.
  const Entry& bare = (*listed)[0];
  EXPECT_TRUE(bare.Labels.empty() && bare.Deps.empty() && bare.Related.empty() && bare.Aliases.empty());
  EXPECT_FALSE(bare.Created.has_value());
  EXPECT_EQ(bare.Category, config::Category::Todo);
}

TEST(Entries, IssueByExactIdOnly) {
  QueryStore s;
  Filler f(*s.ix);
  f.Issue({.path = IssuePath("fix-login"), .id = "fix-login", .aliases = {"login"}});
  f.Commit();
  // An alias, a prefix of the id and an unknown name all give an empty answer without an error;
  // aliases are not resolved by this lookup.
  for (const char* id : {"login", "fix", "nothing"}) {
    auto got = Issue(*s.ix, id);
    ASSERT_TRUE(got.has_value()) << id;
    EXPECT_FALSE(got->has_value()) << id;
  }
  auto got = Issue(*s.ix, "fix-login");
  ASSERT_TRUE(got.has_value() && got->has_value());
  EXPECT_EQ((*got)->Aliases, std::vector<std::string>{"login"});
}

TEST(Entries, BadStoredTimeFailsTheRead) {
  QueryStore s;
  Filler f(*s.ix);
  f.Issue({.path = IssuePath("x"), .id = "x", .created = "yesterday"});
  f.Commit();
  auto got = List(*s.ix, {});
  // One unreadable time fails the whole listing; the Issue is neither skipped nor given an empty
  // time.
  ASSERT_FALSE(got.has_value());
  // Only the middle of the message is compared, since other text stands before and after it.
  EXPECT_NE(got.error().Message().find(": read issues: index holds a bad time \"yesterday\": "), std::string::npos)
      << got.error().Message();
}

TEST(Entries, RelatedByNamesOtherHoldersOnly) {
  QueryStore s;
  Filler f(*s.ix);
  // Names itself as related, which must not count. Its alias tee belongs to it alone, but shared
  // is also held by also-shared, so that name does not point to t.
  f.Issue({.path = IssuePath("t"), .id = "t", .related = {"t", "other"}, .aliases = {"tee", "shared"}});
  f.Issue({.path = IssuePath("by-id"), .id = "by-id", .related = {"t"}});
  f.Issue({.path = IssuePath("by-alias"), .id = "by-alias", .related = {"tee"}});
  f.Issue({.path = IssuePath("by-shared"), .id = "by-shared", .related = {"shared"}});
  f.Issue({.path = IssuePath("also-shared"), .id = "also-shared", .aliases = {"shared"}});
  f.Issue({.path = IssuePath("left-out"), .id = "left-out", .related = {"t"}, .verdict = "repeated-id"});
  f.Commit();
  auto got = RelatedBy(*s.ix, "t");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // by-id names the id and by-alias the unshared alias. by-shared is missing as its name is
  // ambiguous, and left-out because of its verdict. The answer is sorted and does not follow the
  // order of writing.
  EXPECT_EQ(*got, (std::vector<std::string>{"by-alias", "by-id"}));
}

TEST(Entries, FilterSQLBindsEveryValue) {
  // The quote in the status would end an SQL literal if it were pasted into the text; here it must
  // appear only among the arguments.
  Filter f{.Statuses = {"o'pen"}, .Labels = {"x"}, .PlanContains = "a", .Limit = 5};
  auto [sql, args] = f.sql("path", {});
  EXPECT_EQ(sql,
            "SELECT id FROM issues WHERE excluded = 0 AND status IN (?) AND EXISTS (SELECT 1 FROM labels WHERE "
            "labels.path = issues.path AND labels.kind = ? AND label = ?) AND instr(plan, ?) > 0 AND category NOT IN "
            "(?, ?) ORDER BY path LIMIT ?");
  // The arguments follow the question marks from left to right. done and dropped are there because
  // the filter does not include closed Issues, and the limit is bound last.
  EXPECT_EQ(args, (std::vector<Arg>{std::string("o'pen"), std::string("issue"), std::string("x"), std::string("a"),
                                    std::string("done"), std::string("dropped"), std::int64_t{5}}));
}

}  // namespace
}  // namespace dornic::index
