/*
 * Checks that the cheaper ways of getting Issue nodes and dep graphs answer as a full read does.
 * Rows go in through a Filler, and a read then leaves its node list on the index handle in
 * keptNodes, stamped with the generation it belongs to. Later reads are served from that list
 * while the stamp matches, and a Commit given the changed paths patches it. The partial reads
 * around one id are held against the whole list or graph, over one shared tree of clashing names.
 * A last fixture runs the patching through real files and Refresh.
 */
#include "index/nodes.h"

#include <gtest/gtest.h>

#include <random>

#include "index/query_fixture.h"
#include "index/storefixture.h"
#include "issue/readiness.h"

namespace dornic::index {
namespace {

using testing::Filler;
using testing::IssuePath;
using testing::IssueRow;
using testing::QueryStore;

std::vector<std::string> idsOf(const std::vector<issue::Node>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.ID);
  return out;
}

// What a fresh read of every node gives, without the kept list.
std::vector<issue::Node> freshNodes(Index& ix) {
  auto all = selectIssueNodes(ix, ix.db, "", {});
  EXPECT_TRUE(all.has_value()) << (all ? "" : all.error().Message());
  // A failed read is already recorded by the EXPECT above; the empty list just lets the calling
  // test go on to its own comparison.
  return all ? all->nodes : std::vector<issue::Node>{};
}

TEST(IssueNodes, NodesInTreeOrderWithListsInFileOrder) {
  QueryStore s;
  Filler f(*s.ix);
  // The rows go in as c, b, a, so the order wanted below can't come from insertion. The status
  // "weird" has no category, which must show as nullopt and not as an error or a default.
  f.Issue({.path = IssuePath("c"), .id = "c", .status = "weird", .standing = true, .deps = {"z", "a"}});
  f.Issue({.path = IssuePath("b", true), .id = "b", .status = "done", .labels = {"y", "x"}, .aliases = {"bee"}});
  f.Issue({.path = IssuePath("a"), .id = "a", .parent = "", .status = "active"});
  // This verdict leaves k out of the nodes, though its parent a is there.
  f.Issue({.path = IssuePath("a/k"), .id = "k", .parent = "a", .verdict = "below-repeated-id"});
  f.Commit();
  auto got = IssueNodes(*s.ix);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The last three lists are labels, deps and aliases, kept as declared: {"y", "x"} and {"z", "a"}
  // would come back swapped if they were sorted. b lies under the closed root, yet it stands
  // between a and c, so the two roots are merged into one order.
  std::vector<issue::Node> want = {
      {"a", "", config::Category::Doing, false, {}, {}, {}},
      {"b", "", config::Category::Done, false, {"y", "x"}, {}, {"bee"}},
      {"c", "", std::nullopt, true, {}, {"z", "a"}, {}},
  };
  EXPECT_EQ(*got, want);
  // The kept paths run parallel to the kept nodes, one path for the node at the same position.
  // They carry the root, which the node itself does not.
  EXPECT_EQ(s.ix->keptNodes.paths,
            (std::vector<std::string>{IssuePath("a"), IssuePath("b", true), IssuePath("c")}));
}

// A tree where names clash: a repeated usable id, an alias declared
// twice, an alias that is also another Issue's id, deps by alias, missing
// and dropped deps, a parked ancestor two levels up, a parent loop, closed
// children and a left-out file.
void fillClashingTree(Filler& f) {
  f.Issue({.path = IssuePath("top"), .id = "top", .status = "parked", .aliases = {"t"}});
  f.Issue({.path = IssuePath("top/mid"), .id = "mid", .parent = "top", .deps = {"dup", "gone"}});
  // Three kinds of dep name: "t" is an alias of top, "twice" is an alias held by both w1 and w2,
  // and "x" is the id of one Issue and an alias of w2. The alias "dup" in turn clashes with the id
  // that two Issues carry.
  f.Issue({.path = IssuePath("top/mid/leaf"), .id = "leaf", .parent = "mid", .deps = {"t", "twice", "x"},
           .aliases = {"lf", "dup"}});
  f.Issue({.path = IssuePath("top/mid/shut", true), .id = "shut", .parent = "mid", .status = "done"});
  f.Issue({.path = IssuePath("top/mid/kid"), .id = "kid", .parent = "mid", .deps = {"lf", "leaf"}});
  // mid depends on "dup" and this one on mid, so the clash also sits on a possible cycle.
  f.Issue({.path = IssuePath("dup"), .id = "dup", .status = "active", .deps = {"mid"}});
  f.Issue({.path = IssuePath("dup2"), .id = "dup", .deps = {"leaf", "lf"}});
  f.Issue({.path = IssuePath("w1"), .id = "w1", .deps = {"dropme"}, .aliases = {"twice"}});
  f.Issue({.path = IssuePath("w2"), .id = "w2", .deps = {"twice", "x"}, .aliases = {"twice", "x"}});
  f.Issue({.path = IssuePath("x"), .id = "x", .status = "active", .deps = {"w2"}});
  f.Issue({.path = IssuePath("dropme", true), .id = "dropme", .status = "dropped", .deps = {"w1"}});
  f.Issue({.path = IssuePath("loopa"), .id = "loopa", .parent = "loopb", .deps = {"loopb"}});
  // The alias "lb" is given twice by the same Issue, which is a different case from two Issues
  // sharing one, and the dep on it points back at loopb itself. Together with loopa the parents
  // form a loop, so code that climbs parents has to stop by itself.
  f.Issue({.path = IssuePath("loopb"), .id = "loopb", .parent = "loopa", .deps = {"lb"}, .aliases = {"lb", "lb"}});
  f.Issue({.path = IssuePath("orphan"), .id = "orphan", .parent = "nobody", .deps = {"mid", "t"}});
  // The left-out file carries the id "leaf" too. Were it read, "leaf" would have two holders and
  // mid one more dependent.
  f.Issue({.path = IssuePath("top/mid/out"), .id = "leaf", .parent = "mid", .deps = {"mid"},
           .verdict = "repeated-id"});
  f.Commit();
}

// The nodes around one Issue must answer its Readiness and Dependents as the
// whole list does, over the clashing tree.
TEST(IssueNodesAround, AnswersAsTheWholeList) {
  QueryStore s;
  Filler f(*s.ix);
  fillClashingTree(f);
  auto all = IssueNodes(*s.ix);
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  // NamedNodes takes the list over and holds the names next to the nodes, so the list is moved in
  // and not used again.
  issue::NamedNodes whole(std::move(*all));
  const config::Config& cfg = s.store.Config;
  // Besides real ids this asks for "nobody", which is just orphan's missing parent, and for "t"
  // and "lf", which are aliases and no Issue's id. Both sides have to agree on these as well.
  for (std::string id : {"top", "mid", "leaf", "shut", "kid", "dup", "w1", "w2", "x", "dropme", "loopa", "loopb",
                         "orphan", "nobody", "t", "lf"}) {
    SCOPED_TRACE(id);
    auto around = IssueNodesAround(*s.ix, id);
    ASSERT_TRUE(around.has_value()) << around.error().Message();
    // Less or equal, because a well linked id may need a large part of the tree; the strict checks
    // on what is left unread follow the loop.
    EXPECT_LE(around->size(), whole.nodes.size());
    // The small list gets its own names, built without the nodes that were not read. A name that
    // is ambiguous in the whole list must therefore still lead to the same answer here, which is
    // what the clashing aliases are for.
    issue::NamedNodes some(std::move(*around));
    EXPECT_EQ(some.names.readinessOf(some.nodes, cfg, id), whole.names.readinessOf(whole.nodes, cfg, id));
    EXPECT_EQ(some.names.dependentsOf(some.nodes, id), whole.names.dependentsOf(whole.nodes, id));
  }
  // Only what decides the answer is read: nothing around a name no Issue
  // carries, and for x neither the loop nor the parked tree.
  auto none = IssueNodesAround(*s.ix, "nobody");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto x = IssueNodesAround(*s.ix, "x");
  ASSERT_TRUE(x.has_value());
  // x depends on w2, and both leaf and w2 list "x" among their deps. leaf comes first because its
  // path lies under top/mid. Its parent mid and its other deps are not needed to answer for x, and
  // neither is w1, which w2 names through "twice".
  EXPECT_EQ(idsOf(*x), (std::vector<std::string>{"leaf", "w2", "x"}));
}

// The graph within a depth must walk, resolve and name entries as the whole
// graph does, at every depth, over the clashing tree, while reading less
// where little is linked.
TEST(EntryGraphWithin, WalksAsTheWholeGraph) {
  QueryStore s;
  Filler f(*s.ix);
  fillClashingTree(f);
  auto whole = MakeEntryGraph(*s.ix);
  ASSERT_TRUE(whole.has_value()) << whole.error().Message();
  // "nobody" has no entry, so the whole graph gives an empty one for it and the loop over its deps
  // does nothing; the walks must still agree.
  for (std::string id : {"top", "mid", "leaf", "shut", "kid", "w1", "w2", "x", "dropme", "loopa", "loopb", "orphan",
                         "nobody"})
    for (int depth : {1, 2, 3, 0}) {
      SCOPED_TRACE(id + " at depth " + std::to_string(depth));
      auto within = MakeEntryGraphWithin(*s.ix, id, depth);
      ASSERT_TRUE(within.has_value()) << within.error().Message();
      const issue::DepGraph& got = within->DepGraph();
      const issue::DepGraph& want = whole->DepGraph();
      // Resolution is compared separately from the walk, since a dep that resolves to nothing, or
      // to several Issues, leaves no step that would show a difference.
      for (const std::string& dep : whole->Entry(id).Deps) EXPECT_EQ(got.Resolve(dep), want.Resolve(dep)) << dep;
      for (issue::WalkDirection dir : {issue::WalkDeps, issue::WalkDependents}) {
        auto steps = got.Walk(id, dir, depth);
        EXPECT_EQ(steps, want.Walk(id, dir, depth)) << dir;
        // Equal steps prove just the ids and their order. The entries behind them must be filled
        // in as well, because a caller shows their fields.
        for (const issue::WalkStep& st : steps) EXPECT_EQ(within->Entry(st.ID), whole->Entry(st.ID)) << st.ID;
      }
    }
  auto x = MakeEntryGraphWithin(*s.ix, "x", 1);
  ASSERT_TRUE(x.has_value());
  // Strictly fewer entries at depth 1 around x. Without this a version that reads the whole graph
  // would pass the loop above.
  EXPECT_LT(x->Entries().size(), whole->Entries().size());
}

TEST(IssueNodes, WithoutLabelsNothingIsKeptButAKeptListIsServedWhole) {
  QueryStore s;
  {
    Filler f(*s.ix);
    f.Issue({.path = IssuePath("a"), .id = "a", .labels = {"x"}, .deps = {"b"}, .aliases = {"ay"}});
    f.Commit();
  }
  // Runs the read inside a snapshot, as loadIssueNodes takes the connection it is to use. The
  // callback can return just success or an error, so the nodes leave through the captured vector.
  auto unlabelled = [&] {
    std::vector<issue::Node> out;
    auto ok = s.ix->snapshot([&](sqlite::Conn& q) -> Result<> {
      // The false asks for nodes without their labels.
      auto got = loadIssueNodes(*s.ix, q, false);
      if (!got) return platform::Fail(got.error());
      out = std::move(*got);
      return {};
    });
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().Message());
    return out;
  };
  // Labels is empty here although the row has "x", while deps and aliases are complete.
  std::vector<issue::Node> want = {{"a", "", config::Category::Todo, false, {}, {"b"}, {"ay"}}};
  EXPECT_EQ(unlabelled(), want);
  // An empty generation marks that no list is kept. A list without labels must not be kept, or a
  // later full read would be served nodes that seem to have none.
  EXPECT_TRUE(s.ix->keptNodes.generation.empty());

