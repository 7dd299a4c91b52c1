// The refresh end to end over real node files: what each pass re-reads,
// removes and reports, the racy-file window, stored problems, the kept
// files cache, and the rebuild that a changed configuration forces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <set>

#include "index/change.h"
#include "index/storefixture.h"
#include "nodefile/etag.h"
#include "nodefile/read.h"

namespace dornic::index {
namespace {

using namespace std::chrono_literals;
using testing::IssueText;
using testing::NoteText;
using testing::Show;
using testing::Texts;
using Strings = std::vector<std::string>;

class RefreshTest : public testing::StoreTest {};

TEST_F(RefreshTest, AddEditDeleteAndRenameAreReportedOnce) {
  Write(".dornic/issues/a.md", IssueText());
  Write(".dornic/issues/b.md", IssueText());
  Write(".dornic/knowledge/n.md", NoteText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  auto rep = ix->Report();
  EXPECT_TRUE(rep.rebuilt);
  EXPECT_EQ(rep.parsed, (Strings{".dornic/issues/a.md", ".dornic/issues/b.md", ".dornic/knowledge/n.md"}));
  EXPECT_EQ(rep.Indexed, 2);
  EXPECT_TRUE(rep.Warnings.empty());

  EXPECT_EQ(Show(ix->Refresh()), Show(false));
  EXPECT_EQ(ix->Report().generation, rep.generation);  // nothing written

  struct Step {
    std::string name;
    std::function<void()> change;
    Strings parsed, removed;
    int indexed;
  };
  const Step steps[] = {
      {"add", [&] { Write(".dornic/issues/c.md", IssueText()); }, {".dornic/issues/c.md"}, {}, 3},
      {"edit", [&] { Write(".dornic/issues/a.md", IssueText("labels: [x]\n")); }, {".dornic/issues/a.md"}, {}, 3},
      {"delete", [&] { Remove(".dornic/issues/b.md"); }, {}, {".dornic/issues/b.md"}, 2},
      {"rename", [&] { Rename(".dornic/issues/c.md", ".dornic/issues/d.md"); }, {".dornic/issues/d.md"},
       {".dornic/issues/c.md"}, 2},
      {"edit a note", [&] { Write(".dornic/knowledge/n.md", NoteText("labels: [y]\n")); },
       {".dornic/knowledge/n.md"}, {}, 2},
  };
  for (const auto& s : steps) {
    std::string before = ix->Report().generation;
    s.change();
    EXPECT_EQ(Show(ix->Refresh()), Show(true)) << s.name;
    rep = ix->Report();
    EXPECT_FALSE(rep.rebuilt) << s.name;
    EXPECT_EQ(rep.parsed, s.parsed) << s.name;
    EXPECT_EQ(rep.removed, s.removed) << s.name;
    EXPECT_EQ(rep.Indexed, s.indexed) << s.name;
    EXPECT_EQ(rep.foundGeneration, before) << s.name;
    EXPECT_NE(rep.generation, before) << s.name;
    EXPECT_EQ(Show(ix->Refresh()), Show(false)) << s.name << " again";
  }
  EXPECT_EQ(Rows("SELECT path FROM files ORDER BY path"),
            (Strings{".dornic/issues/a.md", ".dornic/issues/d.md", ".dornic/knowledge/n.md"}));
  EXPECT_EQ(Rows("SELECT path, label FROM labels ORDER BY rowid"),
            (Strings{".dornic/issues/a.md|x", ".dornic/knowledge/n.md|y"}));
  // No row of a removed or renamed file remains anywhere.
  for (const char* table : {"issues", "fts", "file_verdicts"})
    EXPECT_EQ(Rows(std::string("SELECT count(*) FROM ") + table + " WHERE path IN ('.dornic/issues/b.md', "
                                                                  "'.dornic/issues/c.md')"),
              Strings{"0"})
        << table;
}

// A new handle whose read pass finds nothing changed counts the usable
// Issues itself: every row when nothing is left out, else only the rows
// that are not.
TEST_F(RefreshTest, NewHandleCountsUsableIssuesWithAndWithoutLeftOutFiles) {
  struct Case {
    std::string name;
    Strings files;
    int indexed;
  };
  const Case cases[] = {
      {"nothing left out", {"a.md", "b.md", "b/c.md"}, 3},
      {"repeated id and a file below it", {"a.md", "p.md", "p/a.md", "a/k.md", "q.md"}, 2},
      {"a refused alias only", {"a.md", "b.md"}, 2},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Abs(".dornic/issues"));
    for (const auto& f : c.files)
      Write(".dornic/issues/" + f, IssueText(c.name.starts_with("a refused") && f == "b.md" ? "aliases: [a]\n" : ""));
    auto first = MustOpen();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Report().Indexed, c.indexed) << c.name;
    ASSERT_TRUE(first->Close());
    auto second = MustOpen();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->Report().isChanged()) << c.name;
    EXPECT_EQ(second->Report().Indexed, c.indexed) << c.name;
    ASSERT_TRUE(second->Close());
  }
}

