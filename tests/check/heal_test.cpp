#include "check/heal.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/fixture.h"
#include "gitx/blobs.h"

namespace dornic::check {
namespace {

using testing::Issue;
using testing::Repo;
using testing::V;

V movedPaths(const Healed& h) {
  V out;
  for (const auto& w : h.Moves) out.push_back(w.ID + " " + w.Path);
  return out;
}

TEST(Heal, MovesIssuesHomeInTreeOrder) {
  Repo r;
  r.Write(".dornic/issues/b.md", Issue("", "done"));
  r.Write(".dornic/issues-closed/a.md", Issue());
  r.Write(".dornic/issues-closed/s.md", Issue("standing: true\n"));
  r.Write(".dornic/issues/c.md", Issue());
  Healed h = Heal(r.Open());
  ASSERT_FALSE(h.Err) << h.Err.Message();
  EXPECT_EQ(movedPaths(h), (V{"a .dornic/issues/a.md", "b .dornic/issues-closed/b.md"}));
  EXPECT_TRUE(r.Has(".dornic/issues/a.md"));
  EXPECT_FALSE(r.Has(".dornic/issues-closed/a.md"));
  EXPECT_EQ(r.Read(".dornic/issues-closed/b.md"), Issue("", "done"));
  EXPECT_FALSE(r.Has(".dornic/issues/b.md"));
  EXPECT_TRUE(r.Has(".dornic/issues-closed/s.md"));
}

// A move that fails ends the heal: the Issues before it in tree order have
// moved, those after it stay.
TEST(Heal, StopsAtTheFirstFailedMove) {
  Repo r;
  r.Write(".dornic/issues/a.md", Issue("", "done"));
  r.Write(".dornic/issues/p.md", Issue());
  r.Write(".dornic/issues/p/b.md", Issue("", "done"));
  r.Write(".dornic/issues/c.md", Issue("", "done"));
  // b's new place needs the directory issues-closed/p, and a file stands there.
  r.Write(".dornic/issues-closed/p", "");
  Healed h = Heal(r.Open());
  ASSERT_TRUE(h.Err);
  EXPECT_NE(h.Err.Message().find("b.md"), std::string::npos) << h.Err.Message();
  EXPECT_EQ(movedPaths(h), (V{"a .dornic/issues-closed/a.md"}));
  EXPECT_TRUE(r.Has(".dornic/issues/p/b.md"));
  EXPECT_TRUE(r.Has(".dornic/issues/c.md"));
  EXPECT_FALSE(r.Has(".dornic/issues-closed/c.md"));
}

// One file under two names would split into two files of one id at its
// next write; the name outside the Issue's home root goes.
TEST(Heal, RemovesTheLinkedNameOutsideTheHomeRoot) {
  Repo r;
  r.Write(".dornic/issues/a.md", Issue("", "done"));
  ASSERT_EQ(::mkdir((r / ".dornic/issues-closed").c_str(), 0755), 0);
  ASSERT_EQ(::link((r / ".dornic/issues/a.md").c_str(), (r / ".dornic/issues-closed/a.md").c_str()), 0);
  Healed h = Heal(r.Open());
  ASSERT_FALSE(h.Err) << h.Err.Message();
  EXPECT_EQ(movedPaths(h), V{"a .dornic/issues-closed/a.md"});
  EXPECT_FALSE(r.Has(".dornic/issues/a.md"));
  EXPECT_EQ(r.Read(".dornic/issues-closed/a.md"), Issue("", "done"));
  struct stat st;
  ASSERT_EQ(::lstat((r / ".dornic/issues-closed/a.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// A repository whose main branch holds the parent p and its child a with a
// Log, and whose branch side closed a, which moved it to the closed root.
// baseBody is appended to a's body on both branches' common ancestor.
void splitHistory(const Repo& r, const std::string& mainA, const std::string& sideA, const std::string& baseA) {
  r.Write(".dornic/issues/p.md", Issue());
  r.Write(".dornic/issues/p/a.md", baseA);
  r.Git({"add", "-A"});
  r.Git({"commit", "-q", "-m", "base"});
  r.Git({"checkout", "-q", "-b", "side"});
  r.Git({"rm", "-q", ".dornic/issues/p/a.md"});
  r.Write(".dornic/issues-closed/p/a.md", sideA);
  r.Git({"add", "-A"});
  r.Git({"commit", "-q", "-m", "close a"});
  r.Git({"checkout", "-q", "main"});
  r.Write(".dornic/issues/p/a.md", mainA);
  r.Git({"commit", "-q", "-am", "log a"});
}

// A merge that may stop with conflicts, without failing the test. git 2.39's
// ort strategy still pairs the moved file with its old path despite
// merge.renames=false, so the recursive strategy makes the modify/delete.
void mergeKeepingConflicts(const Repo& r, const std::string& branch) {
  r.Git({"-c", "alias.trymerge=!git -c merge.renames=false merge -q -s recursive " + branch + " >/dev/null 2>&1 || true",
         "trymerge"});
}

const std::string kLog = "\n## Log\n\n- 2026-10-11 Test: started\n";

TEST(Rejoin, MergesTheSplitIntoTheMovedCopy) {
  Repo r;
  splitHistory(r, Issue("", "open", kLog + "- 2026-10-12 Test: main entry\n"), Issue("", "done", kLog),
               Issue("", "open", kLog));
  mergeKeepingConflicts(r, "side");
  ASSERT_NE(r.Git({"ls-files", "-u", ".dornic/issues/p/a.md"}), "");

  Rejoins got = Rejoin(r.Open());
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Done, (std::vector<Rejoined>{{"a", ".dornic/issues-closed/p/a.md"}}));
  EXPECT_EQ(r.Read(".dornic/issues-closed/p/a.md"), Issue("", "done", kLog + "- 2026-10-12 Test: main entry\n"));
  EXPECT_FALSE(r.Has(".dornic/issues/p/a.md"));
  EXPECT_FALSE(r.Has(".dornic/issues/p"));
  EXPECT_TRUE(r.Has(".dornic/issues/p.md"));
  // git's index is untouched: the old path is still unmerged and the
  // merged copy is not staged.
  EXPECT_NE(r.Git({"ls-files", "-u", ".dornic/issues/p/a.md"}), "");
  EXPECT_EQ(r.Git({"diff", "--name-only", "--", ".dornic/issues-closed/p/a.md"}), ".dornic/issues-closed/p/a.md\n");

  // Run again before staging: the old copy is gone, so nothing happens.
  Rejoins again = Rejoin(r.Open());
  ASSERT_FALSE(again.Err) << again.Err.Message();
  EXPECT_EQ(again.Done, std::vector<Rejoined>{});
}

TEST(Rejoin, ConflictingSidesAreWrittenWithMarkers) {
  Repo r;
  auto titled = [](std::string title, std::string_view status) {
    std::string text = Issue("", status, kLog);
    return text.replace(text.find("title: T"), 8, "title: " + title);
  };
  splitHistory(r, titled("Main", "open"), titled("Side", "done"), Issue("", "open", kLog));
  // Merged from the side that moved the Issue: our copy is the moved one.
  r.Git({"checkout", "-q", "side"});
  mergeKeepingConflicts(r, "main");

  Rejoins got = Rejoin(r.Open());
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Done, (std::vector<Rejoined>{{"a", ".dornic/issues-closed/p/a.md"}}));
  std::string merged = r.Read(".dornic/issues-closed/p/a.md");
  EXPECT_NE(merged.find("<<<<<<< .dornic/issues-closed/p/a.md\ntitle: Side\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find(">>>>>>> .dornic/issues/p/a.md\n"), std::string::npos) << merged;
  EXPECT_FALSE(r.Has(".dornic/issues/p/a.md"));
}

TEST(Rejoin, BaseOverOneMiBFails) {
  Repo r;
  splitHistory(r, Issue("", "open", kLog), Issue("", "done", kLog), Issue("", "open", std::string(1048577, 'x')));
  mergeKeepingConflicts(r, "side");
  Rejoins got = Rejoin(r.Open());
  ASSERT_TRUE(got.Err);
  EXPECT_TRUE(got.Err.Message().starts_with("read the common ancestor of .dornic/issues/p/a.md: ")) << got.Err.Message();
  EXPECT_TRUE(platform::Is(got.Err, gitx::ErrBlobTooLarge));
  EXPECT_EQ(got.Done, std::vector<Rejoined>{});
  EXPECT_TRUE(r.Has(".dornic/issues/p/a.md"));
}

TEST(Rejoin, MissingMovedCopyIsSkipped) {
  Repo r;
  splitHistory(r, Issue("", "open", kLog + "- 2026-10-12 Test: main entry\n"), Issue("", "done", kLog),
               Issue("", "open", kLog));
  mergeKeepingConflicts(r, "side");
  ASSERT_EQ(::unlink((r / ".dornic/issues-closed/p/a.md").c_str()), 0);
  Rejoins got = Rejoin(r.Open());
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Done, std::vector<Rejoined>{});
  EXPECT_TRUE(r.Has(".dornic/issues/p/a.md"));
}

// A store with nothing to rejoin is never locked: with a directory where
// the lock file goes, its Rejoin succeeds, while a split Issue still needs
// the lock and is left as it is without it.
TEST(Rejoin, TakesTheWriteLockOnlyForASplitIssue) {
  Repo r;
  std::filesystem::create_directories(r / ".git/dornic/write.lock");
  r.Write(".dornic/issues/b.md", Issue());
  Rejoins clean = Rejoin(r.Open());
  EXPECT_FALSE(clean.Err) << clean.Err.Message();
  EXPECT_EQ(clean.Done, std::vector<Rejoined>{});

  splitHistory(r, Issue("", "open", kLog + "- 2026-10-12 Test: main entry\n"), Issue("", "done", kLog),
               Issue("", "open", kLog));
  mergeKeepingConflicts(r, "side");
  const std::string moved = r.Read(".dornic/issues-closed/p/a.md");
  Rejoins split = Rejoin(r.Open());
  ASSERT_TRUE(split.Err);
  EXPECT_NE(split.Err.Message().find("write.lock"), std::string::npos) << split.Err.Message();
  EXPECT_EQ(split.Done, std::vector<Rejoined>{});
  EXPECT_TRUE(r.Has(".dornic/issues/p/a.md"));
  EXPECT_EQ(r.Read(".dornic/issues-closed/p/a.md"), moved);
}

TEST(HealAndRejoin, DoNothingBelowFormatSeven) {
  Repo r;
  splitHistory(r, Issue("", "open", kLog + "- 2026-10-12 Test: main entry\n"), Issue("", "done", kLog),
               Issue("", "open", kLog));
  mergeKeepingConflicts(r, "side");
  r.Write(".dornic/config.yaml", "format: 6\n");
  r.Write(".dornic/issues/d.md", Issue("", "done"));
  store::Store st = r.Open();
  Rejoins rejoined = Rejoin(st);
  EXPECT_FALSE(rejoined.Err);
  EXPECT_EQ(rejoined.Done, std::vector<Rejoined>{});
  Healed healed = Heal(st);
  EXPECT_FALSE(healed.Err);
  EXPECT_EQ(movedPaths(healed), V{});
  EXPECT_TRUE(r.Has(".dornic/issues/p/a.md"));
  EXPECT_TRUE(r.Has(".dornic/issues/d.md"));
}

TEST(FindSplitIssue, NeedsABaseOneSideAnMdPathAndAMirrorNotUnmerged) {
  Repo r;
  store::Store st = r.Open();
  struct Case {
    gitx::UnmergedFile file;
    std::unordered_set<std::string> unmerged;
    bool isSplit;
  };
  const std::string path = ".dornic/issues/a.md";
  const Case cases[] = {
      {{path, "b", "o", ""}, {}, true},
      {{path, "b", "", "t"}, {}, true},
      {{path, "b", "o", "t"}, {}, false},
      {{path, "", "o", ""}, {}, false},
      {{".dornic/issues/a.txt", "b", "o", ""}, {}, false},
      {{"docs/a.md", "b", "o", ""}, {}, false},
      {{path, "b", "o", ""}, {".dornic/issues-closed/a.md"}, false},
  };
  for (const Case& c : cases) {
    auto split = findSplitIssue(st, c.file, c.unmerged);
    EXPECT_EQ(split.has_value(), c.isSplit) << c.file.path << " " << c.file.base << c.file.ours << c.file.theirs;
    if (split) {
      EXPECT_EQ(split->unmergedRoot, st.IssuesDir());
      EXPECT_EQ(split->mirroredPath, r / ".dornic/issues-closed/a.md");
    }
  }
  auto closed = findSplitIssue(st, {".dornic/issues-closed/x/a.md", "b", "o", ""}, {});
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->mirroredPath, r / ".dornic/issues/x/a.md");
}

}  // namespace
}  // namespace dornic::check
