/*
 * Checks how sections are picked out of a Markdown body by heading. Sections returns the matching
 * line ranges unchanged, or a SectionsError with the headings it could not find and those the body
 * has. The tests of headingLevel and headingText fix which lines count as headings and what text
 * is left of them.
 */
#include "edit/sections.h"

#include <gtest/gtest.h>

namespace dornic::edit {
namespace {

// "## Design" stands inside a closed fence, so it is content of Acceptance and not a heading. "##
// Plan #" has a closing run that is not part of its name.
constexpr std::string_view kBody =
    "intro\n"
    "## Acceptance\n"
    "- works\n"
    "### Details\n"
    "more\n"
    "```\n"
    "## Design\n"
    "```\n"
    "## Plan #\n"
    "steps\n"
    "# Top\n"
    "end\n";

TEST(Sections, SelectsASectionWithItsSubsections) {
  // Case, outer spaces and the signs around the name are ignored, so "# Acceptance ##" finds a
  // heading of level 2. The section runs on through the deeper "### Details" and stops at "## Plan
  // #", the next heading of its own level.
  for (std::string want : {"Acceptance", "## Acceptance", "ACCEPTANCE", "  acceptance  ", "# Acceptance ##"}) {
    auto got = Sections(kBody, {want});
    ASSERT_TRUE(got) << want;
    EXPECT_EQ(*got, "## Acceptance\n- works\n### Details\nmore\n```\n## Design\n```\n") << want;
  }
  auto plan = Sections(kBody, {"plan"});
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, "## Plan #\nsteps\n");
  auto top = Sections(kBody, {"Top"});
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, "# Top\nend\n");
}

TEST(Sections, ReturnsLinesOnceInBodyOrder) {
  // "details" lies inside Acceptance and "Plan" is asked for twice, yet no line is repeated, and
  // the order of the request does not matter.
  auto got = Sections(kBody, {"Plan", "Acceptance", "details", "Plan"});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "## Acceptance\n- works\n### Details\nmore\n```\n## Design\n```\n## Plan #\nsteps\n");
  auto none = Sections(kBody, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
}

TEST(Sections, RepeatedHeadingsBothContribute) {
  auto got = Sections("# A\n1\n# B\n2\n# a\n3\r\n", {"a"});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "# A\n1\n# a\n3\r\n");
}

// A fence hides headings only once it is closed; otherwise one stray fence would hide the rest of
// the body.
TEST(Sections, UnclosedFenceHidesNothing) {
  auto got = Sections("```\n## A\nx\n## B\n", {"A"});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "## A\nx\n");
}

TEST(Sections, ReportsMissingHeadingsWithTheBodysHeadings) {
  // One missing name fails the whole call, even though Plan exists. Missing names keep the order
  // of the request without repeats, and Design is among them because it appears only inside the
  // fence.
  auto got = Sections(kBody, {"Design", "Plan", "Design", "Nope"});
  ASSERT_FALSE(got);
  auto* err = platform::As<SectionsError>(got.error());
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Missing, (std::vector<std::string>{"Design", "Nope"}));
  EXPECT_EQ(err->Headings, (std::vector<std::string>{"Acceptance", "Details", "Plan", "Top"}));
  EXPECT_EQ(got.error().Message(), R"(no sections "Design", "Nope"; its headings are Acceptance, Details, Plan, Top)");

  // Seven signs, or a sign with no blank after it, make no heading, so this body has none to list.
  auto one = Sections("text\n####### seven\n#word\n", {"x", "x"});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Message(), R"(no section "x"; the body has no headings)");
}

TEST(HeadingLevel, NeedsOneToSixSignsThenBlankOrEnd) {
  struct Case {
    std::string_view line;
    int want;
  };
  // A tab counts as the blank after the signs but a vertical tab does not, and a leading space
  // rules the line out.
  constexpr Case cases[] = {
      {"# a", 1}, {"###### a", 6}, {"####### a", 0}, {"##", 2},  {"#\tx", 1},
      {"#x", 0},  {" # a", 0},     {"", 0},          {"a #", 0}, {"##\x0b" "a", 0},
  };
  for (auto [line, want] : cases) EXPECT_EQ(headingLevel(line), want) << line;
}

TEST(HeadingText, DropsOnlyClosingRuns) {
  struct Case {
    std::string_view in, want;
  };
  // A closing run is dropped only when a blank comes before it, so "C#" and "#x#" keep their
  // signs. Text without leading signs comes back as it is.
  constexpr Case cases[] = {
      {"## Plan", "Plan"},   {"## Plan ##", "Plan"}, {"## C#", "C#"},     {"# ##", ""},
      {"  ##  x \t", "x"},   {"Plan", "Plan"},       {"## a ## b", "a ## b"}, {"#", ""},
      {"## x\t#", "x"},      {"## #x#", "#x#"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(headingText(in), want) << in;
}

}  // namespace
}  // namespace dornic::edit