TEST_F(RefreshTest, WarningsAreSortedAndRepeatedByTheReadPass) {
  Write(".dornic/issues/a.md", "---\ntitle: [unclosed\n---\n");
  Write(".dornic/issues/b.md", IssueText("aliases: [x_y]\n"));
  Write(".dornic/issues/Bad.md", IssueText());
  Write(".dornic/issues/c.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  Strings want = Texts(ix->Report().Warnings);
  EXPECT_EQ(want, (Strings{"invalid-id .dornic/issues/Bad.md: invalid id \"Bad\": upper-case letter \"B\"; ids are "
                           "lower-case",
                           "frontmatter .dornic/issues/a.md:2: invalid YAML frontmatter: did not find expected ',' or "
                           "']'",
                           "invalid-alias .dornic/issues/b.md:6: invalid alias \"x_y\": must use only a-z, 0-9, dots "
                           "and hyphens"}));
  EXPECT_EQ(ix->Report().Indexed, 1);  // only c counts
  EXPECT_EQ(Rows("SELECT path, name, parse FROM claims ORDER BY path, rowid"),
            (Strings{".dornic/issues/a.md|a|unparsed", ".dornic/issues/b.md|b|parsed", ".dornic/issues/b.md|x_y|parsed"}));

  // A second handle's read pass re-reports every stored finding and the
  // walk's problem, and writes nothing.
  auto again = MustOpen();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->Report().isChanged());
  EXPECT_EQ(again->Report().generation, ix->Report().generation);
  EXPECT_EQ(Texts(again->Report().Warnings), want);
}

TEST_F(RefreshTest, BadStoredProblemsFailTheRefresh) {
  Write(".dornic/issues/a.md", "---\ntitle: [unclosed\n---\n");
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  Exec("UPDATE files SET problems = '{\"not\": \"a list\"}'");
  Exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('generation', 'OTHER')");
  auto got = ix->Refresh();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Message().starts_with(Path(st) + ": index holds bad problems for .dornic/issues/a.md: "))
      << got.error().Message();
}

