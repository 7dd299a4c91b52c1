/*
 * Pins down what Validate reports for an Issue, as complete ordered lists of message texts. The
 * tests mostly start from one valid record, change a few fields and compare the whole list, so an
 * extra, missing or reordered problem fails just like a changed wording. Records built in memory
 * give messages with the bare path, while a record that came from Parse also gives the line of the
 * key concerned. Two tests pass through Parse for this reason: one to show that a refused record
 * would not read back, the other to check line numbers.
 */
#include "issue/validate.h"

#include <gtest/gtest.h>

namespace dornic::issue {
namespace {

using namespace std::chrono;

constexpr std::string_view kPath = "x.md";
const sys_seconds kAt = sys_days(year(2026) / 10 / 11);

// Reduces the problems to their texts but keeps their order, so every comparison below also fixes
// the order in which Validate runs its checks.
std::vector<std::string> problems(const Issue& rec, const config::Config& cfg = config::Default()) {
  std::vector<std::string> out;
  for (const auto& e : Validate(kPath, rec, cfg)) out.push_back(e.Message());
  return out;
}

// Sets just the four fields that an empty record is reported for. The status and type must be
// declared in the default config, or every test that starts here would see extra problems.
Issue valid() {
  Issue rec;
  rec.Title = "T";
  rec.Status = "open";
  rec.Type = "task";
  rec.Created = kAt;
  return rec;
}

using V = std::vector<std::string>;

TEST(IssueValidate, AValidRecordHasNoProblems) {
  EXPECT_EQ(problems(valid()), V{});
  Issue closed = valid();
  // A dropped record needs both closed and reason. Closed equals Created here, so closing in the
  // same second as creating is accepted.
  closed.Status = "dropped";
  closed.Closed = kAt;
  closed.Reason = "r";
  closed.Labels = {"a"};
  // 1024 bytes is the longest value allowed; the table below refuses 1025.
  closed.Ext = {{"k", std::string(1024, 'x')}};
  EXPECT_EQ(problems(closed), V{});
}

TEST(IssueValidate, AnEmptyRecordNeedsTitleStatusTypeAndCreated) {
  EXPECT_EQ(problems(Issue{}), (V{
                                   "x.md: title is required",
                                   "x.md: status is required; use one of [open active parked done dropped]",
                                   "x.md: type is required; use one of [bug feature task chore]",
                                   "x.md: created is required",
                               }));
}

TEST(IssueValidate, ChecksEachRuleWithItsMessage) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*change)(Issue&);
    V want;
  };
  const Case cases[] = {
      {"closed without facts", [](Issue& r) { r.Status = "done"; },
       {"x.md: status \"done\" is in the done category, so closed is required",
        "x.md: status \"done\" is in the done category, so reason is required"}},
      {"closed without reason", [](Issue& r) { r.Status = "dropped", r.Closed = kAt; },
       {"x.md: status \"dropped\" is in the dropped category, so reason is required"}},
      // A status is compared exactly: Done is undeclared and gets no closing checks.
      {"undeclared status", [](Issue& r) { r.Status = "Done"; },
       {"x.md: status \"Done\" is not declared in config; use one of [open active parked done dropped]"}},
      {"undeclared type", [](Issue& r) { r.Type = "epic\n"; },
       {"x.md: type \"epic\\n\" is not declared in config; use one of [bug feature task chore]"}},
      {"priority above", [](Issue& r) { r.Priority = 5; }, {"x.md: priority 5 is out of range; use 0 to 4"}},
      {"priority below", [](Issue& r) { r.Priority = -1; }, {"x.md: priority -1 is out of range; use 0 to 4"}},
      {"two empty labels", [](Issue& r) { r.Labels = {"", "a", ""}; },
       {"x.md: labels: every entry must be non-empty text"}},
      // In byte order B comes before c-1; each bad entry is one problem.
      {"ext entries",
       [](Issue& r) {
         // Only two of the three entries are bad. The key c-1 itself is fine, since a hyphen may
         // follow the first character; its value is one byte too long.
         r.Ext = {{"c-1", std::string(1025, 'x')}, {"B", "v"}, {"ok", "v"}};
       },
       {"x.md: ext: key \"B\" must match [a-z0-9][a-z0-9_-]*",
        "x.md: ext: c-1: the value is 1025 bytes; at most 1024 are allowed"}},
      {"too many ext entries",
       [](Issue& r) {
         // k0 to k63 fill the limit of 64 exactly, and K makes 65. The count is reported once,
         // ahead of the problem with the key K.
         for (int i = 0; i < 64; ++i) r.Ext["k" + std::to_string(i)] = "v";
         r.Ext["K"] = "v";
       },
       {"x.md: ext: 65 keys; at most 64 are allowed", "x.md: ext: key \"K\" must match [a-z0-9][a-z0-9_-]*"}},
      // Open records are not checked for closing facts or their order.
      {"open with closing facts", [](Issue& r) { r.Closed = r.Created.value() - hours(1), r.Reason = "r"; }, {}},
      {"deps, plan and aliases are not resolved", [](Issue& r) { r.Deps = {"Nope"}, r.Plan = "?", r.Aliases = {"A"}; },
       {}},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh record, so no change carries over into the next one.
    Issue rec = valid();
    c.change(rec);
    EXPECT_EQ(problems(rec), c.want) << c.name;
  }
}

