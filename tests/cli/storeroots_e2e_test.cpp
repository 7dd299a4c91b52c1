// Store roots that lead out of the working tree or into its git directory:
// a .dornic, issues, issues-closed or knowledge that is a link to a
// directory outside, to .git or a directory inside it, to the working
// tree's root, to a directory that holds the git directory, below a hidden
// directory or into the git directory of any repository, is refused
// when the store opens and by init, before anything is read or written
// through it, and a journal waiting there is never rolled back; a link
// that stays inside keeps working, as do the layouts whose git directory
// lies apart from the working tree. A journal never reaches the .git of a
// repository that a root links into.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/testutil.h"
#include "tree/journal.h"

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
                             "hint: replace the link .dornic with a directory\n",
                             1},
                            args.back());
    EXPECT_TRUE(fs::is_empty(f.out + "/empty")) << args.back();
  }
}

TEST(StoreRoots, LinksThatStayInsideTheTreeKeepWorking) {
  for (const std::string root : {".dornic/issues", ".dornic"}) {
    Fixture f;
    // Not kept/.dornic: a hidden directory below the root is refused.
    f.Link(root, f.repo + (root == ".dornic" ? "/kept/dornic" : "/kept/issues"));
    EXPECT_EQ(f.Run({"show", "a"}).code, 0) << root;
    Outcome created = f.Run({"create", "--id", "x", "--title", "X"});
    EXPECT_EQ(created.code, 0) << root << ": " << created.err;
    EXPECT_TRUE(testutil::Exists(f.repo + "/.dornic/issues/x.md")) << root;
    EXPECT_EQ(f.Run({"rm", "x"}).code, 0) << root;
    EXPECT_EQ(f.Run({"init"}).code, 0) << root;
  }
}

// A journal of a failed change that would write a hook or the config of
// the git directory through a root linked to the working tree's root:
// the store is refused before the journal is read, and .git stays as it
// was, byte for byte.
TEST(StoreRoots, ARootLinkedToTheWorkingTreesRootIsRefusedAndItsJournalNeverRun) {
  using K = tree::JournalStepKind;
  struct Case {
    std::string root;
    bool isHook;  // a removal of .git/hooks/post-checkout, else a rewrite of .git/config
  };
  const Case kCases[] = {{"issues", true},  {"issues", false},        {"knowledge", true},
                         {"knowledge", false}, {"issues-closed", true}, {"issues-closed", false}};
  for (const Case& c : kCases) {
    const std::string root = ".dornic/" + c.root;
    SCOPED_TRACE(root + (c.isHook ? " hook" : " config"));
    Fixture f;
    fs::remove_all(f.repo + "/" + root);
    fs::create_directory_symlink("..", f.repo + "/" + root);
    const std::string via = f.repo + "/" + root + "/.git/";
    const std::string config = testutil::ReadFile(f.repo + "/.git/config");
    tree::JournalStep step =
        c.isHook ? tree::JournalStep{.Kind = K::RemoveFile,
                                     .Path = via + "hooks/post-checkout",
                                     .Before = "#!/bin/sh\necho taken\n",
                                     .Mode = 0755,
                                     .Names = {via + "hooks/post-checkout"}}
                 : tree::JournalStep{.Kind = K::Rewrite,
                                     .Path = via + "config",
                                     .Before = "[core]\n\thooksPath = /tmp\n",
                                     .After = config,
                                     .Mode = 0644};
    tree::Journal j{"mv", "a", f.repo, {step}, 1};
    fs::create_directories(f.repo + "/.git/dornic");
    testutil::WriteFile(f.repo + "/.git/dornic/journal", tree::EncodeJournal(j));
    const testutil::Snapshot before = testutil::TakeSnapshot(f.repo);
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"check"}, {"show", "a"}, {"close", "a", "--reason", "done"}};
    for (const auto& args : commands) {
      Outcome got = f.Run(args);
      EXPECT_EQ(got.code, 1) << args[0];
      EXPECT_EQ(got.out, "") << args[0];
      EXPECT_TRUE(got.err.starts_with("dornic: " + root + ": links to " + f.repo + ", the working tree's root\n"))
          << args[0] << ": " << got.err;
      EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(f.repo)), "") << args[0];
    }
    EXPECT_FALSE(fs::exists(f.repo + "/.git/hooks/post-checkout"));
    EXPECT_EQ(testutil::ReadFile(f.repo + "/.git/config"), config);
  }
}

