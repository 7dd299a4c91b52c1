#include "tree/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nodefile/read.h"
#include "platform/path.h"
#include "tree/facts.h"
#include "tree/fixture.h"
#include "tree/tree.h"

namespace dornic::tree {
namespace {

using platform::Is;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testutil::TempDir;
using testutil::WriteFile;
using namespace tree::testing;

std::vector<std::string> cut(const std::vector<std::string>& paths, const std::string& base) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(p.starts_with(base + "/") ? p.substr(base.size() + 1) : p);
  return out;
}

TEST(Walk, NoRootsOrMissingRootsGiveNothing) {
  TempDir t;
  for (const auto& roots : {std::vector<std::string>{}, std::vector<std::string>{t / "issues", t / "closed"}}) {
    auto w = Walk(roots);
    ASSERT_TRUE(w) << w.error().Message();
    EXPECT_THAT(w->Nodes, IsEmpty());
    EXPECT_TRUE(w->Problems.empty());
  }
}

TEST(Walk, RootThatIsAFileFailsWithTheListingError) {
  TempDir t;
  WriteFile(t / "issues", "x");
  auto w = Walk({t / "issues"});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().Message(), "open " + (t / "issues") + ": not a directory");
}

// Two roots holding one mirrored tree: a level lists its first copy, then
// the next; children directories are walked in every root where they exist,
// whichever root holds the node file.
TEST(Walk, MultiRootMirroredTreeInWalkOrder) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/b.md", "");
  WriteFile(issues + "/a.md", "");
  WriteFile(issues + "/a/c.md", "");
  WriteFile(issues + "/a/c/g.md", "");
  WriteFile(closed + "/a/d.md", "");
  WriteFile(closed + "/e.md", "");
  WriteFile(closed + "/b/f.md", "");
  WriteFile(closed + "/a/c/h.md", "");
  // The same orphan directory in both roots: one problem per root, and
  // nothing below it is listed.
  WriteFile(issues + "/z/inner.md", "");
  WriteFile(closed + "/z/deeper/inner2.md", "");

  auto w = Walk({issues + "/", closed});
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_THAT(Describe(w->Nodes, t.Path()),
              ElementsAre("a issues/a.md ^", "b issues/b.md ^", "e closed/e.md ^", "c issues/a/c.md ^a",
                          "d closed/a/d.md ^a", "g issues/a/c/g.md ^c", "h closed/a/c/h.md ^c", "f closed/b/f.md ^b"));
  EXPECT_THAT(cut(w->NodeRoots, t.Path()),
              ElementsAre("issues", "issues", "closed", "issues", "closed", "issues", "closed", "closed"));
  EXPECT_THAT(Texts(w->Problems, t.Path()),
              ElementsAre("issues/z: directory without its node file: no z.md beside it; left out",
                          "closed/z: directory without its node file: no z.md beside it; left out"));
  for (const ErrorRef& p : w->Problems) EXPECT_TRUE(Is(p->Err, ErrOrphanDirectory));
}

