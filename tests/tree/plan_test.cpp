/*
 * Tests the Plan that moves, removals and rewrites are built from, together with its path helpers.
 * Apply runs the rewrites, then the steps in the order they were added, then the clean-ups; a
 * failing step has the applied ones undone from the last to the first, while a failing clean-up
 * only yields a warning. Since an undo runs only when something later fails, many tests put a
 * failing step behind the one under test and look at the disk from inside it. Hooks stand in for
 * file system calls to bring on errors and races.
 */
#include "tree/plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nodefile/hooks.h"
#include "platform/error.h"
#include "testutil/testutil.h"
#include "tree/errors.h"
#include "tree/plan_fixture.h"

namespace dornic::tree {
namespace {

using platform::Fail;
using platform::Is;
using platform::Result;
using testing::Lines;
using testing::Snapshot;
using testutil::Exists;
using testutil::Mode;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// An operation that logs what and answers result.
Plan::Op logged(std::vector<std::string>& log, std::string what, Result<> result = {}) {
  // The log is held by reference and must outlive the Apply that runs the operation; what and
  // result are copied into it.
  return [&log, what, result]() {
    log.push_back(what);
    return result;
  };
}

TEST(Plan, EmptyPlanAppliesWithoutWarnings) {
  Plan plan;
  EXPECT_TRUE(plan.empty());
  auto got = plan.Apply();
  ASSERT_TRUE(got.has_value());
  // The value of a successful Apply is the list of warnings, empty here.
  EXPECT_TRUE(got->empty());
}

TEST(Plan, RewritesRunFirstAndFailureUndoesTheAppliedStepsLastFirst) {
  TempDir dir;
  WriteFile(dir / "a.md", "old");
  std::vector<std::string> log;
  Plan plan;
  plan.AddStep(logged(log, "do 1"), logged(log, "undo 1"));
  plan.AddRewrite({dir / "a.md", "old", "new"});
  plan.AddStep(logged(log, "do 2"), logged(log, "undo 2"));
  // This step's own undo must not run: an operation that fails has to leave nothing behind by
  // itself.
  plan.AddStep(logged(log, "do 3", Fail(platform::New("step 3 failed"))), logged(log, "undo 3"));
  plan.AddStep(logged(log, "do 4"), logged(log, "undo 4"));
  plan.AddCleanup(logged(log, "cleanup"));

  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "step 3 failed");
  // do 4 and the clean-up are missing because the plan stopped at step 3. Undo 2 comes before undo
  // 1, so each undo finds the disk as its own step left it.
  EXPECT_EQ(log, (std::vector<std::string>{"do 1", "do 2", "do 3", "undo 2", "undo 1"}));
  // The rewrite is undone along with the steps.
  EXPECT_EQ(ReadFile(dir / "a.md"), "old");

