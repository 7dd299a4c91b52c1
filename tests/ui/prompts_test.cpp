/*
 * Checks the decisions behind the write prompts, without carrying out a write. A textWrite recipe
 * supplies the prompt, the notice for blank text and the action; submitText joins it with the
 * typed text and two issue ids, and yields a notice, an action or neither. The status picker takes
 * its list from the caller, and openStatuses derives such a list from the configured categories.
 */
#include "ui/prompts.h"

#include <gtest/gtest.h>

namespace dornic::ui {
namespace {

TEST(ConfirmPrompt, AnswersOnlyToItsKeys) {
  struct Case {
    std::string key;
    confirmAnswer want;
  };
  // Keys match by case: "y" confirms, while "Y" is ignored and leaves the question unanswered.
  const Case cases[] = {{"y", confirmYes},   {"enter", confirmYes}, {"n", confirmNo},       {"esc", confirmNo},
                        {"ctrl+c", confirmQuit}, {"Y", confirmIgnored}, {"N", confirmIgnored}, {"q", confirmIgnored}};
  for (const auto& c : cases) EXPECT_EQ(answerOf(c.key), c.want) << c.key;
}

TEST(TextWrite, RecipesPromptAndRefuseBlankText) {
  struct Case {
    textWrite recipe;
    std::string prompt, blank, actionName;
  };
  const Case cases[] = {
      {closeWrite(), "close a-1, reason: ", "the reason is empty; say why", "close"},
      {reopenWrite(), "reopen a-1, reason: ", "the reason is empty; say why", "reopen"},
      {logWrite(), "log a-1: ", "the log text is empty", "log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.recipe.prompt("a-1"), c.prompt);
    EXPECT_EQ(c.recipe.blankNotice, c.blank) << c.prompt;
    EXPECT_EQ(c.recipe.action("  text").name, c.actionName) << c.prompt;
  }
}

TEST(TextSubmission, BlankTextAndAnotherIssueWriteNothing) {
  struct Case {
    std::string text, promptID, shownID;
    std::string notice;
    bool writes;
  };
  // Blank text is judged before the ids, so "" gives the notice even though a and b differ. Real
  // text for an issue other than the shown one is dropped without a notice.
  const Case cases[] = {
      {"  \t ", "a", "a", "write: the reason is empty; say why", false},
      {"", "a", "b", "write: the reason is empty; say why", false},
      {"why", "a", "b", "", false},
      {"  why", "a", "a", "", true},
  };
  for (const auto& c : cases) {
    auto got = submitText(closeWrite(), c.text, c.promptID, c.shownID);
    EXPECT_EQ(got.notice, c.notice) << c.text;
    EXPECT_EQ(got.action.has_value(), c.writes) << c.text;
  }
  EXPECT_EQ(submitText(logWrite(), " ", "a", "a").notice, "write: the log text is empty");
}

TEST(OpenStatuses, LeaveOutTheClosedCategories) {
  config::Config cfg;
  using config::Category;
  cfg.Statuses = {{"todo", Category::Todo},   {"active", Category::Doing}, {"done", Category::Done},
                  {"parked", Category::Waiting}, {"dropped", Category::Dropped}};
  // The configured order is kept; only the Done and Dropped categories fall out.
  EXPECT_EQ(openStatuses(cfg), (std::vector<std::string>{"todo", "active", "parked"}));
  cfg.Statuses = {{"done", Category::Done}};
  EXPECT_TRUE(openStatuses(cfg).empty());
}

TEST(StatusPicker, LinesHighlightTheCurrentStatus) {
  tui::Style sel;
  sel.Reverse();
  struct Case {
    std::vector<std::string> statuses;
    std::string current;
    std::vector<std::string> want;
  };
  // A current status missing from the list highlights the first entry. A line break in a name
  // becomes a space, so that one status stays one row.
  const Case cases[] = {
      {{"todo", "active", "parked"},
       "active",
       {"status of a:", "  todo", sel.Render("  active"), "  parked"}},
      {{"todo", "in\nreview"}, "gone", {"status of a:", sel.Render("  todo"), "  in review"}},
      {{}, "todo", {"status of a:"}},
  };
  for (const auto& c : cases) {
    auto p = statusPicker::opened("a", c.statuses, c.current);
    EXPECT_TRUE(p.isOpen);
    EXPECT_EQ(p.lines(sel), c.want) << c.current;
  }
  auto p = statusPicker::opened("a", {"todo", "active"}, "active");
  // A cursor past the end is clamped: 7 in a list of two highlights index 1.
  p.cursor.selected = 7;
  EXPECT_EQ(p.highlight(), 1);
}

}  // namespace
}  // namespace dornic::ui