// Hidden entries and regular files of other names are ignored; non-regular
// entries are reported whatever their names; a directory beside a left-out
// node file quotes that file's reason.
TEST(Walk, LeftOutEntriesInListingOrder) {
  TempDir t;
  std::string r = t / "issues";
  WriteFile(r + "/.hidden.md", "");
  WriteFile(r + "/.git/x.md", "");
  WriteFile(r + "/README.txt", "");
  WriteFile(r + "/x.MD", "");
  WriteFile(r + "/Bad_Id.md", "");
  WriteFile(r + "/Bad_Id/k.md", "");
  WriteFile(r + "/big.md", std::string(nodefile::MaxNodeFileSize + 1, 'x'));
  WriteFile(r + "/big/k.md", "");
  WriteFile(r + "/exact.md", std::string(nodefile::MaxNodeFileSize, 'x'));
  Fifo(r + "/p.md");
  MakeDir(r + "/p");
  Symlink(r + "/exact.md", r + "/y.md");
  Symlink(r + "/big", r + "/y");
  WriteFile(r + "/z/inner.md", "");

  auto w = Walk({r});
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_THAT(Describe(w->Nodes, t.Path()), ElementsAre("exact issues/exact.md ^"));
  EXPECT_THAT(Texts(w->Problems, t.Path()),
              ElementsAre(R"(issues/Bad_Id.md: invalid id "Bad_Id": upper-case letter "B"; ids are lower-case)",
                          "issues/big.md: file is larger than 1 MiB", "issues/p.md: not a regular file",
                          "issues/y: not a regular file", "issues/y.md: not a regular file",
                          "issues/Bad_Id: directory left out: its node file Bad_Id.md has an invalid id",
                          "issues/big: directory left out: its node file big.md is larger than 1 MiB",
                          "issues/p: directory left out: its node file p.md is not a regular file",
                          "issues/z: directory without its node file: no z.md beside it; left out"));
  ASSERT_EQ(w->Problems.size(), 9u);
  EXPECT_TRUE(Is(w->Problems[0]->Err, ErrInvalidID));
  EXPECT_TRUE(Is(w->Problems[1]->Err, nodefile::ErrTooLarge));
  EXPECT_TRUE(Is(w->Problems[2]->Err, nodefile::ErrNotRegular));
  for (std::size_t i = 5; i < 9; ++i) EXPECT_TRUE(Is(w->Problems[i]->Err, ErrOrphanDirectory)) << i;
}

TEST(Walk, HardLinkedNamesOfOneFileAreOneNode) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/x.md", "same");
  MakeDir(closed);
  HardLink(issues + "/x.md", closed + "/x.md");
  // Separate files with equal bytes stay two nodes: membership decides.
  WriteFile(issues + "/y.md", "equal");
  WriteFile(closed + "/y.md", "equal");

  auto linked = WalkLinked({issues, closed});
  ASSERT_TRUE(linked) << linked.error().Message();
  EXPECT_THAT(Describe(linked->Nodes, t.Path()), ElementsAre("x issues/x.md ^", "y issues/y.md ^", "y closed/y.md ^"));
  EXPECT_THAT(cut(linked->NodeRoots, t.Path()), ElementsAre("issues", "issues", "closed"));
  ASSERT_EQ(linked->LinkedCopies.size(), 1u);
  EXPECT_EQ(linked->LinkedCopies[0].Node, (Node{"x", closed + "/x.md", "", {}}));
  EXPECT_EQ(linked->LinkedCopies[0].Of, issues + "/x.md");

  auto plain = Walk({issues, closed});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Nodes, linked->Nodes);
  EXPECT_THAT(plain->LinkedCopies, IsEmpty());
}

// A node file that appears in an earlier copy of a level before the change
// test lists it again makes the walk run once more; that second result
// stands, and a file added during the second walk is not noticed.
TEST(Walk, ChangeDuringWalkRunsItOnceMore) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/a.md", "");
  WriteFile(closed + "/b.md", "");
  HookedDisk disk;
  disk.onReadDir = [&](const std::string& path, int call) -> std::optional<platform::Error> {
    if (path == issues && call == 2) WriteFile(issues + "/late.md", "");
    if (path == issues && call == 4) WriteFile(issues + "/later.md", "");
    return std::nullopt;
  };
  auto w = walkTree(disk, {issues, closed});
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_THAT(Describe(w->Nodes, t.Path()), ElementsAre("a issues/a.md ^", "late issues/late.md ^", "b closed/b.md ^"));
  // Two walks, each listing the first copy twice and the last copy once.
  EXPECT_EQ(disk.Listings(issues), 4);
  EXPECT_EQ(disk.Listings(closed), 2);
}

