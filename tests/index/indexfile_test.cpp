// Indexing one node file: the value of every column, the rows of files that
// do not read cleanly, re-indexing without leftovers, and the walk claims.
#include "index/indexfile.h"

#include <gtest/gtest.h>

#include "index/storefixture.h"
#include "nodefile/etag.h"
#include "nodefile/read.h"

namespace dornic::index {
namespace {

using testing::IssueText;
using testing::NoteText;
using testing::Show;
using Strings = std::vector<std::string>;

// Lets the tests compare raw table rows, so they check what indexing stored without going through
// the code that reads entries.
class IndexFileTest : public testing::StoreTest {
 protected:
  // The rows of path in every row table, as "table: columns".
  Strings RowsOf(const std::string& path) {
    Strings out;
    // Tables come in the order of rowTables and rows by rowid, so the result also shows the order
    // in which the list values of a file were stored.
    for (auto table : rowTables)
      for (const auto& row : Rows("SELECT * FROM " + std::string(table) + " WHERE path = '" + path + "' ORDER BY rowid"))
        out.push_back(std::string(table) + ": " + row);
    // Full-text rows are read apart, with their rowid named, because it has to match the rowid of
    // the file's row in files.
    for (const auto& row : Rows("SELECT rowid, path, kind, id, title, body FROM fts WHERE path = '" + path + "'"))
      out.push_back("fts: " + row);
    return out;
  }
};

TEST_F(IndexFileTest, IssueRowsHoldEveryValueInFileOrder) {
  Write(".dornic/issues/p.md", IssueText());
  Write(".dornic/issues/p/a.md",
        "---\ntitle: Fix it\nstatus: active\ntype: bug\npriority: 1\nlabels: [z, b]\ndeps: [p, other-alias]\n"
        "related: [q]\nplan: docs/plans/x.md\naliases: [fix, mend]\nstanding: true\n"
        "created: 2025-03-01T09:30:00Z\n---\nThe body.\n");
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  ASSERT_TRUE(ix->Report().Warnings.empty()) << ix->Report().Warnings[0].String();
  std::string rowid = Rows("SELECT rowid FROM files WHERE path = '.dornic/issues/p/a.md'").at(0);
  // The expected refresh time is the test clock rounded down to a whole second, but written in
  // nanoseconds.
  std::string refreshed = std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::floor<std::chrono::seconds>(clock)
                                                               .time_since_epoch())
          .count());
  Strings rows = RowsOf(".dornic/issues/p/a.md");
  // One row each in files, issues, related and fts, and two each in labels, deps and aliases.
  ASSERT_EQ(rows.size(), 10u) << ::testing::PrintToString(rows);
  // Only the start and the end of the files row are compared; the columns between them are left
  // open.
  EXPECT_TRUE(rows[0].starts_with("files: .dornic/issues/p/a.md|issue|")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with("|" + refreshed + "|NULL|" + nodefile::ETag(testutil::ReadFile(Abs(".dornic/issues/p/a.md")))))
      << rows[0];
  // Lists keep the order of the file, z before b. The parent p comes from the directory, the
  // category doing from the status active, and deps are stored as the names were written.
  EXPECT_EQ(Strings(rows.begin() + 1, rows.end()),
            (Strings{"issues: .dornic/issues/p/a.md|a|p|active|doing|bug|1|docs/plans/x.md|2025-03-01T09:30:00Z||"
                     "|Fix it|1|0",
                     "labels: .dornic/issues/p/a.md|issue|z", "labels: .dornic/issues/p/a.md|issue|b",
                     "deps: .dornic/issues/p/a.md|a|p", "deps: .dornic/issues/p/a.md|a|other-alias",
                     "related: .dornic/issues/p/a.md|a|q", "aliases: .dornic/issues/p/a.md|issue|fix",
                     "aliases: .dornic/issues/p/a.md|issue|mend",
                     "fts: " + rowid + "|.dornic/issues/p/a.md|issue|a|Fix it|The body.\n"}));
}

