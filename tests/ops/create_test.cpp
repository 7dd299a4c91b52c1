/*
 * Creates Issues with CreateIssue in a fresh git repository and compares the written file, the
 * returned result or the error. The Create tests run once for each of the two catalogs. A test
 * first writes the files it needs, such as a parent or a dependency, and then calls O(), which
 * refreshes the index and builds a new Ops, so those files are seen. Refusals are checked on disk
 * too, where no new file may be left. The NewIssueBody tests call the body builder directly and
 * need no store.
 */
#include "ops/create.h"

#include <gtest/gtest.h>

#include "edit/edit.h"
#include "issue/status.h"
#include "ops/fixture.h"
#include "reflist/reflist.h"
#include "tree/errors.h"

namespace dornic::ops::testing {
namespace {

using namespace std::chrono_literals;

// Fixed, so that whole files can be compared byte for byte; it is written as 2026-11-02T08:15:00Z.
constexpr std::chrono::sys_seconds kCreated{std::chrono::sys_days{std::chrono::year{2026} / 11 / 2} + 8h + 15min};

class Create : public OpsTest {};
// Supplies the parameter values, false for Index and true for Plain; the TEST_P bodies below have
// nothing to run with otherwise.
OPS_CATALOGS(Create);

// Status, type and priority are left out and come back as open, task and 2. Each CRLF becomes LF,
// empty labels and criteria are dropped, and the second "a" label is written once.
TEST_P(Create, DefaultsAndBodyBytes) {
  NewIssue req{.ID = "first", .Title = "First", .Created = kCreated};
  req.Body = [] { return platform::Result<std::string>("Text\r\nmore"); };
  req.Why = "Because\r\nof it";
  req.Acceptance = {"one", "", "two"};
  req.Labels = {"a", "", "a", "b"};
  auto got = O().CreateIssue(req);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Written.ID, "first");
  EXPECT_EQ(got->Written.Path, ".dornic/issues/first.md");
  EXPECT_FALSE(got->IsBodyEmpty);
  EXPECT_EQ(got->MissingPlan, "");
  std::string file = ReadIssue("first");
  EXPECT_EQ(file,
            "---\ntitle: First\nstatus: open\ntype: task\npriority: 2\nlabels: [a, b]\ncreated: 2026-11-02T08:15:00Z\n"
            "---\n\nText\nmore\n\n## Why\n\nBecause\nof it\n\n## Acceptance\n\n- one\n- two\n");
  // The ETag must be that of the final bytes on disk, after line ends and defaults are settled.
  EXPECT_EQ(got->Written.ETag, nodefile::ETag(file));
}

TEST_P(Create, TypeDefaultsToTheFirstWhenTaskIsNotDeclaredAndStatusToTheFirstTodo) {
  Configure("format: 8\nstatuses:\n  waiting: waiting\n  backlog: todo\n  doing: doing\n  done: done\ntypes: [story, bug]\n");
  auto got = O().CreateIssue({.ID = "s", .Title = "S", .Created = kCreated});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(ReadIssue("s"), "---\ntitle: S\nstatus: backlog\ntype: story\npriority: 2\ncreated: 2026-11-02T08:15:00Z\n---\n");
  EXPECT_TRUE(got->IsBodyEmpty);
}

TEST_P(Create, BodiesThatCountAsEmpty) {
  auto none = O().CreateIssue({.ID = "none", .Title = "N", .Created = kCreated});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->IsBodyEmpty);
  EXPECT_TRUE(ReadIssue("none").ends_with("---\n"));

  // A body source that yields an empty string counts as empty just like no source at all.
  NewIssue given{.ID = "given", .Title = "G", .Created = kCreated};
  given.Body = [] { return platform::Result<std::string>(""); };
  auto empty = O().CreateIssue(given);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->IsBodyEmpty);
}

TEST_P(Create, DepsGivenAsAliasAndIdAreWrittenOnceAsTheId) {
  WriteIssue("cache-layer", "aliases: [cache]\n");
  WriteIssue("parser");
  // Five references give two ids: "cache", "cache-layer" and "Cache" all resolve to cache-layer,
  // "pars" is enough to find parser, and the empty one is skipped.
  auto got = O().CreateIssue({.ID = "n",
                              .Title = "N",
                              .Deps = {"cache", "", "cache-layer", "pars", "Cache"},
                              .Created = kCreated});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_NE(ReadIssue("n").find("deps: [cache-layer, parser]\n"), std::string::npos) << ReadIssue("n");
}

