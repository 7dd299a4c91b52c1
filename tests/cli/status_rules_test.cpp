/*
 * Checks the rules that turn a command's flags and a failed status change into a result or a
 * user-facing error. The first two tests build a command through a small fixture, mark flags as
 * given, and pass the flag's text as a separate argument, so the code under test sees both the
 * text and whether the flag was given. The last test needs no command: it feeds errors straight in
 * and compares the code, message and hint that come out.
 */
#include "cli/status_rules.h"

#include <gtest/gtest.h>

#include "cmdline/parse.h"
#include "issue/status.h"

namespace dornic::cli {
namespace {

// The flags are registered with the addresses of reason and status, so an instance has to stay
// where it was built; a copy's flags could still write into the original's strings.
struct flagged {
  cmdline::Command cmd;
  std::string reason, status;
  explicit flagged(std::string use) {
    cmd.Use = std::move(use);
    cmd.Flags().String("reason", &reason, "", "");
    cmd.Flags().String("status", &status, "", "");
  }
  void set(std::string_view name, std::string_view value) {
    cmdline::Flag* f = cmd.Flags().Lookup(name);
    // A fatal assertion returns from set() only, so the calling test carries on after a failure
    // here.
    ASSERT_TRUE(f->value->Set(value));
    // No command line is parsed here, so the mark that the flag was given is set by hand. Without
    // it, a blank value could not be told from a missing flag.
    f->Changed = true;
  }
};

TEST(RequireReason, MissingIsUsageBlankIsInvalid) {
  flagged f("close");
  auto missing = requireReason(f.cmd, "");
  ASSERT_FALSE(missing);
  output::Error e = output::AsError(missing.error());
  EXPECT_EQ(e.Message, "close needs --reason <text>");
  EXPECT_EQ(e.ExitCode(), 2);
  f.set("reason", "  ");
  auto blank = requireReason(f.cmd, "  ");
  ASSERT_FALSE(blank);
  e = output::AsError(blank.error());
  EXPECT_EQ(e.Message, "--reason is empty; say why");
  EXPECT_EQ(e.ExitCode(), 1);
  // The flag still holds the two blanks set above, yet the call succeeds: the text passed in
  // decides, and spaces around it do no harm.
  EXPECT_TRUE(requireReason(f.cmd, " fixed "));
}

TEST(TargetStatus, DefaultsChecksAndCategories) {
  config::Config cfg;
  cfg.Statuses = {{"open", config::Category::Todo}, {"wip", config::Category::Doing},
                  {"shipped", config::Category::Done}, {"later", config::Category::Todo},
                  {"dropped", config::Category::Dropped}};
  const std::vector<config::Category> reopen = {config::Category::Todo, config::Category::Doing,
                                                config::Category::Waiting};
  const std::vector<config::Category> closing = {config::Category::Done, config::Category::Dropped};
  struct Case {
    std::string command;
    std::optional<std::string> given;
    std::vector<config::Category> allowed;
    std::string want, failure;
    std::vector<std::string> valid;
  };
  // An empty failure means success is expected. The waiting row has neither want nor failure: no
  // declared status fits, and the answer is an empty string, not an error.
  const Case cases[] = {
      {"reopen", std::nullopt, reopen, "open", "", {}},
      {"close", std::nullopt, closing, "shipped", "", {}},
      {"reopen", std::nullopt, {config::Category::Waiting}, "", "", {}},
      {"reopen", "later", reopen, "later", "", {}},
      {"reopen", "shipped", reopen, "",
       "status \"shipped\" is in the done category; reopen takes a status in the [todo doing waiting] categories", {}},
      {"close", "nope", closing, "", "--status \"nope\": not a status declared in config.yaml",
       {"open (todo)", "wip (doing)", "shipped (done)", "later (todo)", "dropped (dropped)"}},
      {"close", "", closing, "", "--status \"\": not a status declared in config.yaml",
       {"open (todo)", "wip (doing)", "shipped (done)", "later (todo)", "dropped (dropped)"}},
  };
  for (const auto& c : cases) {
    flagged f(c.command);
    if (c.given) f.set("status", *c.given);
    // An absent status and a given empty one both arrive as "", so only the flag's mark separates
    // the default "shipped" from the "not a status" error for close.
    auto got = targetStatus(f.cmd, c.given.value_or(""), cfg, c.allowed);
    if (c.failure.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
      continue;
    }
    ASSERT_FALSE(got) << c.failure;
    output::Error e = output::AsError(got.error());
    EXPECT_EQ(e.Message, c.failure);
    EXPECT_EQ(e.ExitCode(), 1);
    // An undeclared status lists every declared one, even those outside the allowed categories; a
    // declared one in the wrong category lists none.
    EXPECT_EQ(e.Valid, c.valid);
  }
}

TEST(StatusChangeFailure, TheSevenRowsInOrder) {
  using config::Category;
  auto status = [](std::string s, std::optional<Category> c, platform::Error sentinel) {
    return platform::Error::Make<issue::StatusError>(std::move(s), c, std::move(sentinel));
  };
  struct Case {
    std::string id;
    platform::Error err;
    std::string message, hint;
  };
  // An error that is no status error keeps its own text and gets no hint. An empty id shows up in
  // the hint as the placeholder <id>.
  const Case cases[] = {
      {"a", platform::New("disk full"), "disk full", ""},
      {"a", status("done", Category::Done, issue::ErrLeavesClosed),
       "status \"done\" is closed; only a reopen moves the issue out of it", "dornic reopen a --reason <text>"},
      {"", status("done", Category::Done, issue::ErrEntersClosed),
       "status \"done\" is in the done category; only a close moves the issue into it",
       "dornic close <id> --reason <text>"},
      {"a", status("open", Category::Todo, issue::ErrNotClosed),
       "status \"open\" is in the todo category, so the issue is not closed; only a closed issue can be reopened", ""},
      {"a", status("open", Category::Todo, issue::ErrStanding),
       "the issue is standing: it only groups its children and is never claimed or closed",
       "dornic update a --no-standing"},
      {"a", status("active", Category::Doing, issue::ErrStandingNotOpen),
       "status \"active\" is in the doing category; only an issue that is neither closed nor in the doing category "
       "can be marked standing",
       ""},
      {"a", status("done", Category::Done, issue::ErrAlreadyClosed),
       "status \"done\" is in the done category: the issue is already closed", ""},
  };
  for (const auto& c : cases) {
    output::Error e = statusChangeFailure(c.id, c.err);
    EXPECT_EQ(e.Code, "invalid");
    EXPECT_EQ(e.Message, c.message);
    EXPECT_EQ(e.Hint, c.hint) << c.message;
  }
}

}  // namespace
}  // namespace dornic::cli