  // The rewrite ran before the step added ahead of it.
  Plan ok;
  std::vector<std::string> seen;
  ok.AddStep(
      [&]() -> Result<> {
        // Reads the file from within a step, the one moment that shows which of the two ran first.
        seen.push_back(ReadFile(dir / "a.md"));
        return {};
      },
      {});
  ok.AddRewrite({dir / "a.md", "old", "new"});
  ok.AddCleanup(logged(seen, "cleanup"));
  auto applied = ok.Apply();
  ASSERT_TRUE(applied.has_value());
  // new, not old, although the rewrite was added after the step; the clean-up comes last.
  EXPECT_EQ(seen, (std::vector<std::string>{"new", "cleanup"}));
}

TEST(Plan, UndoFailuresFollowTheCauseAndKeepItsIdentity) {
  Plan plan;
  std::vector<std::string> log;
  plan.AddStep(logged(log, "do 1"), logged(log, "undo 1", Fail(platform::New("undo 1 failed"))));
  plan.AddStep(logged(log, "do 2"), logged(log, "undo 2", Fail(platform::New("undo 2 failed"))));
  // An empty undo is accepted for a step that has nothing to take back.
  plan.AddStep([]() -> Result<> { return Fail(platform::MakePathError("rewrite", "x.md", ErrChanged)); }, {});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  // A failed undo does not stop the others: undo 1 still runs after undo 2 has failed, and both
  // are reported in the order they ran.
  EXPECT_EQ(Lines(got.error()),
            (std::vector<std::string>{"rewrite x.md: changed since it was read", "rolling back: undo 2 failed",
                                      "rolling back: undo 1 failed"}));
  // The joined error still answers to the sentinel of its cause, so callers can tell a changed
  // file even after a bad rollback.
  EXPECT_TRUE(Is(got.error(), ErrChanged));
  // The cause comes first, then one error for each failed undo.
  ASSERT_EQ(got.error().Unwrap().size(), 3u);
  EXPECT_EQ(got.error().Unwrap()[1].Message(), "rolling back: undo 2 failed");
}

TEST(Plan, CleanupFailuresAreWarningsAndAllCleanupsRun) {
  Plan plan;
  std::vector<std::string> log;
  plan.AddCleanup(logged(log, "first", Fail(platform::New("first failed"))));
  plan.AddCleanup(logged(log, "second"));
  plan.AddCleanup(logged(log, "third", Fail(platform::New("third failed"))));
  auto got = plan.Apply();
  // Two of three clean-ups fail, yet the plan counts as applied, since the steps themselves have
  // been done.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_EQ(got->size(), 2u);
  // Warnings keep the order of running and leave out the clean-up that succeeded.
  EXPECT_EQ((*got)[0].Message(), "first failed");
  EXPECT_EQ((*got)[1].Message(), "third failed");
}

// Placed behind the step under test to set off its undo.
Result<> failing() { return Fail(platform::New("later step failed")); }

// A journaled plan of more than one file change holds its journal, with
// every step, from before its first step until its last one succeeded; a
// single change needs none.
TEST(Plan, JournalLivesFromBeforeTheFirstStepToAfterTheLast) {
  // One rewrite is a single change and goes without a journal; three need one.
  struct Case {
    int rewrites;
    bool isJournaled;
  };
  for (auto [rewrites, isJournaled] : {Case{1, false}, Case{3, true}}) {
    SCOPED_TRACE(rewrites);
    TempDir dir;
    const std::string journal = dir / "dornic/journal";
    Plan plan;
    for (int i = 0; i < rewrites; ++i) {
      const std::string path = dir / fmt::format("f{}.md", i);
      WriteFile(path, "old\n");
      // The new text is given with CRLF, so that what the journal records can be told apart from
      // what was passed in.
      plan.AddRewrite({path, "old\n", "new\r\n"});
    }
    plan.Journaled(journal, "f0", NodeRoots{dir.Path(), {}, {}});
    // Making the directory after the call to Journaled is early enough, as the journal is written
    // during Apply.
    ASSERT_EQ(::mkdir((dir / "dornic").c_str(), 0755), 0);
    // Whether the journal is there at each rewrite's rename; read back at
    // the first, it names every rewrite.
    std::vector<bool> seen;
    nodefile::ScopedHooks hooks;
    hooks->rename = [&](const std::string& o, const std::string& n) {
      // A rename onto the journal itself is passed on uncounted, so seen has entries for the node
      // files only.
      if (!n.ends_with("journal")) {
        seen.push_back(Exists(journal));
        // At the first rename no rewrite is complete, yet the journal must list all three steps.
        if (seen.size() == 1 && isJournaled) {
          auto j = ReadJournal(journal);
          EXPECT_TRUE(j.has_value());
          if (j) {
            EXPECT_EQ(j->Subject, "f0");
            EXPECT_EQ(j->Steps.size(), 3u);
            // Recorded with LF, the form in which the rewrite puts it on disk, not as the CRLF
            // text passed in.
            EXPECT_EQ(j->Steps[0].After, "new\n");
          }
        }
      }
      // The hook only watches; the real rename still has to happen.
      return nodefile::SystemRename(o, n);
    };
    auto applied = plan.Apply();
    ASSERT_TRUE(applied.has_value()) << applied.error().Message();
    // The entries must agree: journal present at each rename for three rewrites, absent for one.
    EXPECT_EQ(seen, std::vector<bool>(seen.size(), isJournaled));
    // Gone after success, so its presence later on means an unfinished change.
    EXPECT_FALSE(Exists(journal));
  }
}

// A status that fails while a step is recorded in the journal says nothing
// of its file: the change fails with it before its first step, and no
// journal is written.
TEST(Plan, AStatusThatFailsWhileTheJournalIsWrittenFailsBeforeTheFirstStep) {
  struct Case {
    std::string name, call, failing;  // the failing status: its call and path below the directory
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*add)(Plan& plan, const std::string& dir);
  };
  // Each row names a status that its kind of step asks for. The path need not be the step's own
  // file: creating new/c.md asks first about the directory new, and making to/deeper starts at
  // that innermost directory.
  const Case cases[] = {
      {"rewrite", "stat", "b.md", [](Plan& p, const std::string& d) { p.AddRewrite({d + "/b.md", "b\n", "B\n"}); }},
      {"create", "lstat", "new", [](Plan& p, const std::string& d) { p.AddCreate(d + "/new/c.md", "c\n"); }},
      {"move", "lstat", "to", [](Plan& p, const std::string& d) { p.AddMove(d + "/b.md", d + "/to/b.md"); }},
      {"make directories", "lstat", "to/deeper",
       [](Plan& p, const std::string& d) { p.makeDirsStep(d + "/to/deeper", ""); }},
      {"remove directory", "stat", "empty", [](Plan& p, const std::string& d) { p.removeDirStep(d + "/empty"); }},
      {"remove file", "stat", "b.md",
       [](Plan& p, const std::string& d) { p.removeFileStep(d + "/b.md", {d + "/b.md"}, false, nullptr); }},
  };
  // None of these says that the path is absent, so none may be read as a missing file.
  for (int code : {EIO, EACCES, ESTALE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + ": " + platform::Errno(code).Message());
      TempDir dir;
      WriteFile(dir / "a.md", "a\n");
      WriteFile(dir / "b.md", "b\n");
      testing::MakeDir(dir / "empty");
      testing::MakeDir(dir / "dornic");
      const auto before = Snapshot(dir.Path());
      Plan plan;
      // With this rewrite in front the plan is more than one change and a journal is due. It would
      // also be the first to touch the disk if the failure came too late.
      plan.AddRewrite({dir / "a.md", "a\n", "A\n"});
      c.add(plan, dir.Path());
      plan.Journaled(dir / "dornic/journal", "a", NodeRoots{dir.Path(), {}, {}});
      const std::string failing = dir / c.failing;
      // Counts the temporary files asked for. Zero at the end means that neither the journal nor a
      // rewrite had begun to write, which the snapshot alone could not tell from a file made and
      // removed again.
      int writes = 0;
      nodefile::ScopedHooks hooks;
      hooks->readFault = [&](std::string_view call, const std::string& path) {
        // Both the call and the path must match, so the other statuses are real.
        return call == c.call && path == failing ? code : 0;
      };
      hooks->createTemp = [&](const std::string& path, unsigned perm) {
        ++writes;
        return nodefile::SystemCreateTemp(path, perm);
      };
      auto got = plan.Apply();
      // Cleared so that the snapshot below reads the directory without the fault.
      hooks->readFault = {};
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.call + " " + failing + ": " + platform::Errno(code).Message());
      EXPECT_TRUE(platform::IsErrno(got.error(), code));
      EXPECT_EQ(writes, 0);
      EXPECT_EQ(Snapshot(dir.Path()), before);
    }
  }
}

