/*
 * Tests the block that is kept between two marker lines in a text file, from the inside out:
 * splice and findBlock on plain strings, then Sync on files in a temporary tree, then topNotes and
 * ShapeOf, which supply what the block is rendered from. The expected files are mostly built with
 * render itself, so the Sync tests check where the block goes and which bytes around it survive
 * rather than its wording. Each test builds its own tree or store; they share the shape kShape.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agents/block.h"
#include "agents/fixture.h"
#include "platform/realpath.h"
#include "store/store.h"

namespace dornic::agents {
namespace {

using testing::Link;
using testing::Tree;

// Used by block and sync alike. If the two differed, a block just written would not equal the
// expected text.
const Shape kShape{"active", false};

// The rendered text ends at the closing marker without a line end, so the expectations add "\n"
// themselves.
std::string block(const std::vector<Note>& notes = {}) { return render(notes, kShape); }

// Expects text with bare LF ends; a "\r\n" already in it would come out as "\r\r\n".
std::string crlf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Splice, InsertsOrReplacesKeepingTheFilesOtherBytes) {
  const std::string b = "<!-- BEGIN DORNIC -->\nX\n<!-- END DORNIC -->";
  const std::string old = "<!-- BEGIN DORNIC -->\nold\n<!-- END DORNIC -->";
  struct Case {
    std::string name, content, want;
  };
  // An appended block is set off by one blank line, and a missing final line end is supplied
  // first. One CR LF anywhere is enough to give the block CR LF ends, while the other lines keep
  // theirs. On a replacement, the indent before the opening marker and the blanks after the
  // closing one stay.
  const Case kCases[] = {
      {"empty file", "", b + "\n"},
      {"text with final LF", "# Title\n", "# Title\n\n" + b + "\n"},
      {"text without final LF", "# Title", "# Title\n\n" + b + "\n"},
      {"CR LF file", "# Title\r\n", "# Title\r\n\r\n" + crlf(b) + "\r\n"},
      {"CR LF anywhere", "a\nb\r\nc", "a\nb\r\nc\r\n\r\n" + crlf(b) + "\r\n"},
      {"replaced span", "top\n" + old + "\nbottom\n", "top\n" + b + "\nbottom\n"},
      {"indented marker and trailing blanks", "top\n  " + old + " \t\nend\n", "top\n  " + b + " \t\nend\n"},
      {"replaced at end without LF", "top\n" + old, "top\n" + b},
      {"replaced in a CR LF file", crlf("top\n" + old + "\n"), crlf("top\n" + b + "\n")},
  };
  for (const auto& c : kCases) {
    auto span = findBlock("AGENTS.md", c.content);
    ASSERT_TRUE(span) << c.name << ": " << span.error().Message();
    // splice gets the block with LF ends in every case; turning them into CR LF for such a file is
    // its own work.
    EXPECT_EQ(splice(c.content, *span, "<!-- BEGIN DORNIC -->\nX\n<!-- END DORNIC -->"), c.want) << c.name;
  }
}

TEST(FindBlock, MarkerLinesAreTheMarkerAloneAndCountInsideFences) {
  struct Case {
    std::string name, content;
    blockSpan want;
  };
  const Case kCases[] = {
      {"no markers", "# AGENTS\n", {}},
      {"marker with words", "<!-- BEGIN DORNIC --> here\n<!-- END DORNIC --> too\n", {}},
      {"plain", "a\n<!-- BEGIN DORNIC -->\nb\n<!-- END DORNIC -->\n", {true, 2, 45, 2}},
      {"indented, CR, trailing blanks", "  <!-- BEGIN DORNIC --> \r\n<!-- END DORNIC -->\t\r\n", {true, 2, 45, 1}},
      {"inside a fence", "```\n<!-- BEGIN DORNIC -->\n<!-- END DORNIC -->\n```\n", {true, 4, 45, 2}},
  };
  for (const auto& c : kCases) {
    auto span = findBlock("AGENTS.md", c.content);
    ASSERT_TRUE(span) << c.name << ": " << span.error().Message();
    EXPECT_EQ(*span, c.want) << c.name;
  }
}

TEST(FindBlock, BrokenMarkersFailAtTheirLines) {
  struct Case {
    std::string content, want;
  };
  const Case kCases[] = {
      {"<!-- BEGIN DORNIC -->\nx\n<!-- BEGIN DORNIC -->\n", "docs/a.md:3: a second <!-- BEGIN DORNIC -->; keep one dornic block"},
      {"<!-- BEGIN DORNIC -->\n<!-- END DORNIC -->\n\n<!-- BEGIN DORNIC -->\n<!-- END DORNIC -->\n",
       "docs/a.md:4: a second <!-- BEGIN DORNIC -->; keep one dornic block"},
      {"<!-- BEGIN DORNIC -->\n<!-- END DORNIC -->\n<!-- END DORNIC -->", "docs/a.md:3: a second <!-- END DORNIC -->; keep one dornic block"},
      {"a\n<!-- END DORNIC -->\n<!-- BEGIN DORNIC -->\n", "docs/a.md:2: <!-- END DORNIC --> without a <!-- BEGIN DORNIC --> before it"},
      {"a\nb\n <!-- BEGIN DORNIC -->\nc\n", "docs/a.md:3: <!-- BEGIN DORNIC --> is never closed by <!-- END DORNIC -->"},
  };
  for (const auto& c : kCases) {
    // The path goes in with a backslash and the messages show "docs/a.md", so the separator is
    // normalised on the way.
    auto span = findBlock("docs\\a.md", c.content);
    ASSERT_FALSE(span) << c.content;
    EXPECT_EQ(span.error().Message(), c.want);
    ASSERT_NE(platform::As<Error>(span.error()), nullptr);
  }
}

// The whole table of modes and states: refreshing touches a block that is there but outdated,
// writing also adds a missing one, inspecting changes nothing, and a current block is left alone
// in every mode.
TEST(Writes, EachModeAndState) {
  EXPECT_FALSE(writes(ModeInspect, StateAbsent));
  EXPECT_FALSE(writes(ModeInspect, StateStale));
  EXPECT_FALSE(writes(ModeRefresh, StateAbsent));
  EXPECT_TRUE(writes(ModeRefresh, StateStale));
  EXPECT_TRUE(writes(ModeWrite, StateAbsent));
  EXPECT_TRUE(writes(ModeWrite, StateStale));
  for (Mode m : {ModeInspect, ModeRefresh, ModeWrite}) EXPECT_FALSE(writes(m, StateCurrent));
}

// Fixes the root, the notes' directory and the shape, so that a test varies just the mode and the
// file.
platform::Result<Status> sync(const Tree& t, Mode mode, std::string_view file = "AGENTS.md") {
  return Sync(t.Root(), file, t.Knowledge(), kShape, mode);
}

TEST(Sync, WriteModeCreatesAMissingFileButStillAnswersAbsent) {
  Tree t;
  t.Note("a.md", "Alpha");
  auto got = sync(t, ModeWrite);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (Status{StateAbsent, 0, false}));
  EXPECT_EQ(t.Read("AGENTS.md"), block({{"a", "Alpha"}}) + "\n");
  EXPECT_EQ(testutil::Mode(t / "AGENTS.md"), 0644u);
  auto again = sync(t, ModeInspect);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (Status{StateCurrent, 1, false}));
}

TEST(Sync, WriteModeCreatesTheBlockFileWithItsDirectories) {
  Tree t;
  // Mixes a backslash, a slash and a "." step; the file must land at docs/agents/dornic.md, with
  // both directories made on the way.
  auto got = sync(t, ModeWrite, "docs\\agents/./dornic.md");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(t.Read("docs/agents/dornic.md"), block() + "\n");
}

TEST(Sync, RefreshRewritesOnlyAStaleBlockAndInspectNothing) {
  Tree t;
  t.Write("AGENTS.md", "# Mine\n");
  auto absent = sync(t, ModeRefresh);
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, Status{});
  EXPECT_EQ(t.Read("AGENTS.md"), "# Mine\n");

  std::string stale = "# Mine\r\n\r\n<!-- BEGIN DORNIC -->\r\nold\r\n<!-- END DORNIC -->\r\ntail\r\n";
  t.Write("AGENTS.md", stale);
  ::chmod((t / "AGENTS.md").c_str(), 0600);
  // The file has been set to 0600, unlike the 0644 of a new file, so the mode check below shows
  // that a rewrite keeps the mode it finds.
  auto inspected = sync(t, ModeInspect);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(*inspected, (Status{StateStale, 3, false}));
  EXPECT_EQ(t.Read("AGENTS.md"), stale);

  auto refreshed = sync(t, ModeRefresh);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(*refreshed, (Status{StateStale, 3, false}));
  EXPECT_EQ(t.Read("AGENTS.md"), "# Mine\r\n\r\n" + crlf(block()) + "\r\ntail\r\n");
  EXPECT_EQ(testutil::Mode(t / "AGENTS.md"), 0600u);
  // The block in the file now has CR LF ends while render gives LF, and it must still count as
  // current; otherwise each refresh would write the file again.
  auto current = sync(t, ModeRefresh);
  ASSERT_TRUE(current);
  EXPECT_EQ(*current, (Status{StateCurrent, 3, false}));
}

TEST(Sync, MarkerErrorsLeaveTheFileAlone) {
  Tree t;
  t.Write("AGENTS.md", "<!-- END DORNIC -->\n");
  auto got = sync(t, ModeWrite);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "AGENTS.md:1: <!-- END DORNIC --> without a <!-- BEGIN DORNIC --> before it");
  EXPECT_EQ(t.Read("AGENTS.md"), "<!-- END DORNIC -->\n");
}

TEST(Sync, ABlockFileLinkedOutsideIsOutsideOrRefused) {
  Tree t;
  testutil::TempDir outside;
  testutil::WriteFile(outside / "theirs.md", "theirs\n");
  Link(outside / "theirs.md", t / "AGENTS.md");
  // The message names the resolved target, and the temporary directory may itself be reached
  // through a link, so the expected path is resolved too.
  auto real = platform::RealPath(outside / "theirs.md");
  ASSERT_TRUE(real);
  // Without the need to write, a link leading outside is reported by the third field of the status
  // and is no error. Write mode below must fail instead, leaving the target's text as it was.
  for (Mode m : {ModeInspect, ModeRefresh}) {
    auto got = sync(t, m);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, (Status{StateAbsent, 0, true}));
  }
  auto written = sync(t, ModeWrite);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Message(),
            "AGENTS.md: links to " + *real + ", outside the working tree; the dornic block is not read or written");
  EXPECT_EQ(testutil::ReadFile(outside / "theirs.md"), "theirs\n");
}

TEST(Sync, AMissingBlockFileUnderADirectoryLinkedOutsideIsRefused) {
  Tree t;
  testutil::TempDir outside;
  Link(outside.Path(), t / "docs");
  auto real = platform::RealPath(outside.Path());
  ASSERT_TRUE(real);
  // Neither "new" nor the file exists, so there is no target to resolve: the link is found on the
  // parent "docs", and the message names that directory. The last check makes sure no directory
  // was created outside before the refusal.
  auto got = sync(t, ModeWrite, "docs/new/dornic.md");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "docs/new/dornic.md: links to " + *real +
                                       ", outside the working tree; the dornic block is not read or written");
  EXPECT_FALSE(testutil::Exists(outside / "new"));
}

TEST(Sync, ABlockFileLinkedInsideIsWrittenAtItsTarget) {
  Tree t;
  t.Write("docs/real.md", "# Real\n");
  Link("docs/real.md", t / "AGENTS.md");
  auto got = sync(t, ModeWrite);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(t.Read("docs/real.md"), "# Real\n\n" + block() + "\n");
  struct stat st;
  // lstat looks at the link itself. Renaming a new file over AGENTS.md would have turned the link
  // into a regular file and left docs/real.md unchanged.
  ASSERT_EQ(::lstat((t / "AGENTS.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Sync, ARefusedBlockFileIsAnError) {
  Tree t;
  // A plain open of a FIFO for reading waits for a writer, so a Sync that opened the file before
  // checking its type could hang here.
  ASSERT_EQ(::mkfifo((t / "AGENTS.md").c_str(), 0644), 0);
  auto got = sync(t, ModeInspect);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "AGENTS.md: not a regular file");
  ASSERT_NE(platform::As<Error>(got.error()), nullptr);
}

TEST(TopNotes, ListsUsableTopLevelNotesInIdOrder) {
  // Three notes survive. The others drop out for being nested, retired, labelled background,
  // unreadable as YAML, invalid in an alias, without a title, or sharing the name "twin" with a
  // note deeper down. x stays although a directory x exists beside it.
  Tree t;
  t.Note("a-b.md", "Second");
  t.Note("a.md", "\"First\\nof two\\r\\nlines\"");
  t.Note("a/child.md", "A child");
  t.Note("old.md", "Retired", "retired: true\n");
  t.Note("bg.md", "Background", "labels: [background]\n");
  t.Write(".dornic/knowledge/broken.md", "---\ntitle: [unclosed\n---\n");
  t.Note("invalid.md", "Bad alias", "aliases: [Not An Alias]\n");
  t.Note("untitled.md", "\"\"");
  t.Note("twin.md", "One twin");
  t.Note("x/twin.md", "Other twin");
  t.Note("x.md", "X");
  auto got = topNotes(t.Knowledge());
  ASSERT_TRUE(got) << got.error().Message();
  // The order is that of the ids: "a" comes before "a-b", whereas by file name "a-b.md" would
  // precede "a.md", since "-" sorts before ".". Each line break in a title, CR LF included,
  // becomes one space.
  EXPECT_EQ(*got, (std::vector<Note>{{"a", "First of two lines"}, {"a-b", "Second"}, {"x", "X"}}));
}

TEST(TopNotes, AMissingDirectoryListsNothing) {
  Tree t;
  auto got = topNotes(t.Knowledge());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());
  auto synced = sync(t, ModeWrite);
  ASSERT_TRUE(synced);
  // The search text runs on into the closing marker, which proves that the sentence is the last
  // line of the block.
  EXPECT_NE(t.Read("AGENTS.md").find("Knowledge tree, top level: no Notes yet.\n<!-- END DORNIC -->"),
            std::string::npos);
}

}  // namespace
}  // namespace dornic::agents

namespace dornic::agents {
namespace {

TEST(ShapeOf, TheFirstDoingStatusAndTheClosedRoot) {
  store::Store st;
  // At format 6 the answer is "active" without any status being set up here. At 7 it comes from
  // the configured list: "wip" wins over "busy" as the first doing status, and a list with none
  // gives an empty name.
  st.Config.Format = 6;
  EXPECT_EQ(ShapeOf(st), (Shape{"active", false}));
  st.Config.Format = 7;
  st.Config.Statuses = {{"open", config::Category::Todo},
                        {"wip", config::Category::Doing},
                        {"busy", config::Category::Doing},
                        {"done", config::Category::Done}};
  EXPECT_EQ(ShapeOf(st), (Shape{"wip", true}));
  st.Config.Statuses = {{"open", config::Category::Todo}, {"done", config::Category::Done}};
  EXPECT_EQ(ShapeOf(st), (Shape{"", true}));
}

TEST(Sync, RaisingTheFormatToSevenTurnsACurrentBlockStale) {
  testing::Tree t;
  ASSERT_TRUE(Sync(t.Root(), "AGENTS.md", t.Knowledge(), {"active", false}, ModeWrite));
  auto six = Sync(t.Root(), "AGENTS.md", t.Knowledge(), {"active", false}, ModeInspect);
  ASSERT_TRUE(six);
  EXPECT_EQ(six->State, StateCurrent);
  // Nothing on disk has changed since the block was current; the second field of the shape alone
  // alters the rendered text, and that is enough to make the block stale.
  auto seven = Sync(t.Root(), "AGENTS.md", t.Knowledge(), {"active", true}, ModeInspect);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->State, StateStale);
}

}  // namespace
}  // namespace dornic::agents
