// Store roots that lead out of the working tree or into its git directory:
// a .dornic, issues, issues-closed or knowledge that is a link to a
// directory outside, or to .git or a directory inside it, is refused when
// the store opens and by init, before anything is read or written through
// it; a link that stays inside keeps working.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using testutil::Outcome;

constexpr std::string_view leakIssue =
    "---\nid: leak\ntitle: Leak\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-01-01T00:00:00Z\n---\n\nbody\n";

// A repository with a store holding the Issue a and the Note n, and a
// directory outside it.
struct Fixture {
  Fixture() {
    repo = fs::canonical(dir.Path()).string() + "/repo";
    fs::create_directories(repo);
    testutil::InitRepo(repo);
    EXPECT_EQ(Run({"init"}).code, 0);
    EXPECT_EQ(Run({"create", "--id", "a", "--title", "A", "--body", "b"}).code, 0);
    EXPECT_EQ(Run({"know", "add", "--id", "n", "--title", "N", "--body", "b"}).code, 0);
    out = fs::canonical(outside.Path()).string();
  }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  // Moves the store's rel to target and leaves a link to it in its place;
  // where target exists already, rel is dropped for the link. A relative
  // link names target as a link committed in the repository would.
  void Link(const std::string& rel, const std::string& target, bool isRelative = false) {
    const fs::path link = repo + "/" + rel;
    fs::create_directories(fs::path(target).parent_path());
    if (fs::exists(target)) fs::remove_all(link);
    else if (fs::exists(link)) fs::rename(link, target);
    else fs::create_directories(target);
    fs::create_symlink(isRelative ? fs::path(target).lexically_relative(link.parent_path()) : fs::path(target), link);
  }
  testutil::TempDir dir, outside, home;
  std::string repo, out;
};

TEST(StoreRoots, RootsLinkedOutsideOrIntoGitAreRefusedAndNothingIsReadOrWritten) {
  struct Case {
    std::string root;    // the link in the store
    std::string target;  // under the outside directory, or under the repository for a link into .git
    std::string leak;    // an Issue file placed there, relative to it; empty: none
    bool isIntoGit = false;
  };
  const Case kCases[] = {
      {".dornic/issues", "issues", "leak.md"},
      {".dornic/issues-closed", "closed", "leak.md"},
      {".dornic/knowledge", "knowledge", ""},
      {".dornic", "store", "issues/leak.md"},
      {".dornic/issues", ".git/info", "leak.md", true},
      {".dornic/knowledge", ".git", "", true},
      {".dornic", ".git/store", "issues/leak.md", true},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"show", "leak"}, {"rm", "leak"}, {"create", "--id", "x", "--title", "X"}, {"fmt"}, {"check"}, {"list"},
      {"know", "add", "--id", "m", "--title", "M", "--body", "b"}};
  for (const Case& c : kCases) {
    Fixture f;
    const std::string target = (c.isIntoGit ? f.repo : f.out) + "/" + c.target;
    f.Link(c.root, target, c.isIntoGit);
    if (!c.leak.empty()) testutil::WriteFile(target + "/" + c.leak, std::string(leakIssue));
    const std::string where = c.isIntoGit ? "inside the git directory" : "outside the working tree";
    // The repository's snapshot takes in .git, where a link into it would write.
    const testutil::Snapshot outside = testutil::TakeSnapshot(f.out), inside = testutil::TakeSnapshot(f.repo);
    for (const auto& args : commands) {
      std::string context = c.root + " -> " + c.target + ": " + args[0];
      Outcome got = f.Run(args);
      EXPECT_EQ(got.code, 1) << context;
      EXPECT_EQ(got.out, "") << context;
      EXPECT_TRUE(got.err.starts_with("dornic: " + c.root + ": links to " + target + ", " + where + "\n"))
          << context << ": " << got.err;
      EXPECT_EQ(testutil::SnapshotDiff(outside, testutil::TakeSnapshot(f.out)), "") << context;
      EXPECT_EQ(testutil::SnapshotDiff(inside, testutil::TakeSnapshot(f.repo)), "") << context;
    }
  }
}

TEST(StoreRoots, InitThroughALinkedStoreDirectoryWritesNothing) {
  for (const bool isDryRun : {false, true}) {
    Fixture f;
    fs::remove_all(f.repo + "/.dornic");
    f.Link(".dornic", f.out + "/empty");
    std::vector<std::string> args = {"init"};
    if (isDryRun) args.push_back("--dry-run");
    testutil::ExpectOutcome(f.Run(args),
                            {"",
                             "dornic: .dornic: links to " + f.out + "/empty, outside the working tree\n"
                             "hint: dornic init --help\n",
                             1},
                            args.back());
    EXPECT_TRUE(fs::is_empty(f.out + "/empty")) << args.back();
  }
}

TEST(StoreRoots, LinksThatStayInsideTheTreeKeepWorking) {
  for (const std::string root : {".dornic/issues", ".dornic"}) {
    Fixture f;
    f.Link(root, f.repo + "/kept/" + fs::path(root).filename().string());
    EXPECT_EQ(f.Run({"show", "a"}).code, 0) << root;
    Outcome created = f.Run({"create", "--id", "x", "--title", "X"});
    EXPECT_EQ(created.code, 0) << root << ": " << created.err;
    EXPECT_TRUE(testutil::Exists(f.repo + "/.dornic/issues/x.md")) << root;
    EXPECT_EQ(f.Run({"rm", "x"}).code, 0) << root;
    EXPECT_EQ(f.Run({"init"}).code, 0) << root;
  }
}

}  // namespace
}  // namespace dornic::cli