// A step whose file is not there when the journal is written records
// nothing; a change left with one file change then writes no journal.
TEST(Plan, AStepWhoseFileIsGoneIsLeftOutOfTheJournal) {
  TempDir dir;
  WriteFile(dir / "a.md", "a\n");
  WriteFile(dir / "b.md", "b\n");
  testing::MakeDir(dir / "dornic");
  const std::string journal = dir / "dornic/journal";
  Plan plan;
  plan.AddRewrite({dir / "a.md", "a\n", "A\n"});
  plan.AddRewrite({dir / "b.md", "b\n", "B\n"});
  plan.Journaled(journal, "a", NodeRoots{dir.Path(), {}, {}});
  // The first status of b.md, the journal's, finds nothing; its apply finds
  // the file again.
  bool isAnswered = false;
  std::vector<bool> journaled;
  nodefile::ScopedHooks hooks;
  hooks->readFault = [&](std::string_view call, const std::string& path) {
    // Answers ENOENT once and lets later calls through, which separates the journal's look at b.md
    // from the look made when the rewrite is applied.
    if (call != "stat" || path != dir / "b.md" || isAnswered) return 0;
    isAnswered = true;
    return ENOENT;
  };
  hooks->rename = [&](const std::string& o, const std::string& n) {
    // Records every rename, one onto the journal included, so a journal placed this way would add
    // a third entry.
    journaled.push_back(Exists(journal));
    return nodefile::SystemRename(o, n);
  };
  auto got = plan.Apply();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(isAnswered);
  // Two renames, a.md and b.md, neither with a journal: only a.md was recorded, and one change
  // needs none.
  EXPECT_EQ(journaled, (std::vector<bool>{false, false}));
  EXPECT_EQ(ReadFile(dir / "a.md"), "A\n");
  // Being left out of the journal does not drop the step; b.md is still rewritten.
  EXPECT_EQ(ReadFile(dir / "b.md"), "B\n");
}

