/*
 * Pins down how alias names are collected from the front matter text, even where the YAML around
 * them is broken or holds a conflict. Each test passes a whole document to Aliases and compares
 * the names in order of first appearance, without duplicates.
 */
#include "rawfm/aliases.h"

#include <gtest/gtest.h>

namespace dornic::rawfm {
namespace {

using Names = std::vector<std::string>;

TEST(Aliases, ReadsAFlowListWhileTheYamlIsBroken) {
  EXPECT_EQ(Aliases("---\ntitle: [broken\naliases: [a, \"b\"]\nstatus: : :\n---\nbody\n"), (Names{"a", "b"}));
}

TEST(Aliases, GathersBothSidesOfAConflictInABlockListOnce) {
  // The three marker lines neither add a name nor end the block, so items from both sides are
  // collected. The second "shared" is dropped, and the first keeps its place.
  std::string data =
      "---\n"
      "aliases:\n"
      "  - shared\n"
      "<<<<<<< HEAD\n"
      "  - ours\n"
      "=======\n"
      "  - theirs\n"
      "  - shared\n"
      ">>>>>>> topic\n"
      "title: x\n"
      "---\n";
  EXPECT_EQ(Aliases(data), (Names{"shared", "ours", "theirs"}));
}

TEST(Aliases, ReadsOnlyColumnZeroKeysOfTheFrontMatter) {
  EXPECT_EQ(Aliases("---\n  aliases: [a]\nx:\n  aliases: [b]\n---\n"), Names{});
  EXPECT_EQ(Aliases("---\ntitle: x\n---\naliases: [a]\n"), Names{});
  EXPECT_EQ(Aliases("aliases: [a]\n---\n---\n"), Names{});  // no opening fence
  EXPECT_EQ(Aliases("---\naliases: [a]"), Names{"a"});      // a lone line after the fence
}

TEST(Aliases, ScansEveryLineOfAnUnclosedFrontMatter) {
  // With no closing fence, body text counts as front matter too, and names from repeated keys add
  // up.
  EXPECT_EQ(Aliases("---\ntitle: x\naliases: [a]\n\nbody text\naliases: [b]\n"), (Names{"a", "b"}));
}

TEST(Aliases, ValueForms) {
  struct Case {
    std::string_view frontmatter;
    Names want;
  };
  // In the carriage return case the bare hyphen and the blank line give no name, yet the block
  // goes on to c. A hyphen needs no space after it, as "-a" shows.
  const Case cases[] = {
      {"aliases: [ 'a' , \"b\", , c ]", {"a", "b", "c"}},
      {"aliases: [a, b", {"a", "b"}},                      // no closing bracket: the rest
      {"aliases: [a] [b]", {"a"}},                         // only before the first "]"
      {"aliases: [\"'a'\", '\"b\"']", {"a", "b"}},         // every quote at either end
      {"aliases: []", {}},
      {"aliases: a", {}},                                  // a single scalar
      {"aliases:\r\n- a\r\n-  b \r\n-\r\n\r\n- c\r", {"a", "b", "c"}},
      {"aliases:\n- a\ntitle: x\n- b", {"a"}},             // another line ends the block
      {"aliases:\n-a\n  -   \"b\"", {"a", "b"}},
      {"aliases: [a, b]\naliases: [b, c]", {"a", "b", "c"}},
      {"aliases:\t[x]", {"x"}},
      {"aliases:\u00A0[\u2003a\u3000, b\u0085]", {"a", "b"}},  // Unicode white space
      {"aliases:  \n  - x", {"x"}},
  };
  for (const auto& [frontmatter, want] : cases)
    EXPECT_EQ(Aliases("---\n" + std::string(frontmatter) + "\n---\nbody\n"), want) << frontmatter;
}

TEST(Aliases, BlockListStopsAtTheClosingFence) {
  EXPECT_EQ(Aliases("---\naliases:\n- a\n---\n- b\n"), Names{"a"});
}

}  // namespace
}  // namespace dornic::rawfm