  // Once a full read has kept the list, it is what comes back either way.
  ASSERT_TRUE(IssueNodes(*s.ix).has_value());
  // The same call now brings labels along, so a caller that passes false must not count on Labels
  // being empty.
  std::vector<issue::Node> kept = unlabelled();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Labels, std::vector<std::string>{"x"});
}

TEST(IssueNodes, EmptyIndexKeepsTheGenerationWithNoNodes) {
  QueryStore s;
  auto got = IssueNodes(*s.ix);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->empty());
  // An empty list is a valid thing to keep. The generation, not the number of nodes, tells "kept
  // and empty" from "nothing kept".
  EXPECT_EQ(s.ix->keptNodes.generation, s.ix->report.generation);
  EXPECT_FALSE(s.ix->keptNodes.generation.empty());
}

TEST(IssueNodes, KeptListServedWhileTheGenerationStands) {
  QueryStore s;
  {
    Filler f(*s.ix);
    f.Issue({.path = IssuePath("a"), .id = "a", .labels = {"x"}});
    f.Commit();
  }
  auto first = IssueNodes(*s.ix);
  ASSERT_TRUE(first.has_value());
  (*first)[0].Labels.push_back("changed by the caller");

  // A row changed behind the handle's back, the generation unchanged: the
  // kept list is what comes back, and the caller's change is not in it.
  ASSERT_TRUE(s.ix->db.Exec("UPDATE issues SET id = 'renamed'").has_value());
  auto second = IssueNodes(*s.ix);
  ASSERT_TRUE(second.has_value());
  // Had the tables been read, this would be "renamed".
  EXPECT_EQ(idsOf(*second), std::vector<std::string>{"a"});
  EXPECT_EQ((*second)[0].Labels, std::vector<std::string>{"x"});

  // Another process's refresh: a new generation, so everything is read again.
  ASSERT_TRUE(s.ix->db.Exec("UPDATE meta SET value = 'OTHER' WHERE key = 'generation'").has_value());
  // The generation in the meta table no longer equals the kept one. That mismatch makes the list
  // stale, and the rename that the second read did not see now appears.
  auto third = IssueNodes(*s.ix);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(idsOf(*third), std::vector<std::string>{"renamed"});
  EXPECT_EQ(s.ix->keptNodes.generation, "OTHER");
}