// An earlier copy whose settled status still matches at the change test is
// not listed again; once a file was added to it, it is, and the walk runs
// once more.
TEST(Walk, ChangeTestListsOnlyCopiesWhoseStatusChanged) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/a.md", "");
  WriteFile(closed + "/b.md", "");
  // An old modification time, so that any later change gives another one.
  const struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, issues.c_str(), old, 0), 0);
  for (bool isAdded : {false, true}) {
    HookedDisk disk;
    disk.isSettled = [&](const std::string& path) { return path == issues; };
    disk.onReadDir = [&](const std::string& path, int call) -> std::optional<platform::Error> {
      if (isAdded && path == closed && call == 1) WriteFile(issues + "/late.md", "");
      return std::nullopt;
    };
    auto w = walkTree(disk, {issues, closed});
    ASSERT_TRUE(w) << w.error().Message();
    if (!isAdded) {
      EXPECT_THAT(Describe(w->Nodes, t.Path()), ElementsAre("a issues/a.md ^", "b closed/b.md ^"));
      EXPECT_EQ(disk.Listings(issues), 1);
      continue;
    }
    EXPECT_THAT(Describe(w->Nodes, t.Path()), ElementsAre("a issues/a.md ^", "late issues/late.md ^", "b closed/b.md ^"));
    // The first walk and its change test, then the second walk, whose
    // change test finds the status it took.
    EXPECT_EQ(disk.Listings(issues), 3);
    EXPECT_EQ(disk.Listings(closed), 2);
  }
}

// The stop function sees every node file with the status the walk took;
// once it answers true, the walk fails at once with ErrWalkStopped. The
// level holds more children than a pool takes, so workers see the stop too.
TEST(Walk, StopFunctionEndsTheWalk) {
  TempDir t;
  std::string r = t / "issues";
  WriteFile(r + "/a.md", "aa");
  WriteFile(r + "/b.md", "");
  for (int i = 0; i < 40; ++i) {
    std::string id = fmt::format("c{:02}", i);
    WriteFile(r + "/" + id + ".md", "");
    WriteFile(r + "/" + id + "/" + id + "-k.md", "");
  }
  auto full = Walk({r});
  ASSERT_TRUE(full);
  std::mutex mu;
  std::vector<std::string> seen;
  StopFunc never = [&](const std::string& path, const nodefile::FileInfo& info) {
    std::lock_guard lock(mu);
    EXPECT_EQ(info.size, path.ends_with("/a.md") ? 2 : 0) << path;
    seen.push_back(path);
    return false;
  };
  auto watched = walkTree(diskFS(), {r}, never);
  ASSERT_TRUE(watched);
  EXPECT_EQ(watched->Nodes, full->Nodes);
  std::vector<std::string> want;
  for (const Node& n : full->Nodes) want.push_back(n.Path);
  std::sort(seen.begin(), seen.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);

  for (std::string at : {r + "/a.md", r + "/c07/c07-k.md"}) {
    std::atomic<int> calls = 0;
    StopFunc stop = [&](const std::string& path, const nodefile::FileInfo&) {
      calls++;
      return path == at;
    };
    auto stopped = walkTree(diskFS(), {r}, stop);
    ASSERT_FALSE(stopped) << at;
    EXPECT_TRUE(platform::Is(stopped.error(), ErrWalkStopped)) << stopped.error().Message();
    // The first file of the walk stops it before any other is seen.
    if (at == r + "/a.md") {
      EXPECT_EQ(calls.load(), 1);
    }
  }
}

TEST(Walk, UnchangedLevelsAreListedOnceBesidesTheChangeTest) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/a.md", "");
  WriteFile(issues + "/a/k.md", "");
  WriteFile(closed + "/a/j.md", "");
  HookedDisk disk;
  auto w = walkTree(disk, {issues, closed});
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Nodes.size(), 3u);
  EXPECT_EQ(disk.Listings(issues), 2);
  EXPECT_EQ(disk.Listings(closed), 1);
  EXPECT_EQ(disk.Listings(issues + "/a"), 2);
  EXPECT_EQ(disk.Listings(closed + "/a"), 1);
}