TEST(Rewrite, RefusesAChangedOrMissingFileAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "a.md", "edited");
  Plan changed;
  // The file holds edited, not the read that the rewrite expects, so the rewrite stands back.
  changed.AddRewrite({dir / "a.md", "read", "new"});
  auto got = changed.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "rewrite " + (dir / "a.md") + ": changed since it was read");
  EXPECT_TRUE(Is(got.error(), ErrChanged));
  EXPECT_EQ(ReadFile(dir / "a.md"), "edited");

  Plan missing;
  missing.AddRewrite({dir / "gone.md", "read", "new"});
  // A missing file is an error of its own kind, ErrNotExist and not ErrChanged, and the rewrite
  // does not create it.
  got = missing.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "stat " + (dir / "gone.md") + ": no such file or directory");
  EXPECT_TRUE(Is(got.error(), platform::ErrNotExist));
  EXPECT_FALSE(Exists(dir / "gone.md"));
}

TEST(Rewrite, WritesLfAt0644AndItsUndoRestoresBytesAndMode) {
  // Under this mask a file created with 0644 ends up as 0600, so the 0644 seen later shows that
  // the mode is set whatever the umask.
  testing::UmaskGuard mask(077);
  TempDir dir;
  const std::string path = dir / "a.md";
  WriteFile(path, "one\r\ntwo\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

  Plan plan;
  // Only CRLF pairs are turned into LF. The lone CR at the end stays, giving new, LF, lines, CR.
  plan.AddRewrite({path, "one\r\ntwo\r\n", "new\r\nlines\r"});
  std::string seen;
  unsigned seenMode = 0;
  plan.AddStep(
      [&]() -> Result<> {
        // Looks at the file after the rewrite and before its undo.
        seen = ReadFile(path);
        seenMode = Mode(path);
        return failing();
      },
      {});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "later step failed");
  EXPECT_EQ(seen, "new\nlines\r");
  EXPECT_EQ(seenMode, 0644u);
  // The undo puts back the bytes as they were, CRLF included, and the mode 0600 instead of the
  // 0644 of the rewrite.
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
  EXPECT_EQ(Mode(path), 0600u);
}

TEST(Rewrite, UndoLeavesAFileEditedSinceTheRewrite) {
  TempDir dir;
  const std::string path = dir / "a.md";
  WriteFile(path, "old");
  Plan plan;
  plan.AddRewrite({path, "old", "new"});
  plan.AddStep(
      [&]() -> Result<> {
        // Plays an edit by someone else between the rewrite and its undo. Putting old back now
        // would lose that edit.
        WriteFile(path, "edit");
        return failing();
      },
      {});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(Lines(got.error()),
            (std::vector<std::string>{"later step failed",
                                      "rolling back: " + path + ": changed since the rewrite; left as it is"}));
  // ErrChanged stands for a rewrite refused up front. If the undo's message answered to it too, a
  // caller could take this partly undone change for one that never began.
  EXPECT_FALSE(Is(got.error().Unwrap()[1], ErrChanged));
  EXPECT_EQ(ReadFile(path), "edit");
}

// The replacement taken back says it changed nothing: it no longer answers
// as a write that stands, but keeps the device's failure.
TEST(Rewrite, ReplacementPlacedButNotSyncedIsTakenBack) {
  TempDir dir;
  const std::string path = dir / "a.md";
  WriteFile(path, "old");
  nodefile::ScopedHooks hooks;
  // Fails once the new content already has the name, so the rewrite must put the old content back.
  // The hook stays in place meanwhile, so a failing sync must not stop that either.
  hooks->syncDirectory = [](const std::string&) -> Result<> { return Fail(platform::Errno(EIO)); };
  Plan plan;
  plan.AddRewrite({path, "old", "new"});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), path + ": not changed: syncing the directory failed: input/output error");
  // False because the write was taken back; true would tell a caller that the new content stands.
  EXPECT_FALSE(nodefile::IsPlacedAnyway(got.error()));
  EXPECT_TRUE(Is(got.error(), platform::ErrDeviceFailed));
  EXPECT_EQ(ReadFile(path), "old");
}