TEST_P(Create, AMissingDependencyFailsAndWritesNothing) {
  auto got = O().CreateIssue({.ID = "n", .Title = "N", .Deps = {"ghost"}, .Created = kCreated});
  ASSERT_FALSE(got.has_value());
  auto* r = platform::As<reflist::Refusal>(got.error());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Reason, reflist::ReasonNotFound);
  EXPECT_TRUE(platform::Is(got.error(), tree::ErrNotFound));
  EXPECT_FALSE(Has(IssuePath("n")));
}

TEST_P(Create, FailureOrderOfARequestWhoseValuesAreAllWrong) {
  // Each step fixed in turn reveals the next failure.
  NewIssue req{.ID = "Bad Id",
               .Title = "",
               .Status = "nope",
               .Type = "epic",
               .Priority = 9,
               .Plan = "a/b",
               .Deps = {"ghost"},
               .Ext = {{"Key", "v"}},
               .Created = kCreated};
  struct Step {
    std::string want;
    std::function<void(NewIssue&)> fix;
  };
  // The fixes add up in req, so each step leaves one wrong value fewer. Status goes from "nope" to
  // "done" on purpose: that is declared, so it passes the early check and fails only in the last
  // step, after the dependencies and the id.
  const std::vector<Step> steps = {
      {"plan \"a/b\": not a plan basename", [](NewIssue& r) { r.Plan = ""; }},
      {"status \"nope\": not a status declared in config.yaml", [](NewIssue& r) { r.Status = "done"; }},
      {"type \"epic\": not a type declared in config.yaml", [](NewIssue& r) { r.Type = ""; }},
      {"priority \"9\": out of range", [](NewIssue& r) { r.Priority = 1; }},
      {"ext \"Key\": not an ext key", [](NewIssue& r) { r.Ext = {{"key", "v"}}; }},
      {"id \"ghost\" not found", [](NewIssue& r) { r.Deps = {}; }},
      {"invalid id \"Bad Id\"", [](NewIssue& r) { r.ID = "ok"; }},
      {"status \"done\" is in the done category: an issue is created open and closed after",
       [](NewIssue& r) { r.Status = ""; }},
  };
  for (const Step& s : steps) {
    auto got = O().CreateIssue(req);
    ASSERT_FALSE(got.has_value()) << s.want;
    EXPECT_NE(got.error().Message().find(s.want), std::string::npos) << got.error().Message();
    s.fix(req);
  }
  // Only the empty title is still wrong here, which shows it is checked after everything in the
  // list.
  auto last = O().CreateIssue(req);
  ASSERT_FALSE(last.has_value());
  EXPECT_NE(last.error().Message().find("title"), std::string::npos) << last.error().Message();
  EXPECT_FALSE(Has(IssuePath("ok")));
}

TEST_P(Create, AClosedInitialStatusIsAStatusErrorAroundErrCreatedClosed) {
  // With "done" in the test above, this covers the second closed category; both are refused with
  // the same wording.
  auto got = O().CreateIssue({.ID = "x", .Title = "X", .Status = "dropped", .Created = kCreated});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(platform::Is(got.error(), ErrCreatedClosed));
  EXPECT_NE(platform::As<issue::StatusError>(got.error()), nullptr);
  EXPECT_EQ(got.error().Message(), "status \"dropped\" is in the dropped category: an issue is created open and closed after");
}

TEST_P(Create, StandingNeedsAStatusOutsideDoing) {
  auto doing = O().CreateIssue({.ID = "x", .Title = "X", .Status = "active", .IsStanding = true, .Created = kCreated});
  ASSERT_FALSE(doing.has_value());
  EXPECT_TRUE(platform::Is(doing.error(), issue::ErrStandingNotOpen));
  // A status other than the default open is fine for a standing Issue as long as it is not in the
  // doing category.
  auto waiting =
      O().CreateIssue({.ID = "y", .Title = "Y", .Status = "parked", .IsStanding = true, .Created = kCreated});
  ASSERT_TRUE(waiting.has_value()) << waiting.error().Message();
  EXPECT_NE(ReadIssue("y").find("standing: true\n"), std::string::npos);
}