// The children directory of a node in the second root does not exist in the
// first root: that copy is a probe, never listed by the walk, but the change
// test sees a node file that appears there.
TEST(Walk, NodeFileAppearingInAProbeIsNoticed) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/a.md", "");
  WriteFile(closed + "/a/j.md", "");
  HookedDisk disk;
  disk.onReadDir = [&](const std::string& path, int call) -> std::optional<platform::Error> {
    if (path == closed + "/a" && call == 1) WriteFile(issues + "/a/late.md", "");
    return std::nullopt;
  };
  auto w = walkTree(disk, {issues, closed});
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_THAT(Describe(w->Nodes, t.Path()),
              ElementsAre("a issues/a.md ^", "late issues/a/late.md ^a", "j closed/a/j.md ^a"));
}

// A copy whose listing holds a file of the child's name gives no probe for
// that child: nothing lists it, not even the change test.
TEST(Walk, NoProbeWhereAFileHasTheChildsName) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/a.md", "");
  WriteFile(issues + "/a", "");
  WriteFile(closed + "/a/k.md", "");
  WriteFile(closed + "/b.md", "");
  WriteFile(closed + "/b/j.md", "");
  HookedDisk disk;
  auto w = walkTree(disk, {issues, closed});
  ASSERT_TRUE(w);
  EXPECT_THAT(Describe(w->Nodes, t.Path()),
              ElementsAre("a issues/a.md ^", "b closed/b.md ^", "k closed/a/k.md ^a", "j closed/b/j.md ^b"));
  EXPECT_EQ(disk.Listings(issues + "/a"), 0);
  EXPECT_EQ(disk.Listings(issues + "/b"), 1);  // a probe: listed by the change test only
}

TEST(Walk, ListingAndStatusFailures) {
  TempDir t;
  std::string r = t / "issues";
  WriteFile(r + "/a.md", "");
  WriteFile(r + "/a/k.md", "");
  WriteFile(r + "/b.md", "");
  struct Case {
    std::string name;
    HookedDisk::Hook onReadDir, onLstat;
    std::vector<std::string> wantNodes;  // empty: the walk fails
    std::string wantError;
    Unlisted unlisted = Unlisted::Fail;
    std::vector<std::string> wantUnreadable = {};
  };
  auto at = [](std::string path, platform::Error (*err)(const std::string&)) {
    return [path, err](const std::string& p, int) -> std::optional<platform::Error> {
      if (p == path) return err(p);
      return std::nullopt;
    };
  };
  auto broken = [](const std::string& p) { return platform::MakePathError("open", p, platform::Errno(EIO)); };
  constexpr Unlisted skip = Unlisted::SkipUnreadable;
  const Case cases[] = {
      {"vanished child directory", at(r + "/a", Gone), {}, {"a issues/a.md ^", "b issues/b.md ^"}, ""},
      {"unreadable child directory", at(r + "/a", Denied), {}, {}, "open " + r + "/a: permission denied"},
      {"vanished root", at(r, Gone), {}, {}, "open " + r + ": no such file or directory"},
      {"file gone before its status",
       {},
       at(r + "/b.md", Gone),
       {"a issues/a.md ^", "b issues/b.md ^", "k issues/a/k.md ^a"},
       ""},
      {"status failure", {}, at(r + "/b.md", Denied), {}, "open " + r + "/b.md: permission denied"},
      {"unreadable child directory skipped",
       at(r + "/a", Denied),
       {},
       {"a issues/a.md ^", "b issues/b.md ^"},
       "",
       skip,
       {r + "/a"}},
      {"unreadable root skipped", at(r, Denied), {}, {}, "", skip, {r}},
      {"refused status skips its file alone",
       {},
       at(r + "/a.md", Denied),
       {"b issues/b.md ^", "k issues/a/k.md ^a"},
       "",
       skip,
       {r}},
      {"broken child directory", at(r + "/a", broken), {}, {}, "open " + r + "/a: input/output error", skip},
      {"broken status", {}, at(r + "/b.md", broken), {}, "open " + r + "/b.md: input/output error", skip},
  };
  for (const Case& c : cases) {
    HookedDisk disk;
    disk.onReadDir = c.onReadDir;
    disk.onLstat = c.onLstat;
    auto w = walkTree(disk, {r}, {}, c.unlisted);
    if (c.wantNodes.empty() && c.wantUnreadable.empty()) {
      ASSERT_FALSE(w) << c.name;
      EXPECT_EQ(w.error().Message(), c.wantError) << c.name;
    } else {
      ASSERT_TRUE(w) << c.name << ": " << w.error().Message();
      EXPECT_EQ(Describe(w->Nodes, t.Path()), c.wantNodes) << c.name;
      EXPECT_EQ(w->Unreadable, c.wantUnreadable) << c.name;
      EXPECT_TRUE(w->Problems.empty()) << c.name;
    }
  }
}

