#include "rawfm/codefence.h"

#include <gtest/gtest.h>

#include "rawfm/lines.h"

namespace dornic::rawfm {
namespace {

// The ClosedCodeLines flags of text from index 0, as a string of 'c' (code)
// and '.' (not code), one per line.
std::string codeMap(std::string_view text, std::size_t from = 0) {
  std::vector<std::string_view> lines = SplitLines(text);
  std::vector<bool> flags = ClosedCodeLines(lines, from);
  EXPECT_EQ(flags.size(), lines.size());
  std::string out;
  for (bool f : flags) out.push_back(f ? 'c' : '.');
  return out;
}

// The IsCode answers of one scan fed every line of text.
std::string scanMap(std::string_view text) {
  CodeFence scan;
  std::string out;
  for (std::string_view line : SplitLines(text)) out.push_back(scan.IsCode(line) ? 'c' : '.');
  return out;
}

TEST(ClosedCodeLines, FenceRules) {
  struct Case {
    std::string_view text, want;
  };
  constexpr Case cases[] = {
      {"a\n```\nb\n```\nc", ".ccc."},
      {"````\n```\n````", "ccc"},                  // three do not close four
      {"```\nx\n`````  \t", "ccc"},                // a longer run with white space closes
      {"``` go `x`\nb\n```", "..."},               // a backtick after the run: no opener
      {"```go\nb\n```", "ccc"},
      {"~~~ `x`\n```\n~~~", "ccc"},                // tilde blocks may hold backtick lines
      {"~~~\n```\n```\n~~~", "cccc"},              // backticks never close a tilde block
      {"   ```\nx\n   ```", "ccc"},               // three spaces of indentation
      {"    ```\nx\n    ```", "..."},             // four spaces are no fence
      {"\t```\nx\n\t```", "..."},                  // a tab is not fence indentation
      {"```\nx\n``` y", "..."},                    // text after the run: no closer
      {"```\r\nx\r\n```\r", "ccc"},
      {"``\nx\n``", "..."},
      {"```\n```\n```\n```", "cccc"},
  };
  for (auto [text, want] : cases) {
    EXPECT_EQ(codeMap(text), want) << text;
    // Every block here is closed, so a plain scan agrees.
    if (want.find('c') != std::string_view::npos) {
      EXPECT_EQ(scanMap(text), want) << text;
    }
  }
}

TEST(ClosedCodeLines, UnclosedOpenerIsAnOrdinaryLine) {
  EXPECT_EQ(codeMap("```\n# heading\n~~~\nx\n~~~\nend"), "..ccc.");
  EXPECT_EQ(codeMap("````\na\n```\nb"), "....");
  // The plain scan, unlike ClosedCodeLines, makes the rest code.
  EXPECT_EQ(scanMap("```\n# heading"), "cc");
}

TEST(ClosedCodeLines, StartsCountingAtFrom) {
  // The front matter is never code, even when it holds fence-like lines.
  EXPECT_EQ(codeMap("---\n```\n---\nx\n```", 3), ".....");
  EXPECT_EQ(codeMap("---\n```\n---\n```\nx\n```", 3), "...ccc");
  EXPECT_EQ(codeMap("```\nx\n```", 7), "...");

  std::vector<std::string> owned{"```", "x", "```"};
  EXPECT_EQ(ClosedCodeLines(owned, 0), (std::vector<bool>{true, true, true}));
}

TEST(CodeFence, ReportsWhetherABlockIsOpen) {
  CodeFence scan;
  EXPECT_FALSE(scan.InBlock());
  EXPECT_TRUE(scan.IsCode("~~~~"));
  EXPECT_TRUE(scan.InBlock());
  EXPECT_TRUE(scan.IsCode("~~~"));
  EXPECT_TRUE(scan.IsCode("~~~~~"));
  EXPECT_FALSE(scan.InBlock());
  EXPECT_FALSE(scan.IsCode("text"));
}

}  // namespace
}  // namespace dornic::rawfm
