/*
 * Runs WriteHTML on small stores and checks the files it leaves, the page count, the warnings and
 * fragments of the pages. Issue and Note files are written into a Repo first, then repo.Index()
 * takes them in as they stand. A file removed, moved or broken after that call makes the disk
 * differ from the index, which is how the gone, moved and unparsable cases are set up. Output goes
 * to a TempDir apart from the store, so filesBelow lists nothing of the store itself. The
 * remaining cases cover a failing write, a failing removal and escaping.
 */
#include "export/html.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "export/dir.h"
#include "export/fixture.h"
#include "nodefile/atomic_write.h"
#include "nodefile/hooks.h"
#include "testutil/testutil.h"

namespace dornic::exporthtml {
namespace {

using testing::issueText;
using testing::noteText;
using testing::Repo;

// Every file below dir, by slash path relative to it.
std::set<std::string> filesBelow(const std::string& dir) {
  std::set<std::string> out;
  // recursive_directory_iterator throws on a missing directory, so a directory that was never made
  // answers as an empty set.
  if (!std::filesystem::exists(dir)) return out;
  // Directories are skipped, so an empty one leaves no trace in the set; a test that cares about a
  // directory has to ask for it by itself.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.insert(std::filesystem::relative(e.path(), dir).generic_string());
  return out;
}

TEST(WriteHTML, EmptyStoreWritesThreePagesAndTheMarker) {
  Repo repo;
  testutil::TempDir out;
  // The directory does not exist yet, so the export has to make it; its mode is checked below.
  std::string dir = out / "site";
  auto got = WriteHTML(dir, repo.st, repo.Index());
  // The message is streamed only when the check fails, so error() is not called on a result that
  // holds a value.
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The count is of pages: the marker is a fourth file but is not counted.
  EXPECT_EQ(got->first, 3);
  EXPECT_TRUE(got->second.empty());
  EXPECT_EQ(filesBelow(dir), (std::set<std::string>{".dornic-export", "index.html", "issues.html", "knowledge.html"}));
  std::string marker = testutil::ReadFile(dir + "/.dornic-export");
  // The next check compares with the program's own constant and would still pass if that text were
  // changed; the fixed size catches a change of its length.
  EXPECT_EQ(marker.size(), 136u);
  EXPECT_EQ(marker, markerText);
  EXPECT_EQ(testutil::Mode(dir + "/.dornic-export"), 0644u);
  EXPECT_EQ(testutil::Mode(dir), 0755u);
  EXPECT_NE(testutil::ReadFile(dir + "/index.html").find("No issue is ready."), std::string::npos);
  EXPECT_NE(testutil::ReadFile(dir + "/issues.html").find("There are no issues."), std::string::npos);
  EXPECT_NE(testutil::ReadFile(dir + "/knowledge.html").find("There are no Notes."), std::string::npos);
}

// A store of two open Issues (b depends on a through an alias and on a
// missing id), one closed Issue, a Note and its child.
void writeSmallStore(Repo& repo) {
  // The alias is the name b uses for a, so the order of the two files does not matter but the
  // alias and the deps entry must match.
  repo.Issue("issues/a.md", issueText("Alpha", "open", "aliases: [first]\nlabels: [ui, core]\n"));
  repo.Issue("issues/b.md", issueText("Beta", "open", "deps: [first, ghost]\n"));
  // The status done makes issueText add the closed and reason lines, which gives the page of c its
  // reason.
  repo.Issue("issues-closed/c.md", issueText("Gamma", "done"));
  // The blank lines around the text are there to show that the page trims them.
  repo.Note("n.md", noteText("Rules", "refs: [src/a.cpp]\n", "\n\nRule text.\n\n"));
  // A file in the directory n beside n.md is what makes m the child of n.
  repo.Note("n/m.md", noteText("Child rule"));
}

TEST(WriteHTML, PagesCountsAndLinks) {
  Repo repo;
  writeSmallStore(repo);
  testutil::TempDir out;
  auto got = WriteHTML(out.Path(), repo.st, repo.Index());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // Index and issues, the three Issues, knowledge, and the two Notes make 8.
  EXPECT_EQ(got->first, 2 + 3 + 1 + 2);
  // Pages are laid out flat: the closed c lies beside the open Issues, and m directly below
  // knowledge although its source is n/m.md.
  EXPECT_EQ(filesBelow(out.Path()),
            (std::set<std::string>{".dornic-export", "index.html", "issues.html", "issues/a.html", "issues/b.html",
                                   "issues/c.html", "knowledge.html", "knowledge/m.html", "knowledge/n.html"}));
  std::string b = testutil::ReadFile(out / "issues/b.html");
  // A dependency given by alias links to the real id and shows the alias as written; one that
  // matches nothing is plain text without a link.
  EXPECT_NE(b.find("<a href=\"a.html\">a (as first)</a>, ghost (no such issue)"), std::string::npos) << b;
  EXPECT_NE(b.find("<a href=\"../index.html\">Ready</a>"), std::string::npos);
  EXPECT_NE(b.find("<title>b: Beta</title>"), std::string::npos);
  std::string a = testutil::ReadFile(out / "issues/a.html");
  // The file of a says nothing about b, so this link is the reverse of b's dependency, found
  // through the alias.
  EXPECT_NE(a.find("<dd><a href=\"b.html\">b</a>\n</dd>"), std::string::npos) << a;
  EXPECT_NE(a.find("<dd>ui, core</dd>"), std::string::npos) << a;
  std::string c = testutil::ReadFile(out / "issues/c.html");
  EXPECT_NE(c.find("<dt>Reason</dt><dd>finished</dd>"), std::string::npos) << c;
  EXPECT_NE(c.find("<dd class=\"closed\">done</dd>"), std::string::npos) << c;
  std::string index = testutil::ReadFile(out / "index.html");
  EXPECT_NE(index.find("<a href=\"issues/a.html\">a</a> Alpha"), std::string::npos) << index;
  // b is open too, but a is not closed yet, so the index page must not list b.
  EXPECT_EQ(index.find("issues/b.html"), std::string::npos) << "b waits on a";
  std::string n = testutil::ReadFile(out / "knowledge/n.html");
  EXPECT_NE(n.find("<pre class=\"body\">Rule text.</pre>"), std::string::npos) << n;
  EXPECT_NE(n.find("<code>src/a.cpp</code>"), std::string::npos) << n;
  std::string k = testutil::ReadFile(out / "knowledge.html");
  // The list of children opens inside the item of the parent, before that item is closed.
  EXPECT_NE(k.find("<a href=\"knowledge/n.html\">n</a> Rules\n<ul>\n<li><a href=\"knowledge/m.html\">m</a>"),
            std::string::npos)
      << k;
}

TEST(WriteHTML, SecondExportRemovesDeletedIssueAndStrayFile) {
  Repo repo;
  writeSmallStore(repo);
  testutil::TempDir out;
  ASSERT_TRUE(WriteHTML(out.Path(), repo.st, repo.Index()).has_value());
  testutil::WriteFile(out / "stray/file.txt", "x");
  std::filesystem::remove(repo / ".dornic/issues-closed/c.md");
  // Calling Index() again reopens the store and refreshes, so c has left the index as well and its
  // page is simply an old file to remove.
  auto got = WriteHTML(out.Path(), repo.st, repo.Index());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The 8 pages of the first export less the one of c.
  EXPECT_EQ(got->first, 7);
  auto files = filesBelow(out.Path());
  EXPECT_FALSE(files.contains("issues/c.html"));
  EXPECT_FALSE(files.contains("stray/file.txt"));
  // filesBelow cannot show an empty directory, so the removal of stray itself is checked here.
  EXPECT_FALSE(std::filesystem::exists(out / "stray"));
  EXPECT_TRUE(files.contains("issues/a.html"));
}

TEST(WriteHTML, GoneIssueIsWarnedAndLeftOut) {
  Repo repo;
  writeSmallStore(repo);
  // The index must be opened before the file is removed, or the refresh would drop a and there
  // would be nothing to warn about. The reference holds until the next Index() or Close().
  auto& ix = repo.Index();
  std::filesystem::remove(repo / ".dornic/issues/a.md");
  testutil::TempDir out;
  auto got = WriteHTML(out.Path(), repo.st, ix);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->second,
            std::vector<std::string>{".dornic/issues/a.md: gone since the index refresh, left out of the export"});
  EXPECT_EQ(got->first, 7);
  EXPECT_FALSE(testutil::Exists(out / "issues/a.html"));
  EXPECT_EQ(testutil::ReadFile(out / "issues.html").find("a.html"), std::string::npos);
  EXPECT_EQ(testutil::ReadFile(out / "index.html").find("a.html"), std::string::npos);
  std::string b = testutil::ReadFile(out / "issues/b.html");
  // The alias went with a, so first now reads as missing just as ghost does.
  EXPECT_NE(b.find("<dd>first (no such issue), ghost (no such issue)\n</dd>"), std::string::npos) << b;
}

TEST(WriteHTML, MovedIssueIsStillExported) {
  Repo repo;
  writeSmallStore(repo);
  auto& ix = repo.Index();
  // The index still has b among the open Issues; the empty warnings below show that the move does
  // not count as a loss.
  std::filesystem::rename(repo / ".dornic/issues/b.md", repo / ".dornic/issues-closed/b.md");
  testutil::TempDir out;
  auto got = WriteHTML(out.Path(), repo.st, ix);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->second.empty());
  EXPECT_TRUE(testutil::Exists(out / "issues/b.html"));
}