// An empty entry of deps, related or aliases would be written as "" and
// refused by the list reader, so the file would not read back.
TEST(IssueValidate, RefusesEmptyListEntriesThatWouldNotReadBack) {
  Issue rec = valid();
  rec.Aliases = {""};
  rec.Related = {"a", ""};
  rec.Deps = {""};
  rec.Labels = {""};
  // Clearing created as well shows that the list checks run before the check for created, and that
  // labels come first whatever order the fields were set in.
  rec.Created.reset();
  EXPECT_EQ(problems(rec), (V{
                               "x.md: labels: every entry must be non-empty text",
                               "x.md: deps: every entry must be non-empty text",
                               "x.md: related: every entry must be non-empty text",
                               "x.md: aliases: every entry must be non-empty text",
                               "x.md: created is required",
                           }));
  Issue dep = valid();
  dep.Deps = {"a", ""};
  // One empty entry beside a good one is enough for the reader to refuse the file.
  auto back = Parse("x.md", dep.Serialize());
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().Message(), "x.md:6: deps: every entry must be non-empty text");
}

TEST(IssueValidate, LocatesProblemsAtTheirKeysLines) {
  auto rec = Parse(kPath,
                   "---\ntitle: \"\"\nstatus: done\ntype: epic\npriority: 9\nlabels: [a]\ncreated: ~\n"
                   "ext:\n  ok: x\n---\n");
  ASSERT_TRUE(rec) << rec.error().Message();
  // These two entries are added after parsing and have no line of their own, so they are reported
  // at the lines of their keys, 6 for labels and 8 for ext.
  rec->Labels.push_back("");
  rec->Ext["B"] = "x";
  EXPECT_EQ(problems(*rec), (V{
                                "x.md:2: title is required",
                                "x.md:4: type \"epic\" is not declared in config; use one of [bug feature task chore]",
                                "x.md:5: priority 9 is out of range; use 0 to 4",
                                "x.md:6: labels: every entry must be non-empty text",
                                "x.md:7: created is required",
                                "x.md:3: status \"done\" is in the done category, so closed is required",
                                "x.md:3: status \"done\" is in the done category, so reason is required",
                                "x.md:8: ext: key \"B\" must match [a-z0-9][a-z0-9_-]*",
                            }));
}

TEST(IssueValidate, UsesTheConfiguredStatusesAndTypes) {
  config::Config cfg = config::Default();
  // Replacing both lists makes the default names undeclared, and the messages must offer the new
  // names in the order configured here.
  cfg.Statuses = {{"new", config::Category::Todo}, {"shipped", config::Category::Done}};
  cfg.Types = {"story"};
  Issue rec = valid();
  EXPECT_EQ(problems(rec, cfg), (V{
                                    "x.md: status \"open\" is not declared in config; use one of [new shipped]",
                                    "x.md: type \"task\" is not declared in config; use one of [story]",
                                }));
  // The closing checks follow the configured category, not the name: shipped is in Done, so it
  // needs closed and reason just as done does by default.
  rec.Status = "shipped";
  rec.Type = "story";
  EXPECT_EQ(problems(rec, cfg), (V{
                                    "x.md: status \"shipped\" is in the done category, so closed is required",
                                    "x.md: status \"shipped\" is in the done category, so reason is required",
                                }));
}

}  // namespace
}  // namespace dornic::issue