// Working trees whose git directory lies apart from them, as git makes
// them: a separate git directory, a linked worktree, a submodule, and a
// worktree of a bare repository kept inside the bare repository. Each
// store opens, takes its journaled changes and checks clean.
TEST(StoreRoots, LayoutsWithTheGitDirectoryApartStayAccepted) {
  struct Case {
    std::string name;
    // Makes the working tree below top and answers its path.
    std::string (*make)(const std::string& top);
  };
  const Case kCases[] = {
      {"separate git directory",
       [](const std::string& top) {
         testutil::Git(top, {"init", "-q", "-b", "main", "--separate-git-dir", top + "/sep.git", top + "/repo"});
         testutil::Git(top + "/repo", {"commit", "-q", "--allow-empty", "-m", "initial"});
         return top + "/repo";
       }},
      {"linked worktree",
       [](const std::string& top) {
         fs::create_directories(top + "/main");
         testutil::InitRepo(top + "/main");
         testutil::Git(top + "/main", {"worktree", "add", "-q", "-b", "w", top + "/linked"});
         return top + "/linked";
       }},
      {"submodule",
       [](const std::string& top) {
         fs::create_directories(top + "/lib");
         testutil::InitRepo(top + "/lib");
         fs::create_directories(top + "/super");
         testutil::InitRepo(top + "/super");
         testutil::Git(top + "/super",
                       {"-c", "protocol.file.allow=always", "submodule", "add", "-q", top + "/lib", "sub"});
         return top + "/super/sub";
       }},
      {"bare repository's worktree",
       [](const std::string& top) {
         fs::create_directories(top + "/src");
         testutil::InitRepo(top + "/src");
         testutil::Git(top, {"clone", "-q", "--bare", top + "/src", top + "/bare.git"});
         testutil::Git(top + "/bare.git", {"worktree", "add", "-q", "-b", "w", top + "/bare.git/wt"});
         return top + "/bare.git/wt";
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir, home;
    const std::string tree = c.make(fs::canonical(dir.Path()).string());
    auto run = [&](std::vector<std::string> args) {
      return testutil::RunDornic({std::move(args), tree, "", home.Path()});
    };
    const std::vector<std::vector<std::string>> commands = {
        {"init"},
        {"create", "--id", "a-one", "--title", "A"},
        {"create", "--id", "b-two", "--title", "B", "--parent", "a-one"},
        {"know", "add", "--id", "n-note", "--title", "N", "--ref", ".dornic/issues/a-one.md"},
        {"mv", "a-one", "c-three"},
        {"close", "b-two", "--reason", "done"},
        {"list", "--all"},
        {"check"}};
    for (const auto& args : commands) {
      Outcome got = run(args);
      EXPECT_EQ(got.code, 0) << args[0] << ": " << got.out << got.err;
      EXPECT_EQ(got.err, "") << args[0];
    }
    EXPECT_TRUE(testutil::Exists(tree + "/.dornic/issues-closed/c-three/b-two.md"));
  }
}

// A root linked to a repository inside the tree, whose .git a journal
// names below the root: a submodule's .git file, which names its git
// directory, and a nested repository's hooks. The store opens, the
// journal is refused with the hint to inspect it, and the repository's
// .git stays as it was.
TEST(StoreRoots, AJournalNeverReachesTheGitDirectoryOfARepositoryARootLinksInto) {
  using K = tree::JournalStepKind;
  struct Case {
    std::string name, root, target;
    std::string named;  // the path the journal names, relative to the root
  };
  const Case kCases[] = {
      {"submodule", "knowledge", "../sub", ".git"},
      {"nested repository", "issues", "../nested", ".git/hooks/post-checkout"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    fs::create_directories(f.out + "/lib");
    testutil::InitRepo(f.out + "/lib");
    testutil::Git(f.repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", f.out + "/lib", "sub"});
    fs::create_directories(f.repo + "/nested");
    testutil::InitRepo(f.repo + "/nested");
    const std::string root = ".dornic/" + c.root;
    fs::remove_all(f.repo + "/" + root);
    fs::create_directory_symlink(c.target, f.repo + "/" + root);
    const std::string path = f.repo + "/" + root + "/" + c.named;
    tree::JournalStep step =
        c.named == ".git" ? tree::JournalStep{.Kind = K::Rewrite,
                                              .Path = path,
                                              .Before = "gitdir: " + f.out + "\n",
                                              .After = testutil::ReadFile(path),
                                              .Mode = 0644}
                          : tree::JournalStep{.Kind = K::RemoveFile,
                                              .Path = path,
                                              .Before = "#!/bin/sh\necho taken\n",
                                              .Mode = 0755,
                                              .Names = {path}};
    fs::create_directories(f.repo + "/.git/dornic");
    testutil::WriteFile(f.repo + "/.git/dornic/journal", tree::EncodeJournal({"mv", "a", f.repo, {step}, 1}));
    const testutil::Snapshot before = testutil::TakeSnapshot(f.repo, {".git/dornic"});
    const std::string cause = "refusing the journal .git/dornic/journal: it names " + root + "/" + c.named +
                              ", through .git, a hidden name that no node has";
    testutil::ExpectOutcome(f.Run({"list"}), {"",
                                              "dornic: cannot roll back an interrupted mv of a: " + cause +
                                                  "\nhint: inspect .git/dornic/journal, then remove it\n",
                                              1});
    Outcome checked = f.Run({"check"});
    EXPECT_NE(checked.code, 0);
    EXPECT_NE(checked.out.find(cause + "; inspect .git/dornic/journal, then remove it"), std::string::npos)
        << checked.out << checked.err;
    EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(f.repo, {".git/dornic"})), "");
    EXPECT_TRUE(testutil::Exists(f.repo + "/.git/dornic/journal"));
  }
}

// Roots linked into places that git or other tools read, inside the tree:
// a nested repository's .git, the hooks of a bare repository kept in the
// tree, a hidden directory of workflows, and a .dornic kept in a hidden
// directory. Each is refused with a hint to replace the link, and a
// journal that would bring back an executable hook below it is never run;
// once the link is replaced with a directory, as the hint says (a new one,
// or for .dornic the one it led to), the command works and the journal's
// file comes back there, no longer executable.
TEST(StoreRoots, RootsIntoHiddenPlacesOrAnyGitDirectoryAreRefusedAndTheirJournalNeverRun) {
  using K = tree::JournalStepKind;
  struct Case {
    std::string root, target;  // the link in the store, where it leads below the repository
    std::string why;
    std::string named;  // the file the journal brings back, below the root
    bool isMovedBack = false;  // the link is replaced with what it leads to, else with a new directory
  };
  const Case kCases[] = {
      {".dornic/issues", "nested/.git", "inside nested/.git, the git directory of another repository",
       "hooks/post-checkout"},
      {".dornic/knowledge", "vendor/lib.git/hooks", "inside vendor/lib.git, the git directory of another repository",
       "post-checkout"},
      {".dornic/issues-closed", ".github/workflows", "inside the hidden directory .github", "run.yml"},
      {".dornic", ".config/dornic", "inside the hidden directory .config", "issues/post-checkout", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.root + " -> " + c.target);
    Fixture f;
    fs::create_directories(f.repo + "/nested");
    testutil::InitRepo(f.repo + "/nested");
    testutil::Git(f.repo, {"init", "-q", "--bare", "vendor/lib.git"});
    fs::create_directories(f.repo + "/.github/workflows");
    const std::string target = f.repo + "/" + c.target;
    f.Link(c.root, target, true);
    const std::string path = f.repo + "/" + c.root + "/" + c.named;
    tree::JournalStep step{
        .Kind = K::RemoveFile, .Path = path, .Before = "#!/bin/sh\necho taken\n", .Mode = 0755, .Names = {path}};
    fs::create_directories(f.repo + "/.git/dornic");
    testutil::WriteFile(f.repo + "/.git/dornic/journal", tree::EncodeJournal({"mv", "a", f.repo, {step}, 1}));
    const testutil::Snapshot before = testutil::TakeSnapshot(f.repo);
    const std::string refused =
        "dornic: " + c.root + ": links to " + target + ", " + c.why + "\nhint: replace the link " + c.root +
        " with a directory\n";
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"check"}, {"show", "a"}, {"close", "a", "--reason", "done"}, {"init"}};
    for (const auto& args : commands) {
      testutil::ExpectOutcome(f.Run(args), {"", refused, 1}, args[0]);
      EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(f.repo)), "") << args[0];
    }
    EXPECT_FALSE(testutil::Exists(target + "/" + c.named));

    fs::remove(f.repo + "/" + c.root);
    if (c.isMovedBack) fs::rename(target, f.repo + "/" + c.root);
    else fs::create_directory(f.repo + "/" + c.root);
    Outcome listed = f.Run({"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    if (!c.isMovedBack) {
      EXPECT_FALSE(testutil::Exists(target + "/" + c.named));
    }
    ASSERT_TRUE(testutil::Exists(path));
    EXPECT_EQ(testutil::Mode(path) & 0111, 0u);
    EXPECT_FALSE(testutil::Exists(f.repo + "/.git/dornic/journal"));
  }
}

