/*
 * Feeds single request values to the Check functions and compares what each refusal reports. A
 * test passes the check's result through refusal, which turns a failure into a Refused and a
 * success into nullopt, so an empty optional means the value was accepted. cfg builds the same
 * small configuration anew on each call, so the tests share no state. The last test makes errors
 * directly and pins their texts and the chains that platform::Is follows.
 */
#include "ops/checks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "ops/errors.h"
#include "platform/error.h"

namespace dornic::ops {
namespace {

using V = std::vector<std::string>;

// The refusal as field, value, valid values, reason and message.
struct Refused {
  std::string field, value;
  V valid;
  platform::Error err;
  // Text of the whole error, whereas err is only the reason inside it.
  std::string message;
};

// An error of another type also gives nullopt, which a caller reads as accepted; ADD_FAILURE still
// fails the test then. The fields are copied because v points into the error held by r, often a
// temporary that ends with the caller's statement.
std::optional<Refused> refusal(const platform::Result<>& r) {
  if (r) return std::nullopt;
  auto* v = platform::As<ValueError>(r.error());
  if (v == nullptr) {
    ADD_FAILURE() << "no ValueError: " << r.error().Message();
    return std::nullopt;
  }
  return Refused{v->Field, v->Value, v->Valid, v->Err, r.error().Message()};
}

// Only active has a name unlike its category, so the listed "active (doing)" is what shows a
// mix-up of the two.
config::Config cfg() {
  config::Config c;
  c.Statuses = {{"todo", config::Category::Todo}, {"active", config::Category::Doing}, {"done", config::Category::Done}};
  c.Types = {"bug", "task"};
  c.Plans = {"docs/plans", "plans"};
  return c;
}

TEST(CheckStatus, DeclaredPassesAndEveryOtherListsTheStatusesWithCategories) {
  const V valid = {"todo (todo)", "active (doing)", "done (done)"};
  EXPECT_TRUE(CheckStatus(cfg(), "active"));
  // The check fills in no default for an empty status, and it compares case: "Active" is refused
  // though "active" is declared.
  for (std::string bad : {"", "Active", "closed"}) {
    auto r = refusal(CheckStatus(cfg(), bad));
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->field, "status");
    EXPECT_EQ(r->valid, valid);
    EXPECT_EQ(r->err, ErrUndeclaredStatus);
    EXPECT_EQ(r->message, "status \"" + bad + "\": not a status declared in config.yaml");
  }
}

TEST(CheckType, DeclaredPassesOtherwiseTheTypesAreValid) {
  EXPECT_TRUE(CheckType(cfg(), "bug"));
  auto r = refusal(CheckType(cfg(), "epic"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->valid, (V{"bug", "task"}));
  EXPECT_EQ(r->message, "type \"epic\": not a type declared in config.yaml");
}

TEST(CheckPriority, ZeroToFour) {
  struct Case {
    std::int64_t p;
    bool ok;
  };
  // The pairs -1, 0 and 4, 5 pin both ends of the range, which are inclusive.
  constexpr Case cases[] = {{-1, false}, {0, true}, {2, true}, {4, true}, {5, false}, {100, false}};
  for (auto [p, ok] : cases) {
    auto r = refusal(CheckPriority(p));
    EXPECT_EQ(!r, ok) << p;
    if (!r) continue;
    EXPECT_EQ(r->value, std::to_string(p));
    EXPECT_EQ(r->valid, (V{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(r->message, "priority \"" + std::to_string(p) + "\": out of range");
  }
}

TEST(CheckPlan, EmptyAndBareNamesPassPathsAreRefusedWithTheConfigurationsWords) {
  EXPECT_TRUE(CheckPlan(cfg(), ""));
  EXPECT_TRUE(CheckPlan(cfg(), "roadmap"));
  // A backslash is refused as well as a slash, and ".." is refused although it holds no separator.
  for (std::string bad : {"a/b", "a\\b", "..", "/abs"}) {
    auto r = refusal(CheckPlan(cfg(), bad));
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->field, "plan");
    EXPECT_TRUE(r->valid.empty());
    EXPECT_EQ(r->err.Message(),
              "not a plan basename: name a file in one of the plans directories [docs/plans plans] by its name "
              "alone, with or without .md");
  }
}

TEST(CheckExt, KeysToSetInByteOrderThenKeysToUnsetAsGiven) {
  // One byte apart: 1024 bytes is the longest value that passes.
  const std::string max(1024, 'x'), over(1025, 'x');
  struct Case {
    std::map<std::string, std::string> set;
    V unset;
    std::string wantValue;  // "" for success
    platform::Error wantErr;
  };
  // The first failure in checking order is the one reported. In the fourth case "m-" passes, then
  // "z" fails on its size before the unset key "Bad" is looked at.
  const std::vector<Case> cases = {
      {{{"a", max}}, {}, "", {}},
      {{{"a", over}}, {}, "a", ErrExtValueSize},
      {{{"b", over}, {"A", "x"}}, {}, "A", ErrExtKey},   // "A" sorts first
      {{{"z", over}, {"m-", "x"}}, {"Bad"}, "z", ErrExtValueSize},
      {{{"ok", "x"}}, {"fine", "-bad", "Worse"}, "-bad", ErrExtKey},
      {{}, {"under_score", "9"}, "", {}},
  };
  for (const Case& c : cases) {
    auto r = refusal(CheckExt(c.set, c.unset));
    if (c.wantValue.empty()) {
      // The message is streamed only when the expectation fails, so r is not dereferenced while it
      // is empty.
      EXPECT_FALSE(r) << r->message;
      continue;
    }
    ASSERT_TRUE(r) << c.wantValue;
    EXPECT_EQ(r->field, "ext");
    EXPECT_EQ(r->value, c.wantValue);
    EXPECT_EQ(r->err, c.wantErr);
  }
  auto r = refusal(CheckExt({{"a", over}}, {}));
  EXPECT_EQ(r->message, "ext \"a\": the value is over 1024 bytes");
}

TEST(CheckAuthor, RefusesWhatBreaksALogEntryLine) {
  struct Case {
    std::string_view author;
    bool ok;
  };
  // Only leading white space is refused, and that includes the no-break and em spaces; "Ada " with
  // a trailing space passes. A colon is refused even as the last character.
  constexpr Case cases[] = {
      {"", true},           {"Ada Lovelace", true}, {"Ada ", true},           {"Zoë", true},
      {" Ada", false},      {"\tAda", false},       {"\u00a0Ada", false},     {"\u2003Ada", false},
      {"Ada: x", false},    {"Ada\nB", false},      {"Ada\r", false},         {"A:", false},
  };
  for (auto [author, ok] : cases) {
    auto r = refusal(CheckAuthor(author));
    EXPECT_EQ(!r, ok) << author;
    if (!r) continue;
    EXPECT_EQ(r->field, "author");
    EXPECT_EQ(r->err, ErrLogAuthor);
  }
  EXPECT_EQ(refusal(CheckAuthor("a:b"))->message, "author \"a:b\": not an author a Log entry can hold");
}

TEST(OpsErrors, MessagesAndChains) {
  auto inner = platform::New("the text to replace must occur exactly once in the body");
  // The index counts from 0 but the message from 1, so 0 prints as #1.
  auto rep = platform::Error::Make<ReplacementError>(0, "old \"x\"", inner);
  EXPECT_EQ(rep.Message(), "replacement #1 \"old \\\"x\\\"\": the text to replace must occur exactly once in the body");
  EXPECT_TRUE(platform::Is(rep, inner));

  auto git = platform::Error::Make<GitDirRefError>(".git/config", "is inside the git directory");
  EXPECT_EQ(git.Message(), "ref \".git/config\" is inside the git directory");
  EXPECT_TRUE(git.Unwrap().empty());

  auto change = platform::Error::Make<ChangeError>(".dornic/issues/a.md", ErrBlankLog);
  EXPECT_EQ(change.Message(), ".dornic/issues/a.md: the log text is empty");
  EXPECT_TRUE(platform::Is(change, ErrBlankLog));
}

}  // namespace
}  // namespace dornic::ops
