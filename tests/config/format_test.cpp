/*
 * Checks the table of what each store format added and the function that raises a config text to a
 * newer format. FormatAdditions is tested on its range and wording. RaiseFormat is tested on text
 * held in memory, for four outcomes: a successful edit compared byte by byte and then read back
 * through Parse, text left alone, the reader's own error passed on, and a refusal. The path given
 * with the text comes back in the errors, and a refusal is told apart by its typed Error and line.
 */
#include "config/format.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/config.h"

namespace dornic::config {
namespace {

constexpr std::string_view kPath = ".dornic/config.yaml";

// The range leaves out its lower bound and includes its upper one, so 3 to 8 gives the rows for
// formats 4, 5, 6, 7 and 8. Equal bounds give no rows, and 4 to 5 gives just the row for 5.
TEST(FormatAdditions, ListsTheRowsAboveFromUpToTo) {
  auto rows = FormatAdditions(3, 8);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.front().Format, 4);
  EXPECT_EQ(rows.front().Adds, "config.yaml may list agent guides (agents.guides)");
  EXPECT_EQ(rows.back().Format, 8);
  EXPECT_EQ(rows.back().Adds, "issue files may carry an ext map that dornic keeps for other programs (ext)");

  // Counting from 1, index i holds format i + 2, so all[5] is the row for format 7. Index 2 is
  // format 4, whose text is checked above as the front row.
  auto all = FormatAdditions(1, 8);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0].Adds, "issue files may link related issues (related)");
  EXPECT_EQ(all[1].Adds, "Notes may be retired or superseded (retired, superseded-by)");
  EXPECT_EQ(all[3].Adds, "issues may be standing, grouping their children (standing)");
  EXPECT_EQ(all[4].Adds, "config.yaml may name the Managed block's file (agents.file)");
  EXPECT_EQ(all[5].Adds, "closed issues live in .dornic/issues-closed/");
  EXPECT_TRUE(FormatAdditions(8, 8).empty());
  EXPECT_EQ(FormatAdditions(4, 5).size(), 1u);
}