TEST(Create, UndoRemovesTheFileAndTheDirectoriesItMade) {
  TempDir dir;
  WriteFile(dir / "keep", "k");
  const auto before = Snapshot(dir.Path());
  Plan plan;
  // Neither a nor a/b exists, so the step makes both and its undo has two directories to remove
  // besides the file.
  plan.AddCreate(dir / "a/b/new.md", "x\r\ny\r\n");
  std::string seen;
  plan.AddStep(
      [&]() -> Result<> {
        seen = ReadFile(dir / "a/b/new.md");
        return failing();
      },
      {});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "later step failed");
  // A created file gets LF line endings, just as a rewritten one does.
  EXPECT_EQ(seen, "x\ny\n");
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(Create, UndoStopsAtADirectoryAThirdPartyFilled) {
  TempDir dir;
  const std::string path = dir / "a/b/new.md";
  Plan plan;
  plan.AddCreate(path, "x");
  plan.AddStep(
      [&]() -> Result<> {
        // Leaves a/b with an entry that the plan did not make.
        WriteFile(dir / "a/b/other.md", "o");
        return failing();
      },
      {});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  // One undo reports two directories: a/b holds other.md, and a holds a/b. The prefix appears once
  // because both lines belong to the same undo error.
  EXPECT_EQ(
      Lines(got.error()),
      (std::vector<std::string>{"later step failed", "rolling back: remove " + (dir / "a/b") + ": directory not empty",
                                "remove " + (dir / "a") + ": directory not empty"}));
  // The plan's own file is still removed, though its directory has to stay.
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(ReadFile(dir / "a/b/other.md"), "o");
}

TEST(Create, RefusesAnExistingFileAndLeavesAChangedOneOnUndo) {
  TempDir dir;
  WriteFile(dir / "taken.md", "theirs");
  std::vector<std::string> log;
  Plan exists;
  // Goes first to show that a refused create has the earlier steps undone like any other failure.
  exists.AddStep(logged(log, "do 1"), logged(log, "undo 1"));
  exists.AddCreate(dir / "taken.md", "mine");
  auto got = exists.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), (dir / "taken.md") + ": file already exists");
  EXPECT_TRUE(Is(got.error(), platform::ErrExist));
  EXPECT_EQ(log, (std::vector<std::string>{"do 1", "undo 1"}));
  EXPECT_EQ(ReadFile(dir / "taken.md"), "theirs");

  Plan changed;
  changed.AddCreate(dir / "new.md", "mine");
  changed.AddStep(
      [&]() -> Result<> {
        // The undo removes the file only while it holds what was created; edited content is kept
        // and reported.
        WriteFile(dir / "new.md", "edited");
        return failing();
      },
      {});
  got = changed.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(Lines(got.error()).back(),
            "rolling back: " + (dir / "new.md") + ": changed since it was created; left as it is");
  EXPECT_EQ(ReadFile(dir / "new.md"), "edited");
}

// A create that placed its file and then failed (its directory not synced,
// or its temporary name not removed) takes the file away again, and says
// that it created nothing, with what failed.
TEST(Create, FilePlacedButFailedIsTakenBack) {
  struct Case {
    std::string name;
    std::string want;  // the failure after the path
  };
  for (const Case& c : {Case{"not synced", ": not created: syncing the directory failed: input/output error"},
                        Case{"temp left", ": not created: removing the temp file: remove "}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    nodefile::ScopedHooks hooks;
    if (c.name == "not synced")
      hooks->syncDirectory = [](const std::string&) -> Result<> { return Fail(platform::Errno(EIO)); };
    else
      hooks->unlink = [](const std::string& path) {
        // Only temporary names fail to unlink. The created file itself must stay removable, or it
        // could not be taken back.
        if (path.find(".tmp-") == std::string::npos) return nodefile::SystemUnlink(path);
        // Follows the convention of unlink: -1 is returned with the reason in errno.
        errno = EIO;
        return -1;
      };
    Plan plan;
    plan.AddCreate(dir / "a/new.md", "x");
    auto got = plan.Apply();
    ASSERT_FALSE(got.has_value());
    // Only the beginning is compared, as the second case goes on with the name of the temporary
    // file.
    EXPECT_TRUE(got.error().Message().starts_with((dir / "a/new.md") + c.want)) << got.error().Message();
    EXPECT_FALSE(nodefile::IsPlacedAnyway(got.error()));
    EXPECT_TRUE(Is(got.error(), platform::ErrDeviceFailed));
    // Gone although the create had put it there before the failure.
    EXPECT_FALSE(Exists(dir / "a/new.md"));
  }
}

TEST(FileRename, NeverReplacesAndMovesBackOnUndo) {
  TempDir dir;
  WriteFile(dir / "a.md", "a");
  WriteFile(dir / "b.md", "b");
  const auto before = Snapshot(dir.Path());
  Plan onto;
  // Both names are taken, so the step must fail and leave a.md and b.md with their own content.
  onto.fileRenameStep(dir / "a.md", dir / "b.md");
  auto got = onto.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), (dir / "b.md") + ": the move's target path already exists");
  EXPECT_TRUE(Is(got.error(), ErrMoveTarget));
  EXPECT_EQ(Snapshot(dir.Path()), before);

  Plan moved;
  moved.fileRenameStep(dir / "a.md", dir / "c.md");
  std::string seen;
  moved.AddStep(
      [&]() -> Result<> {
        // Shows that the file did reach c.md before the undo brought it back.
        seen = ReadFile(dir / "c.md");
        return failing();
      },
      {});
  got = moved.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(seen, "a");
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