TEST_F(IndexFileTest, NoteRowsAndTheBareIssue) {
  Write(".dornic/issues/bare.md", IssueText());
  Write(".dornic/knowledge/n.md",
        "---\ntitle: Rule\nlabels: [l]\nrefs: [src/a.cpp, src/b.cpp#f]\nretired: true\nsuperseded-by: [m]\n---\nBody\n");
  Write(".dornic/knowledge/m.md", NoteText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  ASSERT_TRUE(ix->Report().Warnings.empty()) << ix->Report().Warnings[0].String();
  Strings bare = RowsOf(".dornic/issues/bare.md");
  ASSERT_EQ(bare.size(), 3u);  // files, issues and fts: nothing else
  // Absent values are stored as empty text, and the two flags at the end as 0.
  EXPECT_TRUE(bare[1].ends_with("|2026-10-11T09:30:00Z|||T|0|0")) << bare[1];
  Strings note = RowsOf(".dornic/knowledge/n.md");
  // Drops the files row, whose columns are not the subject here.
  note.erase(note.begin());
  // The superseded-by list gives a row with the file's own id first and the listed name second. A
  // ref keeps its fragment, as in src/b.cpp#f.
  EXPECT_EQ(note, (Strings{"notes: .dornic/knowledge/n.md|n||Rule|1|0", "labels: .dornic/knowledge/n.md|note|l",
                           "refs: .dornic/knowledge/n.md|src/a.cpp", "refs: .dornic/knowledge/n.md|src/b.cpp#f",
                           "supersedes: .dornic/knowledge/n.md|n|m",
                           "fts: " + Rows("SELECT rowid FROM files WHERE path = '.dornic/knowledge/n.md'").at(0) +
                               "|.dornic/knowledge/n.md|note|n|Rule|Body\n"}));
}

TEST_F(IndexFileTest, ReindexedFileKeepsNoRowOfItsEarlierVersion) {
  Write(".dornic/issues/a.md", IssueText("labels: [x, y]\naliases: [old]\n"));
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  Write(".dornic/issues/a.md", IssueText("labels: [z]\n"));
  ASSERT_EQ(Show(ix->Refresh()), "true");
  // Read after the refresh, so the full-text row is compared with the current row in files; a
  // second row left over from the first version would fail the check.
  std::string newRowid = Rows("SELECT rowid FROM files").at(0);
  EXPECT_EQ(Rows("SELECT label FROM labels"), Strings{"z"});
  EXPECT_EQ(Rows("SELECT count(*) FROM aliases"), Strings{"0"});
  EXPECT_EQ(Rows("SELECT rowid FROM fts"), Strings{newRowid});
}

// An edit writes only the rows that differ, yet the file ends up with
// exactly the rows a rebuild gives it: list rows whose number stays are
// rewritten in place, the files row keeps the rowid its full-text row
// shares, and rows of an earlier state (lists, node row, claims) go.
TEST_F(IndexFileTest, EditedFileHoldsTheRowsOfARebuild) {
  // Twelve is the length of "status: open", so exactly that text is swapped. The text is taken by
  // value, which leaves the caller's string unchanged.
  auto withStatus = [](std::string text, std::string_view status) {
    return text.replace(text.find("status: open"), 12, "status: " + std::string(status));
  };
  struct Version {
    std::string name, text;
    bool isInPlace;  // the labels keep their rowids
  };
  // Each version is an edit of the one before it, so their order matters. From [x, y] to [x, z]
  // the number of labels stays at two and the rowids must stay; the third label ends that. The
  // unparsed version must clear the node and list rows, and the next one must bring them back and
  // remove its claims. The last changes bytes alone, with no labels before or after.
  const Version versions[] = {
      {"first", IssueText("labels: [x, y]\naliases: [old]\ndeps: [d]\nrelated: [q]\n"), false},
      {"one label, body and links changed", IssueText("labels: [x, z]\ndeps: [e]\n", "Other body.\n"), true},
      {"another status and a third label", withStatus(IssueText("labels: [x, z, w]\ndeps: [e]\n"), "active"), false},
      {"does not parse", "---\ntitle: [\naliases: [one, two]\nlabels: [x]\n---\n", false},
      {"reads cleanly again", IssueText("aliases: [one]\n"), false},
      {"same rows, other bytes", IssueText("aliases: [one]\n\n"), true},
  };
  const std::string path = ".dornic/issues/a.md";
  Write(".dornic/issues/d.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  // The rows of path without the full-text row's rowid, which a rebuild
  // numbers afresh.
  auto rowsOf = [&] {
    // Cuts the rowid from the full-text row; the loop below checks that number against the files
    // row separately.
    Strings out = RowsOf(path);
    for (auto& row : out)
      if (row.starts_with("fts: ")) row = "fts: " + row.substr(row.find('|') + 1);
    return out;
  };
  for (const auto& v : versions) {
    SCOPED_TRACE(v.name);
    // Taken anew in each round, since the rebuild at the end of the previous one may have numbered
    // the rows differently.
    Strings labelIDs = Rows("SELECT rowid FROM labels ORDER BY rowid");
    Strings filesRowid = Rows("SELECT rowid FROM files WHERE path = '" + path + "'");
    Write(path, v.text);
    ASSERT_EQ(Show(ix->Refresh()), "true");
    // Empty only in the first round, when the file has not been indexed yet.
    if (!filesRowid.empty()) {
      EXPECT_EQ(Rows("SELECT rowid FROM files WHERE path = '" + path + "'"), filesRowid);
    }
    // A file with problems has no full-text row. The condition on problems makes the right side
    // empty too, so one comparison covers both kinds of version.
    EXPECT_EQ(Rows("SELECT rowid FROM fts WHERE path = '" + path + "'"),
              Rows("SELECT rowid FROM files WHERE path = '" + path + "' AND problems IS NULL"));
    if (v.isInPlace) {
      EXPECT_EQ(Rows("SELECT rowid FROM labels ORDER BY rowid"), labelIDs);
    }
    // Must be read before the rebuild, which replaces the rows that came from the edit.
    Strings edited = rowsOf();
    auto rebuilt = MustOpen(ModeRebuild);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(edited, rowsOf());
  }
}

TEST_F(IndexFileTest, FilesThatDoNotReadCleanlyGetClaimsOnly) {
  struct Case {
    std::string name;
    std::string content;  // empty: the read is refused as too large
    Strings claims;
    std::string code;
  };
  // Claims start with the name from the path, followed by the aliases that could be found. A
  // broken frontmatter still yields one and two, while a file that could not be read yields only
  // f.
  const Case cases[] = {
      {"unparsed, aliases found line by line", "---\ntitle: [\naliases: [one, two]\n---\n",
       {"f|unparsed", "one|unparsed", "two|unparsed"}, "frontmatter"},
      {"parsed with a field finding", IssueText("aliases: [al]\n").replace(0, 12, "---\ntitle: \"\"\n"),
       {"f|parsed", "al|parsed"}, "field"},
      {"refused", "", {"f|unread"}, "not-regular"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused case still puts a valid file on disk, so its outcome comes from the reader's
    // error and not from the content.
    Write(".dornic/issues/f.md", c.content.empty() ? IssueText() : c.content);
    std::string abs = Abs(".dornic/issues/f.md");
    // Taken from the library function and not from the current hook, so the replacements of
    // successive cases do not stack.
    auto real = nodefile::ReadRegularFile;
    readNodeFile = [abs, refuse = c.content.empty(), real](const std::string& p) -> Result<std::string> {
      if (refuse && p == abs) return platform::Fail(platform::MakePathError("read", p, nodefile::ErrTooLarge));
      return real(p);
    };
    // Rebuilding keeps the rows of the previous case from deciding the outcome of this one.
    auto ix = MustOpen(ModeRebuild);
    ASSERT_TRUE(ix);
    EXPECT_EQ(Rows("SELECT name || '|' || parse FROM claims ORDER BY rowid"), c.claims);
    for (const char* table : {"issues", "fts", "labels", "aliases"})
      EXPECT_EQ(Rows(std::string("SELECT count(*) FROM ") + table), Strings{"0"}) << table;
    auto problems = Rows("SELECT problems FROM files").at(0);
    auto decoded = decodeProblems(problems);
    ASSERT_TRUE(decoded.has_value()) << problems;
    ASSERT_FALSE(decoded->empty());
    EXPECT_EQ((*decoded)[0].Code, c.code);
    // The findings stored with the file must equal those reported when the index was opened.
    EXPECT_EQ(*decoded, ix->Report().Warnings);
    // Without content there is nothing to hash, so the etag is empty; a file that was read but has
    // problems still gets one.
    EXPECT_EQ(Rows("SELECT etag = '' FROM files"), Strings{c.content.empty() ? "1" : "0"});
    if (c.content.empty()) {
      EXPECT_EQ(*decoded, (std::vector<diagnose::Finding>{{".dornic/issues/f.md", 0, "not-regular",
                                                           "file is larger than 1 MiB"}}));
    }
  }
}

TEST(Problems, RoundTripThroughJSON) {
  std::vector<diagnose::Finding> in{{"a \"q\".md", 3, "field", "bad \\ value\n\t\x01"}, {"b.md", 0, "", ""}};
  std::string json = encodeProblems(in);
  EXPECT_TRUE(json.starts_with("[{\"path\":")) << json;
  EXPECT_EQ(decodeProblems(json), Result<std::vector<diagnose::Finding>>(in));
  // Wrong shapes fail as well as broken JSON: an object in place of the array, an element that is
  // no object, and a path that is a number.
  for (std::string_view bad : {"{}", "[1]", "[{\"path\": 1}]", "not json"})
    EXPECT_FALSE(decodeProblems(bad).has_value()) << bad;
}

TEST_F(IndexFileTest, WalkClaimsInAnotherOrderAreNoChange) {
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  // Everything below runs in one write transaction that is rolled back at the end, so the claims
  // made up here do not stay in the index.
  auto tx = sqlite::Tx::Begin(ix->db, "BEGIN IMMEDIATE");
  ASSERT_TRUE(tx.has_value());
  refresher r = ix->newRefresher(ix->db, 0);
  r.walkClaims = {{"a", ".dornic/issues/x/a.md", "issue", tree::ParsedFile},
                  {"b", ".dornic/issues/y.md", "issue", tree::UnreadFile}};
  // The result tells whether the stored claims had to change, not whether the call worked.
  EXPECT_EQ(replaceWalkClaims(r), Result<bool>(true));
  std::reverse(r.walkClaims.begin(), r.walkClaims.end());
  EXPECT_EQ(replaceWalkClaims(r), Result<bool>(false));
  // The state of the file is part of a claim, so a new state alone counts as a change although the
  // name and path stay the same.
  r.walkClaims[0].parse = tree::UnparsedFile;
  EXPECT_EQ(replaceWalkClaims(r), Result<bool>(true));
  // An empty set must remove the stored claims, which is a change once; repeating it finds nothing
  // left to remove.
  r.walkClaims.clear();
  EXPECT_EQ(replaceWalkClaims(r), Result<bool>(true));
  EXPECT_EQ(replaceWalkClaims(r), Result<bool>(false));
  ASSERT_TRUE(tx->Rollback());
}

}  // namespace
}  // namespace dornic::index