// Raises that succeed: the exact bytes written.
TEST(RaiseFormat, RewritesInPlaceKeepingEveryOtherByte) {
  // A key at the start of a line, or a commented line holding nothing but the key and a number, is
  // replaced where it stands. Otherwise a line is inserted as the first one, or just after the
  // document start when there is one, since above it the key would fall outside the mapping. A
  // byte order mark stays in front of an inserted line.
  struct Case {
    std::string_view name, in;
    int version;
    std::string_view want;
  };
  // An inserted line takes the ending of the line it is placed next to, not that of the rest of
  // the file: an LF first line gives LF even when CR LF follows, and a start line without an
  // ending gets LF. A replaced line keeps its own ending, or none if it had none. The byte order
  // mark is a separate literal before "format" because a hex escape would take the f as another
  // digit.
  const Case kCases[] = {
      {"empty input", "", 8, "format: 8\n"},
      {"no key: new first line", "types: [a]\n", 8, "format: 8\ntypes: [a]\n"},
      {"no key: lower version", "types: [a]\n", 5, "format: 5\ntypes: [a]\n"},
      {"no key: CR LF first line", "types: [a]\r\nplans: []\r\n", 8, "format: 8\r\ntypes: [a]\r\nplans: []\r\n"},
      {"no key: LF first line, CR LF later", "types: [a]\nplans: []\r\n", 8, "format: 8\ntypes: [a]\nplans: []\r\n"},
      {"no key: below the document start", "# head\n--- # cfg\ntypes: [a]\n", 8,
       "# head\n--- # cfg\nformat: 8\ntypes: [a]\n"},
      {"no key: below the start after a directive", "%YAML 1.1\n---\ntypes: [a]\n", 8,
       "%YAML 1.1\n---\nformat: 8\ntypes: [a]\n"},
      {"no key: start line without ending", "---", 8, "---\nformat: 8\n"},
      {"no key: CR LF start line without ending", "# c\r\n---", 8, "# c\r\n---\nformat: 8\n"},
      {"no key: comments only", "# nothing\n", 8, "format: 8\n# nothing\n"},
      {"commented line replaced", "# format: 1\ntypes: [a]\n", 8, "format: 8\ntypes: [a]\n"},
      {"commented line without space", "types: [a]\n#format: 1\n", 8, "types: [a]\nformat: 8\n"},
      {"commented line with spaces around the number", "#  format:  2 \t\r\ntypes: [a]\r\n", 8,
       "format: 8\r\ntypes: [a]\r\n"},
      {"commented line last without ending", "types: [a]\n# format: 1", 8, "types: [a]\nformat: 8"},
      {"commented line with trailing text is not one", "# format: 1 soon\ntypes: [a]\n", 8,
       "format: 8\n# format: 1 soon\ntypes: [a]\n"},
      {"indented commented line is not one", "types: [a]\n  # format: 1\n", 8, "format: 8\ntypes: [a]\n  # format: 1\n"},
      {"commented line above the document start is passed over", "# format: 1\n---\ntypes: [a]\n", 8,
       "# format: 1\n---\nformat: 8\ntypes: [a]\n"},
      {"old comment above the commented line rewritten",
       "# The store format version; left as a comment, since a missing key means format 1.\n# format: 1\n", 8,
       "# The store format version. dornic refuses a store whose format is newer than it reads.\nformat: 8\n"},
      {"old comment on CR LF lines",
       "# The store format version; left as a comment, since a missing key means format 1.\r\n# format: 1\r\n", 8,
       "# The store format version. dornic refuses a store whose format is newer than it reads.\r\nformat: 8\r\n"},
      {"other comment above is kept", "# my note\n# format: 1\n", 8, "# my note\nformat: 8\n"},
      {"key replaced", "types: [a]\nformat: 3\nplans: []\n", 8, "types: [a]\nformat: 8\nplans: []\n"},
      {"key on a CR LF line", "format: 3\r\ntypes: [a]\r\n", 8, "format: 8\r\ntypes: [a]\r\n"},
      {"key on the last line without ending", "types: [a]\nformat: 3", 8, "types: [a]\nformat: 8"},
      {"trailing comment dropped", "format: 3 # old\n", 8, "format: 8\n"},
      {"double-quoted key", "\"format\": 3\n", 8, "format: 8\n"},
      {"single-quoted key with space before the colon", "'format' : \"3\"\n", 8, "format: 8\n"},
      {"byte order mark kept, no key", "\xEF\xBB\xBFtypes: [a]\n", 8, "\xEF\xBB\xBF" "format: 8\ntypes: [a]\n"},
      {"byte order mark kept, key", "\xEF\xBB\xBF" "format: 2\n", 8, "\xEF\xBB\xBF" "format: 8\n"},
      {"byte order mark alone", "\xEF\xBB\xBF", 8, "\xEF\xBB\xBF" "format: 8\n"},
      {"braces holding a commented line read back", "{types: [a],\n# format: 1\n}\n", 8,
       "{types: [a],\nformat: 8\n}\n"},
  };
  for (const auto& c : kCases) {
    auto r = RaiseFormat(kPath, c.in, c.version);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().Message();
    EXPECT_EQ(r->Data, c.want) << c.name;
    EXPECT_TRUE(r->Changed) << c.name;
    // Matching bytes alone would not show that the new line counts as a key of the root, so the
    // result must also parse and report the version asked for.
    auto back = Parse(kPath, r->Data);
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_EQ(back->Format, c.version) << c.name;
  }
}

// A missing key counts as format 1, so a text without one, even an empty text, already meets
// version 1 and gains no line.
TEST(RaiseFormat, HighEnoughFormatIsLeftUnchanged) {
  struct Case {
    std::string_view in;
    int version;
  };
  // Nothing is normalised when no raise is needed: "format: 5 # c" keeps its comment and its CR LF
  // for version 3. "{format: 4}" passes for version 4 although a key inside braces cannot be
  // raised, because no line has to be edited.
  constexpr Case kCases[] = {
      {"format: 8\n", 8}, {"format: 5 # c\r\n", 3}, {"types: [a]\n", 1}, {"", 1}, {"{format: 4}", 4},
  };
  for (auto [in, version] : kCases) {
    auto r = RaiseFormat(kPath, in, version);
    ASSERT_TRUE(r.has_value()) << in;
    EXPECT_EQ(r->Data, in);
    EXPECT_FALSE(r->Changed) << in;
  }
}

