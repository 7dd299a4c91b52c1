/*
 * Fixes the rules for ids and aliases and the wording used when one is broken. ValidateID and
 * ValidateAlias judge a single word, and CheckAliases applies the alias rule to a node's whole
 * list, splitting it into kept aliases and problems. RenameAliases and IDOf are plain
 * transformations: one updates an alias list when an id changes, the other takes an id from a
 * path. Rule order matters throughout, because only the first broken rule is reported.
 */
#include "tree/ids.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tree/errors.h"

namespace dornic::tree {
namespace {

using platform::Is;

TEST(ValidateID, AcceptsValidIDs) {
  // a-b-c-d has the most words allowed, four, and the last id is exactly 40 bytes long, so both
  // limits are inclusive.
  for (std::string_view id : {"a", "login-form", "a-b-c-d", "x1-2y", "aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd"}) {
    EXPECT_FALSE(ValidateID(id)) << id;
    EXPECT_EQ(brokenIDRule(id), "") << id;
  }
}

TEST(ValidateID, NamesTheFirstBrokenRuleInOrder) {
  struct Case {
    // Owned strings, because some cases are built at run time and a string_view of those
    // temporaries would dangle.
    std::string id, want;
  };
  // Several ids break two rules to pin the order. A valid multi-byte letter is named whole, while
  // a stray byte appears twice in different forms: escaped as \xff inside the quoted id, and as
  // the replacement character U+FFFD where the character is named.
  const Case cases[] = {
      {"", R"(invalid id "": empty word; join words with single hyphens)"},
      {"-a", R"(invalid id "-a": empty word; join words with single hyphens)"},
      {"a-", R"(invalid id "a-": empty word; join words with single hyphens)"},
      {"a--b", R"(invalid id "a--b": empty word; join words with single hyphens)"},
      // Length is judged first, in bytes, even with upper-case letters.
      {std::string(41, 'A'), R"(invalid id "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA": longer than 40 characters)"},
      {std::string(41, 'a'), R"(invalid id "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": longer than 40 characters)"},
      {"a-b-c-d-e", R"(invalid id "a-b-c-d-e": 5 words, at most 4)"},
      {"Login_form", R"(invalid id "Login_form": upper-case letter "L"; ids are lower-case)"},
      // The whole id is searched for upper case before the underscore counts.
      {"login_Form", R"(invalid id "login_Form": upper-case letter "F"; ids are lower-case)"},
      {"login_form", R"(invalid id "login_form": character "_" not allowed; use a-z, 0-9 and hyphens)"},
      {"login.form", R"(invalid id "login.form": character "." not allowed; use a-z, 0-9 and hyphens)"},
      {"caf\xc3\xa9", "invalid id \"caf\xc3\xa9\": character \"\xc3\xa9\" not allowed; use a-z, 0-9 and hyphens"},
      {"a\xff", "invalid id \"a\\xff\": character \"\xef\xbf\xbd\" not allowed; use a-z, 0-9 and hyphens"},
      // 39 bytes with a two-byte letter last: passes the length rule.
      {std::string(37, 'a') + "\xc3\xa9",
       std::string("invalid id \"") + std::string(37, 'a') +
           "\xc3\xa9\": character \"\xc3\xa9\" not allowed; use a-z, 0-9 and hyphens"},
      // Words are counted last: an underscore in five words names the underscore.
      {"a-b-c-d-e_", R"(invalid id "a-b-c-d-e_": character "_" not allowed; use a-z, 0-9 and hyphens)"},
  };
  for (const auto& c : cases) {
    auto err = ValidateID(c.id);
    ASSERT_TRUE(err) << c.id;
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_TRUE(Is(err, ErrInvalidID));
  }
}

TEST(FirstRune, GivesReplacementForInvalidStart) {
  EXPECT_EQ(firstRune("\xc3\xa9x"), "\xc3\xa9");
  // A lone continuation byte, and below it a lead byte with nothing after it, both give U+FFFD, so
  // a message never carries half a character.
  EXPECT_EQ(firstRune("\x80"), "\xef\xbf\xbd");
  EXPECT_EQ(firstRune("\xc3"), "\xef\xbf\xbd");
}

TEST(ValidateAlias, AcceptsDotsAndRefusesOtherCharacters) {
  // Aliases are judged by their characters alone, so "-" and "." pass although an id may not have
  // empty words.
  for (std::string_view a : {"ui.theme", "a", "1.2-x", "-", "."}) EXPECT_FALSE(ValidateAlias(a)) << a;
  // The trailing newline in the last one must count as a character; a match that stops before it
  // would let the alias through.
  for (std::string_view a : {"", "SSO", "a b", "a_b", "a\n"}) {
    auto err = ValidateAlias(a);
    ASSERT_TRUE(err) << a;
    EXPECT_TRUE(Is(err, ErrInvalidAlias));
  }
  EXPECT_EQ(ValidateAlias("SSO").Message(), R"(invalid alias "SSO": must use only a-z, 0-9, dots and hyphens)");
  EXPECT_EQ(ValidateAlias("").Message(), R"(invalid alias "": must use only a-z, 0-9, dots and hyphens)");
}

TEST(CheckAliases, ReportsInvalidRepeatedAndOwnIDInListOrder) {
  // Traced in list order: sso is kept, SSO breaks the pattern, the second sso is a repeat, and
  // login is the node's own id. That leaves one kept alias and three problems.
  auto got = CheckAliases("x/login.md", "issue", "login", {"sso", "SSO", "sso", "login"});
  EXPECT_EQ(got.Kept, std::vector<std::string>{"sso"});
  ASSERT_EQ(got.Problems.size(), 3u);
  EXPECT_EQ(got.Problems[0]->Alias, "SSO");
  EXPECT_TRUE(Is(got.Problems[0]->Err, ErrInvalidAlias));
  EXPECT_EQ(got.Problems[1]->Message(), R"(x/login.md: alias "sso" is listed twice)");
  EXPECT_EQ(got.Problems[2]->Message(), R"(x/login.md: alias "login" repeats the issue's own id)");
  for (int i : {1, 2}) {
    // A repeated alias answers to both sentinels, so a caller looking for duplicates in general
    // finds it too.
    EXPECT_TRUE(Is(platform::Error(got.Problems[i]), ErrRepeatedAlias));
    EXPECT_TRUE(Is(platform::Error(got.Problems[i]), ErrDuplicate));
    EXPECT_EQ(got.Problems[i]->Path, "x/login.md");
  }
}

TEST(CheckAliases, UsesTheCallersNoun) {
  for (std::string_view noun : {"issue", "Note", "node"}) {
    auto got = CheckAliases("p.md", noun, "p", {"p"});
    ASSERT_EQ(got.Problems.size(), 1u);
    // The noun goes into the text as given, capital letter included.
    EXPECT_EQ(got.Problems[0]->Detail(), fmt::format("alias \"p\" repeats the {}'s own id", noun));
  }
}

TEST(CheckAliases, RepeatsOfRefusedAndValidAliases) {
  // A refused alias still counts as seen, but the pattern check comes first.
  auto invalid = CheckAliases("p", "node", "p", {"A", "A"});
  // Both entries are reported as invalid; the second is not called a repeat.
  ASSERT_EQ(invalid.Problems.size(), 2u);
  for (auto& p : invalid.Problems) EXPECT_TRUE(Is(p->Err, ErrInvalidAlias));
  EXPECT_TRUE(invalid.Kept.empty());

  auto thrice = CheckAliases("p", "node", "p", {"a", "a", "a"});
  EXPECT_EQ(thrice.Kept, std::vector<std::string>{"a"});
  // The first a is kept and each later one is a problem of its own, so three copies give two.
  ASSERT_EQ(thrice.Problems.size(), 2u);
  for (auto& p : thrice.Problems) EXPECT_EQ(p->Detail(), R"(alias "a" is listed twice)");

  // The own id listed twice: own-id wins over listed-twice both times.
  auto own = CheckAliases("p", "node", "p", {"p", "p"});
  ASSERT_EQ(own.Problems.size(), 2u);
  for (auto& p : own.Problems) EXPECT_EQ(p->Detail(), R"(alias "p" repeats the node's own id)");
}

TEST(RenameAliases, DropsNewIDAndAppendsOldID) {
  using V = std::vector<std::string>;
  // The arguments are the list, the old id and the new id. b becomes the node's id and may no
  // longer be its alias, while x goes to the end so the old name still leads to the node.
  EXPECT_EQ(RenameAliases({"a", "b"}, "x", "b"), (V{"a", "x"}));
  EXPECT_EQ(RenameAliases({}, "x", "y"), (V{"x"}));
  // With old and new id equal the list comes back unchanged, and x is not added as an alias of
  // itself.
  EXPECT_EQ(RenameAliases({"b", "a"}, "x", "x"), (V{"b", "a"}));
  EXPECT_EQ(RenameAliases({}, "x", "x"), V{});
  // The old id is appended without looking for an earlier copy.
  EXPECT_EQ(RenameAliases({"x", "y", "y"}, "x", "y"), (V{"x", "x"}));
}

TEST(IDOf, TakesTheLastElementLessOneMd) {
  struct Case {
    std::string_view in, want;
  };
  // Both slashes separate elements, trailing ones are ignored, and a single .md is cut, so x.md.md
  // gives x.md. Nothing is validated here: results such as "", "." and "/" would fail ValidateID.
  constexpr Case cases[] = {
      {"a/b.md", "b"},    {"a\\b.md", "b"}, {"b", "b"},   {"a/b/", "b"},   {"x.md.md", "x.md"},
      {"a/.md", ""},      {"", "."},        {"///", "/"}, {"a\\b\\", "b"}, {".dornic/issues/c.md", "c"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(IDOf(in), want) << in;
}

}  // namespace
}  // namespace dornic::tree