// Fails the last call that an undisturbed walk of roots makes of path
// through hook, with each error in turn: a path gone meanwhile gives
// wantNodes, and any other failure fails the walk with that error, never
// taken for an answer about the path.
void expectLastCallFailing(const std::vector<std::string>& roots, const std::string& path,
                           HookedDisk::Hook HookedDisk::*hook, const std::string& base,
                           const std::vector<std::string>& wantNodes) {
  int last = 0;
  HookedDisk counting;
  counting.*hook = [&](const std::string& p, int call) -> std::optional<platform::Error> {
    if (p == path) last = call;
    return std::nullopt;
  };
  ASSERT_TRUE(walkTree(counting, roots));
  ASSERT_GT(last, 0);
  auto failing = [](const std::string& p) { return platform::MakePathError("open", p, platform::Errno(EIO)); };
  for (platform::Error (*err)(const std::string&) : {Gone, Denied, +failing}) {
    SCOPED_TRACE(err(path).Message());
    HookedDisk disk;
    disk.*hook = [&](const std::string& p, int call) -> std::optional<platform::Error> {
      if (p == path && call == last) return err(p);
      return std::nullopt;
    };
    auto w = walkTree(disk, roots);
    if (err == Gone) {
      ASSERT_TRUE(w) << w.error().Message();
      EXPECT_EQ(Describe(w->Nodes, base), wantNodes);
      EXPECT_THAT(w->LinkedCopies, IsEmpty());
      continue;
    }
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().Message(), err(path).Message());
  }
}

// The status that tells a linked copy from a node of its own, taken after
// both names were walked.
TEST(Walk, ALinkedCopyWhoseStatusFails) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/x.md", "same");
  MakeDir(closed);
  HardLink(issues + "/x.md", closed + "/x.md");
  expectLastCallFailing({issues, closed}, closed + "/x.md", &HookedDisk::onLstat, t.Path(),
                        {"x issues/x.md ^", "x closed/x.md ^"});
}

// The second listing of a copy of a directory, which tells whether it
// gained a node file while the others were walked.
TEST(Walk, ACopyWhoseSecondListingFails) {
  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  WriteFile(issues + "/p.md", "");
  WriteFile(issues + "/p/x.md", "");
  WriteFile(closed + "/p/y.md", "");
  expectLastCallFailing({issues, closed}, issues + "/p", &HookedDisk::onReadDir, t.Path(),
                        {"p issues/p.md ^", "x issues/p/x.md ^p", "y closed/p/y.md ^p"});
}