TEST(IssueNodes, PatchAfterRefreshEqualsAFreshRead) {
  QueryStore s;
  {
    Filler f(*s.ix);
    // The gaps between these ids leave room for the later edits to insert before, between and
    // after existing nodes.
    for (const char* id : {"a", "c", "e", "g"}) f.Issue({.path = IssuePath(id), .id = id});
    f.Issue({.path = IssuePath("a/b"), .id = "b", .parent = "a"});
    f.Commit();
  }
  // Without this read there would be no list to patch, and the Commit below would return false.
  ASSERT_TRUE(IssueNodes(*s.ix).has_value());  // fills the kept list

  Filler f(*s.ix);
  f.Remove(IssuePath("c"));  // removed
  f.Remove(IssuePath("e"));  // edited in place
  // An edit is a removal and a new row under the same path, and that path is given once in the
  // changed list.
  f.Issue({.path = IssuePath("e"), .id = "e", .labels = {"new"}});
  f.Remove(IssuePath("g"));  // became excluded
  f.Issue({.path = IssuePath("g"), .id = "g", .verdict = "repeated-id"});
  f.Issue({.path = IssuePath("d", true), .id = "d", .status = "done"});  // new, closed, between c and e
  f.Issue({.path = IssuePath("0"), .id = "0"});                        // new, first
  f.Issue({.path = IssuePath("z"), .id = "z"});                        // new, last
  // Commit returns whether the kept list was patched. It is told each path touched, also those
  // removed or now left out, since a node whose path is not named would stay in the list as it
  // was.
  ASSERT_TRUE(f.Commit({IssuePath("c"), IssuePath("e"), IssuePath("g"), IssuePath("d", true), IssuePath("0"),
                        IssuePath("z")}));

  // From a, b, c, e, g the patch takes out c and g, puts 0 first, d between b and e, and z last.
  EXPECT_EQ(idsOf(s.ix->keptNodes.nodes), (std::vector<std::string>{"0", "a", "b", "d", "e", "z"}));
  // Compares whole nodes, so the new label on e counts too, which the ids alone would not show.
  EXPECT_EQ(s.ix->keptNodes.nodes, freshNodes(*s.ix));
  EXPECT_EQ(s.ix->keptNodes.generation, s.ix->report.generation);
  // The patched list is served as it is.
  ASSERT_TRUE(s.ix->db.Exec("UPDATE issues SET id = 'behind-the-back' WHERE id = 'a'").has_value());
  auto got = IssueNodes(*s.ix);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(idsOf(*got), (std::vector<std::string>{"0", "a", "b", "d", "e", "z"}));
}

