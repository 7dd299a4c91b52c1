// Recovery's own reports: how many files a rollback restored, and the hint
// of a journal that could not be read.

#include "nodestore/recover.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nodefile/hooks.h"
#include "nodestore/gitstore.h"
#include "tree/journal.h"

namespace dornic::nodestore {
namespace {

// A failed change of n Issues, each rewritten from "old" to "new"; files
// below held hold "old" already, the others "new".
tree::Journal failedRewrites(const gitstore::GitStore& st, int n, int held) {
  tree::Journal j{"update", fmt::format("{} operations", n), st.s.WorktreeRoot, {}};
  for (int i = 0; i < n; ++i) {
    const std::string rel = fmt::format(".dornic/issues/i{}.md", i);
    st.Write(rel, i < held ? "old\n" : "new\n");
    j.Steps.push_back(
        {.Kind = tree::JournalStepKind::Rewrite, .Path = st / rel, .Before = "old\n", .After = "new\n", .Mode = 0644});
  }
  j.Failed = j.Steps.size();
  return j;
}

TEST(Recover, TellsTheFilesRestoredInTheSingularForOne) {
  struct Case {
    int steps, held;
    std::string want;
  };
  const Case cases[] = {
      {1, 1, "0 files restored"},
      {1, 0, "1 file restored"},
      {2, 1, "1 file restored"},
      {2, 0, "2 files restored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    gitstore::GitStore st;
    const tree::Journal j = failedRewrites(st, c.steps, c.held);
    testutil::WriteFile(tree::JournalPath(st.s.GitDir), tree::EncodeJournal(j));
    auto warnings = Recover(st.s);
    ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
    EXPECT_EQ(*warnings, std::vector<std::string>{
                             fmt::format("rolled back an interrupted update of {} operations: {}", c.steps, c.want)});
  }
}

// A journal whose lock another holds is left to that writer, with no
// warning, and HasJournal still tells it from none; under this thread's own
// hold, taken without a rollback, Recover rolls it back rather than skip it
// as busy.
TEST(Recover, UnderItsOwnHoldItRollsBackWhatABusyLockLeaves) {
  gitstore::GitStore st;
  const std::string journal = tree::JournalPath(st.s.GitDir);
  testutil::WriteFile(journal, tree::EncodeJournal(failedRewrites(st, 1, 0)));
  const std::string lock = writeLockPath(st.s.GitDir);
  {
    std::promise<void> taken, done;
    std::thread other([&] {
      auto held = lockWrites(lock);
      EXPECT_TRUE(held.has_value()) << held.error().Message();
      taken.set_value();
      done.get_future().wait();
    });
    taken.get_future().wait();
    auto busy = Recover(st.s);
    done.set_value();
    other.join();
    ASSERT_TRUE(busy.has_value()) << busy.error().Message();
    EXPECT_EQ(*busy, std::vector<std::string>{});
    EXPECT_TRUE(testutil::Exists(journal));
    EXPECT_EQ(HasJournal(st.s), platform::Result<bool>(true));
  }
  auto held = lockWrites(lock);
  ASSERT_TRUE(held.has_value()) << held.error().Message();
  auto recovered = Recover(st.s);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().Message();
  EXPECT_EQ(*recovered, std::vector<std::string>{"rolled back an interrupted update of 1 operations: 1 file restored"});
  EXPECT_FALSE(testutil::Exists(journal));
  EXPECT_EQ(HasJournal(st.s), platform::Result<bool>(false));
}

// A read of the journal that fails takes its hint from its failure: one of
// the disk may pass, and dornic check, run later, rolls the change back;
// one the tree makes (a file it may not read, a link) or a journal that
// does not decode comes back at every run, and the journal is to be
// inspected and removed.
TEST(Recover, AJournalReadThatFailsHintsAsItsFailureDoes) {
  const std::string inspect = "inspect .git/dornic/journal, then remove it";
  struct Case {
    std::string call;  // the call of the read that fails, once; "" for none
    int code;
    std::string raw;  // the journal's bytes in place of a failed change's
    std::string want, hint;
  };
  const Case cases[] = {
      {"lstat", EIO, "", "lstat .git/dornic/journal: input/output error", "dornic check"},
      {"open", EIO, "", "open .git/dornic/journal: input/output error", "dornic check"},
      {"fstat", EIO, "", "stat .git/dornic/journal: input/output error", "dornic check"},
      {"read", EIO, "", "read .git/dornic/journal: input/output error", "dornic check"},
      {"read", ENOMEM, "", "read .git/dornic/journal: cannot allocate memory", "dornic check"},
      {"open", EACCES, "", "open .git/dornic/journal: permission denied", inspect},
      {"lstat", EACCES, "", "lstat .git/dornic/journal: permission denied", inspect},
      {"open", ELOOP, "", "read .git/dornic/journal: not a regular file", inspect},
      {"", 0, "dornic journal 1\ncommand 2\nmv\n", ".git/dornic/journal: malformed journal", inspect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    gitstore::GitStore st;
    const std::string journal = tree::JournalPath(st.s.GitDir);
    const std::string bytes = c.raw.empty() ? tree::EncodeJournal(failedRewrites(st, 1, 0)) : c.raw;
    testutil::WriteFile(journal, bytes);
    {
      nodefile::ScopedHooks hooks;
      hooks->readFault = [&](std::string_view call, const std::string& path) {
        return call == c.call && path == journal ? c.code : 0;
      };
      auto got = Recover(st.s);
      ASSERT_FALSE(got.has_value());
      const auto* re = platform::As<RecoveryError>(got.error());
      ASSERT_NE(re, nullptr) << got.error().Message();
      EXPECT_EQ(re->Message(), "cannot roll back an interrupted change: " + c.want);
      EXPECT_EQ(re->Hint, c.hint);
      EXPECT_EQ(re->Journal, journal);
    }
    EXPECT_EQ(testutil::ReadFile(journal), bytes);
    if (c.hint != inspect) {
      auto again = Recover(st.s);
      ASSERT_TRUE(again.has_value()) << again.error().Message();
      EXPECT_EQ(*again, std::vector<std::string>{"rolled back an interrupted update of 1 operations: 1 file restored"});
      EXPECT_EQ(st.Read(".dornic/issues/i0.md"), "old\n");
    }
  }
}

// What the journal records of its tree besides its root, as a test gives
// it: nothing (a journal written before it was recorded), the directory at
// its root as made, this tree's root, or another directory.
enum class recorded { nothing, itsRoot, thisTree, another };

// The journal of a change of a.md in the tree root, marked failed (or
// completed), with the fields that rec gives.
tree::Journal journalOf(const std::string& root, recorded rec, std::optional<bool> hadGit, bool isCompleted,
                        const std::string& here, const std::string& another) {
  tree::Journal j{"mv",
                  "a",
                  root,
                  {{.Kind = tree::JournalStepKind::Rewrite,
                    .Path = root + "/.dornic/issues/a.md",
                    .Before = "old\n",
                    .After = "new\n",
                    .Mode = 0644}},
                  1,
                  false};
  if (isCompleted) j.Failed = 0, j.Completed = true;
  const std::string named = rec == recorded::itsRoot ? root : rec == recorded::thisTree ? here : another;
  struct stat st;
  if (rec != recorded::nothing && ::stat(named.c_str(), &st) == 0)
    j.RootDir = tree::DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  j.HadGit = hadGit;
  return j;
}

void storeAt(const std::string& r) { std::filesystem::create_directories(r + "/.dornic/issues"); }
void gitFileAt(const std::string& r, const std::string& gitDir) {
  storeAt(r);
  testutil::WriteFile(r + "/.git", "gitdir: " + gitDir + "\n");
}

// The journal of a change made in the working tree root, other than the
// store's own. It is this tree's when this tree's root is the directory it
// records or the root leads here; it is left to the tree at its root when
// that is another directory, the one it records, and a tree of this git
// directory (a .git that leads here, by a file or a link, or a store and no
// .git); the journal of a tree without .git is never rolled back by this
// tree, which has one; any other is rolled back in place. A journal that
// records nothing is judged by its root alone, and one marked completed is
// only removed, whichever tree wrote it.
TEST(Recover, AnotherWorkingTreesJournalIsLeftToIt) {
  enum outcome { rolledBack, left, removed };
  struct Case {
    std::string name;
    // Makes the root the journal names, below top; gitDir and here are the
    // store's git directory and working tree.
    void (*make)(const std::string& root, const std::string& gitDir, const std::string& here);
    recorded rec;
    std::optional<bool> hadGit;
    outcome want;
    bool isCompleted = false;
  };
  using S = const std::string&;
  const Case cases[] = {
      {"a tree with a store and no .git", [](S r, S, S) { storeAt(r); }, recorded::nothing, {}, left},
      {"a tree whose .git file names the git directory", [](S r, S g, S) { gitFileAt(r, g); }, recorded::nothing, {},
       left},
      {"a tree whose .git is a link to the git directory",
       [](S r, S g, S) {
         storeAt(r);
         std::filesystem::create_directory_symlink(g, r + "/.git");
       },
       recorded::itsRoot, true, left},
      {"a tree without .git whose store is a link inside it",
       [](S r, S, S) {
         storeAt(r + "/kept");
         std::filesystem::create_directory_symlink("kept/.dornic", r + "/.dornic");
       },
       recorded::nothing, {}, left},
      {"a tree gone", [](S, S, S) {}, recorded::nothing, {}, rolledBack},
      {"a tree with a store and another git directory",
       [](S r, S, S) {
         storeAt(r);
         std::filesystem::create_directories(r + "/.git");
       },
       recorded::nothing, {}, rolledBack},
      {"a tree with neither a store nor a .git", [](S r, S, S) { std::filesystem::create_directories(r); },
       recorded::nothing, {}, rolledBack},
      {"a completed change of a tree with a store and no .git", [](S r, S, S) { storeAt(r); }, recorded::nothing, {},
       removed, true},
      {"a link to this tree, at the path this tree was moved from",
       [](S r, S, S h) { std::filesystem::create_directory_symlink(h, r); }, recorded::nothing, {}, rolledBack},
      {"this tree moved since, its old path gone", [](S, S, S) {}, recorded::thisTree, true, rolledBack},
      {"this tree moved since, a copy of its store at the old path", [](S r, S, S) { storeAt(r); },
       recorded::thisTree, false, rolledBack},
      {"a tree of this git directory at the path, but not the one recorded", [](S r, S g, S) { gitFileAt(r, g); },
       recorded::another, true, rolledBack},
      {"a tree without .git gone since", [](S, S, S) {}, recorded::itsRoot, false, left},
      {"a tree without .git whose path holds another store now", [](S r, S, S) { storeAt(r); }, recorded::another,
       false, left},
      {"a tree with .git gone since", [](S, S, S) {}, recorded::itsRoot, true, rolledBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gitstore::GitStore st;
    testutil::TempDir top;
    const std::string root = top.Path() + "/x", another = top.Path() + "/another";
    std::filesystem::create_directories(another);
    // Recorded as it was made; made again where the case makes it only now.
    if (c.rec == recorded::itsRoot) std::filesystem::create_directories(root);
    const tree::Journal recordedAt = journalOf(root, c.rec, c.hadGit, c.isCompleted, st.s.WorktreeRoot, another);
    if (c.rec == recorded::itsRoot && c.name.ends_with("gone since")) std::filesystem::remove(root);
    c.make(root, st.s.GitDir, st.s.WorktreeRoot);
    st.Write(".dornic/issues/a.md", "new\n");
    const std::string journal = tree::JournalPath(st.s.GitDir);
    testutil::WriteFile(journal, tree::EncodeJournal(recordedAt));

    auto warnings = Recover(st.s);
    ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
    const std::string want =
        c.want == left ? fmt::format(".git/dornic/journal: an interrupted mv of a in the working tree {} is left to "
                                     "that tree; {}",
                                     root, tree::LeftJournalRemedy(recordedAt, st.s.GitDir, ".git/dornic/journal"))
        : c.want == removed ? "an interrupted mv of a had completed: nothing rolled back"
                            : "rolled back an interrupted mv of a: 1 file restored";
    EXPECT_EQ(*warnings, std::vector<std::string>{want});
    EXPECT_EQ(testutil::Exists(journal), c.want == left);
    EXPECT_EQ(st.Read(".dornic/issues/a.md"), c.want == rolledBack ? "old\n" : "new\n");
  }
}

// A status that fails while recovery tells whose the journal is, for
// another reason than absence, answers nothing: the journal stays, nothing
// is touched, the hint is dornic check, and the next run decides.
TEST(Recover, AFailingStatusOfAnotherTreeKeepsTheJournal) {
  struct Case {
    std::string call, path;  // the read that fails, its path relative to the other tree ("" for its root)
    int code;
    bool hasGitFile;
  };
  const Case cases[] = {
      {"stat", ".git", EIO, true},       {"stat", ".git", EACCES, true},   {"stat", ".git", ESTALE, false},
      {"stat", ".dornic", EIO, false},   {"stat", ".dornic", EACCES, false}, {"stat", "", ESTALE, true},
      {"lstat", ".git", EIO, true},      {"open", ".git", EIO, true},      {"read", ".git", EACCES, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}: {}", c.call, c.path, c.code));
    gitstore::GitStore st;
    testutil::TempDir top;
    const std::string root = top.Path() + "/x";
    if (c.hasGitFile)
      gitFileAt(root, st.s.GitDir);
    else
      storeAt(root);
    const tree::Journal j = journalOf(root, recorded::itsRoot, c.hasGitFile, false, st.s.WorktreeRoot, "");
    st.Write(".dornic/issues/a.md", "new\n");
    const std::string journal = tree::JournalPath(st.s.GitDir);
    testutil::WriteFile(journal, tree::EncodeJournal(j));
    const std::string faulted = c.path.empty() ? root : root + "/" + c.path;
    {
      nodefile::ScopedHooks hooks;
      hooks->readFault = [&](std::string_view call, const std::string& path) {
        return call == c.call && path == faulted ? c.code : 0;
      };
      auto got = Recover(st.s);
      ASSERT_FALSE(got.has_value());
      const auto* re = platform::As<RecoveryError>(got.error());
      ASSERT_NE(re, nullptr) << got.error().Message();
      EXPECT_TRUE(re->Message().starts_with("cannot roll back an interrupted mv of a: find whose journal it is: "))
          << re->Message();
      EXPECT_TRUE(platform::IsErrno(got.error(), c.code)) << re->Message();
      EXPECT_EQ(re->Hint, RecoveryError::CheckHint);
    }
    EXPECT_EQ(testutil::ReadFile(journal), tree::EncodeJournal(j));
    EXPECT_EQ(st.Read(".dornic/issues/a.md"), "new\n");
    auto again = Recover(st.s);
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    EXPECT_TRUE(testutil::Exists(journal));
  }
}

}  // namespace
}  // namespace dornic::nodestore
