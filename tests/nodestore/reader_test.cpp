/*
 * Checks how the Issue and Note readers grade a file. Decode works on bytes already at hand, while
 * Read takes a path on disk plus the name that findings are to carry, and may refuse the file
 * before decoding. Findings fall into four groups, for refusal, parsing, field values and aliases,
 * and IsRead, IsParsed and IsUsable tell how far a file got. The tests go from decoding alone to
 * real files on disk.
 */
#include "nodestore/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "nodefile/etag.h"
#include "nodefile/read.h"
#include "nodestore/fixture.h"
#include "testutil/testutil.h"

namespace dornic::nodestore {
namespace {

using diagnose::Finding;
using F = std::vector<Finding>;
using V = std::vector<std::string>;

// Valid under a default config::Config, so tests can use it where no finding is wanted.
constexpr std::string_view kIssue =
    "---\ntitle: T\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\nbody\n";

// Each group defaults to empty, so a case spells out only the findings it expects and the others
// are still checked to be absent.
struct Graded {
  F refusal = {}, parse = {}, fields = {}, aliases = {};
};

void expectGrades(const auto& r, const Graded& want, const std::string& name) {
  EXPECT_EQ(r.Refusal, want.refusal) << name;
  EXPECT_EQ(r.Parse, want.parse) << name;
  EXPECT_EQ(r.Fields, want.fields) << name;
  EXPECT_EQ(r.AliasFindings, want.aliases) << name;
}

TEST(IssueReaderDecode, GradesEachFileByHowFarItRead) {
  const std::string p = ".dornic/issues/login.md";
  struct Case {
    std::string name, data;
    Graded want;
    V aliases;
    bool isParsed, isUsable;
  };
  // A parse failure is checked by its code and path: its message is the
  // front matter codec's own.
  const Graded unparsed;
  const Case cases[] = {
      {"clean", std::string(kIssue), {}, {}, true, true},
      {"clean with aliases",
       "---\ntitle: T\nstatus: open\ntype: task\naliases: [signin, sso]\ncreated: 2026-10-11T09:30:00Z\n---\n",
       {},
       {"signin", "sso"},
       true,
       true},
      {"no front matter", "just text\n", unparsed, {}, false, false},
      {"broken yaml keeps line-scanned aliases",
       "---\ntitle: [unclosed\naliases: [old-name, other]\n---\n",
       unparsed,
       {"old-name", "other"},
       false,
       false},
      {"values fail validation",
       "---\ntitle: T\nstatus: nope\ntype: task\ncreated: 2026-10-11T09:30:00Z\n---\n",
       {.fields = {{p, 3, "field", "status \"nope\" is not declared in config; use one of [open active parked done dropped]"}}},
       {},
       true,
       false},
      {"bad and repeated aliases",
       "---\ntitle: T\nstatus: open\ntype: task\naliases: [Bad Name, login, ok, ok]\ncreated: "
       "2026-10-11T09:30:00Z\n---\n",
       {.aliases = {{p, 5, "invalid-alias", "invalid alias \"Bad Name\": must use only a-z, 0-9, dots and hyphens"},
                    {p, 5, "repeated-alias", "alias \"login\" repeats the issue's own id"},
                    {p, 5, "repeated-alias", "alias \"ok\" is listed twice"}}},
       {"Bad Name", "login", "ok", "ok"},
       true,
       false},
  };
  Reader<issue::Issue> reader = IssueReader(config::Config{});
  for (const Case& c : cases) {
    IssueReading r = reader.Decode(p, c.data);
    if (!c.isParsed) {
      ASSERT_EQ(r.Parse.size(), 1u) << c.name;
      EXPECT_EQ(r.Parse[0].Path, p) << c.name;
      EXPECT_EQ(r.Parse[0].Code, "frontmatter") << c.name;
      EXPECT_TRUE(r.Fields.empty() && r.AliasFindings.empty()) << c.name;
    } else {
      expectGrades(r, c.want, c.name);
    }
    // Aliases are compared for files that failed to parse as well, because a line scan still finds
    // them there. They come back as written, with bad and repeated ones included: "ok" twice stays
    // twice.
    EXPECT_EQ(r.Aliases, c.aliases) << c.name;
    // Even text without front matter counts as read, since Decode was given its bytes.
    EXPECT_TRUE(r.IsRead()) << c.name;
    EXPECT_EQ(r.IsParsed(), c.isParsed) << c.name;
    EXPECT_EQ(r.IsUsable(), c.isUsable) << c.name;
    // Ties the two answers together: a file is usable exactly when no group holds a finding.
    EXPECT_EQ(r.IsUsable(), r.Findings().empty()) << c.name;
    EXPECT_EQ(r.ETag, nodefile::ETag(c.data)) << c.name;
  }
}

TEST(IssueReaderDecode, FindingsListEveryGroupInOrderAndDecodingIsRepeatable) {
  Reader<issue::Issue> reader = IssueReader(config::Config{});
  // Only "X" is a bad alias. "x.md" passes because dots are allowed, and neither repeats the id a,
  // so two codes are expected in all.
  std::string data = "---\ntitle: T\nstatus: nope\ntype: task\naliases: [x.md, X]\ncreated: 2026-10-11T09:30:00Z\n---\n";
  IssueReading r = reader.Decode("a.md", data);
  std::vector<std::string> codes;
  for (const Finding& f : r.Findings()) codes.push_back(f.Code);
  EXPECT_EQ(codes, (V{"field", "invalid-alias"}));
  // The same reader is used again, which would show any state left over from the first call.
  IssueReading again = reader.Decode("a.md", data);
  EXPECT_EQ(again.Findings(), r.Findings());
  EXPECT_EQ(again.Aliases, r.Aliases);
  EXPECT_EQ(again.ETag, r.ETag);
}

TEST(NoteReaderDecode, AliasFindingsNameTheNoteAtTheAliasesLine) {
  const std::string p = ".dornic/knowledge/tokens.md";
  NoteReading r = NoteReader().Decode(p, "---\ntitle: Tokens\naliases: [Big Word, tokens]\n---\n");
  EXPECT_EQ(r.AliasFindings,
            (F{{p, 3, "invalid-alias", "invalid alias \"Big Word\": must use only a-z, 0-9, dots and hyphens"},
               {p, 3, "repeated-alias", "alias \"tokens\" repeats the Note's own id"}}));
  EXPECT_EQ(r.Aliases, (V{"Big Word", "tokens"}));
  EXPECT_TRUE(r.IsParsed());
  EXPECT_FALSE(r.IsUsable());
  // Bad aliases do not stop the decoding: the Node is filled in although the Note is not usable.
  EXPECT_EQ(r.Node.Title, "Tokens");
}

TEST(ParseFinding, OtherErrorsTakeTheWholeText) {
  EXPECT_EQ(parseFinding("a.md", platform::New("boom")), (Finding{"a.md", 0, "frontmatter", "boom"}));
}

TEST(ReaderReadFS, RefusesWhatIsNotASmallRegularFile) {
  testutil::TempDir dir;
  // One byte over the limit, the smallest size that has to be refused.
  testutil::WriteFile(dir / "big.md", std::string(nodefile::MaxNodeFileSize + 1, 'x'));
  ASSERT_EQ(::mkdir((dir / "dir.md").c_str(), 0755), 0);
  testutil::WriteFile(dir / "target.md", kIssue);
  // The target is a valid Issue, so the refusal can come only from the link itself.
  ASSERT_EQ(::symlink((dir / "target.md").c_str(), (dir / "link.md").c_str()), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did so
  // before checking the file type would hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo.md").c_str(), 0644), 0);
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {{"big.md", "file is larger than 1 MiB"},
                        {"dir.md", "not a regular file"},
                        {"link.md", "not a regular file"},
                        {"fifo.md", "not a regular file"}};
  Reader<issue::Issue> reader = IssueReader(config::Config{});
  for (const Case& c : cases) {
    auto r = reader.Read(dir / c.file, "rel/" + c.file);
    // A refused file is a successful result that holds a finding. An error is kept for reads that
    // fail, such as the missing file in the next test.
    ASSERT_TRUE(r) << c.file << ": " << r.error().Message();
    // The finding names the second argument of Read, not the path on disk.
    EXPECT_EQ(r->Refusal, (F{{"rel/" + c.file, 0, "not-regular", c.message}})) << c.file;
    EXPECT_TRUE(r->Parse.empty() && r->Fields.empty() && r->AliasFindings.empty()) << c.file;
    // With no bytes read there is nothing to take an etag of.
    EXPECT_EQ(r->ETag, "") << c.file;
    EXPECT_TRUE(r->Aliases.empty()) << c.file;
    EXPECT_FALSE(r->IsRead()) << c.file;
  }
}

TEST(ReaderReadFS, AMissingFileIsAnErrorThatStillAnswersNotExist) {
  testutil::TempDir dir;
  auto r = NoteReader().Read(dir / "gone.md", "gone.md");
  ASSERT_FALSE(r);
  EXPECT_TRUE(platform::Is(r.error(), platform::ErrNotExist)) << r.error().Message();
}

TEST(ReaderReadFS, ReadsAndDecodesARegularFile) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "a.md", kIssue);
  auto r = IssueReader(config::Config{}).Read(dir / "a.md", "x/a.md");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsUsable());
  EXPECT_EQ(r->Node.Title, "T");
  EXPECT_EQ(r->ETag, nodefile::ETag(kIssue));
}

}  // namespace
}  // namespace dornic::nodestore
