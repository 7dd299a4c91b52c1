/*
 * Checks how Split cuts a file into frontmatter and body at two --- lines, how it normalises line
 * endings, and what it reports when a fence is absent. The error tests come first because the
 * Split failures are then checked through the same type, both as printed text and as an Error
 * found with platform::As.
 */
#include "frontmatter/decode.h"

#include <gtest/gtest.h>

#include "frontmatter/error.h"

namespace dornic::frontmatter {
namespace {

TEST(Error, PrintsThePathAndTheLineWhenThereIsOne) {
  EXPECT_EQ(MakeError("a.md", 3, "bad").Message(), "a.md:3: bad");
  // Zero and negative lines mean that no line is known, so the number and its colon are left out.
  EXPECT_EQ(MakeError("a.md", 0, "bad").Message(), "a.md: bad");
  EXPECT_EQ(MakeError("a.md", -1, "bad").Message(), "a.md: bad");
  // As has to find the Error beneath the added context, with its fields unchanged.
  platform::Error err = platform::Wrap(MakeError("a.md", 7, "bad"), "read");
  const Error* e = platform::As<Error>(err);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "a.md");
  EXPECT_EQ(e->line, 7);
  EXPECT_EQ(e->message, "bad");
}

TEST(Split, CutsAtTheTwoFences) {
  struct Case {
    std::string_view data, frontmatter, body;
  };
  // The first exact --- line after the opening one closes the frontmatter; later ones are body
  // text, as in the fourth case. The closing fence may end the data without a line feed.
  constexpr Case cases[] = {
      {"---\n---\n", "", ""},
      {"---\ntitle: x\n---\nbody\n", "title: x\n", "body\n"},
      {"---\ntitle: x\n---", "title: x\n", ""},             // last line without a line feed
      {"---\n---\n\ntext\n---\nmore", "", "\ntext\n---\nmore"},  // a blank line belongs to the body
      {"---\r\n---\r\n", "", ""},
      {"---\na\n--- \n---\nb", "a\n--- \n", "b"},            // "--- " is not a fence
  };
  for (auto [data, frontmatter, body] : cases) {
    auto parts = Split("p.md", data, "an issue");
    ASSERT_TRUE(parts) << data << ": " << parts.error().Message();
    EXPECT_EQ(parts->frontmatter, frontmatter) << data;
    EXPECT_EQ(parts->body, body) << data;
  }
}

TEST(Split, LineEndingsLoseEveryCarriageReturnBeforeALineFeed) {
  // Traced: "x\r\r\n" becomes "x\n", but the CR inside "lone\rcr" and the one ending the data
  // stay, since no line feed follows them.
  auto parts = Split("p.md", "---\r\ntitle: x\r\r\n---\r\nline\r\r\nlone\rcr\r\nlast\r", "a Note");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->frontmatter, "title: x\n");
  EXPECT_EQ(parts->body, "line\nlone\rcr\nlast\r");
  // Without any CR LF pair a text is left as it is.
  parts = Split("p.md", "---\na: b\r\n---\nx\ry\r", "a Note");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->frontmatter, "a: b\n");
  EXPECT_EQ(parts->body, "x\ry\r");
  parts = Split("p.md", "---\na\rb\n---\nc\r\r\n", "a Note");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->frontmatter, "a\rb\n");
  EXPECT_EQ(parts->body, "c\n");
}

TEST(Split, FailsAtLineOneWithoutBothFences) {
  struct Case {
    std::string_view data, message;
  };
  // The opening line is stricter than later ones: "---\r\n" is accepted elsewhere, yet "---\r\r\n"
  // fails here, as do a byte order mark, a trailing space and a bare "---" without a line feed.
  constexpr Case cases[] = {
      {"", "p.md:1: a Note file must start with a --- line"},
      {"---", "p.md:1: a Note file must start with a --- line"},
      {"\xEF\xBB\xBF---\n---\n", "p.md:1: a Note file must start with a --- line"},
      {"--- \n---\n", "p.md:1: a Note file must start with a --- line"},
      {"---\r\r\n---\n", "p.md:1: a Note file must start with a --- line"},
      {"title: x\n---\n", "p.md:1: a Note file must start with a --- line"},
      {"---\n", "p.md:1: the frontmatter opened here is never closed by a --- line"},
      {"---\ntitle: x\n--- ", "p.md:1: the frontmatter opened here is never closed by a --- line"},
      {"---\ntitle: x\n----\n", "p.md:1: the frontmatter opened here is never closed by a --- line"},
  };
  for (auto [data, message] : cases) {
    auto parts = Split("p.md", data, "a Note");
    ASSERT_FALSE(parts) << data;
    EXPECT_EQ(parts.error().Message(), message) << data;
    ASSERT_NE(platform::As<Error>(parts.error()), nullptr);
    EXPECT_EQ(platform::As<Error>(parts.error())->line, 1);
  }
}

}  // namespace
}  // namespace dornic::frontmatter