TEST_F(RefreshTest, KeptFilesServeUntilTheGenerationChanges) {
  Write(".dornic/issues/a.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  // A row changed behind the handle's back is not read while the stored
  // generation is the kept one...
  Exec("UPDATE files SET size = size + 1");
  EXPECT_EQ(Show(ix->Refresh()), Show(false));
  // ...and is read, and found to differ, once another writer renewed it.
  Exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('generation', 'OTHER')");
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
  EXPECT_EQ(ix->Report().parsed, Strings{".dornic/issues/a.md"});
}

// The read pass stops its walk at the first file whose status differs from
// its row; the write pass then walks everything and indexes the change. A
// second name of a file (a stopped move) has no row, but stops nothing: the
// store still reads as unchanged and nothing is written.
TEST_F(RefreshTest, ReadPassStopsAtTheFirstChangedFile) {
  for (std::string id : {"a", "b", "c", "d", "e"}) Write(".dornic/issues/" + id + ".md", IssueText());
  Write(".dornic/issues/p.md", IssueText());
  std::filesystem::create_directories(Abs(".dornic/issues/p"));
  ASSERT_EQ(::link(Abs(".dornic/issues/b.md").c_str(), Abs(".dornic/issues/p/b.md").c_str()), 0);
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  std::atomic<int> taken = 0;
  lstat = [&](const std::string& p) -> Result<nodefile::FileInfo> {
    taken++;
    return nodefile::Lstat(p);
  };
  const std::string generation = ix->Report().generation;
  EXPECT_EQ(Show(ix->Refresh()), Show(false));
  EXPECT_EQ(ix->Report().generation, generation);
  const int walkTakes = taken.exchange(0);
  ASSERT_GE(walkTakes, 7);

  Write(".dornic/issues/a.md", IssueText("labels: [x]\n"));
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
  EXPECT_EQ(ix->Report().parsed, Strings{".dornic/issues/a.md"});
  // One status before the read pass stopped, then the write pass's walk.
  EXPECT_EQ(taken.load(), 1 + walkTakes);
}

// Stands in for the link status with fixed file times, so a test can
// rewrite a file within "one tick" of the file system's clock.
void fixTimes(std::int64_t mtime, std::int64_t ctime) {
  auto real = nodefile::Lstat;
  lstat = [=](const std::string& p) -> Result<nodefile::FileInfo> {
    auto info = real(p);
    if (info && info->IsRegular()) {
      info->modTime = nodefile::Time(std::chrono::nanoseconds(mtime));
      info->changeTime = nodefile::Time(std::chrono::nanoseconds(ctime));
    }
    return info;
  };
}

TEST_F(RefreshTest, RacyFilesAreComparedByEtagWithinTheWindow) {
  const std::int64_t start = 1'900'000'000'000'000'000;  // whole second
  struct Case {
    std::string name;
    std::int64_t mtimeOffset;  // from the recording pass's start
    bool isSeen;               // a same-size rewrite with the same times is found
  };
  const Case cases[] = {
      {"after the start", 300'000'000, true},
      {"in the start's second", 0, true},
      {"in the second before (coarse clock)", -400'000'000, true},
      {"one second before", -1'000'000'000, true},
      {"older", -1'000'000'001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(".dornic/issues/a.md", IssueText("", "one\n"));
    fixTimes(start + c.mtimeOffset, start + c.mtimeOffset);
    clock = std::chrono::system_clock::time_point(std::chrono::nanoseconds(start + 700'000'000));
    auto ix = MustOpen(ModeRebuild);
    ASSERT_TRUE(ix);
    // The same bytes: a racy file is read and found unchanged.
    EXPECT_EQ(Show(ix->Refresh()), Show(false));
    Write(".dornic/issues/a.md", IssueText("", "two\n"));
    EXPECT_EQ(Show(ix->Refresh()), Show(c.isSeen));
    if (c.isSeen) {
      EXPECT_EQ(ix->Report().parsed, Strings{".dornic/issues/a.md"});
    }
  }
}

TEST_F(RefreshTest, WritePassReReadsRacyFilesAndTheyStopBeingRacy) {
  const std::int64_t start = 1'900'000'000'000'000'000;
  Write(".dornic/issues/a.md", IssueText());
  fixTimes(start, start);
  clock = std::chrono::system_clock::time_point(std::chrono::nanoseconds(start));
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  clock += 10s;  // a later refresh: a changes nothing, b is new
  Write(".dornic/issues/b.md", IssueText());
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
  EXPECT_EQ(ix->Report().parsed, (Strings{".dornic/issues/a.md", ".dornic/issues/b.md"}));
  Write(".dornic/issues/a.md", IssueText("", "Bodz.\n"));  // same size, same fixed times
  EXPECT_EQ(Show(ix->Refresh()), Show(false));             // no longer racy
}

TEST_F(RefreshTest, RacyFileWithoutEtagCountsAsChanged) {
  const std::int64_t start = 1'900'000'000'000'000'000;
  Write(".dornic/issues/a.md", IssueText());
  fixTimes(start, start);
  clock = std::chrono::system_clock::time_point(std::chrono::nanoseconds(start));
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_EQ(Show(ix->Refresh()), Show(false));
  Exec("UPDATE files SET etag = ''");
  Exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('generation', 'OTHER')");
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
}

TEST_F(RefreshTest, UnreadableFileFailsWithItsPathAndWhatToDo) {
  Write(".dornic/issues/a.md", IssueText());
  std::string abs = Abs(".dornic/issues/a.md");
  readNodeFile = [abs](const std::string& p) -> Result<std::string> {
    if (p == abs) return platform::Fail(platform::MakePathError("open", p, platform::Errno(EACCES)));
    return nodefile::ReadRegularFile(p);
  };
  auto ix = Open();
  ASSERT_FALSE(ix.has_value());
  EXPECT_EQ(ix.error().Message(),
            ".dornic/issues/a.md: open .dornic/issues/a.md: permission denied; make the file readable or move it "
            "out of the store, then run the command again");
  EXPECT_TRUE(platform::Is(ix.error(), platform::ErrPermission));
}

// Many files are read on workers while the loop indexes them in order; an
// unreadable one among them fails the pass with its own message and leaves
// nothing written.
TEST_F(RefreshTest, UnreadableFileAmongManyReadAheadFailsThePass) {
  for (int i = 0; i < 60; i++) Write(fmt::format(".dornic/issues/i{:02}.md", i), IssueText());
  std::string abs = Abs(".dornic/issues/i31.md");
  std::atomic<int> reads = 0;
  readNodeFile = [&](const std::string& p) -> Result<std::string> {
    reads++;
    if (p == abs) return platform::Fail(platform::MakePathError("open", p, platform::Errno(EIO)));
    return nodefile::ReadRegularFile(p);
  };
  auto ix = Open();
  ASSERT_FALSE(ix.has_value());
  EXPECT_EQ(ix.error().Message(),
            ".dornic/issues/i31.md: open .dornic/issues/i31.md: input/output error; make the file readable or move it "
            "out of the store, then run the command again");
  EXPECT_LE(reads.load(), 60);
  readNodeFile = nodefile::ReadRegularFile;
  auto again = MustOpen();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Report().rebuilt);
  EXPECT_EQ(again->Report().Indexed, 60);
}

TEST_F(RefreshTest, FileGoneBeforeItsReadIsNoFailure) {
  Write(".dornic/issues/a.md", IssueText());
  Write(".dornic/issues/b.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  Write(".dornic/issues/a.md", IssueText("labels: [x]\n"));
  std::string abs = Abs(".dornic/issues/a.md");
  readNodeFile = [abs](const std::string& p) -> Result<std::string> {
    if (p == abs) return platform::Fail(platform::MakePathError("open", p, platform::Errno(ENOENT)));
    return nodefile::ReadRegularFile(p);
  };
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
  EXPECT_TRUE(ix->Report().parsed.empty());
  EXPECT_EQ(ix->Report().removed, Strings{".dornic/issues/a.md"});
  EXPECT_EQ(Rows("SELECT count(*) FROM files WHERE path = '.dornic/issues/a.md'"), Strings{"0"});
}

TEST_F(RefreshTest, ManyFilesReadAheadStillFailOnTheFirstInWalkOrder) {
  // Enough files for the write pass to read them on workers.
  for (int i = 10; i < 50; i++) Write(".dornic/issues/f" + std::to_string(i) + ".md", IssueText());
  Write(".dornic/issues/f20.md", "---\ntitle: [\n---\n");
  std::string gone = Abs(".dornic/issues/f15.md");
  std::set<std::string> unreadable{Abs(".dornic/issues/f31.md"), Abs(".dornic/issues/f42.md")};
  readNodeFile = [&](const std::string& p) -> Result<std::string> {
    if (p == gone) return platform::Fail(platform::MakePathError("open", p, platform::Errno(ENOENT)));
    if (unreadable.contains(p)) return platform::Fail(platform::MakePathError("open", p, platform::Errno(EIO)));
    return nodefile::ReadRegularFile(p);
  };
  auto failed = Open();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Message().starts_with(".dornic/issues/f31.md: open .dornic/issues/f31.md: "))
      << failed.error().Message();

  unreadable.clear();
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  auto rep = ix->Report();
  EXPECT_EQ(rep.parsed.size(), 39u);
  EXPECT_TRUE(std::is_sorted(rep.parsed.begin(), rep.parsed.end()));
  EXPECT_TRUE(std::ranges::find(rep.parsed, ".dornic/issues/f15.md") == rep.parsed.end());
  EXPECT_EQ(rep.Indexed, 38);
  EXPECT_EQ(Texts(rep.Warnings), (Strings{"frontmatter .dornic/issues/f20.md:2: invalid YAML frontmatter: did not "
                                          "find expected node content"}));
}

TEST_F(RefreshTest, ChangedConfigurationRebuildsTheIndex) {
  Write(".dornic/issues/a.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_EQ(Rows("SELECT category FROM issues"), Strings{"todo"});
  ASSERT_TRUE(ix->Close());

  st.Config.Statuses = {{"open", config::Category::Doing}};
  ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_TRUE(ix->Report().rebuilt);
  EXPECT_EQ(ix->Report().parsed, Strings{".dornic/issues/a.md"});
  EXPECT_EQ(ix->Report().foundGeneration, "");
  EXPECT_EQ(Rows("SELECT category FROM issues"), Strings{"doing"});
}

TEST_F(RefreshTest, FailedCommitKeepsReportAndCachesAndTheNextRefreshRedoesIt) {
  Write(".dornic/issues/a.md", IssueText());
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  auto before = ix->Report();
  Write(".dornic/issues/b.md", IssueText());
  commitTx = [](sqlite::Tx&) -> Result<> { return platform::Fail(platform::New("disk full")); };
  auto got = ix->Refresh();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), Path(st) + ": commit refresh: disk full");
  EXPECT_EQ(ix->Report().generation, before.generation);
  EXPECT_EQ(ix->kept.generation, before.generation);
  commitTx = [](sqlite::Tx& tx) { return tx.Commit(); };
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
  EXPECT_EQ(ix->Report().parsed, Strings{".dornic/issues/b.md"});
}

// A store whose node files all stay racy: each read pass would read them
// all again. Once their times lie before the second preceding a refresh's
// start, and enough of them are racy, the read pass is followed by one
// write pass that records them anew.
class SettleTest : public RefreshTest {
 protected:
  // The files' times: 200 ms into a whole second.
  std::int64_t second = 1'900'000'000'000'000'000;
  std::int64_t written = second + 200'000'000;

  void SetUp() override {
    RefreshTest::SetUp();
    settleAt = 4;
    readNodeFile = [this](const std::string& p) {
      reads++;
      return nodefile::ReadRegularFile(p);
    };
  }
  void TearDown() override {
    settleAt = savedSettleAt;
    RefreshTest::TearDown();
  }

  // n node files (the last one a Note), all with the time written, indexed
  // by a handle whose refresh ran in their second.
  std::unique_ptr<Index> OpenRacy(int n) {
    for (int i = 0; i + 1 < n; i++) Write(fmt::format(".dornic/issues/i{}.md", i), IssueText());
    Write(".dornic/knowledge/n.md", NoteText());
    fixTimes(written, written);
    clock = std::chrono::system_clock::time_point(std::chrono::nanoseconds(written));
    return MustOpen();
  }
  std::string Generation() { return Rows("SELECT value FROM meta WHERE key = 'generation'").at(0); }

  std::atomic<int> reads = 0;

 private:
  std::size_t savedSettleAt = settleAt;
};

TEST_F(SettleTest, ReadPassSettlesManyOldRacyFilesOnce) {
  struct Case {
    std::string name;
    int files;
    std::int64_t clockOffset;  // from the files' time
    bool isRewritten;          // i0 gets other bytes of the same size and times first
    bool isSettled;
  };
  const Case cases[] = {
      {"in the files' second", 4, 500'000'000, false, false},
      {"in the next second", 4, 1'000'000'000, false, false},
      {"dated in the future", 4, -5'000'000'000, false, false},
      {"fewer files", 3, 2'000'000'000, false, false},
      {"two seconds later", 4, 2'000'000'000, false, true},
      {"rewritten before settling", 4, 2'000'000'000, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Times of their own, so no row of an earlier case still matches.
    second += 100'000'000'000;
    written = second + 200'000'000;
    std::filesystem::remove_all(Abs(".dornic/issues"));
    std::filesystem::remove(Abs(".dornic/knowledge/n.md"));
    std::filesystem::create_directories(Abs(".dornic/issues"));
    auto ix = OpenRacy(c.files);
    ASSERT_TRUE(ix);
    const std::string before = Generation();
    Strings all;
    for (int i = 0; i + 1 < c.files; i++) all.push_back(fmt::format(".dornic/issues/i{}.md", i));
    all.push_back(".dornic/knowledge/n.md");
    const std::string body = c.isRewritten ? "Bodz.\n" : "Body.\n";
    if (c.isRewritten) Write(".dornic/issues/i0.md", IssueText("", body));
    clock = std::chrono::system_clock::time_point(std::chrono::nanoseconds(written + c.clockOffset));
    EXPECT_EQ(Show(ix->Refresh()), Show(c.isRewritten || c.isSettled));
    EXPECT_EQ(Generation() != before, c.isRewritten || c.isSettled);
    EXPECT_EQ(Rows("SELECT etag FROM files WHERE path = '.dornic/issues/i0.md'"),
              Strings{nodefile::ETag(IssueText("", body))});
    if (c.isSettled) {
      EXPECT_EQ(ix->Report().parsed, all);
    }
    reads = 0;
    EXPECT_EQ(Show(ix->Refresh()), Show(false));
    EXPECT_EQ(reads.load(), c.isSettled ? 0 : c.files);
  }
}

TEST_F(SettleTest, HeldWriteLockLeavesTheReadPassAnswerUntilItIsFree) {
  auto ix = OpenRacy(4);
  ASSERT_TRUE(ix);
  const std::string before = Generation();
  auto other = testing::Raw(Path(st));
  testing::MustExec(other, "BEGIN IMMEDIATE");
  clock += 2s;
  EXPECT_EQ(Show(ix->Refresh()), Show(false));
  EXPECT_EQ(Generation(), before);
  EXPECT_EQ(Rows("SELECT DISTINCT refreshed FROM files"), Strings{std::to_string(second)});
  testing::MustExec(other, "ROLLBACK");
  EXPECT_EQ(Show(ix->Refresh()), Show(true));
  EXPECT_EQ(ix->Report().parsed.size(), 4u);
  EXPECT_EQ(Rows("SELECT DISTINCT refreshed FROM files"), Strings{std::to_string(second + 2'000'000'000)});
}

TEST(ChangeRule, StatValuesIdentityAndRacyWindow) {
  const recordedFile rec{10, 5'000'000'000, 5'000'000'000, "1:2", 9'000'000'000, std::nullopt, "e"};
  foundFile same{"p", "/p", "issue", "p", "", 10, 5'000'000'000, 5'000'000'000, "1:2"};
  struct Case {
    std::string name;
    void (*edit)(foundFile&);
  };
  const Case changes[] = {
      {"size", [](foundFile& f) { f.size++; }},
      {"mtime", [](foundFile& f) { f.mtime++; }},
      {"ctime", [](foundFile& f) { f.ctime--; }},
      {"identity", [](foundFile& f) { f.identity = "1:3"; }},
  };
  EXPECT_FALSE(isStatChanged(rec, same));
  EXPECT_FALSE(isDirty(rec, same));
  for (const auto& c : changes) {
    foundFile f = same;
    c.edit(f);
    EXPECT_TRUE(isStatChanged(rec, f)) << c.name;
    EXPECT_TRUE(isDirty(rec, f)) << c.name;
  }
  struct Racy {
    std::int64_t mtime, ctime;
    bool racy;
  };
  const Racy racy[] = {{7'999'999'999, 7'999'999'999, false}, {8'000'000'000, 0, true},
                       {0, 8'000'000'000, true},             {12'000'000'000, 0, true}};
  for (auto [m, c, want] : racy) {
    recordedFile r = rec;
    r.mtime = m;
    r.ctime = c;
    EXPECT_EQ(isRacy(r), want) << m << " " << c;
  }
}

}  // namespace
}  // namespace dornic::index