// An entry whose kind the listing does not mark counts as regular type.
TEST(Walk, EntryWithoutAMarkedKindCountsAsRegular) {
  TempDir t;
  std::string r = t / "issues";
  WriteFile(r + "/x.md", "");
  WriteFile(r + "/notes.txt", "");
  HookedDisk disk;
  disk.editListing = [](const std::string&, std::vector<nodefile::DirEntry>& entries) {
    for (auto& e : entries) e.mode = 0;
  };
  auto w = walkTree(disk, {r});
  ASSERT_TRUE(w);
  EXPECT_THAT(Describe(w->Nodes, t.Path()), ElementsAre("x issues/x.md ^"));
  EXPECT_TRUE(w->Problems.empty());
}

// The real-disk entry points list through the replaceable readDir.
TEST(DiskFS, ListsThroughReadDir) {
  TempDir t;
  std::string r = t / "issues";
  WriteFile(r + "/a.md", "");
  WriteFile(r + "/a/k.md", "");
  WriteFile(r + "/o/x.md", "");
  struct restore {
    decltype(readDir) saved = readDir;
    ~restore() { readDir = saved; }
  } guard;
  readDir = [&](const std::string& dir) -> platform::Result<std::vector<nodefile::DirEntry>> {
    if (dir == r + "/a" || dir == r + "/o") return platform::Fail(Denied(dir));
    return guard.saved(dir);
  };
  auto w = Walk({r});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().Message(), "open " + r + "/a: permission denied");
  auto tree = Load({r}, "issue", {});
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().Message(), "open " + r + "/a: permission denied");
  Errors orphan;
  orphan.push_back(std::make_shared<const Error>(r + "/o", "", "", ErrOrphanDirectory));
  EXPECT_THAT(ClaimOnlyFacts(orphan, "issue", {}), IsEmpty());
}

TEST(Walk, StatsManyCandidatesInParallelAndOneOnTheCallersThread) {
  TempDir t;
  std::string r = t / "issues";
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) {
    std::string id = fmt::format("n{:02}", i);
    WriteFile(r + "/many/" + id + ".md", i == 7 ? std::string(nodefile::MaxNodeFileSize + 1, 'x') : "");
    if (i != 7) want.push_back(id + " issues/many/" + id + ".md ^many");
  }
  WriteFile(r + "/many.md", "");
  WriteFile(r + "/one.md", "");
  WriteFile(r + "/one/only.md", "");
  HookedDisk disk;
  std::mutex mu;
  std::thread::id onlyThread;
  disk.onLstat = [&](const std::string& p, int) -> std::optional<platform::Error> {
    std::lock_guard lock(mu);
    if (p == r + "/one/only.md") onlyThread = std::this_thread::get_id();
    return std::nullopt;
  };
  auto w = walkTree(disk, {r});
  ASSERT_TRUE(w);
  want.insert(want.begin(), {"many issues/many.md ^", "one issues/one.md ^"});
  want.push_back("only issues/one/only.md ^one");
  EXPECT_EQ(Describe(w->Nodes, t.Path()), want);
  EXPECT_THAT(Texts(w->Problems, t.Path()), ElementsAre("issues/many/n07.md: file is larger than 1 MiB"));
  EXPECT_EQ(onlyThread, std::this_thread::get_id());
}

