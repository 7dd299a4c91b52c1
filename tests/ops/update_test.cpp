/*
 * Tests UpdateIssue, which applies many field, label, ext and body changes to an issue in one
 * edit. Values are checked first, and a bad one ends the call before the issue is reported or any
 * body source is read. The remaining tests fix the order in which the parts of an update take
 * effect, since several parts may touch the same value. A refused update leaves the file exactly
 * as it was.
 */
#include "ops/update.h"

#include <gtest/gtest.h>

#include "edit/edit.h"
#include "issue/status.h"
#include "ops/fixture.h"

namespace dornic::ops::testing {
namespace {

class Update : public OpsTest {};
OPS_CATALOGS(Update);

TEST_P(Update, EmptyUpdatesAndValueFailuresReadNothing) {
  WriteIssue("a");
  std::string before = ReadIssue("a");
  // Counts the calls to the AppendText source. It has to stay zero, because the bad type given
  // with it is refused first.
  int reads = 0;
  struct Case {
    IssueUpdate update;
    std::string want;
  };
  // Several cases hold two faults, to show which is reported: status before type, plan before
  // type, and priority before ext.
  std::vector<Case> cases;
  cases.push_back({IssueUpdate{}, "the update changes nothing"});
  cases.push_back({IssueUpdate{.Status = "", .Type = "epic"}, "status \"\": not a status declared in config.yaml"});
  cases.push_back({IssueUpdate{.Type = "epic", .Plan = "a/b"}, "plan \"a/b\": not a plan basename"});
  cases.push_back({IssueUpdate{.Priority = 7, .SetExt = {{"k", std::string(1025, 'x')}}}, "priority \"7\": out of range"});
  cases.push_back({IssueUpdate{.SetExt = {{"k", std::string(1025, 'x')}}}, "ext \"k\": the value is over 1024 bytes"});
  IssueUpdate withSource{.Type = "epic"};
  withSource.AppendText = [&] {
    ++reads;
    return platform::Result<std::string>("x");
  };
  cases.push_back({withSource, "type \"epic\": not a type declared in config.yaml"});
  for (const Case& c : cases) {
    auto got = O().UpdateIssue("a", "", c.update);
    ASSERT_TRUE(got.Err) << c.want;
    // Only the start of the message is compared, so further detail may follow it.
    EXPECT_EQ(got.Err.Message().substr(0, c.want.size()), c.want);
    EXPECT_EQ(got.Written, nodestore::Written{});
  }
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(ReadIssue("a"), before);
  // An update made up solely of removals still counts as a change.
  EXPECT_TRUE(IssueUpdate{.UnsetExt = {"x"}}.IsEmpty() == false);
}

TEST_P(Update, AnUnsetOfAMissingKeyRewritesTheFileCanonically) {
  Write(IssuePath("a"), "---\nstatus: open\ntitle: T\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n");
  // The key is not there, so no value changes, but the file is written anew and title moves back
  // in front of status.
  auto got = O().UpdateIssue("a", "", IssueUpdate{.UnsetExt = {"gone"}});
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText());
}

TEST_P(Update, StandingIsJudgedBeforeTheStatus) {
  Write(IssuePath("s"), IssueText("standing: true\n"));
  // Clearing the standing mark first is what lets the status move to active; judged the other way
  // round, the issue would still be standing and the update refused.
  auto cleared = O().UpdateIssue("s", "", IssueUpdate{.Status = "active", .IsStanding = false});
  ASSERT_FALSE(cleared.Err) << cleared.Err.Message();
  EXPECT_EQ(ReadIssue("s"), IssueText("", "", "active"));

  std::string before = ReadIssue("s");
  // The mark is judged against the current status, active. The update fails although it would also
  // set the status to open.
  auto marked = O().UpdateIssue("s", "", IssueUpdate{.Status = "open", .IsStanding = true});
  EXPECT_TRUE(platform::Is(marked.Err, issue::ErrStandingNotOpen)) << Msg(marked.Err);
  EXPECT_NE(platform::As<ChangeError>(marked.Err), nullptr);
  EXPECT_EQ(ReadIssue("s"), before);
}

TEST_P(Update, FieldsLabelsExtAndBody) {
  WriteIssue("a", "labels: [x, y]\nplan: old\next:\n  keep: \"1\"\n  drop: \"2\"\n", "One two.\n");
  // Later steps see the results of earlier ones. Labels: [x, y] gains z, then loses y and z,
  // leaving [x]. Body: two becomes three, then four. Ext: drop is set again and then unset.
  // Priority 0 is a real value, while an empty plan removes the key.
  IssueUpdate u{.Title = "New",
                .Type = "bug",
                .Priority = 0,
                .Plan = "",
                .AddLabels = {"z", "", "x"},
                .RemoveLabels = {"y", "z"},
                .Replacements = {{"two", "three"}, {"three", "four"}},
                .Appends = {"Appended"},
                .SetExt = {{"new", "v"}, {"drop", "again"}},
                .UnsetExt = {"drop"}};
  // Comes after the Appends texts, set off by an empty line, with its "\r\n" turned into "\n".
  u.AppendText = [] { return platform::Result<std::string>("From a file\r\n"); };
  auto got = O().UpdateIssue("a", "", u);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(ReadIssue("a"),
            "---\ntitle: New\nstatus: open\ntype: bug\npriority: 0\nlabels: [x]\ncreated: 2026-10-11T09:30:00Z\n"
            "ext:\n  keep: 1\n  new: v\n---\nOne four.\n\nAppended\n\nFrom a file\n");
}

TEST_P(Update, AFailedReplacementIsNumberedFromOneAndNothingIsAppended) {
  WriteIssue("a", "", "x and x\n");
  std::string before = ReadIssue("a");
  // The text x occurs twice, so the choice would be ambiguous and the edit is refused. The error's
  // Index counts from zero, while its message says #1.
  auto got = O().UpdateIssue("a", "", IssueUpdate{.Replacements = {{"x", "y"}}, .Appends = {"more"}});
  auto* re = platform::As<ReplacementError>(got.Err);
  ASSERT_NE(re, nullptr) << Msg(got.Err);
  EXPECT_EQ(re->Index, 0u);
  EXPECT_TRUE(platform::Is(got.Err, edit::ErrReplaceMatch));
  EXPECT_EQ(Msg(got.Err), ".dornic/issues/a.md: replacement #1 \"x\": the text to replace must occur exactly once in "
                          "the body; \"x\" occurs 2 times");
  EXPECT_EQ(ReadIssue("a"), before);
}

TEST(EditExt, SetThenUnset) {
  std::map<std::string, std::string> ext = {{"a", "1"}};
  EXPECT_EQ(editExt(ext, {}, {}), ext);
  // Unsetting comes last, so b is removed in the same call that sets it, and a goes too, leaving
  // nothing.
  EXPECT_TRUE(editExt(ext, {{"b", "2"}}, {"a", "b"}).empty());
  // Unsetting the absent key c has no effect and is no error.
  EXPECT_EQ(editExt({}, {{"b", "2"}}, {"c"}), (std::map<std::string, std::string>{{"b", "2"}}));
}

}  // namespace
}  // namespace dornic::ops::testing
