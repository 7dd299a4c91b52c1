// The ui command's checks before the screen opens: its arguments (before
// any store is opened, so also outside a repository) and the terminal.

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "output/error.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

TEST(UITarget, TabsIdsAndRefusals) {
  // An empty err marks a case that must succeed. When err is set, tab, id and given are not
  // compared.
  struct Case {
    std::vector<std::string> args;
    ui::Tab tab;
    std::string id;
    // Tells a tab the user named from the default: no arguments and "ready" could both mean
    // TabReady, but only a named tab sets this.
    bool given;
    std::string err;
  };
  // Tab names must match whole and in lower case, so "Ready" and "r" are refused. An id is passed
  // on without a lookup, as "no-such-note" shows.
  const Case cases[] = {
      {{}, ui::TabReady, "", false, ""},
      {{"closed"}, ui::TabClosed, "", true, ""},
      {{"issues", "login-timeout-race"}, ui::TabIssues, "login-timeout-race", true, ""},
      {{"knowledge", "no-such-note"}, ui::TabKnowledge, "no-such-note", true, ""},
      {{"Ready"}, ui::TabReady, "", false, "unknown tab \"Ready\": want issues, ready, knowledge, closed"},
      {{"r"}, ui::TabReady, "", false, "unknown tab \"r\": want issues, ready, knowledge, closed"},
      {{"ready", "a", "b"}, ui::TabReady, "", false, "accepts at most 2 args (a tab, then an id), received 3"},
  };
  for (const auto& c : cases) {
    auto got = uiTarget(c.args);
    if (!c.err.empty()) {
      ASSERT_FALSE(got) << c.err;
      // The error must carry an output::Failure; the null check has to come before its fields are
      // read.
      auto* f = platform::As<output::Failure>(got.error());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->err.Message, c.err);
      EXPECT_TRUE(f->err.IsUsage());
      EXPECT_EQ(f->err.ExitCode(), 2);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->tab, c.tab);
    EXPECT_EQ(got->id, c.id);
    EXPECT_EQ(got->isTabGiven, c.given);
  }
}

// The full standard error of a refusal in text form: the message line, then the hint line that all
// of these refusals share.
std::string textError(std::string_view line) { return "dornic: " + std::string(line) + "\nhint: dornic ui --help\n"; }

TEST(UICommand, ArgumentsAreRefusedBeforeAnyStoreIsOpened) {
  testutil::TempDir dir, home;
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // The third case has a bad tab as well as --json, and the refusal of --json is the one reported.
  // It goes to standard output as JSON, leaving standard error empty.
  const Case cases[] = {
      {{"ui", "Ready"}, {"", textError("unknown tab \"Ready\": want issues, ready, knowledge, closed"), 2}},
      {{"ui", "ready", "a", "b"}, {"", textError("accepts at most 2 args (a tab, then an id), received 3"), 2}},
      {{"ui", "Ready", "--json"},
       {R"({"schema":1,"kind":"error","error":{"code":"invalid","message":"dornic ui does not support --json","hint":"dornic ui --help"},"elsewhere":[],"warnings":[]})"
        "\n",
        "", 2}},
  };
  for (const auto& c : cases) {
    std::string context;
    for (const auto& a : c.args) context += a + " ";
    testutil::ExpectOutcome(testutil::RunDornic({c.args, dir.Path(), "", home.Path()}), c.want, context);
  }
  // A refused run must leave no trace in the home directory either.
  EXPECT_FALSE(testutil::Exists(home / ".config/dornic"));
}

// Exit code 1, not 2: the arguments are valid and it is the surroundings that do not fit. The
// store is real here, so the missing terminal is the only thing left to refuse.
TEST(UICommand, NeedsATerminal) {
  testutil::TempDir dir, home;
  std::string repo = dir / "repo";
  testutil::NewStoreRepo(repo);
  for (std::vector<std::string> args : {std::vector<std::string>{"ui"}, {"ui", "closed", "p-1"}})
    testutil::ExpectOutcome(testutil::RunDornic({args, repo, "", home.Path()}),
                            {"", textError("dornic ui needs a terminal: stdin is not a terminal"), 1});
}

}  // namespace
}  // namespace dornic::cli
