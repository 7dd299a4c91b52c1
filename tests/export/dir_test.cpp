/*
 * Checks which directories an export refuses, which it accepts and what it clears from them, using
 * real directories and symlinks. Tests of the whole path go through WriteHTML with a store; the
 * others call prepareDir or resolvePath directly. A refusal is checked by its error and by the
 * files left in place. The clearing tests keep a file in a second, outside directory, which must
 * survive whatever links lead to it.
 */
#include "export/dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "export/fixture.h"
#include "export/html.h"

namespace dornic::exporthtml {
namespace {

using testing::Repo;
namespace fs = std::filesystem;

// Every path below dir (links not followed), by slash path relative to it.
std::set<std::string> entriesBelow(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.insert(e.path().lexically_relative(dir).generic_string());
  return out;
}

// What a refused export must leave as it was: the working tree and the
// scratch directory with everything in them (git's directory, where the
// index lives, aside).
std::set<std::string> snapshot(const Repo& repo, const testutil::TempDir& out) {
  // The prefixes keep equal relative paths of the two trees apart. Only paths below .git/ are left
  // out, so the entry .git itself is still compared.
  std::set<std::string> all;
  for (const auto& e : entriesBelow(repo.dir.Path()))
    if (!e.starts_with(".git/")) all.insert("repo/" + e);
  for (const auto& e : entriesBelow(out.Path())) all.insert("out/" + e);
  return all;
}

// Restores the clearing hook when a test ends.
struct hookGuard {
  // A destructor also runs when a failed ASSERT returns early, so the global hook can't reach the
  // next test with references to dead locals.
  ~hookGuard() { beforeClear = [] {}; }
};

TEST(PrepareDir, RefusesAndLeavesTheDirectoryUnchanged) {
  Repo repo;
  testutil::TempDir out;
  testutil::WriteFile(out / "foreign/keep.txt", "mine");
  fs::create_directory_symlink(repo / ".dornic", out / "to-store");
  std::string root = repo.dir.Path();
  struct Case {
    std::string name, dir;
    const platform::Error& want;
  };
  // The root and its parent are refused because the store lies inside them, the others because
  // they lie inside the store. .dornic/site doesn't exist yet, so its place alone has to decide,
  // and the snapshot shows that it isn't created either. to-store lies outside the working tree
  // and is refused for what it points to.
  const Case cases[] = {
      {"foreign non-empty directory", out / "foreign", ErrForeignDir},
      {"working-tree root", root, ErrHoldsStore},
      {"its parent", fs::path(root).parent_path().string(), ErrHoldsStore},
      {"the store", repo / ".dornic", ErrInsideStore},
      {".dornic/site", repo / ".dornic/site", ErrInsideStore},
      {"a link to .dornic", out / "to-store", ErrInsideStore},
  };
  for (const auto& c : cases) {
    // Fetched before the snapshot, so that nothing done for the index can count as a change made
    // by the export.
    auto& ix = repo.Index();
    auto before = snapshot(repo, out);
    auto got = WriteHTML(c.dir, repo.st, ix);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_TRUE(platform::Is(got.error(), c.want)) << c.name << ": " << got.error().Message();
    EXPECT_EQ(snapshot(repo, out), before) << c.name;
  }
  auto foreign = WriteHTML(out / "foreign", repo.st, repo.Index());
  ASSERT_FALSE(foreign.has_value());
  // The message names the resolved path, not the one passed in; the two differ if the temporary
  // directory is itself reached through a link.
  auto resolved = resolvePath(out / "foreign");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(foreign.error().Message(), *resolved + ": " + ErrForeignDir.Message());
}

TEST(PrepareDir, AcceptsADirectoryOfTheWorkingTree) {
  Repo repo;
  auto got = WriteHTML(repo / "site", repo.st, repo.Index());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(testutil::Exists(repo / "site/.dornic-export"));
}

TEST(ResolvePath, ResolvesTheExistingPartAndKeepsTheRest) {
  testutil::TempDir t;
  fs::create_directory(t / "real");
  fs::create_directory_symlink(t / "real", t / "link");
  // The expected value is built from the resolved form of real, so the test also holds where the
  // temporary path contains links. a and b don't exist and are appended as they stand.
  auto real = resolvePath(t / "real");
  ASSERT_TRUE(real.has_value());
  auto got = resolvePath(t / "link/a/b");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, *real + "/a/b");
}

// An export directory with the marker, a link to an outside directory with
// files, and a subdirectory.
struct linkCase {
  testutil::TempDir out, outside;
  linkCase() {
    // The marker makes a non-empty directory count as an earlier export that may be cleared.
    // Without it, prepareDir would refuse with ErrForeignDir and the clearing tests would never
    // reach the removal.
    testutil::WriteFile(out / ".dornic-export", std::string(markerText));
    testutil::WriteFile(outside / "precious/a.txt", "a");
    testutil::WriteFile(out / "sub/page.html", "p");
  }
};

TEST(PrepareDir, RemovesALinkAndNotWhatItPointsTo) {
  Repo repo;
  linkCase c;
  fs::create_directory_symlink(c.outside / "precious", c.out / "link");
  auto got = prepareDir(c.out.Path(), repo.st.Root);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The link and the real subdirectory are both gone and the marker is there; the file behind the
  // link is checked next.
  EXPECT_EQ(entriesBelow(c.out.Path()), (std::set<std::string>{".dornic-export"}));
  EXPECT_EQ(testutil::ReadFile(c.outside / "precious/a.txt"), "a");
}

TEST(PrepareDir, SubdirectorySwappedForALinkAfterListing) {
  Repo repo;
  linkCase c;
  hookGuard guard;
  // The hook runs between listing and removal. sub was a real directory when it was listed and is
  // a link by the time it is removed, so clearing that relied on the listing would go through the
  // link and delete a.txt outside.
  beforeClear = [&] {
    fs::remove_all(c.out / "sub");
    fs::create_directory_symlink(c.outside / "precious", c.out / "sub");
  };
  auto got = prepareDir(c.out.Path(), repo.st.Root);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(entriesBelow(c.out.Path()), (std::set<std::string>{".dornic-export"}));
  EXPECT_EQ(testutil::ReadFile(c.outside / "precious/a.txt"), "a");
}

TEST(PrepareDir, ExportDirectoryThatIsALinkIsJudgedByItsTarget) {
  Repo repo;
  linkCase c;
  std::string dir = c.out / "site";
  testutil::WriteFile(dir + "/.dornic-export", std::string(markerText));
  // The marker written above goes away with the directory, and the link that takes its place leads
  // to a directory with a file and no marker. The one in the enclosing directory doesn't count for
  // site, so the result is ErrForeignDir.
  fs::remove_all(dir);
  fs::create_directory_symlink(c.outside / "precious", dir);
  auto got = prepareDir(dir, repo.st.Root);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(platform::Is(got.error(), ErrForeignDir)) << got.error().Message();
  EXPECT_EQ(testutil::ReadFile(c.outside / "precious/a.txt"), "a");
}

}  // namespace
}  // namespace dornic::exporthtml
