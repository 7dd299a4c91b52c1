// The walk of a refresh pass: found files in path order, files refused by
// the walk as warnings and claims, linked copies, files that vanish between
// the walk and their status, and the parallel link status.
#include "index/walk.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "index/storefixture.h"

namespace dornic::index {
namespace {

using namespace std::chrono_literals;
using testing::IssueText;
using testing::NoteText;
using testing::Show;
using testing::Texts;
using Strings = std::vector<std::string>;

// Calls walkStore directly, without a refresh around it, to see the found files, warnings and
// claims before anything is stored.
class WalkTest : public testing::StoreTest {
 protected:
  // The pass start is taken from clock at the time of the call, in nanoseconds since the epoch, so
  // a test must set clock before it asks for a refresher.
  refresher Refresher(sqlite::Conn& conn) {
    Index ix;
    ix.store = st;
    return ix.newRefresher(conn, std::chrono::duration_cast<std::chrono::nanoseconds>(clock.time_since_epoch()).count());
  }
  // Never opened by these tests: walkStore has to manage without the database.
  sqlite::Conn conn;
};

TEST_F(WalkTest, FindsIssuesOfBothRootsThenNotesInPathOrder) {
  Write(".dornic/issues/a.md", IssueText());
  Write(".dornic/issues/a/kid.md", IssueText());
  Write(".dornic/issues-closed/b.md", IssueText());
  Write(".dornic/knowledge/n.md", NoteText());
  refresher r = Refresher(conn);
  auto found = walkStore(st, r);
  ASSERT_TRUE(found.has_value()) << found.error().Message();
  Strings got;
  for (const auto& f : *found) got.push_back(f.path + " " + f.kind + " " + f.id + " <" + f.parentID + ">");
  // The closed root comes first because '-' sorts before '/', which makes "issues-closed/" smaller
  // than "issues/". The parent is the name of the enclosing directory, so a/kid.md gets a, and
  // files directly under a root get none.
  EXPECT_EQ(got, (Strings{".dornic/issues-closed/b.md issue b <>", ".dornic/issues/a.md issue a <>",
                          ".dornic/issues/a/kid.md issue kid <a>", ".dornic/knowledge/n.md note n <>"}));
  struct stat sb;
  ASSERT_EQ(::lstat(Abs(".dornic/issues/a.md").c_str(), &sb), 0);
  // Index 1, as the closed b.md sorts first.
  const foundFile& a = (*found)[1];
  EXPECT_EQ(a.absolute, Abs(".dornic/issues/a.md"));
  EXPECT_EQ(a.size, sb.st_size);
  // Both times are whole nanoseconds: seconds times 1,000,000,000 plus the rest. Cutting them to
  // seconds would hide two edits within one second.
  EXPECT_EQ(a.mtime, sb.st_mtim.tv_sec * 1'000'000'000LL + sb.st_mtim.tv_nsec);
  EXPECT_EQ(a.ctime, sb.st_ctim.tv_sec * 1'000'000'000LL + sb.st_ctim.tv_nsec);
  // Device and inode together, since an inode number is unique within one file system only.
  EXPECT_EQ(a.identity, std::to_string(sb.st_dev) + ":" + std::to_string(sb.st_ino));
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(r.walkClaims.empty());
}

// A store large enough to be sorted and made on several workers: names
// whose order differs from the walk's ("a-b.md" before "a.md" before
// "a/…"), long shared prefixes and both roots. Every file is found once,
// in byte order of its path, with its own id and parent.
TEST_F(WalkTest, ManyFilesAreFoundInPathOrder) {
  // The set orders its strings by byte and so gives the expected order, whatever the order of
  // writing.
  std::set<std::string> want;
  auto add = [&](const std::string& rel) {
    Write(rel, IssueText());
    want.insert(rel);
  };
  // Makes 300 x 4 = 1200 files. Every third id has its node file in the closed root, while
  // children directories exist under both.
  for (int i = 0; i < 300; i++) {
    std::string id = fmt::format("shared-name{:03}", i);
    std::string root = i % 3 == 0 ? ".dornic/issues-closed/" : ".dornic/issues/";
    add(root + id + ".md");
    add(root + id + "-b.md");
    add(".dornic/issues/" + id + "/" + id + "-k.md");
    add(".dornic/issues-closed/" + id + "/" + id + "-j.md");
  }
  refresher r = Refresher(conn);
  auto found = walkStore(st, r);
  ASSERT_TRUE(found.has_value()) << found.error().Message();
  Strings got;
  for (const auto& f : *found) {
    got.push_back(f.path);
    std::string name = f.path.substr(f.path.rfind('/') + 1);
    EXPECT_EQ(f.id + ".md", name);
    EXPECT_EQ(f.absolute, Abs(f.path));
  }
  // A file found twice would make got longer than the set and fail here.
  EXPECT_EQ(got, Strings(want.begin(), want.end()));
  // No orphan warnings either: shared-name000.md is closed, yet its directory under the open root
  // counts as having its node file. The two roots are one tree in this respect.
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(WalkTest, RefusedFilesAndOrphansBecomeWarningsAndClaims) {
  // One byte more than 1 MiB (1,048,576). The walk refuses it under the same not-regular code as
  // the symbolic link.
  Write(".dornic/issues/big.md", std::string(1048577, 'x'));
  ASSERT_EQ(::symlink("nowhere.md", Abs(".dornic/issues/link.md").c_str()), 0);
  // There is no gone.md, so the directory is an orphan. Its file is still read, as its alias must
  // be claimed along with its id.
  Write(".dornic/issues/gone/child.md", IssueText("aliases: [kid-alias]\n"));
  Write(".dornic/knowledge/lost/n.md", "---\ntitle: [\n---\n");
  refresher r = Refresher(conn);
  auto found = walkStore(st, r);
  ASSERT_TRUE(found.has_value()) << found.error().Message();
  EXPECT_TRUE(found->empty());
  Strings claims;
  for (const auto& c : r.walkClaims)
    claims.push_back(c.path + " " + c.kind + " " + c.name + " " + std::to_string(static_cast<int>(c.parse)));
  // The last number is the parse state: 3 for the two files refused by the walk, 1 for the orphan
  // that parsed, 2 for the one with broken front matter, which can claim nothing but its file
  // name.
  EXPECT_EQ(claims, (Strings{".dornic/issues/big.md issue big 3", ".dornic/issues/link.md issue link 3",
                             ".dornic/issues/gone/child.md issue child 1",
                             ".dornic/issues/gone/child.md issue kid-alias 1", ".dornic/knowledge/lost/n.md note n 2"}));
  Strings codes;
  for (const auto& w : r.warnings) codes.push_back(w.Code + " " + w.Path);
  // Sorted here so that the test doesn't depend on the order in which the walk adds its warnings.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (Strings{"not-regular .dornic/issues/big.md", "not-regular .dornic/issues/link.md",
                            "orphan-directory .dornic/issues/gone", "orphan-directory .dornic/knowledge/lost"}));

  // Through a refresh the claims are stored, and their change is a change.
  auto ix = MustOpen();
  ASSERT_TRUE(ix);
  EXPECT_TRUE(ix->Report().walkClaimsChanged);
  EXPECT_EQ(Show(ix->Refresh()), "false");
  Remove(".dornic/issues/link.md");
  // No node file was parsed in this pass, as checked below; losing a claim is enough to report a
  // change, because a refused name may have become free.
  EXPECT_EQ(Show(ix->Refresh()), "true");
  EXPECT_TRUE(ix->Report().walkClaimsChanged);
  EXPECT_TRUE(ix->Report().parsed.empty());
  EXPECT_EQ(Rows("SELECT count(*) FROM claims WHERE path = '.dornic/issues/link.md'"), Strings{"0"});
}

TEST_F(WalkTest, FileGoneBetweenWalkAndStatusIsPassedOver) {
  Write(".dornic/issues/a.md", IssueText());
  Write(".dornic/issues/b.md", IssueText());
  std::string b = Abs(".dornic/issues/b.md");
  // The file stays on disk, so the walk still lists it, and the ENOENT plays a removal just before
  // its status is taken. TearDown puts the real lstat back.
  lstat = [b](const std::string& p) -> Result<nodefile::FileInfo> {
    if (p == b) return platform::Fail(platform::MakePathError("lstat", p, platform::Errno(ENOENT)));
    return nodefile::Lstat(p);
  };
  refresher r = Refresher(conn);
  auto found = walkStore(st, r);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].path, ".dornic/issues/a.md");

