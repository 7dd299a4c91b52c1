/*
 * Checks how a Note is read from its file text, written back and validated. Parse stops at the
 * first failure and returns one error, while Validate takes a finished Note and returns a list of
 * all its problems. The parsing tests compare Serialize output with the input or with its
 * canonical form, and check the line numbers that the Note remembers for its keys and entries.
 * Those lines then reappear in the messages of Validate, which leave the number out when the line
 * is 0.
 */
#include "knowledge/note.h"

#include <gtest/gtest.h>

namespace dornic::knowledge {
namespace {

constexpr std::string_view kPath = ".dornic/knowledge/auth.md";

// Reports a parse failure with the text that caused it and hands back an empty Note, so the
// calling test goes on. It uses EXPECT because the fatal ASSERT forms work only in functions that
// return void.
Note mustParse(std::string_view data) {
  auto note = Parse(kPath, data);
  EXPECT_TRUE(note) << (note ? "" : note.error().Message()) << "\n" << data;
  return note ? *note : Note{};
}

// "path:line: message" of each problem, for whole-list comparisons.
std::vector<std::string> messages(const std::vector<frontmatter::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(e.Message());
  return out;
}

TEST(NoteParse, CanonicalFilesRoundTripByteForByte) {
  // Quotes appear only where the plain text would read differently: "true" would be a boolean, a #
  // after a space would start a comment, and a comma would split a flow list entry. The body is
  // kept as it is, with its tab, its extra line feeds at the end or its missing final one.
  constexpr std::string_view kFiles[] = {
      "---\n---\n",
      "---\ntitle: Tokens expire after an hour\n---\n",
      "---\n"
      "title: Sessions\n"
      "labels: [auth, background]\n"
      "refs: [src/auth/session.go, \"src/a.go #Renew\", \"docs/a, b.md\"]\n"
      "retired: true\n"
      "superseded-by: [sessions-v2, ui.theme]\n"
      "aliases: [sess]\n"
      "---\n"
      "\n"
      "# Why\nLines\tstay as they are.\n\n",
      "---\ntitle: \"true\"\nlabels: [\"a, b\", \"#x\"]\n---\nno final line feed",
  };
  for (std::string_view file : kFiles) EXPECT_EQ(mustParse(file).Serialize(), file);
}

TEST(NoteParse, NonCanonicalFilesAreRewrittenCanonically) {
  struct Case {
    std::string_view in, want;
  };
  // The output depends on the values, not on how they were spelled. For example 'b.go#F' loses its
  // quotes because no space stands before the #, and a quoted "true" still sets the retired mark.
  constexpr Case kCases[] = {
      // Keys come out in schema order; a false or empty retired mark is dropped.
      {"---\naliases: [a]\nretired: false\ntitle: T\n---\nbody\n", "---\ntitle: T\naliases: [a]\n---\nbody\n"},
      {"---\nretired: \"\"\n---\n", "---\n---\n"},
      {"---\nretired:\n---\n", "---\n---\n"},
      {"---\nretired: \"true\"\n---\n", "---\nretired: true\n---\n"},
      // Block lists become flow lists; needless quotes go; empty lists vanish.
      {"---\nrefs:\n  - a.go\n  - 'b.go#F'\nlabels: []\n---\n", "---\nrefs: [a.go, b.go#F]\n---\n"},
      {"---\ntitle: 'Plain'\nsuperseded-by: ~\n---\n", "---\ntitle: Plain\n---\n"},
      // CR LF line ends of the file become LF.
      {"---\r\ntitle: T\r\n---\r\nx\r\n", "---\ntitle: T\n---\nx\n"},
      // Comments are not kept.
      {"---\n# note\ntitle: T # trailing\n---\n", "---\ntitle: T\n---\n"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(mustParse(in).Serialize(), want) << in;
}

TEST(NoteParse, ReportsReaderFailuresAtTheirLines) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"---\ntitle: T\nretired: True\n---\n", ".dornic/knowledge/auth.md:3: retired: expected true or false"},
      {"---\nretired: yes\n---\n", ".dornic/knowledge/auth.md:2: retired: expected true or false"},
      {"---\nretired: [true]\n---\n", ".dornic/knowledge/auth.md:2: retired: expected true or false"},
      {"---\nretired:\n  a: b\n---\n", ".dornic/knowledge/auth.md:3: retired: expected true or false"},
      {"---\nrefs: a.go\n---\n", ".dornic/knowledge/auth.md:2: refs: expected a list such as [a, b]"},
      {"---\nsuperseded-by:\n  - a\n  - \"\"\n---\n",
       ".dornic/knowledge/auth.md:4: superseded-by: every entry must be non-empty text"},
      {"---\ntitle: [a]\n---\n", ".dornic/knowledge/auth.md:2: title: expected text"},
      {"---\nstatus: open\n---\n",
       ".dornic/knowledge/auth.md:2: unknown key \"status\"; a Note has title, labels, refs, retired, superseded-by "
       "and aliases"},
      {"---\ntitle: a\ntitle: b\n---\n", ".dornic/knowledge/auth.md:3: duplicate key \"title\""},
  };
  for (auto [in, want] : kCases) {
    auto note = Parse(kPath, in);
    ASSERT_FALSE(note) << in;
    EXPECT_EQ(note.error().Message(), want);
    // The error must keep its concrete type inside the Result, so that a caller can get at it
    // through As and need not take the text apart.
    EXPECT_NE(platform::As<frontmatter::Error>(note.error()), nullptr) << in;
  }
}

TEST(NoteParse, RecordsTheLinesOfKeysAndEntries) {
  Note block = mustParse(
      "---\ntitle: T\nretired: true\nrefs:\n  - a.go\n  - b.go\nsuperseded-by: [x, y]\naliases: [t]\n---\n");
  EXPECT_EQ(block.RefLine(0), 5);
  EXPECT_EQ(block.RefLine(1), 6);
  EXPECT_EQ(block.RefLine(2), 0);
  EXPECT_EQ(block.RefLine(-1), 0);
  EXPECT_EQ(block.RetiredLine(), 3);
  EXPECT_EQ(block.SupersededByKeyLine(), 7);
  EXPECT_EQ(block.SupersededByLine(0), 7);
  EXPECT_EQ(block.SupersededByLine(1), 7);
  EXPECT_EQ(block.SupersededByLine(2), 0);
  EXPECT_EQ(block.AliasesLine(), 8);

  // Entries of a flow list share the line of their key, here 4. Keys that are absent answer 0.
  Note flow = mustParse("---\ntitle: T\nlabels: [l]\nrefs: [a.go, b.go]\n---\n");
  EXPECT_EQ(flow.RefLine(0), 4);
  EXPECT_EQ(flow.RefLine(1), 4);
  EXPECT_EQ(flow.AliasesLine(), 0);
  EXPECT_EQ(flow.RetiredLine(), 0);

  // A record built in memory answers 0 everywhere.
  Note made;
  made.Refs = {"a.go"};
  EXPECT_EQ(made.RefLine(0), 0);
  EXPECT_EQ(made.SupersededByKeyLine(), 0);
}

TEST(NoteValidate, AnEmptyNoteNeedsOnlyATitle) {
  Note empty = mustParse("---\n---\n");
  EXPECT_EQ(messages(Validate(kPath, empty)), std::vector<std::string>{".dornic/knowledge/auth.md: title is required"});
  Note blank = mustParse("---\ntitle: \" \\t\\u00A0\"\n---\n");
  EXPECT_EQ(messages(Validate(kPath, blank)),
            std::vector<std::string>{".dornic/knowledge/auth.md:2: title is required"});
  // The ref "c#" passes because it has a path; its empty symbol is not a matter for Validate. A
  // dot is allowed in a superseded-by id.
  EXPECT_TRUE(Validate(kPath, mustParse("---\ntitle: T\nrefs: [a#b, \"c#\"]\nsuperseded-by: [a.b]\n---\n")).empty());
}

TEST(NoteValidate, ReportsEveryProblemInCheckOrder) {
  Note note = mustParse(
      "---\n"
      "title: T\n"
      "refs:\n"
      "  - \"#Sym\"\n"
      "  - ok.go\n"
      "  - \"#\"\n"
      "superseded-by:\n"
      "  - Other\n"
      "  - auth\n"
      "  - next\n"
      "  - next\n"
      "  - next\n"
      "---\n");
  // Built in memory, since the reader refuses empty entries.
  note.Labels = {"", "x", ""};
  // Neither labels nor aliases is a key of the parsed text, so both problems come without a line.
  // The two empty labels make one problem, whereas each bad ref is reported separately.
  note.Aliases = {"a", ""};
  EXPECT_EQ(messages(Validate(kPath, note)), (std::vector<std::string>{
                                                 ".dornic/knowledge/auth.md: labels: every entry must be non-empty text",
                                                 ".dornic/knowledge/auth.md: aliases: every entry must be non-empty text",
                                                 ".dornic/knowledge/auth.md:4: ref \"#Sym\" names no path; write path or "
                                                 "path#symbol",
                                                 ".dornic/knowledge/auth.md:6: ref \"#\" names no path; write path or "
                                                 "path#symbol",
                                                 ".dornic/knowledge/auth.md:8: superseded-by \"Other\" is not an id: "
                                                 "use only a-z, 0-9, dots and hyphens",
                                                 ".dornic/knowledge/auth.md:9: superseded-by \"auth\" names the Note "
                                                 "itself",
                                                 ".dornic/knowledge/auth.md:11: superseded-by \"next\" is listed more "
                                                 "than once",
                                                 ".dornic/knowledge/auth.md:12: superseded-by \"next\" is listed more "
                                                 "than once",
                                             }));
}

TEST(NoteValidate, AnEmptyRefOrAliasWouldNotReadBack) {
  Note note;
  note.Title = "T";
  note.Refs = {""};
  note.Aliases = {""};
  EXPECT_EQ(messages(Validate("k/n.md", note)),
            (std::vector<std::string>{"k/n.md: aliases: every entry must be non-empty text",
                                      "k/n.md: ref \"\" names no path; write path or path#symbol"}));
  // What validation refuses is exactly what the reader refuses.
  note.Refs = {"a.go"};
  auto back = Parse("k/n.md", note.Serialize());
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().Message(), "k/n.md:4: aliases: every entry must be non-empty text");
}

// Neither a different case nor a longer word that starts with the label counts.
TEST(IsBackground, MatchesTheLabelExactly) {
  EXPECT_TRUE(IsBackground({"a", "background"}));
  EXPECT_FALSE(IsBackground({"Background", "backgrounds"}));
  EXPECT_FALSE(IsBackground({}));
}

}  // namespace
}  // namespace dornic::knowledge
