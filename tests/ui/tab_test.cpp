/*
 * Checks which tab names are accepted and that the tabs' screen order is kept apart from their
 * numeric values.
 */
#include "ui/tab.h"

#include <gtest/gtest.h>

namespace dornic::ui {
namespace {

TEST(ParseTab, NamesAndRefusals) {
  struct Case {
    std::string_view in;
    int want;  // -1: refused
  };
  // Names match whole and by case: "Ready" and the shortened "issue" are refused.
  constexpr Case cases[] = {{"ready", TabReady},   {"issues", TabIssues}, {"knowledge", TabKnowledge},
                            {"closed", TabClosed}, {"Ready", -1},         {"", -1}, {"issue", -1}};
  for (auto [in, want] : cases) {
    auto got = ParseTab(in);
    if (want < 0) {
      ASSERT_FALSE(got) << in;
      EXPECT_EQ(got.error().Message(), "unknown tab \"" + std::string(in) + "\": want issues, ready, knowledge, closed");
    } else {
      ASSERT_TRUE(got) << in;
      EXPECT_EQ(*got, want) << in;
    }
  }
}

TEST(TabNames, ScreenOrderDiffersFromValues) {
  EXPECT_EQ(TabNames[0], "issues");
  EXPECT_EQ(TabNames[1], "ready");
  // screenOrder maps a screen position to a tab value, whose name must be the one listed at that
  // position.
  for (int i = 0; i < tabCount; ++i) EXPECT_EQ(tabName(screenOrder[i]), TabNames[i]);
}

}  // namespace
}  // namespace dornic::ui