TEST_P(Create, TheBodySourceIsReadOnlyOnceTheNameIsAccepted) {
  WriteIssue("taken");
  int calls = 0;
  NewIssue req{.ID = "taken", .Title = "T", .Created = kCreated};
  // Counts its calls, so that zero proves the taken name was refused before the source was read.
  req.Body = [&] {
    ++calls;
    return platform::Result<std::string>("x");
  };
  auto got = O().CreateIssue(req);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(platform::As<nodestore::ExistsError>(got.error()), nullptr) << got.error().Message();
  EXPECT_EQ(calls, 0);

  platform::Error bad = platform::New("cannot read the body");
  req.ID = "fresh";
  // With a free name the source is read, and its error comes back unchanged. The read has to come
  // before the write, or a failed source would leave a file behind.
  req.Body = [&] { return platform::Result<std::string>(platform::Fail(bad)); };
  auto failed = O().CreateIssue(req);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), bad);
  EXPECT_FALSE(Has(IssuePath("fresh")));
}

TEST_P(Create, UnderAParentWithAMissingPlanAndNoExtKey) {
  WriteIssue("parent");
  // "par" resolves to parent, and the child goes into the directory named after it. A plan that is
  // not found does not stop the creation: it is only told in MissingPlan.
  auto got = O().CreateIssue({.ID = "child", .Parent = "par", .Title = "C", .Plan = "roadmap", .Created = kCreated});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Written.Path, ".dornic/issues/parent/child.md");
  EXPECT_EQ(got->MissingPlan, "plan \"roadmap\" is in none of the plans directories [docs/plans docs/plans/archived]");
  EXPECT_EQ(Read(".dornic/issues/parent/child.md").find("ext"), std::string::npos);
}

TEST(NewIssueBody, Blocks) {
  EXPECT_EQ(newIssueBody("", false, "", {}), "");
  // With true an empty text still leaves one blank line, where false leaves nothing.
  EXPECT_EQ(newIssueBody("", true, "", {}), "\n");
  EXPECT_EQ(newIssueBody("", false, "w", {}), "\n## Why\n\nw\n");
  EXPECT_EQ(newIssueBody("t\n", true, "", {"", "c"}), "\nt\n\n## Acceptance\n\n- c\n");
}

// White space alone, in the why or a criterion, adds no section, so the
// Issue still counts as having no body.
TEST(NewIssueBody, BlankWhyAndCriteriaAddNothing) {
  struct Case {
    std::string_view why;
    std::vector<std::string> criteria;
    std::string_view want;
  };
  // Blankness covers Unicode spaces such as U+3000. Text that is not blank is kept untrimmed: " ok
  // " after the "- " marker gives two spaces before ok and one after it.
  const Case kCases[] = {
      {" \t", {}, ""},
      {"", {"  ", "\r\n", "\u3000"}, ""},
      {"\n", {" ok ", " "}, "\n## Acceptance\n\n-  ok \n"},
      {" w", {" "}, "\n## Why\n\n w\n"},
  };
  for (const auto& c : kCases) {
    std::string body = newIssueBody("", false, c.why, c.criteria);
    EXPECT_EQ(body, c.want) << c.why;
    // Ties the builder to edit::IsBlank: in these cases a body is either nothing at all or has
    // real text, never white space alone.
    EXPECT_EQ(edit::IsBlank(body), c.want.empty()) << c.why;
  }
}

TEST_P(Create, BlankWhyAndAcceptanceLeaveTheBodyEmpty) {
  // The same rule through CreateIssue: blank values must leave neither a heading in the file nor a
  // body that counts.
  auto got = O().CreateIssue({.ID = "bare", .Title = "Bare", .Why = "  ", .Acceptance = {" ", "\t"}, .Created = kCreated});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->IsBodyEmpty);
  EXPECT_EQ(ReadIssue("bare").find("##"), std::string::npos);
}

}  // namespace
}  // namespace dornic::ops::testing