// Where a volume has no hard links the move is a rename after the same
// check; where it also lacks no-replace renames, a status check and a plain
// rename stand in.
TEST(FileRename, WithoutHardLinksRenamesAfterTheCheck) {
  struct Case {
    const char* name;
    bool noReplaceUnsupported;
  };
  for (const Case& c : {Case{"no hard links", false}, Case{"no hard links nor no-replace renames", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "a.md", "a");
    WriteFile(dir / "b.md", "b");
    nodefile::ScopedHooks hooks;
    hooks->link = [](const std::string& o, const std::string& n) -> Result<> {
      // EXDEV makes the hard link unavailable, so the step has to fall back on a rename.
      return Fail(platform::MakeLinkError("link", o, n, platform::Errno(EXDEV)));
    };
    if (c.noReplaceUnsupported)
      hooks->renameNoReplace = [](const std::string& o, const std::string& n) -> Result<> {
        // EINVAL is how a file system answers a rename flag it does not support, so the plain
        // rename is what remains.
        return Fail(platform::MakeLinkError("rename", o, n, platform::Errno(EINVAL)));
      };
    Plan onto;
    onto.fileRenameStep(dir / "a.md", dir / "b.md");
    auto got = onto.Apply();
    ASSERT_FALSE(got.has_value());
    // Falling back must not weaken the rule: a plain rename would replace b.md without a word, so
    // the check ahead of it has to refuse.
    EXPECT_TRUE(Is(got.error(), ErrMoveTarget));
    EXPECT_EQ(ReadFile(dir / "b.md"), "b");

    Plan moved;
    moved.fileRenameStep(dir / "a.md", dir / "c.md");
    // With the same hooks a free target is reached, so the fallback does move the file.
    ASSERT_TRUE(moved.Apply().has_value());
    EXPECT_EQ(ReadFile(dir / "c.md"), "a");
    EXPECT_FALSE(Exists(dir / "a.md"));
  }
}

TEST(DirRename, RefusesAnExistingEmptyDirectory) {
  TempDir dir;
  WriteFile(dir / "old/x.md", "x");
  // Left empty on purpose: a plain rename of a directory onto an empty one succeeds and replaces
  // it.
  testing::MakeDir(dir / "new");
  const auto before = Snapshot(dir.Path());
  Plan plan;
  plan.renameStep(dir / "old", dir / "new");
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), (dir / "new") + ": the move's target path already exists");
  EXPECT_EQ(Snapshot(dir.Path()), before);

  // The no-replace rename refuses a target made after the status check.
  Plan raced;
  raced.renameStep(dir / "old", dir / "late");
  nodefile::ScopedHooks hooks;
  // Kept so that the hook can call the real operation after making the target.
  auto real = hooks->renameNoReplace;
  hooks->renameNoReplace = [&](const std::string& o, const std::string& n) {
    // Makes the target between the status check, which found nothing, and the rename itself, the
    // gap that a check alone cannot close.
    testing::MakeDir(n);
    return real(o, n);
  };
  got = raced.Apply();
  ASSERT_FALSE(got.has_value());
  // The race ends in the same message as a target that was there from the start.
  EXPECT_EQ(got.error().Message(), (dir / "late") + ": the move's target path already exists");
  EXPECT_EQ(ReadFile(dir / "old/x.md"), "x");
}

