/*
 * Tests the catalog that answers lookups and listings during a batch, by merging an index of the
 * files on disk with writes that are staged but not yet landed. A test writes files, calls Staged
 * to open the batch, changes the overlay through the staged Ops or with raw bytes, and then
 * questions the catalog. Issue files present before the batch come from the index, and what the
 * batch does to them shows only through the overlay. The last test stages every file unchanged, to
 * hold the catalog's own selection against the index's.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/entries.h"
#include "ops/closer.h"
#include "ops/fixture.h"
#include "ops/ops.h"
#include "stage/overlay.h"
#include "tree/resolve.h"

namespace dornic::stage {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::chrono::sys_seconds kAt{std::chrono::sys_days{std::chrono::year{2026} / 11 / 2}};

// A store with an index over the files written before the first call of
// Staged, and one batch over it: its overlay, catalog and staged Ops.
class Catalog : public ::testing::Test, public ops::testing::StoreFixture {
 protected:
  // Catalog and Ops must get the same overlay, or the catalog would not see what the Ops stage. A
  // second call replaces all three objects and so starts an empty batch; nothing staged before has
  // reached the disk.
  void Staged() {
    overlay = New(st);
    catalog = overlay->Catalog(Index());
    staged = std::make_unique<ops::Ops>(ops::Staged(st, overlay, st.Gate(), catalog));
  }
  // A failed ASSERT in this helper ends the helper only. The test goes on with the failure
  // recorded.
  void Create(const std::string& id, const std::string& parent = "") {
    ops::NewIssue req;
    req.ID = id;
    req.Title = "T " + id;
    req.Parent = parent;
    req.Created = kAt;
    auto made = staged->CreateIssue(req);
    ASSERT_TRUE(made.has_value()) << made.error().Message();
  }
  // The id and path the catalog resolves ref to, or its error.
  std::string Resolved(const std::string& ref) {
    auto got = catalog->Resolve(ref);
    return got ? got->ID + " " + got->Path : got.error().Message();
  }
  // A listing that fails is recorded as a test failure before the empty vector is returned, so it
  // cannot pass for a listing without entries.
  std::vector<std::string> Listed(const index::Filter& f) {
    auto got = catalog->List(f);
    EXPECT_TRUE(got.has_value()) << got.error().Message();
    std::vector<std::string> out;
    if (got)
      for (const auto& e : *got) out.push_back(e.ID + " " + e.Path);
    return out;
  }
  // Puts raw bytes into the overlay without going through the Ops, which lets a test stage a file
  // that does not parse. The file on disk keeps its content.
  void Stage(std::string_view rel, std::string_view data) {
    ASSERT_TRUE(overlay->ReplaceFile(Abs(rel), data));
  }

  // All three are null until Staged runs, so the helpers that use them must come after it.
  std::shared_ptr<Overlay> overlay;
  std::shared_ptr<ops::Catalog> catalog;
  std::unique_ptr<ops::Ops> staged;
};

TEST_F(Catalog, ResolvesIssuesCreatedInTheBatch) {
  WriteIssue("alpha");
  WriteIssue("omega");
  Staged();
  Create("zeta");
  Create("alpine");
  EXPECT_EQ(Resolved("zeta"), "zeta .dornic/issues/zeta.md");
  EXPECT_EQ(Resolved("Ze"), "zeta .dornic/issues/zeta.md");
  EXPECT_EQ(Resolved("alpine"), "alpine .dornic/issues/alpine.md");
  EXPECT_EQ(Resolved("alpha"), "alpha .dornic/issues/alpha.md");
  // The prefix has to be counted over both sources. The index knows only alpha and the batch adds
  // only alpine, so either one alone would give a unique match.
  EXPECT_EQ(Resolved("alp"), "ambiguous id prefix \"alp\": matches alpha, alpine");
  EXPECT_TRUE(platform::Is(catalog->Resolve("alp").error(), tree::ErrAmbiguous));
  EXPECT_EQ(Resolved("om"), "omega .dornic/issues/omega.md");
  EXPECT_TRUE(platform::Is(catalog->Resolve("nothing").error(), tree::ErrNotFound));
  // Two created Issues of one prefix, which the index does not know.
  Create("beta-one");
  Create("beta-two");
  EXPECT_EQ(Resolved("beta"), "ambiguous id prefix \"beta\": matches beta-one, beta-two");
  EXPECT_EQ(Resolved("beta-t"), "beta-two .dornic/issues/beta-two.md");
}

TEST_F(Catalog, StagedAliasesWinAndDroppedOnesStopResolving) {
  WriteIssue("alpha", "aliases:\n  - first\n");
  WriteIssue("beta");
  Staged();
  // beta now claims the alias "first" in the batch, alpha drops it.
  Stage(IssuePath("beta"), ops::testing::IssueText("aliases:\n  - second\n  - first\n"));
  // Only beta is staged at this point and the index still gives "first" to alpha. The claim made
  // in the batch comes ahead of the indexed one.
  EXPECT_EQ(Resolved("first"), "beta .dornic/issues/beta.md");
  EXPECT_EQ(Resolved("second"), "beta .dornic/issues/beta.md");

  // A fresh batch, so beta's staged aliases are gone and the index's view of alpha applies again.
  Staged();
  Stage(IssuePath("alpha"), ops::testing::IssueText());
  // Once a file is staged, its indexed aliases no longer count. Falling back to the index here
  // would still find alpha.
  EXPECT_EQ(Resolved("first"), "id \"first\" not found");
  EXPECT_EQ(Resolved("al"), "alpha .dornic/issues/alpha.md");
}

TEST_F(Catalog, RefusesAnIssueWhoseStagedFileIsUnusable) {
  WriteIssue("alpha");
  WriteIssue("beta");
  Staged();
  Stage(IssuePath("beta"), "---\ntitle: [unclosed\n---\n");
  Stage(IssuePath("alpha"), ops::testing::IssueText("", "", "nonsense"));
  // The id is still recognised, but the readable version on disk is not used in place of the
  // staged one. The message names the file at fault.
  EXPECT_EQ(Resolved("beta"), "id \"beta\" not found: .dornic/issues/beta.md is invalid");
  EXPECT_EQ(Resolved("alpha"), "id \"alpha\" not found: .dornic/issues/alpha.md is invalid");
  // A listing leaves out unusable files and still succeeds, whereas resolving one of them gives an
  // error.
  EXPECT_THAT(Listed({.IsClosedIncluded = true}), ElementsAre());
}

TEST_F(Catalog, FindsAnIssueClosedInTheBatchAtItsNewPath) {
  WriteIssue("alpha");
  WriteIssue("beta");
  Staged();
  auto closer = staged->NewCloser();
  ASSERT_TRUE(closer.has_value()) << closer.error().Message();
  auto closed = closer->Close("alpha", "", "done", "finished", kAt);
  ASSERT_FALSE(closed.Err) << closed.Err.Message();
  EXPECT_EQ(Resolved("alpha"), "alpha .dornic/issues-closed/alpha.md");
  auto all = catalog->List({.IsClosedIncluded = true});
  ASSERT_TRUE(all.has_value());
  // Two entries, not three: alpha must not show up under both its old and its new path. The check
  // also guards the indexing below.
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].Path, ".dornic/issues-closed/alpha.md");
  EXPECT_EQ((*all)[0].Status, "done");
  EXPECT_EQ((*all)[0].Category, config::Category::Done);
  // The index still has alpha as open, so the default listing leaves it out only if the staged
  // close takes precedence.
  EXPECT_THAT(Listed({}), ElementsAre("beta .dornic/issues/beta.md"));
}

TEST_F(Catalog, ListsInIssueOrderAndLimitsAfterTheMerge) {
  WriteIssue("a");
  WriteIssue("c");
  Write(".dornic/issues-closed/b.md", ops::testing::ClosedIssueText());
  WriteIssue("d");
  Staged();
  Create("bb");
  // Entries are ordered by id across both roots and both sources: b comes from the closed root and
  // bb from the batch.
  EXPECT_THAT(Listed({.IsClosedIncluded = true}),
              ElementsAre("a .dornic/issues/a.md", "b .dornic/issues-closed/b.md", "bb .dornic/issues/bb.md",
                          "c .dornic/issues/c.md", "d .dornic/issues/d.md"));
  // The limit has to apply to the merged list. The index's first two open Issues are a and c, and
  // bb belongs between them, so the merge gives a, bb, c, d, which is then cut to a and bb.
  EXPECT_THAT(Listed({.Limit = 2}), ElementsAre("a .dornic/issues/a.md", "bb .dornic/issues/bb.md"));
  EXPECT_THAT(Listed({.Limit = 3}),
              ElementsAre("a .dornic/issues/a.md", "bb .dornic/issues/bb.md", "c .dornic/issues/c.md"));
}

// A create in a batch decides its name claims from this answer as a single
// create does from the index's: it must name the holder a refresh after
// the landing would find, and be clean only where that holder is certain.
TEST_F(Catalog, AnswersNameHoldersFromTheIndexMergedWithTheBatch) {
  WriteIssue("alpha", "aliases:\n  - first\n");
  WriteIssue("beta", "aliases:\n  - was-beta\n");
  WriteIssue("gamma");
  Staged();
  // The name holder question belongs to a separate interface, so the cast also checks that the
  // staging catalog offers it.
  auto* holders = dynamic_cast<ops::holderCatalog*>(catalog.get());
  ASSERT_NE(holders, nullptr);
  auto holder = [&](const std::string& name) -> std::string {
    auto got = holders->IssueHolder(name);
    if (!got) return got.error().Message();
    // IsClean is tested before IsFound, so "none" means that the name is certainly free, not
    // merely that no holder turned up.
    if (!got->IsClean) return "unclean";
    if (!got->IsFound) return "none";
    return fmt::format("{} {}{}", got->Claim.Holder, got->Claim.Path, got->Claim.IsAlias ? " alias" : "");
  };
  Create("zeta");
  Create("kid", "zeta");
  // beta drops its alias for another; gamma moves to the closed root.
  Stage(IssuePath("beta"), ops::testing::IssueText("aliases:\n  - second\n"));
  auto closer = staged->NewCloser();
  ASSERT_TRUE(closer.has_value()) << closer.error().Message();
  ASSERT_FALSE(closer->Close("gamma", "", "done", "finished", kAt).Err);
  struct Case {
    std::string name, want;
  };
  // "was-beta" gives "none" although the index still lists it for beta, because the staged file no
  // longer has that alias. "gamma" is found at the path it was moved to in the batch.
  const Case kCases[] = {
      {"alpha", "alpha .dornic/issues/alpha.md"},
      {"first", "alpha .dornic/issues/alpha.md alias"},
      {"zeta", "zeta .dornic/issues/zeta.md"},
      {"kid", "kid .dornic/issues/zeta/kid.md"},
      {"second", "beta .dornic/issues/beta.md alias"},
      {"was-beta", "none"},
      {"gamma", "gamma .dornic/issues-closed/gamma.md"},
      {"nothing", "none"},
  };
  for (const Case& c : kCases) EXPECT_EQ(holder(c.name), c.want) << c.name;

  // Two files would hold one name after landing: the tree must judge it.
  Stage(IssuePath("beta"), ops::testing::IssueText("aliases:\n  - first\n"));
  // alpha holds "first" in the index and beta claims it in the batch. Resolve would pick beta
  // here, but this question must not choose between the two.
  EXPECT_EQ(holder("first"), "unclean");
  EXPECT_EQ(holder("alpha"), "alpha .dornic/issues/alpha.md");
  // A staged Issue file that does not read leaves no answer certain.
  Stage(IssuePath("alpha"), "---\ntitle: [unclosed\n---\n");
  // The unreadable file could claim any name, so even zeta and "nothing", which have no tie to
  // alpha, lose their certain answer.
  for (const Case& c : kCases) EXPECT_EQ(holder(c.name), "unclean") << c.name;
}

// With every Issue staged as it is, the staging catalog must select what
// the index's own filter selects.
TEST_F(Catalog, SelectsWhatTheIndexSelects) {
  // One status for each of five categories, with names that differ from the category in all but
  // done, so that filters by status and by category are told apart.
  Configure("format: 8\nstatuses:\n  open: todo\n  active: doing\n  parked: waiting\n  done: done\n  gone: dropped\n"
            "types:\n  - task\n  - bug\n");
  // Only the two closed statuses get the closed and reason lines.
  auto issue = [](std::string_view status, std::string_view extra) {
    std::string closed = status == "done" || status == "gone" ? "closed: 2026-10-12T09:30:00Z\nreason: r\n" : "";
    return fmt::format("---\ntitle: T\nstatus: {}\n{}created: 2026-10-11T09:30:00Z\n{}---\n", status, extra, closed);
  };
  // Parents come from the directories: b and e both lie below a, one in each root, so the parent
  // filter has to look across both.
  const std::vector<std::pair<std::string, std::string>> files = {
      {".dornic/issues/a.md", issue("open", "type: task\npriority: 1\nlabels:\n  - x\n  - y\nplan: big-plan\n")},
      {".dornic/issues/a/b.md", issue("active", "type: bug\npriority: 2\nlabels:\n  - x\n")},
      {".dornic/issues/c.md", issue("parked", "type: task\npriority: 3\nplan: other\n")},
      {".dornic/issues-closed/d.md", issue("done", "type: bug\npriority: 0\nlabels:\n  - y\n")},
      {".dornic/issues-closed/a/e.md", issue("gone", "type: task\npriority: 4\nplan: big\n")},
      {".dornic/issues/f.md", issue("open", "type: bug\npriority: 2\nlabels:\n  - z\n")},
  };
  for (const auto& [rel, data] : files) Write(rel, data);
  // No results are written down, because index::List supplies them. The rows only need to exercise
  // the fields, alone and combined; "big" and "Big" check that both sides treat letter case alike.
  const index::Filter filters[] = {
      {},
      {.IsClosedIncluded = true},
      {.Statuses = {"active", "done"}, .IsClosedIncluded = true},
      {.Statuses = {"done"}},
      {.Categories = {config::Category::Waiting, config::Category::Dropped}, .IsClosedIncluded = true},
      {.Labels = {"x", "y"}, .IsClosedIncluded = true},
      {.Labels = {"x"}},
      {.NoLabels = {"y"}, .IsClosedIncluded = true},
      {.NoLabels = {"y", "z"}},
      {.Types = {"bug"}, .IsClosedIncluded = true},
      {.Priorities = {0, 2}, .IsClosedIncluded = true},
      {.ParentID = "a", .IsClosedIncluded = true},
      {.PlanContains = "big", .IsClosedIncluded = true},
      {.PlanContains = "Big", .IsClosedIncluded = true},
      {.Plan = index::PlanSet},
      {.Plan = index::PlanUnset, .IsClosedIncluded = true},
      {.Labels = {"x"}, .Types = {"bug"}, .Limit = 1},
  };
  // The files are on disk before the batch opens, so the index and the overlay describe the same
  // bytes.
  Staged();
  for (const auto& [rel, data] : files) Stage(rel, data);
  // Confirms that rewriting a file with its own bytes still counts as staged. Were it skipped, the
  // catalog could answer from the index and the comparison would prove nothing.
  ASSERT_EQ(overlay->order().size(), files.size());
  for (std::size_t i = 0; i < std::size(filters); ++i) {
    auto want = index::List(Index(), filters[i]);
    ASSERT_TRUE(want.has_value()) << want.error().Message();
    std::vector<std::string> ids;
    for (const auto& e : *want) ids.push_back(e.ID + " " + e.Path);
    EXPECT_THAT(Listed(filters[i]), ElementsAreArray(ids)) << "filter " << i;
  }
  // Staged entries are the entries the index holds for the same bytes.
  auto fromIndex = index::List(Index(), {.IsClosedIncluded = true});
  auto fromStage = catalog->List({.IsClosedIncluded = true});
  ASSERT_TRUE(fromIndex && fromStage);
  // Two empty lists would compare equal below, so the expected number of entries is checked first.
  EXPECT_EQ(fromIndex->size(), files.size());
  // Compares whole entries, where Listed shows only id and path.
  EXPECT_EQ(*fromStage, *fromIndex);
}

}  // namespace
}  // namespace dornic::stage