TEST(WriteHTML, UnparsableIssueShowsItsFindings) {
  Repo repo;
  writeSmallStore(repo);
  auto& ix = repo.Index();
  // The title opens a flow list that is never closed, so the YAML fails. The page is still
  // written, with a finding that begins with the file's path as its body.
  repo.Issue("issues/a.md", "---\ntitle: [\n---\nBody\n");
  testutil::TempDir out;
  auto got = WriteHTML(out.Path(), repo.st, ix);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  std::string a = testutil::ReadFile(out / "issues/a.html");
  EXPECT_NE(a.find("<pre class=\"body\">.dornic/issues/a.md:"), std::string::npos) << a;
}

TEST(WriteHTML, GoneNoteFailsAndLeavesTheDirectory) {
  Repo repo;
  writeSmallStore(repo);
  auto& ix = repo.Index();
  // Unlike a gone Issue, a gone Note fails the whole export.
  std::filesystem::remove(repo / ".dornic/knowledge/n/m.md");
  testutil::TempDir out;
  // Earlier content with a marker of its own, which must still be there unchanged after the
  // failure.
  testutil::WriteFile(out / ".dornic-export", "old marker");
  testutil::WriteFile(out / "old.html", "old");
  auto got = WriteHTML(out.Path(), repo.st, ix);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(platform::Is(got.error(), platform::ErrNotExist)) << got.error().Message();
  EXPECT_EQ(filesBelow(out.Path()), (std::set<std::string>{".dornic-export", "old.html"}));
  EXPECT_EQ(testutil::ReadFile(out / ".dornic-export"), "old marker");
}