// Only a target that is not there lets the rename run; a status of the
// target that cannot be read fails with its own error, never as a target
// that exists.
TEST(DirRename, ATargetWhoseStatusFailsIsNotTakenForOneThatExists) {
  struct Case {
    int code;
    // True only for ENOENT, which is also the truth here: the target does not exist.
    bool isRenamed;
  };
  for (const Case& c : {Case{ENOENT, true}, Case{EIO, false}, Case{EACCES, false}, Case{ESTALE, false}}) {
    SCOPED_TRACE(platform::Errno(c.code).Message());
    TempDir dir;
    WriteFile(dir / "old/x.md", "x");
    const auto before = Snapshot(dir.Path());
    const std::string target = dir / "new";
    Plan plan;
    plan.renameStep(dir / "old", target);
    nodefile::ScopedHooks hooks;
    hooks->readFault = [&](std::string_view call, const std::string& path) {
      return call == "lstat" && path == target ? c.code : 0;
    };
    auto got = plan.Apply();
    // The fault would otherwise still be in force when the checks look at the target.
    hooks->readFault = {};
    if (c.isRenamed) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(ReadFile(dir / "new/x.md"), "x");
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "lstat " + target + ": " + platform::Errno(c.code).Message());
    // A caller told that the target exists would ask for another name, while the trouble here is
    // reading the status.
    EXPECT_FALSE(Is(got.error(), ErrMoveTarget));
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }
}

TEST(DirRename, UndoNeverReplacesWhatTookTheOldPlace) {
  TempDir dir;
  WriteFile(dir / "old/x.md", "x");
  Plan plan;
  plan.renameStep(dir / "old", dir / "new");
  plan.AddStep(
      [&]() -> Result<> {
        // Something new now sits at the old path, so moving back would have to replace or merge
        // it.
        WriteFile(dir / "old/y.md", "y");
        return failing();
      },
      {});
  auto got = plan.Apply();
  ASSERT_FALSE(got.has_value());
  // The undo fails with file exists and both directories remain: the moved one at new, the other
  // at old.
  EXPECT_EQ(Lines(got.error()),
            (std::vector<std::string>{
                "later step failed", "rolling back: rename " + (dir / "new") + " " + (dir / "old") + ": file exists"}));
  EXPECT_EQ(ReadFile(dir / "new/x.md"), "x");
  EXPECT_EQ(ReadFile(dir / "old/y.md"), "y");
}

TEST(MakeDirs, NeedsTheParentFileAndUndoRemovesWhatItMade) {
  TempDir dir;
  WriteFile(dir / "p.md", "p");
  const auto before = Snapshot(dir.Path());
  Plan vanished;
  // The second argument is a file that must exist before directories are made for it. It is
  // checked first, so not even p is left behind.
  vanished.makeDirsStep(dir / "p/q", dir / "gone.md");
  auto got = vanished.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "lstat " + (dir / "gone.md") + ": no such file or directory");
  EXPECT_EQ(Snapshot(dir.Path()), before);

  Plan made;
  made.makeDirsStep(dir / "p/q", dir / "p.md");
  bool isMade = false;
  made.AddStep(
      [&]() -> Result<> {
        isMade = Mode(dir / "p/q") != 0;
        return failing();
      },
      {});
  got = made.Apply();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(isMade);
  // p and p/q were both made by the step, and both are gone again; p.md was there before and
  // stays.
  EXPECT_EQ(Snapshot(dir.Path()), before);

  // Nothing missing: the parent file is not needed.
  testing::MakeDir(dir / "here");
  Plan nothing;
  nothing.makeDirsStep(dir / "here", dir / "gone.md");
  EXPECT_TRUE(nothing.Apply().has_value());
}

TEST(MissingDirs, ListsFromTheInnermostOutward) {
  TempDir dir;
  auto got = missingDirs(dir / "a/b/c");
  ASSERT_TRUE(got.has_value());
  // Innermost first is the order in which directories can be removed; making them takes the
  // reverse.
  EXPECT_EQ(*got, (std::vector<std::string>{dir / "a/b/c", dir / "a/b", dir / "a"}));
  WriteFile(dir / "f", "");
  auto below = missingDirs(dir / "f/x");
  ASSERT_FALSE(below.has_value());
  // Below a plain file the path cannot be made, so this is an error and not one more missing
  // directory.
  EXPECT_TRUE(platform::IsErrno(below.error(), ENOTDIR));
}