TEST(IssueNodes, NoPatchWithoutAMatchingKeptList) {
  QueryStore s;
  {
    Filler f(*s.ix);
    f.Issue({.path = IssuePath("a"), .id = "a"});
    EXPECT_FALSE(f.Commit({IssuePath("a")}));  // nothing kept yet
  }
  ASSERT_TRUE(IssueNodes(*s.ix).has_value());
  std::string keptGen = s.ix->keptNodes.generation;
  // The third argument is the generation the changes start from and the fourth the one they lead
  // to. Failing to patch is no error: the result has a value, and its flag tells the caller to
  // drop the kept list.
  auto rebuilt = patchedNodes(*s.ix, s.ix->db, "", "NEW", {IssuePath("a")});
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_FALSE(rebuilt->second);
  auto other = patchedNodes(*s.ix, s.ix->db, "SOMETHING-ELSE", "NEW", {IssuePath("a")});
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->second);
  // With no changed paths the nodes stay the same and just the stamp moves on to "NEW".
  auto same = patchedNodes(*s.ix, s.ix->db, keptGen, "NEW", {});
  ASSERT_TRUE(same.has_value());
  EXPECT_TRUE(same->second);
  EXPECT_EQ(same->first.generation, "NEW");
  EXPECT_EQ(same->first.nodes, s.ix->keptNodes.nodes);
}