// The pages are written side by side: a page whose write fails stops no
// other, and the failure answered is that of the first failing page in
// page order (index, issues, each Issue, knowledge, each Note).
TEST(WriteHTML, AFailedPageWriteIsTheFirstInPageOrderAndTheOthersAreWritten) {
  Repo repo;
  writeSmallStore(repo);
  auto& ix = repo.Index();
  testutil::TempDir out;
  nodefile::ScopedHooks hooks;
  // Only syncs of the two subdirectories fail, so the pages of a, b, c, m and n are hit while the
  // three in the top directory go through the real sync.
  hooks->syncDirectory = [](const std::string& d) -> platform::Result<> {
    if (d.ends_with("/issues") || d.ends_with("/knowledge")) return platform::Fail(platform::Errno(EIO));
    return nodefile::SyncDir(d);
  };
  auto got = WriteHTML(out.Path(), repo.st, ix);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(platform::Is(got.error(), nodefile::ErrNotSynced)) << got.error().Message();
  // Five pages fail, and a.html comes first in page order, whichever of them failed first in time.
  EXPECT_TRUE(got.error().Message().starts_with(out / "issues/a.html: ")) << got.error().Message();
  // What fails is the sync of the directory, and by then the page already has its name, so all
  // files are present.
  EXPECT_EQ(filesBelow(out.Path()),
            (std::set<std::string>{".dornic-export", "index.html", "issues.html", "issues/a.html", "issues/b.html",
                                   "issues/c.html", "knowledge.html", "knowledge/m.html", "knowledge/n.html"}));
}

// The old entries are removed while the pages are written, but the pages
// take their names only once that has succeeded: a removal that fails is
// the failure, names the entry where it stood, and no page is written.
TEST(WriteHTML, AnOldEntryThatCannotBeRemovedFailsTheExportBeforeAnyPage) {
  Repo repo;
  writeSmallStore(repo);
  testutil::TempDir out;
  ASSERT_TRUE(WriteHTML(out.Path(), repo.st, repo.Index()).has_value());
  testutil::WriteFile(out / "stray/kept.txt", "x");
  // An immutable file refuses deletion even to root. Setting the attribute needs rights and a file
  // system that allow it, hence the skip.
  testutil::Immutable held(out / "stray/kept.txt");
  if (!held.Held()) GTEST_SKIP() << "the immutable attribute is refused here";
  auto got = WriteHTML(out.Path(), repo.st, repo.Index());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "remove " + (out / "stray/kept.txt") + ": operation not permitted");
  std::set<std::string> left;
  // The file that resisted now lies under another path, and held has to be told of it since the
  // old path no longer leads there. The leading slash in the suffix matters: a file still at
  // stray/kept.txt would not match, would land in left and fail the test.
  for (const auto& f : filesBelow(out.Path())) {
    if (f.ends_with("/stray/kept.txt"))
      held.MovedTo(out / f);
    else if (f != ".dornic-export")
      left.insert(f);
  }
  // Apart from the marker nothing else may remain: the old pages are gone and no new one took its
  // name.
  EXPECT_EQ(left, std::set<std::string>{});
}

TEST(WriteHTML, ValuesAreEscaped) {
  Repo repo;
  // The outer quotes belong to the YAML and are not part of the title.
  repo.Issue("issues/a.md", issueText("\"x<y & z>\"", "open", "", "<b>bold</b> & 'q'\n  indented\n"));
  testutil::TempDir out;
  ASSERT_TRUE(WriteHTML(out.Path(), repo.st, repo.Index()).has_value());
  std::string a = testutil::ReadFile(out / "issues/a.html");
  EXPECT_NE(a.find("<title>a: x&lt;y &amp; z&gt;</title>"), std::string::npos) << a;
  // The line break and the indent are kept inside pre, while the newline at the end is dropped.
  EXPECT_NE(a.find("&lt;b&gt;bold&lt;/b&gt; &amp; &#39;q&#39;\n  indented</pre>"), std::string::npos) << a;
}

}  // namespace
}  // namespace dornic::exporthtml