// Every store directory linked where the store refuses it hints to
// replace the link with a directory, whatever the reason, and one that is
// no link but a git directory itself hints to keep the two apart; done as
// the hint says, the store opens.
TEST(StoreRoots, ARefusedRootHintsWhatToDoWithItAndDoingSoMakesTheCommandWork) {
  const std::string names[] = {".dornic", ".dornic/issues", ".dornic/issues-closed", ".dornic/knowledge"};
  struct Reason {
    std::string target;  // below the repository, or "/" for the outside directory
    std::string why;
  };
  const Reason reasons[] = {
      {"/", "outside the working tree"},
      {".git/kept", "inside the git directory"},
      {"", "the working tree's root"},
      {".cache/kept", "inside the hidden directory .cache"},
      {"vendor/lib.git/kept", "inside vendor/lib.git, the git directory of another repository"},
  };
  for (const std::string& name : names) {
    for (const Reason& r : reasons) {
      SCOPED_TRACE(name + ": " + r.why);
      Fixture f;
      testutil::Git(f.repo, {"init", "-q", "--bare", "vendor/lib.git"});
      const std::string target = r.target == "/" ? f.out + "/kept" : r.target.empty() ? f.repo : f.repo + "/" + r.target;
      f.Link(name, target);
      testutil::ExpectOutcome(f.Run({"list"}),
                              {"",
                               "dornic: " + name + ": links to " + target + ", " + r.why +
                                   "\nhint: replace the link " + name + " with a directory\n",
                               1});
      fs::remove(f.repo + "/" + name);
      fs::create_directory(f.repo + "/" + name);
      Outcome listed = f.Run({"list"});
      EXPECT_EQ(listed.code, 0) << listed.err;
    }
  }
  Fixture f;
  fs::remove_all(f.repo + "/.dornic/issues");
  testutil::Git(f.repo, {"init", "-q", "--bare", ".dornic/issues"});
  testutil::ExpectOutcome(f.Run({"list"}),
                          {"",
                           "dornic: .dornic/issues: links to " + f.repo +
                               "/.dornic/issues, inside .dornic/issues, the git directory of another repository"
                               "\nhint: keep the git directory and .dornic/issues apart\n",
                           1});
  fs::rename(f.repo + "/.dornic/issues", f.out + "/issues.git");
  fs::create_directory(f.repo + "/.dornic/issues");
  Outcome listed = f.Run({"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
}

}  // namespace
}  // namespace dornic::cli