// Each node keeps the status the walk took of it, through workers (a wide
// level, a large directory) and past a dropped linked copy; a node file
// gone before its status stays a node without one.
TEST(Walk, NodeStatsAreEachNodesOwnStatus) {
  TempDir t;
  std::string r = t / "issues";
  for (int k = 0; k < 40; ++k) {
    std::string id = fmt::format("n{:02}", k);
    WriteFile(r + "/" + id + ".md", std::string(k, 'x'));
    WriteFile(r + "/" + id + "/" + id + "x.md", std::string(100 + k, 'y'));
  }
  for (int k = 0; k < 70; ++k) WriteFile(r + fmt::format("/n05/m{:02}.md", k), std::string(200 + k, 'z'));
  ASSERT_EQ(::link((r + "/n01.md").c_str(), (r + "/n02/n01.md").c_str()), 0);

  HookedDisk disk;
  disk.onLstat = [&](const std::string& p, int) -> std::optional<platform::Error> {
    if (p == r + "/n03/n03x.md") return platform::MakePathError("lstat", p, platform::Errno(ENOENT));
    return std::nullopt;
  };
  auto w = walkTree(disk, {r});
  ASSERT_TRUE(w) << w.error().Message();
  ASSERT_EQ(w->LinkedCopies.size(), 1u);
  ASSERT_EQ(w->NodeStats.size(), w->Nodes.size());
  ASSERT_EQ(w->Nodes.size(), 40u + 40u + 70u);
  for (std::size_t i = 0; i < w->Nodes.size(); ++i) {
    const std::string& path = w->Nodes[i].Path;
    if (path == r + "/n03/n03x.md") {
      EXPECT_FALSE(w->NodeStats[i]) << path;
      continue;
    }
    ASSERT_TRUE(w->NodeStats[i]) << path;
    auto want = nodefile::Lstat(path);
    ASSERT_TRUE(want) << path;
    EXPECT_EQ(w->NodeStats[i]->size, want->size) << path;
    EXPECT_TRUE(nodefile::SameFile(*w->NodeStats[i], *want)) << path;
    EXPECT_EQ(w->NodeStats[i]->name, platform::Base(path)) << path;
  }
}

// A level with many child directories walks their subtrees on workers; the
// result keeps walk order and the first failing subtree in name order is
// the error, whichever worker met it first.
TEST(Walk, ManyChildDirectoriesKeepWalkOrderAndTheFirstError) {
  TempDir t;
  std::string r = t / "issues";
  std::vector<std::string> top, below;
  for (int k = 0; k < 40; ++k) {
    std::string id = fmt::format("n{:02}", k);
    WriteFile(r + "/" + id + ".md", "");
    WriteFile(r + "/" + id + "/" + id + "x.md", "");
    top.push_back(id + " issues/" + id + ".md ^");
    below.push_back(id + "x issues/" + id + "/" + id + "x.md ^" + id);
  }
  WriteFile(r + "/n10/big.md", std::string(nodefile::MaxNodeFileSize + 1, 'x'));
  WriteFile(r + "/n20/bad id.md", "");
  WriteFile(r + "/zz/lost.md", "");
  std::vector<std::string> want = top;
  want.insert(want.end(), below.begin(), below.end());

  HookedDisk disk;
  auto w = walkTree(disk, {r});
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_EQ(Describe(w->Nodes, t.Path()), want);
  EXPECT_EQ(w->NodeRoots, std::vector<std::string>(want.size(), r));
  EXPECT_THAT(Texts(w->Problems, t.Path()),
              ElementsAre("issues/n10/big.md: file is larger than 1 MiB", ::testing::StartsWith("issues/n20/bad id.md: "),
                          "issues/zz: directory without its node file: no zz.md beside it; left out"));

  disk.onReadDir = [&](const std::string& p, int) -> std::optional<platform::Error> {
    if (p == r + "/n07" || p == r + "/n30") return Denied(p);
    return std::nullopt;
  };
  for (int run = 0; run < 5; ++run) {
    auto failed = walkTree(disk, {r});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), "open " + r + "/n07: permission denied");
  }
  // Skipped, the two directories are named in name order and only their
  // nodes are missing.
  std::erase_if(want, [](const std::string& d) { return d.starts_with("n07x ") || d.starts_with("n30x "); });
  auto skipped = walkTree(disk, {r}, {}, Unlisted::SkipUnreadable);
  ASSERT_TRUE(skipped) << skipped.error().Message();
  EXPECT_EQ(Describe(skipped->Nodes, t.Path()), want);
  EXPECT_EQ(skipped->Unreadable, (std::vector<std::string>{r + "/n07", r + "/n30"}));
}

}  // namespace
}  // namespace dornic::tree