// Random edits of a store across both roots: after each refresh the patched
// list must be exactly what a fresh read gives.
TEST(IssueNodes, RandomPatchesStayEqualToFreshReads) {
  QueryStore s;
  // A fixed seed makes the edits the same in each run of one build, so a failing round can be
  // repeated.
  std::mt19937 rng(7);
  // Parents, children and a near neighbour: in a-x, a.md and a/b the deciding characters are '-',
  // '.' and '/', which are bytes 45, 46 and 47. A patch that orders paths otherwise than the read
  // does would put these in the wrong place.
  std::vector<std::string> rels = {"a", "a/b", "a/b/c", "a-x", "b", "b/a", "m", "m/n", "z"};
  std::map<std::string, bool> present;  // path -> present
  // Keeps the empty list first, so that even round 0 has something to patch.
  ASSERT_TRUE(IssueNodes(*s.ix).has_value());
  for (int round = 0; round < 25; round++) {
    Filler f(*s.ix);
    std::vector<std::string> changed;
    for (int k = 0; k < 3; k++) {
      std::string path = IssuePath(rels[rng() % rels.size()], rng() % 2 == 0);
      // A path drawn twice in a round is skipped, so a round changes one to three different paths.
      if (std::find(changed.begin(), changed.end(), path) != changed.end()) continue;
      changed.push_back(path);
      // An unseen path reads as false here, so Remove runs just for rows that were added before.
      if (present[path]) f.Remove(path);
      // Two times in three the path ends up present. With the state before, this gives an
      // addition, an edit, a removal, or a changed path that had no row and still has none.
      present[path] = rng() % 3 != 0;
      if (present[path])
        f.Issue({.path = path, .id = path, .labels = {std::to_string(round)},
                 .verdict = rng() % 5 == 0 ? "repeated-id" : "kept"});
    }
    // Each round patches the list the round before left, so one wrong patch would spoil the later
    // ones; the ASSERTs stop at the first bad round.
    ASSERT_TRUE(f.Commit(changed));
    ASSERT_EQ(s.ix->keptNodes.nodes, freshNodes(*s.ix)) << "round " << round;
  }
}

