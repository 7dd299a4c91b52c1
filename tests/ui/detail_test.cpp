/*
 * Checks the pieces that make up the text of the detail pane: headers from index values, the
 * painted priority, stale reasons, notices and the rendered links. The later tests write files to
 * a store, open the index over them and read them through readIssueDetail, loadIssueDetail and
 * loadNoteDetail. A file that parses supplies the values itself. One that cannot be used leaves
 * the header from the index, followed by the path and the reason.
 */
#include "ui/detail.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "index/resolve.h"

#include "tui/width.h"
#include "ui/store_fixture.h"

namespace dornic::ui {
namespace {

using namespace std::chrono;
using strings = std::vector<std::string>;

// Holds just the values that the shortest header prints. The path is built from e.ID, as id has
// been moved from by then.
index::Entry bare(std::string id) {
  index::Entry e;
  e.ID = std::move(id);
  e.Path = ".dornic/issues/" + e.ID + ".md";
  e.Status = "open";
  e.Priority = 2;
  e.Title = "Plain";
  return e;
}

// The four lines are the title, a blank, the status line and a closing blank. With no type set,
// the status line ends after the priority.
TEST(IssueHeader, FourLinesWithoutOptionalValues) {
  EXPECT_EQ(issueHeader(bare("a")), "# Plain\n\nstatus: open · P2\n\n");
}

TEST(IssueHeader, EveryKeyInOrderAndExtensionsByKey) {
  auto e = bare("a");
  // The line breaks in the title, the reason and ext.a must turn into blanks, since a break inside
  // a value would start a new header line.
  e.Title = "Two\nlines";
  e.Type = "bug";
  // Zero is a real priority and prints as P0; it does not count as unset.
  e.Priority = 0;
  e.Labels = {"x", "y"};
  e.ParentID = "p";
  e.Deps = {"d1", "d2"};
  e.Related = {"r"};
  e.Plan = "plans/x.md";
  e.IsStanding = true;
  e.Aliases = {"al"};
  // The header shows minutes, so the 45 seconds are dropped. A date without a time prints as
  // 00:00.
  e.Created = sys_days{2026y / 10 / 11} + 9h + 30min + 45s;
  e.Closed = sys_days{2026y / 10 / 12};
  e.Reason = "done\nfor now";
  // Given with b first, printed with a first.
  e.Ext = {{"b", "2"}, {"a", "one\ntwo"}};
  EXPECT_EQ(issueHeader(e),
            "# Two lines\n\n"
            "status: open · P0 · bug\n"
            "labels: x, y\n"
            "parent: `p`\n"
            "deps: `d1`, `d2`\n"
            "related: `r`\n"
            "plan: plans/x.md\n"
            "standing: yes\n"
            "aliases: al\n"
            "created: 2026-10-11 09:30\n"
            "closed: 2026-10-12 00:00\n"
            "reason: done for now\n"
            "ext.a: one two\n"
            "ext.b: 2\n"
            "\n");
}

TEST(NoteHeader, OnlyTheKeysThatHoldValues) {
  index::NoteEntry n;
  n.ID = "n";
  n.Title = "Guide";
  // With no keys set, the title is followed by its blank line and the closing blank line, hence
  // three line breaks.
  EXPECT_EQ(noteHeader(n), "# Guide\n\n\n");
  n.Labels = {"l"};
  n.Refs = {"src/a.cpp#f"};
  n.IsRetired = true;
  n.SupersededBy = {"m"};
  n.Aliases = {"g"};
  EXPECT_EQ(noteHeader(n), "# Guide\n\nlabels: l\nrefs: `src/a.cpp#f`\nretired: true\nsuperseded-by: `m`\naliases: g\n\n");
}

TEST(HeaderTime, UtcMinutesAndEmptyForUnset) {
  EXPECT_EQ(headerTime(std::nullopt), "");
  // Seconds are cut off, not rounded: 03:04:59 stays 03:04.
  EXPECT_EQ(headerTime(sys_days{2026y / 1 / 2} + 3h + 4min + 59s), "2026-01-02 03:04");
  EXPECT_EQ(idSpans({}), "");
}

TEST(PaintHeaderPriority, OnlyThePriorityOfTheStatusLine) {
  theme th;
  // Distinct colours for 0 and 3 make a priority painted in the wrong style show up as a
  // difference.
  th.colors.colors["priority-0"] = tui::Color::Index(1);
  th.colors.colors["priority-3"] = tui::Color::Index(3);
  auto p = [&](int n, std::string_view text) { return th.priority(n).Render(text); };
  struct testCase {
    strings in, want;
  };
  // The status line is looked for after the first blank line below the title, which may itself run
  // over several lines; a line of blanks counts as blank. The priority has to be a whole item
  // between separators: P3x stays plain, and in "a · P12 · P3" the P12 is passed over and P3
  // painted. Text around it, trailing blanks included, is kept. The match on "status:" depends on
  // case.
  const testCase cases[] = {
      {{"# T", "", "status: open · P0 · bug"}, {"# T", "", "status: open · " + p(0, "P0") + " · bug"}},
      {{"# T", "", "status: open · P3"}, {"# T", "", "status: open · " + p(3, "P3")}},
      {{"# T", "", "status: open · P3  "}, {"# T", "", "status: open · " + p(3, "P3") + "  "}},
      {{"# T", "", "status: open · P3 ·"}, {"# T", "", "status: open · " + p(3, "P3") + " ·"}},
      {{"# Long", "title", "  ", "status: open · P3"}, {"# Long", "title", "  ", "status: open · " + p(3, "P3")}},
      {{"# T", "", "status: a · P12 · P3"}, {"# T", "", "status: a · P12 · " + p(3, "P3")}},
      {{"# T", "", "status: open · P3x"}, {"# T", "", "status: open · P3x"}},
      {{"# T", "", "Status: open · P3"}, {"# T", "", "Status: open · P3"}},
      {{"# T", "status: open · P3"}, {"# T", "status: open · P3"}},
      {{"", "status: open · P3"}, {"", "status: open · P3"}},  // the title line itself does not count
      {{"# T", ""}, {"# T", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(paintHeaderPriority(c.in, th), c.want) << c.in.back();
}

TEST(StaleReason, CheckedInOrder) {
  struct testCase {
    std::optional<std::string> selected;
    Tab tab;
    bool isNote;
    int seq;
    bool isPending;
    std::string_view want;
  };
  // The selection must exist and have the answer's id, and the tab must be of the answer's kind: a
  // Note on Issues and an issue on Knowledge both give "other-tab". An empty reason means that the
  // answer fits. Number 0 fits with no read pending, while number 3 in the same state is
  // superseded.
  const testCase cases[] = {
      {std::nullopt, TabIssues, false, 5, true, "deselected"},
      {"b", TabIssues, false, 5, true, "selection-moved"},
      {"a", TabIssues, true, 5, true, "other-tab"},
      {"a", TabKnowledge, false, 5, true, "other-tab"},
      {"a", TabReady, false, 0, false, ""},
      {"a", TabKnowledge, true, 7, true, ""},
      {"a", TabClosed, false, 3, false, "superseded"},
  };
  for (const auto& c : cases) {
    // Whether the read is pending is passed in as a flag, so the caller has to work it out before
    // asking.
    detailMsg msg{.isNote = c.isNote, .id = "a", .seq = c.seq};
    EXPECT_EQ(staleReason(msg, c.isPending, c.selected, c.tab), c.want) << c.want << " " << c.seq;
  }
}

TEST(WatchNotice, WholeSecondsAndTheHolder) {
  system_clock::time_point t0{seconds(1000)};
  // Elapsed time is rounded down: 2999 ms still reads as 2s.
  EXPECT_EQ(watchNotice("a", t0, t0 + 2999ms, std::nullopt), "reading a: waiting 2s");
  EXPECT_EQ(watchNotice("a", t0, t0 + 3s, std::string("the index poll")), "reading a: waiting 3s on the index poll");
}

TEST(LoadingLine, CutToThePaneInTheMutedStyle) {
  theme th;
  th.mutedRow = tui::Style{}.Faint();
  EXPECT_EQ(loadingLine("abc", 20, th, {}), th.mutedRow.Render("loading abc…"));
  // The full line is too long for ten cells. Seven for "loading", a blank, one letter and the
  // ellipsis make exactly ten, so the ellipsis counts towards the width.
  std::string cut = loadingLine("a-long-issue-id", 10, th, {});
  EXPECT_EQ(tui::Strip(cut), "loading a…");
}

TEST(RenderShown, RendersOnlyOnChangeAndPaintsThePriority) {
  theme th;
  th.colors.colors["priority-1"] = tui::Color::Index(4);
  issueDetail d;
  d.id = "a";
  d.source = "# A\n\nstatus: open · P1\n\nSee `b` and `c`.\n";
  // c is left out on purpose: the text names b and c, and just the one in this set may become a
  // link.
  d.ids = std::make_shared<const std::set<std::string>>(std::set<std::string>{"a", "b"});
  markdown::Theme mt;
  ASSERT_TRUE(renderShown(d, mt, th, 40));
  // Nothing changed since the call before, so the kept result stands and the answer is false.
  EXPECT_FALSE(renderShown(d, mt, th, 40));
  bool painted = false;
  for (const auto& line : d.rendered.Lines)
    if (line.find(th.priority(1).Render("P1")) != std::string::npos) painted = true;
  EXPECT_TRUE(painted);
  // Only the known id is a link; linkAt finds it by its cells.
  ASSERT_EQ(d.rendered.Links.size(), 1u);
  const auto& link = d.rendered.Links[0];
  EXPECT_EQ(link.Target, "b");
  EXPECT_EQ(d.linkAt(link.Line, link.Col), "b");
  // A link covers the cells from Col up to, but not including, Col + Width, on its own line.
  EXPECT_EQ(d.linkAt(link.Line, link.Col + link.Width - 1), "b");
  EXPECT_EQ(d.linkAt(link.Line, link.Col + link.Width), std::nullopt);
  EXPECT_EQ(d.linkAt(link.Line + 1, link.Col), std::nullopt);
  EXPECT_TRUE(renderShown(d, mt, th, 30));
  // Setting the width to 0 forces a new rendering even though 30 is the width used last.
  d.renderedWidth = 0;
  EXPECT_TRUE(renderShown(d, mt, th, 30));
}

class DetailReadTest : public testing::storeTest {
 protected:
  // The base SetUp has to run first, and the files have to be written before open(), because
  // Resolve looks for a in the index that open() provides.
  void SetUp() override {
    storeTest::SetUp();
    write("issues/p.md", testing::issueText("Parent", "open"));
    // The file lies in the folder named after p, which is where the parent comes from; the front
    // matter names none. The time has an offset of two hours and is expected in UTC, so 09:30
    // becomes 07:30.
    write("issues/p/a.md",
          "---\ntitle: From the file\nstatus: active\ntype: bug\npriority: 1\n"
          "created: 2026-10-11T09:30:45+02:00\n---\nThe body names `p`.\n");
    write("knowledge/n.md", testing::noteText("Note N", "labels: [guide]\n", "Body of n.\n"));
    open();
    auto found = index::Resolve(*ix, "a");
    ASSERT_TRUE(found.has_value());
    entry = *found;
    entry.Title = "From the index";  // the file's values win
  }

  index::Entry entry;
};

TEST_F(DetailReadTest, ParsedFileGivesTheRecordTheEtagAndTheIds) {
  auto [msg, err] = readIssueDetail(st, *ix, entry);
  ASSERT_FALSE(err);
  EXPECT_EQ(msg.id, "a");
  EXPECT_EQ(msg.parentID, "p");
  EXPECT_EQ(msg.source,
            "# From the file\n\nstatus: active · P1 · bug\nparent: `p`\ncreated: 2026-10-11 07:30\n\n"
            "The body names `p`.\n");
  EXPECT_FALSE(msg.etag.empty());
  EXPECT_EQ(msg.node.Title, "From the file");
  ASSERT_TRUE(msg.ids);
  // The ids for links include the Note n as well as the issues.
  EXPECT_EQ(*msg.ids, (std::set<std::string>{"a", "n", "p"}));
}

TEST_F(DetailReadTest, UnusableFilesShowTheIndexHeaderAndWhy) {
  // The header is built from the changed entry, so a fallback shows the title "From the index".
  std::string header = issueHeader(entry);
  struct testCase {
    std::string name;
    std::function<void()> spoil;
    std::string wantTail;  // after the header
  };
  std::string path = dir / ".dornic/issues/p/a.md";
  const testCase cases[] = {
      {"missing", [&] { ::unlink(path.c_str()); }, ".dornic/issues/p/a.md: "},
      {"not a regular file", [&] { ::unlink(path.c_str()); ::mkdir(path.c_str(), 0755); }, ".dornic/issues/p/a.md: "},
      {"does not parse", [&] { ::rmdir(path.c_str()); testutil::WriteFile(path, "---\ntitle: [\n---\n"); },
       ".dornic/issues/p/a.md:2: "},
  };
  for (const auto& c : cases) {
    c.spoil();
    auto [msg, err] = readIssueDetail(st, *ix, entry);
    // An unusable file is not an error of the read: the reason goes into the source, while the
    // etag and the node stay empty.
    EXPECT_FALSE(err) << c.name;
    EXPECT_TRUE(msg.source.starts_with(header + c.wantTail)) << c.name << ": " << msg.source;
    EXPECT_TRUE(msg.etag.empty()) << c.name;
    EXPECT_EQ(msg.node.Title, "") << c.name;
  }
}

TEST_F(DetailReadTest, NoteReadAndAFailedIdSet) {
  index::NoteEntry n;
  n.ID = "n";
  n.Path = ".dornic/knowledge/n.md";
  n.Title = "From the index";
  // The number given to the load comes back in the answer, so the pane can match it to its
  // request.
  auto msg = loadNoteDetail(st, *ix, n, 4);
  EXPECT_TRUE(msg.isNote);
  EXPECT_EQ(msg.seq, 4);
  EXPECT_EQ(msg.source, "# Note N\n\nlabels: guide\n\nBody of n.\n");
  EXPECT_FALSE(msg.etag.empty());

  // With the index closed the set of ids cannot be read. Both loads then fall back to the index
  // header and a reason, although the files are still there, and ids stays null.
  ASSERT_TRUE(ix->Close().has_value());
  auto failed = loadIssueDetail(st, *ix, entry, 9);
  EXPECT_EQ(failed.seq, 9);
  EXPECT_TRUE(failed.source.starts_with(issueHeader(entry) + ".dornic/issues/p/a.md: ")) << failed.source;
  EXPECT_TRUE(failed.etag.empty());
  EXPECT_FALSE(failed.ids);
  auto failedNote = loadNoteDetail(st, *ix, n, 2);
  EXPECT_TRUE(failedNote.source.starts_with(noteHeader(n) + ".dornic/knowledge/n.md: ")) << failedNote.source;
  // The index is already closed, so the test lets go of it here and does not leave it for the
  // teardown.
  ix.reset();
}

}  // namespace
}  // namespace dornic::ui