TEST(IsBelowRoot, HoldsOnlyForPathsStrictlyInside) {
  struct Case {
    const char* path;
    const char* root;
    bool want;
  };
  // Paths are compared by their parts once dots and slashes are resolved, not by their leading
  // characters. r/.. leaves r, rr is another name than r, ..r is an ordinary name and not a step
  // up, and an absolute path is not below a relative root.
  constexpr Case kCases[] = {
      {"r/a", "r", true},   {"r/a/b", "r/", true}, {"r", "r", false},    {"r/..", "r", false},   {"x/a", "r", false},
      {"..r/a", ".", true}, {"../a", ".", false},  {"/r/a", "r", false}, {"r/./a", "./r", true}, {"rr/a", "r", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(isBelowRoot(c.path, c.root), c.want) << c.path << " in " << c.root;
}

TEST(RemoveEmptiedDirs, RemovesUpwardToTheFirstDirectoryWithAnEntry) {
  TempDir dir;
  const std::string root = dir / "root";
  auto remove = [](const std::string& d) -> Result<> {
    // rmdir refuses a directory that has entries, so the callback itself cannot delete content.
    if (::rmdir(d.c_str()) != 0) return Fail(platform::MakePathError("remove", d, platform::Errno(errno)));
    return {};
  };
  testing::MakeDir(root);
  // Hidden, to show that such a file also stops the pruning.
  WriteFile(root + "/a/.hidden", "");
  testing::MakeDir(root + "/a/b");
  testing::MakeDir(root + "/a/b/c");
  // The trailing slash does no harm. c goes, then b, which is empty without it; a stays because of
  // .hidden.
  ASSERT_TRUE(removeEmptiedDirs(root + "/a/b/c/", root, remove).has_value());
  EXPECT_FALSE(Exists(root + "/a/b"));
  EXPECT_TRUE(Exists(root + "/a/.hidden"));

  ::unlink((root + "/a/.hidden").c_str());
  // With the hidden file gone a is removed too, and the climb ends below the root although the
  // root is now empty.
  ASSERT_TRUE(removeEmptiedDirs(root + "/a", root, remove).has_value());
  EXPECT_FALSE(Exists(root + "/a"));
  EXPECT_TRUE(Exists(root));

  // The root itself and places outside it are left alone.
  ASSERT_TRUE(removeEmptiedDirs(root, root, remove).has_value());
  testing::MakeDir(dir / "outside");
  // outside is empty and could be removed, but it is not below the root.
  ASSERT_TRUE(removeEmptiedDirs(dir / "outside", root, remove).has_value());
  EXPECT_TRUE(Exists(root));
  EXPECT_TRUE(Exists(dir / "outside"));

  // A deferred removal stops the pruning without a failure.
  testing::MakeDir(root + "/d");
  auto deferred = [](const std::string& d) -> Result<> {
    // Reports that the removal will happen later. The parent then still has an entry, so there is
    // no point in going on upward.
    return Fail(platform::Wrap(nodefile::ErrRemovalDeferred, d));
  };
  EXPECT_TRUE(removeEmptiedDirs(root + "/d", root, deferred).has_value());

  // The start directory has to exist. Its absence shows when it is opened to look for entries,
  // before the callback is reached.
  auto gone = removeEmptiedDirs(root + "/none", root, remove);
  ASSERT_FALSE(gone.has_value());
  auto* cleanup = platform::As<CleanupError>(gone.error());
  ASSERT_NE(cleanup, nullptr);
  // Path names the directory the pruning failed at, which may be a parent of the one it started
  // from.
  EXPECT_EQ(cleanup->Path, root + "/none");
  EXPECT_EQ(gone.error().Message(), root + "/none: open " + root + "/none: no such file or directory");
  EXPECT_TRUE(Is(gone.error(), platform::ErrNotExist));
}

TEST(RemoveEmptiedDirs, FailureBecomesAWarningOfThePlan) {
  TempDir dir;
  const std::string root = dir / "root";
  testing::MakeDir(root);
  testing::MakeDir(root + "/a");
  testing::MakeDir(root + "/a/b");
  Plan plan;
  plan.emptiedDirsCleanup(root + "/a/b", root);
  testing::FaultSeam seam;
  // The first operation removes root/a/b, the second fails on root/a.
  seam.FailAt = 2;
  seam.Install(plan);
  auto got = plan.Apply();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  // The warning names root/a, where the pruning stopped, and what was removed below it is not put
  // back.
  EXPECT_EQ((*got)[0].Message(), root + "/a: injected fault");
  ASSERT_NE(platform::As<CleanupError>((*got)[0]), nullptr);
  EXPECT_FALSE(Exists(root + "/a/b"));
  EXPECT_TRUE(Exists(root + "/a"));
}

}  // namespace
}  // namespace dornic::tree
