/*
 * Pins down how the Log section of an issue is recognised, read, extended and cut out. The tests
 * climb from single lines to parseLog over a whole text, then to AppendLog and SplitLog on the
 * Body of an Issue, and end with LogSection::render. parseLog and LogEntries accept a file with
 * its front matter, while AppendLog and SplitLog see the body alone. One test changes the time
 * zone of the whole process and has to put it back.
 */
#include "issue/log.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "issue/issue.h"

namespace dornic::issue {
namespace {

using namespace std::chrono;
using V = std::vector<std::string>;

const sys_seconds kMorning = sys_days(year(2026) / 10 / 11) + hours(9) + minutes(30);
// A fixed instant at offset zero keeps the expected date the same on every machine. It is built
// from kMorning and must stay below it, since constants like these are initialised in the order of
// their definition.
const platform::Time kAt{kMorning, minutes(0)};
// Has to agree with kAt and with the default author and text of appended, because the insertion
// table builds its expected bodies around this line.
constexpr std::string_view kEntry = "- 2026-10-11 ann: did it\n";

std::string appended(std::string_view body, std::string_view author = "ann", std::string_view text = "did it",
                     const platform::Time& at = kAt) {
  Issue rec;
  rec.Body = std::string(body);
  return rec.AppendLog(at, author, text).Body;
}

TEST(LogLines, HeadingBoundaryAndContinuation) {
  struct Case {
    std::string_view line;
    bool heading, boundary;
  };
  // A heading may have trailing white space but no indent, and its case counts. A line can be a
  // boundary without being the Log heading: "## log" ends a section, and so does a bare "#". "###
  // Sub" is no boundary, so deeper headings stay inside the Log, and "#\tx" is none because a
  // space must follow the marks.
  constexpr Case kCases[] = {
      {"## Log", true, true},    {"## Log  \t", true, true}, {" ## Log", false, false}, {"## log", false, true},
      {"##Log", false, false},   {"##  Log", false, true},  {"## Logs", false, true},  {"## Log.", false, true},
      {"#", false, true},        {"##", false, true},       {"##\n\n", false, true},   {"# Top", false, true},
      {"### Sub", false, false}, {"#x", false, false},      {"#\tx", false, false},    {"", false, false},
      {"##\t", false, false},    {" # a", false, false},
  };
  for (auto [line, heading, boundary] : kCases) {
    EXPECT_EQ(isLogHeading(line), heading) << line;
    EXPECT_EQ(isSectionBoundary(line), boundary) << line;
  }

  struct Cont {
    V lines;
    bool want;
  };
  // Blank lines are skipped and the first line with text decides: it needs two leading spaces. So
  // "", "x", "  y" is no continuation, since x comes before the indented line, and blank lines
  // alone are none either.
  const Cont conts[] = {
      {{}, false},          {{"", " \t"}, false},   {{"", "  x"}, true}, {{"  x"}, true},
      {{" x"}, false},      {{"\tx"}, false},       {{"", "x", "  y"}, false},
  };
  for (const auto& c : conts) {
    // The views point into c.lines, which outlives them.
    std::vector<std::string_view> views(c.lines.begin(), c.lines.end());
    EXPECT_EQ(isLogContinuation(views), c.want) << testing::PrintToString(c.lines);
  }
}

TEST(LogLines, EntryPattern) {
  struct Case {
    std::string_view line;
    bool want;
  };
  // The date is checked for its digits and not against the calendar, so 9999-99-99 passes. The
  // author starts right after one space, holds no colon and ends at a colon followed by a space or
  // the end of the line: "ann:" passes, while "ann:x" and "a:b: c" do not. Digits outside ASCII do
  // not count as digits.
  constexpr Case kCases[] = {
      {"- 2026-10-11 ann: did", true},
      {"- 2026-10-11 ann:", true},
      {"- 2026-10-11 Ann Lee: x: y", true},
      {"- 9999-99-99 ann: x", true},
      // A vertical tab is not white space to the pattern.
      {"- 2026-10-11 \vann: x", true},
      {"- 2026-10-11 \xc3\xa9: x", true},
      {"- 2026-10-11 \xff\xfe: x", true},
      {"- 2026-10-11 ann:x", false},
      {"- 2026-10-11 a:b: c", false},
      {"- 2026-10-11 ann", false},
      {"- 2026-10-11 : x", false},
      {"- 2026-10-11  ann: x", false},
      {"- 2026-10-11 \tann: x", false},
      {"- 2026-10-11 \fann: x", false},
      {"- 26-10-11 ann: x", false},
      {"-  2026-10-11 ann: x", false},
      {"  - 2026-10-11 ann: x", false},
      {"* 2026-10-11 ann: x", false},
      {"- \xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa6-10-11 ann: x", false},
  };
  for (auto [line, want] : kCases) EXPECT_EQ(isLogEntryLine(line), want) << line;
}

TEST(ParseLog, FindsHeadingLeadAndEntries) {
  // The blank line between "two" and "three" belongs to the first entry because an indented line
  // follows it. The blank lines before "## Next" belong to no entry and lie beyond the end of the
  // section.
  const std::string lf =
      "---\ntitle: T\n---\nintro\n## Log\n\n- 2026-10-11 ann: one\n  two\n\n  three\n- 2026-10-12 bob: x\n\n\n"
      "## Next\nrest\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& data : {lf, crlf}) {
    ParsedLog got = parseLog(data);
    ASSERT_TRUE(got.isEntryOnly);
    ASSERT_TRUE(got.section.isPresent);
    EXPECT_EQ(got.section.heading, "## Log");
    EXPECT_EQ(got.section.lead, V{""});
    // The same expectation serves both inputs: inside an entry the line breaks are plain line
    // feeds, even when the file has CR LF.
    EXPECT_EQ(got.section.entries, (V{"- 2026-10-11 ann: one\n  two\n\n  three", "- 2026-10-12 bob: x"}));
    EXPECT_EQ(got.section.start, data.find("## Log"));
    // end lies before the line break (and its carriage return) of "bob: x".
    EXPECT_EQ(got.section.end, data.find("bob: x") + 6);
    std::string_view newline = data == crlf ? "\r\n" : "\n";
    // Reading loses nothing: rendering with the file's own line break gives back the exact bytes
    // between start and end.
    EXPECT_EQ(got.section.render(newline), data.substr(got.section.start, got.section.end - got.section.start));
    EXPECT_EQ(LogEntries(data).entries, got.section.entries);
  }
}

// The two flags together tell three situations apart. With isPresent false, a true isEntryOnly
// means the text has no Log, and a false one means there is a Log that holds something other than
// dated entries. Such a Log yields no entries at all, not even the well-formed ones in it.
TEST(ParseLog, ShapesOfTheSection) {
  struct Case {
    const char* name;
    std::string_view data;
    bool present, entryOnly;
    V entries;
  };
  const Case cases[] = {
      {"no log", "---\n---\nbody\n", false, true, {}},
      {"heading alone", "---\n---\n## Log \t\n\n\n", true, true, {}},
      {"no front matter", "## Log\n- 2026-10-11 a: x\n", true, true, {"- 2026-10-11 a: x"}},
      {"blank line between entries", "## Log\n- 2026-10-11 a: x\n\n- 2026-10-12 b: y\n", false, false, {}},
      {"sub-heading", "## Log\n- 2026-10-11 a: x\n### Sub\n", false, false, {}},
      {"paragraph", "## Log\n\nwords\n", false, false, {}},
      {"undated item", "## Log\n- 2026-10-11 a: x\n- todo\n", false, false, {}},
      {"tab indent", "## Log\n- 2026-10-11 a: x\n\tmore\n", false, false, {}},
      {"one-space indent", "## Log\n- 2026-10-11 a: x\n more\n", false, false, {}},
      {"heading in closed fence", "```\n## Log\n- 2026-10-11 a: x\n```\n", false, true, {}},
      {"unclosed fence hides nothing", "```\n## Log\n- 2026-10-11 a: x\n", true, true, {"- 2026-10-11 a: x"}},
      {"fence inside the log", "## Log\n- 2026-10-11 a: x\n  ```\n  # c\n  ```\n# End\n", true, true,
       {"- 2026-10-11 a: x\n  ```\n  # c\n  ```"}},
      {"second heading ends the first", "## Log\n- 2026-10-11 a: x\n## Log\n- 2026-10-12 b: y\n", true, true,
       {"- 2026-10-11 a: x"}},
      {"front matter comment", "---\n## Log\ntitle: T\n---\nbody\n", false, true, {}},
      {"front matter never closed", "---\ntitle: T\n## Log\n- 2026-10-11 a: x\n", false, true, {}},
      {"colon in author", "## Log\n- 2026-10-11 a:b: x\n", false, false, {}},
  };
  for (const auto& c : cases) {
    ParsedLog got = parseLog(c.data);
    EXPECT_EQ(got.section.isPresent, c.present) << c.name;
    EXPECT_EQ(got.isEntryOnly, c.entryOnly) << c.name;
    EXPECT_EQ(got.section.entries, c.entries) << c.name;
    LogEntryList list = LogEntries(c.data);
    EXPECT_EQ(list.isEntryOnly, c.entryOnly) << c.name;
    if (!c.present) {
      // A Log on the first line starts at 0 as well, so the offset alone cannot show that there is
      // none.
      EXPECT_EQ(got.section.start, 0u) << c.name;
    }
  }
  // Blank lines count as lead only when an entry follows them. Here the section ends right after
  // the heading, whose trailing white space is kept.
  ParsedLog alone = parseLog("x\n## Log \t\n\n");
  EXPECT_EQ(alone.section.heading, "## Log \t");
  EXPECT_EQ(alone.section.end, std::string_view("x\n## Log \t").size());
  EXPECT_TRUE(alone.section.lead.empty());
}

TEST(AppendLog, InsertsTheEntryWhereItBelongs) {
  struct Case {
    std::string_view body, before, after;  // want = before + entry + after
  };
  // Without a Log, a new one goes to the end after exactly one blank line, however many line
  // breaks the body ended with. In an existing Log the entry follows the last line with text, and
  // the blank lines before the next heading stay behind it. Text under "### Sub" is still part of
  // the Log, so the entry lands after it. With two Log headings the first one gets the entry.
  constexpr Case kCases[] = {
      {"", "\n## Log\n\n", ""},
      {" \n\t\n", "\n## Log\n\n", ""},
      // Found by fuzzing: a body of line breaks and other white space is
      // blank, so it is replaced and the result is shorter than the body.
      {"\n\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v",
       "\n## Log\n\n", ""},
      {"\t\r\n \f\f\f\f\n", "\n## Log\n\n", ""},
      // A fence the body never closes hides nothing: the new Log follows it.
      {"```\nx\n", "```\nx\n\n## Log\n\n", ""},
      {"intro", "intro\n\n## Log\n\n", ""},
      {"intro\n", "intro\n\n## Log\n\n", ""},
      {"intro\n\n", "intro\n\n## Log\n\n", ""},
      {"## Log\n", "## Log\n\n", ""},
      {"## Log", "## Log\n\n", ""},
      {"## Log\n\n\n## Next\n", "## Log\n\n", "\n\n## Next\n"},
      {"## Log\n\n- 2026-10-01 bob: x\n\n## Next\n", "## Log\n\n- 2026-10-01 bob: x\n", "\n## Next\n"},
      {"## Log\n\n- 2026-10-01 bob: x", "## Log\n\n- 2026-10-01 bob: x\n", ""},
      // A Log that is not entry-only still receives the entry at its end.
      {"## Log\n- 2026-10-01 bob: x\n\nnote\n", "## Log\n- 2026-10-01 bob: x\n\nnote\n", ""},
      {"## Log\n- 2026-10-01 b: x\n### Sub\ntext\n# Top\n", "## Log\n- 2026-10-01 b: x\n### Sub\ntext\n",
       "# Top\n"},
      {"## Log\n- 2026-10-01 b: x\n## Log\n", "## Log\n- 2026-10-01 b: x\n", "## Log\n"},
      // A heading inside a closed fence is no Log.
      {"```\n## Log\n```\n", "```\n## Log\n```\n\n## Log\n\n", ""},
  };
  for (auto [body, before, after] : kCases)
    EXPECT_EQ(appended(body), std::string(before) + std::string(kEntry) + std::string(after)) << body;
}

TEST(AppendLog, WritesTheTextAsContinuationLines) {
  struct Case {
    std::string_view text, want;
  };
  // The text is trimmed at both ends, then each further line is indented by two spaces. That
  // includes blank ones, so the whole text remains one entry. Indentation inside the text adds up:
  // four spaces before "code" become six.
  constexpr Case kCases[] = {
      {"a\r\n\r\nc", "- 2026-10-11 ann: a\n  \n  c\n"},
      {"", "- 2026-10-11 ann: \n"},
      {"  x  \n\n", "- 2026-10-11 ann: x\n"},
      {"a\nb\n", "- 2026-10-11 ann: a\n  b\n"},
      {"  indented\n    code", "- 2026-10-11 ann: indented\n      code\n"},
  };
  for (auto [text, want] : kCases) EXPECT_EQ(appended("## Log\n\n- 2026-10-01 b: x\n", "ann", text),
                                             "## Log\n\n- 2026-10-01 b: x\n" + std::string(want))
      << text;
  // The empty text still gives an entry line the pattern accepts.
  EXPECT_TRUE(isLogEntryLine("- 2026-10-11 ann: "));
  // The record's other fields are copied unchanged.
  Issue rec;
  rec.Title = "T";
  rec.Priority = 0;
  // AppendLog returns a changed copy; the record it is called on keeps its empty Body.
  Issue out = rec.AppendLog(kAt, "ann", "x");
  EXPECT_EQ(out.Title, "T");
  EXPECT_EQ(out.Priority, 0);
  EXPECT_EQ(rec.Body, "");
}

TEST(AppendLog, DatesTheEntryInTheOffsetTheTimeCarries) {
  // 23:30 UTC on the 11th is 01:30 on the 12th at +2 hours. The third check starts from 00:30 UTC
  // on the 11th, which at -10 hours is 14:30 on the 10th.
  const sys_seconds lateUTC = sys_days(year(2026) / 10 / 11) + hours(23) + minutes(30);
  EXPECT_EQ(appended("", "a", "x", {lateUTC, minutes(0)}), "\n## Log\n\n- 2026-10-11 a: x\n");
  EXPECT_EQ(appended("", "a", "x", {lateUTC, hours(2)}), "\n## Log\n\n- 2026-10-12 a: x\n");
  EXPECT_EQ(appended("", "a", "x", {lateUTC - hours(23), -hours(10)}), "\n## Log\n\n- 2026-10-10 a: x\n");

  const char* old = std::getenv("TZ");
  // The value is copied now because setenv may overwrite or move the string that getenv pointed
  // to.
  std::string saved = old ? old : "";
  setenv("TZ", "America/New_York", 1);
  tzset();
  // 02:00 UTC on the 12th is 22:00 on the 11th in New York, so the local date differs from the UTC
  // one.
  const sys_seconds early = sys_days(year(2026) / 10 / 12) + hours(2);
  std::string local = appended("", "a", "x", platform::LocalTime(early));
  // A time of another offset is dated in that offset, whatever TZ says.
  std::string other = appended("", "a", "x", {early, hours(5) + minutes(30)});
  // TZ belongs to the whole process and would otherwise leak into later tests. If it was unset it
  // is unset again, since an empty TZ does not mean the system's default zone.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(local, "\n## Log\n\n- 2026-10-11 a: x\n");
  EXPECT_EQ(other, "\n## Log\n\n- 2026-10-12 a: x\n");
}

TEST(AppendLog, AnAuthorCannotBreakTheEntryLine) {
  struct Case {
    std::string_view in, want;
  };
  // Control characters become spaces, including the two-byte ones from \xc2\x80 to \xc2\x9f, and
  // the ends are trimmed of Unicode spaces too. An inner no-break space, the sign \xc2\xa9 and a
  // cut-off \xc2 stay as they are. The literals are split because a hex escape takes in every hex
  // digit after it, so \x7f followed by B would be read as one number.
  constexpr Case kCases[] = {
      {"Ann Lee", "Ann Lee"},
      {"Ann\n## Evil", "Ann ## Evil"},
      {"\tAnn\r\n", "Ann"},
      {"A\x7f" "B\xc2\x85" "C\xc2\x9f" "D\x01" "E", "A B C D E"},
      {"\xc2\xa0" "A\xc2\xa0n\xe3\x80\x80", "A\xc2\xa0n"},
      {"\xc2\xa9 Ann", "\xc2\xa9 Ann"},
      {"A\xc2", "A\xc2"},
      {"\n\r", ""},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(logAuthor(in), want) << in;

  std::string body = appended("## Log\n", "eve\n## Next\n- 2026-01-01 mallory", "x");
  EXPECT_EQ(body, "## Log\n\n- 2026-10-11 eve ## Next - 2026-01-01 mallory: x\n");
  Issue rec;
  rec.Body = body;
  // The heading text in the author's name opened no new section: the whole body is still one Log.
  EXPECT_EQ(rec.SplitLog().rest, "");
  EXPECT_EQ(LogEntries("---\n---\n" + body).entries.size(), 1u);
}

TEST(SplitLog, CutsTheExtentOut) {
  struct Case {
    std::string_view body, rest, log;
  };
  // The cut runs from the heading to the next boundary and takes the blank lines before it along,
  // unlike the end that parseLog reports. The form of the entries does not matter: "- d" has no
  // date and is cut out all the same. No byte is lost, as each one ends up in either rest or log.
  constexpr Case kCases[] = {
      {"intro\n## Log\n- d\n\n## Next\nx\n", "intro\n## Next\nx\n", "## Log\n- d\n\n"},
      {"a\n", "a\n", ""},
      {"", "", ""},
      {"a\n## Log\n- x", "a\n", "## Log\n- x"},
      {"```\n## Log\n```\n", "```\n## Log\n```\n", ""},
      {"## Log\n### Sub\n# End\n", "# End\n", "## Log\n### Sub\n"},
      {"## Log\n\n\n", "", "## Log\n\n\n"},
  };
  for (auto [body, rest, log] : kCases) {
    Issue rec;
    rec.Body = std::string(body);
    SplitBody got = rec.SplitLog();
    EXPECT_EQ(got.rest, rest) << body;
    EXPECT_EQ(got.log, log) << body;
  }
}

TEST(LogSection, RendersWithTheCallersLineBreak) {
  LogSection s;
  s.heading = "## Log ";
  s.lead = {"", " "};
  s.entries = {"- 2026-10-11 a: x\n  y", "- 2026-10-12 b: z"};
  // Line breaks inside an entry are converted as well, and none follows the last entry. Whoever
  // puts the section back must supply that one.
  EXPECT_EQ(s.render("\r\n"), "## Log \r\n\r\n \r\n- 2026-10-11 a: x\r\n  y\r\n- 2026-10-12 b: z");
  EXPECT_EQ(s.render("\n"), "## Log \n\n \n- 2026-10-11 a: x\n  y\n- 2026-10-12 b: z");
  EXPECT_EQ(LogSection{}.render("\n"), "");
}

}  // namespace
}  // namespace dornic::issue