  // The same step with EIO: the file may well exist, so dropping it quietly would lose a node. The
  // whole walk fails instead.
  lstat = [b](const std::string& p) -> Result<nodefile::FileInfo> {
    if (p == b) return platform::Fail(platform::MakePathError("lstat", p, platform::Errno(EIO)));
    return nodefile::Lstat(p);
  };
  refresher again = Refresher(conn);
  auto failed = walkStore(st, again);
  ASSERT_FALSE(failed.has_value());
  // The message names the file relative to the working tree only.
  EXPECT_EQ(failed.error().Message(),
            ".dornic/issues/b.md: lstat .dornic/issues/b.md: input/output error; make the file readable or move it "
            "out of the store, then run the command again");
  EXPECT_EQ(failed.error().Message().find(dir.Path()), std::string::npos);
  // The reworded message must still carry the errno for callers that test for it.
  EXPECT_TRUE(platform::IsErrno(failed.error(), EIO));
}

TEST_F(WalkTest, LinkedCopyOfAnIssueIsWarnedOnceOldEnough) {
  Write(".dornic/issues/a.md", IssueText());
  Write(".dornic/issues/p.md", IssueText());
  std::filesystem::create_directories(Abs(".dornic/issues/p"));
  // A hard link: two names for one inode, recognizable by the equal device and inode.
  ASSERT_EQ(::link(Abs(".dornic/issues/a.md").c_str(), Abs(".dornic/issues/p/a.md").c_str()), 0);
  Write(".dornic/knowledge/n.md", NoteText());
  Write(".dornic/knowledge/m.md", NoteText());
  std::filesystem::create_directories(Abs(".dornic/knowledge/m"));
  // The same arrangement among notes, for which no case below expects a warning.
  ASSERT_EQ(::link(Abs(".dornic/knowledge/n.md").c_str(), Abs(".dornic/knowledge/m/n.md").c_str()), 0);

  struct stat sb;
  ASSERT_EQ(::lstat(Abs(".dornic/issues/p/a.md").c_str(), &sb), 0);
  // A test can't set a change time, so it reads the one the link left behind and moves the clock
  // around it.
  auto ctime = std::chrono::system_clock::time_point(
      std::chrono::nanoseconds(sb.st_ctim.tv_sec * 1'000'000'000LL + sb.st_ctim.tv_nsec));
  const std::string warning =
      "duplicate .dornic/issues/p/a.md: the same file as .dornic/issues/a.md, under a second name, as a move "
      "stopped after its link leaves it; run dornic check";
  struct Case {
    std::string name;
    std::chrono::system_clock::time_point start;
    bool isWarned;
  };
  const Case cases[] = {
      {"five seconds old", ctime + 5s + 1s, true},  // the start is cut to the second
      {"younger", ctime + 3s, false},
      {"from the future", ctime - 10s, false},
  };
  for (const auto& c : cases) {
    clock = c.start;
    refresher r = Refresher(conn);
    auto found = walkStore(st, r);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(found->size(), 4u) << c.name;  // a, p, m and n: second names are not found files
    EXPECT_EQ(Texts(r.warnings), c.isWarned ? Strings{warning} : Strings{}) << c.name;
  }
  // A status of the second name that cannot be taken after the walk took
  // its own is warned as an unknown change time: the last status taken of
  // it fails.
  std::atomic<int> taken = 0;
  // Counts the statuses taken of the second name in an undisturbed walk. The counter is atomic
  // because statuses may be taken on several threads at once.
  lstat = [&](const std::string& p) -> Result<nodefile::FileInfo> {
    if (p.ends_with("p/a.md")) taken++;
    return nodefile::Lstat(p);
  };
  {
    refresher counting = Refresher(conn);
    ASSERT_TRUE(walkStore(st, counting).has_value());
  }
  // The last status is the one for the age check, so one less is what the walk needs for itself.
  // With 2 counted, the first must succeed and the second is made to fail.
  const int walkTakes = taken.load() - 1;
  // With none left over, the failure below would hit the walk's own status and test something
  // else.
  ASSERT_GE(walkTakes, 1);
  taken = 0;
  lstat = [&](const std::string& p) -> Result<nodefile::FileInfo> {
    if (p.ends_with("p/a.md") && ++taken > walkTakes)
      return platform::Fail(platform::MakePathError("lstat", p, platform::Errno(EIO)));
    return nodefile::Lstat(p);
  };
  // At this age a readable link is not warned, as the case "younger" shows, so the warning below
  // can only come from the failed status.
  clock = ctime + 3s;
  refresher r = Refresher(conn);
  ASSERT_TRUE(walkStore(st, r).has_value());
  EXPECT_EQ(Texts(r.warnings), Strings{warning});
}

TEST(RelativeBelow, TakesTheRestOnlyWhenItIsLocal) {
  struct Case {
    std::string_view path, want;
  };
  // The second path starts with "/w/", but its rest "../x/a.md" would lead out again; the third
  // shares the letters of "/w" without the slash. A path that isn't below the root comes back
  // whole.
  constexpr Case cases[] = {
      {"/w/.dornic/issues/a.md", ".dornic/issues/a.md"},
      {"/w/../x/a.md", "/w/../x/a.md"},
      {"/wx/a.md", "/wx/a.md"},
      {"/other/a.md", "/other/a.md"},
  };
  for (auto [path, want] : cases) EXPECT_EQ(relativeBelow("/w", "/w/", path), want) << path;
}

}  // namespace
}  // namespace dornic::index