TEST(IssueNodes, NodesAndListShareOneSnapshot) {
  QueryStore s;
  Filler f(*s.ix);
  f.Issue({.path = IssuePath("a"), .id = "a"});
  f.Issue({.path = IssuePath("b", true), .id = "b", .status = "done"});
  f.Commit();
  auto got = IssueNodesAndList(*s.ix, {});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The nodes include the closed b, while the list with default options leaves it out.
  EXPECT_EQ(idsOf(got->first), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(got->second.size(), 1u);
  EXPECT_EQ(got->second[0].ID, "a");
}

// Builds a new store and graph for each test. If an ASSERT in SetUp fails, GoogleTest skips the
// test body, so no test runs on the default graph.
class EntryGraphTest : public ::testing::Test {
 protected:
  // Deps: a -> b -> c(closed) -> d; e stands alone; f(closed) -> a.
  // Aliases: b holds "bee"; "twin" is held by both d and e.
  void SetUp() override {
    Filler f(*s.ix);
    // The dep is written as the alias "bee", so the edge from a to b exists only if aliases are
    // resolved.
    f.Issue({.path = IssuePath("a"), .id = "a", .deps = {"bee"}});
    f.Issue({.path = IssuePath("b"), .id = "b", .deps = {"c"}, .aliases = {"bee"}});
    f.Issue({.path = IssuePath("c", true), .id = "c", .status = "done", .deps = {"d"}});
    f.Issue({.path = IssuePath("d"), .id = "d", .aliases = {"twin"}});
    f.Issue({.path = IssuePath("e"), .id = "e", .aliases = {"twin"}});
    f.Issue({.path = IssuePath("f", true), .id = "f", .status = "dropped", .deps = {"a"}});
    f.Commit();
    auto g = MakeEntryGraph(*s.ix);
    ASSERT_TRUE(g.has_value()) << g.error().Message();
    graph = std::move(*g);
  }
  std::vector<std::string> shown(std::string_view start, bool isAll) {
    // ShownBy gives a predicate and not a list, so it is applied to the entries one by one, in
    // their own order.
    auto pred = graph.ShownBy(start, isAll);
    std::vector<std::string> out;
    for (const Entry& e : graph.Entries())
      if (pred(e)) out.push_back(e.ID);
    return out;
  }
  QueryStore s;
  EntryGraph graph;
};

TEST_F(EntryGraphTest, ShownBy) {
  struct Case {
    std::string start;
    bool isAll;
    std::vector<std::string> want;
  };
  // Closed entries are hidden but still walked through: from a the way to d goes over b and the
  // closed c, and d is shown without c. The links count in both directions, as c reaches d through
  // its deps and b and a through their dependents.
  const Case cases[] = {
      {"", false, {"a", "b", "d", "e"}},
      {"", true, {"a", "b", "c", "d", "e", "f"}},
      {"a", false, {"a", "b", "d"}},       // c and f are closed; e is not connected
      {"a", true, {"a", "b", "c", "d", "f"}},
      {"c", false, {"b", "c", "d", "a"}},  // the closed start itself is shown
      {"e", true, {"e"}},
  };
  for (const Case& c : cases) {
    auto got = shown(c.start, c.isAll);
    // Both sides are sorted, because the order of the entries is not what this test is about.
    std::sort(got.begin(), got.end());
    auto want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "start " << c.start << " all " << c.isAll;
  }
}

TEST_F(EntryGraphTest, NamesEntriesAndBranches) {
  EXPECT_TRUE(graph.Names("b")("b"));
  EXPECT_TRUE(graph.Names("b")("bee"));
  EXPECT_FALSE(graph.Names("d")("twin"));  // held by two Issues
  EXPECT_FALSE(graph.Names("b")("nothing"));
  // An unknown id gives an empty entry and no error, so a caller has to look at the ID to tell.
  EXPECT_EQ(graph.Entry("nothing"), Entry{});
  EXPECT_EQ(graph.Entry("c").Path, IssuePath("c", true));
  EXPECT_EQ(graph.Entries().size(), 6u);

  // f leads to a, b, c and d at depths 1 to 4. Its one direct dep makes one branch, keyed by "a",
  // and the branch holds its own first step as well.
  auto steps = graph.DepGraph().Walk("f", issue::WalkDeps, issue::UnlimitedDepth);
  auto branches = DepBranches(steps);
  ASSERT_EQ(branches.size(), 1u);
  std::vector<std::string> branch;
  for (const auto& st : branches.at("a")) branch.push_back(st.ID);
  EXPECT_EQ(branch, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(DepBranches, EachDepthOneStepStartsABranch) {
  // A step holds its id, the id it was reached from and its depth. The steps come depth first: x,
  // y, z make up the first branch, and w at depth 1 starts the second, with v below it.
  std::vector<issue::WalkStep> steps = {{"x", "s", 1}, {"y", "x", 2}, {"z", "y", 3}, {"w", "s", 1}, {"v", "w", 2}};
  auto got = DepBranches(steps);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got["x"].size(), 3u);
  EXPECT_EQ(got["w"].size(), 2u);
  EXPECT_EQ(got["w"][1].ID, "v");
}


// The same views over a store indexed for real by the refresh.
class RealStoreNodes : public testing::StoreTest {};

TEST_F(RealStoreNodes, RefreshPatchesTheKeptNodes) {
  Write(".dornic/issues/a.md", testing::IssueText("labels: [x]\n"));
  Write(".dornic/issues/c.md", testing::IssueText());
  Write(".dornic/issues/e.md", testing::IssueText());
  auto ix = MustOpen();
  ASSERT_NE(ix, nullptr);
  auto before = IssueNodes(*ix);
  ASSERT_TRUE(before.has_value()) << before.error().Message();
  EXPECT_EQ(idsOf(*before), (std::vector<std::string>{"a", "c", "e"}));

  Write(".dornic/issues/a.md", testing::IssueText("labels: [y, z]\n"));
  Write(".dornic/issues/b.md", testing::IssueText("deps: [a]\n"));
  Remove(".dornic/issues/e.md");
  std::string done = testing::IssueText();
  // "status: open" is 12 characters long, and the fields a closed Issue carries go in with the new
  // status. If the text lacked that line, find would give npos and replace would throw.
  done.replace(done.find("status: open"), 12, "status: done\nclosed: 2026-10-12T09:30:00Z\nreason: finished");
  Write(".dornic/issues-closed/d.md", done);
  clock += std::chrono::seconds(5);
  auto changed = ix->Refresh();
  ASSERT_TRUE(changed.has_value()) << changed.error().Message();
  ASSERT_TRUE(*changed);
  // The message is built only when the check fails, so Warnings[0] is not touched while the list
  // is empty.
  EXPECT_TRUE(ix->Report().Warnings.empty()) << ix->Report().Warnings[0].String();
  EXPECT_EQ(ix->keptNodes.generation, ix->Report().generation);  // patched, not dropped
  EXPECT_EQ(ix->keptNodes.nodes, freshNodes(*ix));
  auto after = IssueNodes(*ix);
  ASSERT_TRUE(after.has_value());
  // One refresh covers an edit of a, a new b, a removed e and a new d under the closed root.
  EXPECT_EQ(idsOf(*after), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ((*after)[0].Labels, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ((*after)[1].Deps, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace dornic::index
