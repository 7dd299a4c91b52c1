// Recovery's own reports: how many files a rollback restored, and the hint
// of a journal that could not be read.

#include "nodestore/recover.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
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

// The journal of a change made in the working tree root, other than the
// store's own: a tree that still exists and is one of this git directory
// keeps its journal; any other root is this tree moved or copied, and the
// journal is rolled back in place. A journal marked completed is only
// removed, whichever tree wrote it.
TEST(Recover, AnotherWorkingTreesJournalIsLeftToIt) {
  struct Case {
    std::string name;
    // Makes the root the journal names, below top; gitDir is the store's.
    void (*make)(const std::string& root, const std::string& gitDir);
    bool isCompleted, isLeft;
  };
  const Case cases[] = {
      {"a tree with a store and no .git",
       [](const std::string& r, const std::string&) { std::filesystem::create_directories(r + "/.dornic/issues"); },
       false, true},
      {"a tree whose .git file names the git directory",
       [](const std::string& r, const std::string& g) {
         std::filesystem::create_directories(r + "/.dornic/issues");
         testutil::WriteFile(r + "/.git", "gitdir: " + g + "\n");
       },
       false, true},
      {"a tree gone", [](const std::string&, const std::string&) {}, false, false},
      {"a tree with a store and another git directory",
       [](const std::string& r, const std::string&) {
         std::filesystem::create_directories(r + "/.dornic/issues");
         std::filesystem::create_directories(r + "/.git");
       },
       false, false},
      {"a tree with neither a store nor a .git",
       [](const std::string& r, const std::string&) { std::filesystem::create_directories(r); }, false, false},
      {"a completed change of a tree with a store and no .git",
       [](const std::string& r, const std::string&) { std::filesystem::create_directories(r + "/.dornic/issues"); },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gitstore::GitStore st;
    testutil::TempDir top;
    const std::string root = top.Path() + "/x";
    c.make(root, st.s.GitDir);
    st.Write(".dornic/issues/a.md", "new\n");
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
    if (c.isCompleted) j.Failed = 0, j.Completed = true;
    const std::string journal = tree::JournalPath(st.s.GitDir);
    testutil::WriteFile(journal, tree::EncodeJournal(j));

    auto warnings = Recover(st.s);
    ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
    const std::string want = c.isLeft ? ".git/dornic/journal: an interrupted mv of a in the working tree " + root +
                                            " is left to that tree; a dornic command run there rolls it back"
                             : c.isCompleted ? "an interrupted mv of a had completed: nothing rolled back"
                                             : "rolled back an interrupted mv of a: 1 file restored";
    EXPECT_EQ(*warnings, std::vector<std::string>{want});
    EXPECT_EQ(testutil::Exists(journal), c.isLeft);
    EXPECT_EQ(st.Read(".dornic/issues/a.md"), c.isLeft || c.isCompleted ? "new\n" : "old\n");
  }
}

}  // namespace
}  // namespace dornic::nodestore