TEST(RaiseFormat, FileThatDoesNotReadGivesTheReadersError) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"types: [a]\ntypes: [b]\n", ".dornic/config.yaml:2: duplicate key \"types\""},
      {"types: []\n", ".dornic/config.yaml:1: types: at least one entry is required"},
      {"format: 9\n", ".dornic/config.yaml:1: store format 9 is newer than this dornic reads (up to 8); upgrade dornic"},
  };
  for (auto [in, want] : kCases) {
    auto r = RaiseFormat(kPath, in, 8);
    ASSERT_FALSE(r.has_value()) << in;
    EXPECT_EQ(r.error().Message(), want);
  }
}

// Layouts where the format line cannot be placed, or where the placed line
// would not read back as the same configuration: the raise fails and hands
// back no bytes, at the key's line, the replaced comment's line, or no line
// when a line would have been inserted.
TEST(RaiseFormat, RefusesLayoutsItCannotRaiseSafely) {
  struct Case {
    std::string_view name, in;
    // Zero stands for no line, the value expected when the text has neither a key nor a commented
    // line to point at.
    int line;
  };
  // A commented line is refused when a key at column 0 would break what surrounds it. Inside the
  // indented statuses mapping it would end that mapping before "done", and inside the list [bug,
  // task] it would become an entry of the list. Braces alone are no reason: the table of
  // successful raises has a commented line between the entries of a root in braces, where it
  // becomes an ordinary key.
  const Case kCases[] = {
      {"key in a root in braces", "{format: 3, types: [a]}\n", 1},
      {"key in a root in braces over lines", "{types: [a],\nformat: 3}\n", 2},
      {"indented key", "  types: [a]\n  format: 3\n", 2},
      {"value on the next line", "format:\n  3\n", 1},
      {"block scalar value", "format: |-\n  3\n", 1},
      {"escaped key text", "\"form\\x61t\": 3\n", 1},
      {"explicit key", "? format\n: 3\n", 1},
      {"commented line inside a nested mapping", "statuses:\n  open: todo\n# format: 1\n  done: done\n", 3},
      {"commented line inside a nested list", "types:\n  - bug\n# format: 1\n  - task\n", 3},
      {"commented line inside a flow list", "types: [bug,\n# format: 1\n  task]\n", 2},
      {"root in braces without key", "{types: [a]}\n", 0},
      {"indented root without key", "  types: [a]\n", 0},
      {"root on the document start line", "--- {types: [a]}\n", 0},
  };
  for (const auto& c : kCases) {
    auto r = RaiseFormat(kPath, c.in, 8);
    ASSERT_FALSE(r.has_value()) << c.name;
    // As gives a null pointer when the error holds no value of that type, so the check after it
    // has to stop the test before the fields are read.
    const Error* e = platform::As<Error>(r.error());
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->line, c.line) << c.name;
    // The message is the same for all the layouts, so only the line tells the user where to look.
    EXPECT_EQ(e->message,
              "format: cannot raise the store format; write the key as `format: <number>` at the start of a line of "
              "its own")
        << c.name;
    EXPECT_EQ(e->path, kPath);
  }
}

TEST(RaiseFormat, RefusesAVersionOutsideTheKnownFormats) {
  // These are the nearest values outside 1 to 8. The text itself could be raised, so the refusal
  // comes from the version alone, and the message names the path without a line.
  for (int version : {0, 9}) {
    auto r = RaiseFormat(kPath, "types: [a]\n", version);
    ASSERT_FALSE(r.has_value()) << version;
    EXPECT_EQ(r.error().Message(), fmt::format(".dornic/config.yaml: format: cannot raise the store format to {}; "
                                               "formats run from 1 to 8",
                                               version));
  }
}

}  // namespace
}  // namespace dornic::config
