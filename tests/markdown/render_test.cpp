/*
 * Compares whole rendered Markdown texts with expected lines. Render escapes the body, splits it
 * into blocks, styles the inline spans and wraps to the width, and it returns the lines together
 * with the position of each link that can be followed. The tests give every style its own colour
 * code and rewrite the codes as short tags, so an expected line shows which style covers which
 * text. Links become followable only through a predicate passed in the options.
 */
#include "markdown/render.h"

#include <gtest/gtest.h>

#include <set>

#include "markdown/layout.h"

namespace dornic::markdown {
namespace {

using tui::Color;
using tui::Style;

// A theme whose every style is told apart by one SGR code.
Theme distinct() {
  Theme th;
  th.Bold = Style{}.Bold();
  th.Underline = Style{}.Underline();
  th.Heading = Style{}.Foreground(Color::Index(1));
  th.Code = Style{}.Foreground(Color::Index(2));
  th.CodeBlock = Style{}.Foreground(Color::Index(3));
  th.Rule = Style{}.Foreground(Color::Index(4));
  th.Link = Style{}.Foreground(Color::Index(5));
  th.Inert = Style{}.Foreground(Color::Index(6));
  th.Quote = Style{}.Foreground(Color::Index(7));
  return th;
}

// The line with its styling sequences written as tags, for reading goldens.
std::string tags(std::string s) {
  // Colour indexes 1 to 7 come out as codes 31 to 37. A style added to the theme above needs its
  // own code and an entry here, or its raw escape sequence stays in the compared line.
  static const std::pair<std::string_view, std::string_view> kTags[] = {
      {"\x1b[m", "{/}"},   {"\x1b[1m", "{B}"},  {"\x1b[4m", "{U}"},  {"\x1b[31m", "{H}"}, {"\x1b[32m", "{C}"},
      {"\x1b[33m", "{K}"}, {"\x1b[34m", "{R}"}, {"\x1b[35m", "{L}"}, {"\x1b[36m", "{I}"}, {"\x1b[37m", "{Q}"},
  };
  for (auto [seq, tag] : kTags)
    for (std::size_t at = s.find(seq); at != std::string::npos; at = s.find(seq, at + tag.size()))
      s.replace(at, seq.size(), tag);
  return s;
}

std::vector<std::string> tagged(const Rendered& r) {
  std::vector<std::string> out;
  for (const auto& l : r.Lines) out.push_back(tags(l));
  return out;
}

Options knownIDs(std::set<std::string> ids) {
  // The set moves into the predicate, so the options own their ids and outlive the argument.
  return Options{[ids = std::move(ids)](std::string_view s) { return ids.contains(std::string(s)); }};
}

using Lines = std::vector<std::string>;

struct Case {
  std::string text;
  int width;
  Lines want;
};

void expectLines(const std::vector<Case>& cases, const Options& opts = {}) {
  for (const auto& c : cases) {
    // The text is repeated in the failure message because all cases of a table share this one
    // line.
    const Rendered r = Render(distinct(), c.text, c.width, opts);
    EXPECT_EQ(tagged(r), c.want) << testing::PrintToString(c.text) << " in " << c.width;
  }
}

TEST(Render, Blocks) {
  // Outside a fence a run of blank lines shrinks to one; inside it every line stays, and the
  // two-cell indent is printed even for an empty one. Markers count towards the width: "- one two
  // three" in 9 cells leaves 7, exactly "one two", and "three" hangs below the text. Quotes and
  // list items drop their marker when no cell would be left for text. Four leading spaces stop ">"
  // from being a quote.
  expectLines({
      {"", 20, {""}},
      {"```", 20, {""}},
      {"a\n\n\n\nb", 20, {"a", "", "b"}},
      {"\n\na", 20, {"", "a"}},
      {"```\n\n\n\n```", 20, {"  ", "  ", "  "}},
      {"```go\nx := 1\n\tf()\n```\nafter", 20, {"  {K}x := 1{/}", "  {K}    f(){/}", "after"}},
      {"```\nabcdefgh", 6, {"  {K}abcd{/}", "  {K}efgh{/}"}},  // unclosed: to the end
      {"```\n**no** `spans`\n```", 30, {"  {K}**no** `spans`{/}"}},
      {"a\tb", 20, {"a    b"}},
      {"# Title", 20, {"{H}Title{/}"}},
      {"### Title with `code` and **marks** ##", 60, {"{H}Title with `code` and **marks** ##{/}"}},
      {"#NoSpace", 20, {"#NoSpace"}},
      {"####### seven", 20, {"####### seven"}},
      {"- item", 20, {"\xe2\x80\xa2 item"}},
      {"+ item", 20, {"\xe2\x80\xa2 item"}},
      {"* item", 20, {"\xe2\x80\xa2 item"}},
      {"3)   item", 20, {"3) item"}},
      {"12. item", 20, {"12. item"}},
      {"-word", 20, {"-word"}},
      {"  - nested", 20, {"  \xe2\x80\xa2 nested"}},
      {"- one two three", 9, {"\xe2\x80\xa2 one two", "  three"}},
      {"- abc", 2, {"ab", "c"}},  // no room for the marker and one cell: no marker
      {"> quoted", 20, {"{Q}\xe2\x94\x82{/} quoted"}},
      {"> > deep", 20, {"{Q}\xe2\x94\x82{/} {Q}\xe2\x94\x82{/} deep"}},
      {">>deep", 20, {"{Q}\xe2\x94\x82{/} {Q}\xe2\x94\x82{/} deep"}},
      {"   > three spaces", 30, {"{Q}\xe2\x94\x82{/} three spaces"}},
      {"    > four spaces", 30, {"    > four spaces"}},
      {"> # Heading", 20, {"{Q}\xe2\x94\x82{/} {H}Heading{/}"}},
      {"> abc", 2, {"ab", "c"}},  // narrower than a bar and one cell: no bar
      {"line one\nline two", 20, {"line one", "line two"}},
      {"abc", 0, {"a", "b", "c"}},  // width 0 renders as 1
  });
}

TEST(Render, EscapesTheBodyFirst) {
  // Escaping comes before any styling, so control sequences in the body show up as text and cannot
  // colour the output or pass for the renderer's own link markers. Lines split at the line feed
  // alone, which leaves a carriage return visible as \x0d.
  expectLines({
      {"a\r\nb\r\n", 20, {"a\\x0d", "b\\x0d", ""}},
      {"x\x1b[31my", 20, {"x\\x1b[31my"}},
      {"\x1b_dornic-link:0\x1b\\id", 40, {"\\x1b_dornic-link:0\\x1b\\id"}},
      {"bad \xff byte", 20, {"bad \\xff byte"}},
  });
}

TEST(Render, InlineSpans) {
  // Spans close at the first fitting end: "***w***" opens with two stars, holds "*w", closes at
  // the next two and leaves one star over. A code span keeps its content as it is, bold marks
  // included. An unclosed mark stays text. With no predicate in the options, links take the inert
  // style.
  expectLines({
      {"a **bold** b", 20, {"a {B}bold{/} b"}},
      {"***w***", 20, {"{B}*w{/}*"}},
      {"`**x**`", 20, {"{C}**x**{/}"}},
      {"<u>under</u>", 20, {"{U}under{/}"}},
      {"**open only", 20, {"**open only"}},
      {"`open only", 20, {"`open only"}},
      {"<u>open", 20, {"<u>open"}},
      {"single *star* and _under_", 40, {"single *star* and _under_"}},
      {"\\*not escaped\\*", 20, {"\\*not escaped\\*"}},
      {"<https://x.org/a>", 30, {"{I}https://x.org/a{/}"}},
      {"<abc-1>", 20, {"<abc-1>"}},
      {"<https://x.org/a b>", 30, {"<https://x.org/a b>"}},
      {"[text](https://x.org)", 30, {"{I}text{/}"}},
      {"[a [b]](x)", 30, {"[a [b]](x)"}},
      {"[text]()", 30, {"[text]()"}},
      {"[text](  <x>  \"title\")", 30, {"{I}text{/}"}},
      {"\xc3\xa9**\xc3\xa9**", 20, {"\xc3\xa9{B}\xc3\xa9{/}"}},
  });
}

TEST(Render, FollowableLinks) {
  const Options opts = knownIDs({"abc-1", "note-x"});
  // A link is its id, line, first column and width, the last two in cells and not bytes: the wide
  // character before "abc-1" takes 2 cells and the space 1, so the link starts at 3. Bullets and
  // quote bars count as well. In "> `abc-1` and `note-x`" the bar and space take 2, "abc-1" 5 and
  // " and " 5, which puts the second link at 12.
  struct LinkCase {
    std::string text;
    int width;
    Lines want;
    std::vector<Link> links;
  };
  const LinkCase cases[] = {
      {"see `abc-1` now", 30, {"see {L}abc-1{/} now"}, {{"abc-1", 0, 4, 5}}},
      {"see `abc-2` now", 30, {"see {C}abc-2{/} now"}, {}},
      {"[the issue](abc-1)", 30, {"{L}the issue{/}"}, {{"abc-1", 0, 0, 9}}},
      {"x [](note-x)", 30, {"x {L}note-x{/}"}, {{"note-x", 0, 2, 6}}},
      {"[gone](abc-9)", 30, {"{I}gone{/}"}, {}},
      {"\xe6\x97\xa5 `abc-1`", 30, {"\xe6\x97\xa5 {L}abc-1{/}"}, {{"abc-1", 0, 3, 5}}},
      {"[one two](abc-1)", 5, {"{L}one{/}", "{L}two{/}"}, {{"abc-1", 0, 0, 3}, {"abc-1", 1, 0, 3}}},
      {"- [one two](abc-1)", 7, {"\xe2\x80\xa2 {L}one{/}", "  {L}two{/}"}, {{"abc-1", 0, 2, 3}, {"abc-1", 1, 2, 3}}},
      {"> `abc-1` and `note-x`", 30, {"{Q}\xe2\x94\x82{/} {L}abc-1{/} and {L}note-x{/}"},
       {{"abc-1", 0, 2, 5}, {"note-x", 0, 12, 6}}},
      {"# `abc-1`", 30, {"{H}`abc-1`{/}"}, {}},
      {"```\n`abc-1`\n```", 30, {"  {K}`abc-1`{/}"}, {}},
  };
  for (const auto& c : cases) {
    const Rendered r = Render(distinct(), c.text, c.width, opts);
    EXPECT_EQ(tagged(r), c.want) << c.text;
    EXPECT_EQ(r.Links, c.links) << c.text;
  }
  // Without a predicate nothing is followable.
  EXPECT_TRUE(Render(distinct(), "`abc-1`", 30).Links.empty());
}

TEST(Render, Tables) {
  const Options opts = knownIDs({"abc-1"});
  // Columns are joined by a bar with a space on either side, 3 cells in all, so a rule has one
  // dash more than the width of each outer column. The table ends at "solo", which has no pipe. In
  // the last case 10 cells less the bar leave 7, under the 8 that two columns need at their floor.
  expectLines(
      {
          // Left and right alignment, a header and two rows.
          {"| a | b |\n|:--|--:|\n| xx | y |\n| z | ww |", 20,
           {"{B}a{/} {R} \xe2\x94\x82 {/} {B}b{/}",
            "{R}\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xbc\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80{/}",
            "xx{R} \xe2\x94\x82 {/} y",
            "{R}\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xbc\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80{/}",
            "z {R} \xe2\x94\x82 {/}ww"}},
          // A delimiter row of one cell under two header cells: no table.
          {"a | b\n---\nc | d", 20, {"a | b", "---", "c | d"}},
          // Extra cells are cut, missing ones empty; an escaped pipe is text.
          {"a | b\n-|-\n1 | 2 | 3\nx\\|y |\nsolo\n\nafter", 20,
           {"{B}a{/}  {R} \xe2\x94\x82 {/}{B}b{/}",
            "{R}\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xbc\xe2\x94\x80\xe2\x94\x80{/}",
            "1  {R} \xe2\x94\x82 {/}2",
            "{R}\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xbc\xe2\x94\x80\xe2\x94\x80{/}",
            "x|y{R} \xe2\x94\x82 {/} ",
            "solo", "", "after"}},
          // A table that cannot fit renders its lines as text.
          {"aaaaaaaaaa | bbbbbbbb\n-|-\n1|2", 10, {"aaaaaaaaaa", "| bbbbbbbb", "-|-", "1|2"}},
      },
      opts);
}

TEST(Render, ShrinksTheWideColumnToFit) {
  const std::string wide(30, 'w'), narrow(10, 'n');
  // The unstyled theme adds no escape sequences, so lines can be compared as they are. Of 30 cells
  // the bar takes 3; the narrow column keeps its 10 and the wide one gets 17.
  const Rendered r = Render(Theme{}, "a | b\n-|-\n" + wide + " | " + narrow, 30);
  ASSERT_EQ(r.Lines.size(), 4u);  // the header, the rule, the row's two lines
  for (const auto& line : r.Lines) EXPECT_EQ(Measure{}.Width(line), 30) << line;
  EXPECT_EQ(r.Lines[2], std::string(17, 'w') + " \xe2\x94\x82 " + narrow);
  // The 30 letters split into 17 and 13. The short rest is padded by 4 cells, and the other column
  // is filled with blanks, so the bar stays in line.
  EXPECT_EQ(r.Lines[3], std::string(13, 'w') + "     \xe2\x94\x82 " + std::string(10, ' '));
  // In 10 cells the columns cannot shrink enough: the lines render as text.
  EXPECT_EQ(Render(Theme{}, "a | b\n-|-\n" + wide + " | " + narrow, 10).Lines,
            (Lines{"a | b", "-|-", "wwwwwwwwww", "wwwwwwwwww", "wwwwwwwwww", "|", "nnnnnnnnnn"}));
}

TEST(Render, BoldWrappedOverLinesIsReopened) {
  // Each line closes its own styling, so a line drawn alone does not colour what follows it.
  expectLines({{"**bold words**", 5, {"{B}bold{/}", "{B}words{/}"}}});
}

TEST(Render, WrapsTableCellsKeepingLinks) {
  // Of 9 cells 6 are left for the columns. The second keeps 1 and the first gets 5, too few for
  // the 7 of "one two", so the cell wraps.
  const Rendered r = Render(distinct(), "h | k\n-|-\n[one two](abc-1) | x", 9, knownIDs({"abc-1"}));
  EXPECT_EQ(tagged(r), (Lines{"{B}h{/}    {R} \xe2\x94\x82 {/}{B}k{/}",
                              "{R}\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
                              "\xe2\x94\xbc\xe2\x94\x80\xe2\x94\x80{/}",
                              "{L}one{/}  {R} \xe2\x94\x82 {/}x", "{L}two{/}  {R} \xe2\x94\x82 {/} "}));
  EXPECT_EQ(r.Links, (std::vector<Link>{{"abc-1", 2, 0, 3}, {"abc-1", 3, 0, 3}}));
}

}  // namespace
}  // namespace dornic::markdown
