#include "tree/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/hooks.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "testutil/testutil.h"

namespace dornic::tree {
namespace {

// The node root d of a working tree that holds it, with no git directory.
NodeRoots rootAt(const std::string& d) { return {platform::Dir(d), {}, {d}}; }

Journal sample() {
  return {"know mv",
          "k-note",
          "/r",
          {{.Kind = JournalStepKind::Rewrite,
            .Path = "/r/a b.md",
            .Before = std::string("x\0y\r\n", 5),
            .After = "new\nbytes 3\n",
            .Mode = 0640},
           {.Kind = JournalStepKind::MoveFile, .Path = "/r/a", .To = "/r/b", .Dirs = {"/r/c/d", "/r/c"}},
           {.Kind = JournalStepKind::RemoveFile, .Path = "/r/e", .Before = "", .Mode = 0600, .Names = {"/r/e", "/r/f"}},
           {.Kind = JournalStepKind::RemoveDir, .Path = "/r/g", .Mode = 0700}}};
}

TEST(Journal, EncodesAnyBytesAndDecodesThemBack) {
  Journal j = sample();
  auto back = DecodeJournal(EncodeJournal(j));
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, j);
}

TEST(Journal, RebasesItsPathsOntoTheWorkingTreeAsItIsNow) {
  Journal j = RebasedJournal(sample(), "/moved/r");
  EXPECT_EQ(j.Root, "/moved/r");
  EXPECT_EQ(j.Steps[0].Path, "/moved/r/a b.md");
  EXPECT_EQ(j.Steps[1].To, "/moved/r/b");
  EXPECT_EQ(j.Steps[1].Dirs, (std::vector<std::string>{"/moved/r/c/d", "/moved/r/c"}));
  EXPECT_EQ(j.Steps[2].Names, (std::vector<std::string>{"/moved/r/e", "/moved/r/f"}));
  EXPECT_EQ(RebasedJournal(sample(), "/r"), sample());
}

// A field that a later version adds, to the journal or to a step, is
// passed over, and what this version knows of the journal reads as before;
// one of its own fields out of place or with a value it never writes is
// not its journal.
TEST(Journal, PassesOverFieldsItDoesNotKnow) {
  Journal j = sample();
  j.RootDir = DirIdentity{2049, 1234567};
  j.HadGit = false;
  const std::string good = EncodeJournal(j);
  ASSERT_NE(good.find("root-dir 12\n2049:1234567\n"), std::string::npos) << good;
  ASSERT_NE(good.find("root-git 2\nno\n"), std::string::npos) << good;
  std::string later = good;
  later.insert(later.find("step "), "root-fs 4\next4\n");
  later.insert(later.find("mode "), "owner 4\n1000\n");
  later.insert(later.find("end "), "signed 0\n\n");
  auto back = DecodeJournal(later);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, j);

  const std::string afterStep = good.substr(good.find("step "));
  const std::string head = good.substr(0, good.find("step "));
  const std::string refused[] = {
      head + "root-git 1\n?\n" + afterStep,
      head + "root-dir 4\n2049\n" + afterStep,
      head + "root-dir 3\nx:1\n" + afterStep,
      head + afterStep.substr(0, afterStep.find("path ")) + "root-git 3\nyes\n" +
          afterStep.substr(afterStep.find("path ")),
      head + afterStep.substr(0, afterStep.find("path ")) + "failed 1\n1\n" + afterStep.substr(afterStep.find("path ")),
  };
  for (const std::string& c : refused) EXPECT_FALSE(DecodeJournal(c).has_value()) << c;
  // A journal written before the tree was named names none.
  auto old = DecodeJournal(EncodeJournal(sample()));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->RootDir, std::nullopt);
  EXPECT_EQ(old->HadGit, std::nullopt);
}

TEST(Journal, RefusesWhatItDidNotWrite) {
  const std::string good = EncodeJournal(sample());
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1),         // cut short
      good.substr(0, good.find("end ")),       // no end
      good + "x",                              // trailing bytes
      "dornic journal 2\n" + good.substr(17),  // another version
      "dornic journal 1\nstep 4\nwarp\nend 0\n\n",
      "dornic journal 1\npath 1\nx\nend 0\n\n",  // a field outside a step
      "dornic journal 1\ncommand 9\nmv\nend 0\n\n",
  };
  for (const std::string& c : cases) EXPECT_FALSE(DecodeJournal(c).has_value()) << c;
}

TEST(Journal, RollBackRestoresChangedFilesAndLeavesHandEdits) {
  testutil::TempDir dir;
  const std::string a = dir.Path() + "/a.md", b = dir.Path() + "/b.md", c = dir.Path() + "/new/c.md";
  testutil::WriteFile(a, "after a\n");
  testutil::WriteFile(b, "edited by hand\n");
  testutil::WriteFile(c, "created\n");
  testutil::WriteFile(dir.Path() + "/new/.c.md.tmp-42", "half");
  Journal j{"apply",
            "3 operations",
            "",
            {{.Kind = JournalStepKind::Rewrite, .Path = a, .Before = "before a\n", .After = "after a\n", .Mode = 0600},
             {.Kind = JournalStepKind::Rewrite, .Path = b, .Before = "before b\n", .After = "after b\n", .Mode = 0644},
             {.Kind = JournalStepKind::Create, .Path = c, .After = "created\n", .Dirs = {dir.Path() + "/new"}}}};
  auto done = RollBack(j, rootAt(dir.Path()));
  ASSERT_TRUE(done.has_value()) << done.error().Message();
  EXPECT_EQ(done->Restored, 2);
  EXPECT_EQ(done->LeftAlone, std::vector<std::string>{b});
  EXPECT_EQ(testutil::ReadFile(a), "before a\n");
  EXPECT_EQ(testutil::Mode(a), 0600u);
  EXPECT_EQ(testutil::ReadFile(b), "edited by hand\n");
  EXPECT_FALSE(testutil::Exists(dir.Path() + "/new"));
  // Run again, it finds nothing left to do.
  auto again = RollBack(j, rootAt(dir.Path()));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Restored, 0);
}

TEST(Journal, KeepsTheMarkOfAFailedChange) {
  Journal j = sample();
  j.Failed = 2;
  auto back = DecodeJournal(EncodeJournal(j));
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, j);
  j.Failed = 5;  // more steps than it has
  EXPECT_FALSE(DecodeJournal(EncodeJournal(j)).has_value());
}

TEST(Journal, KeepsTheMarkOfACompletedChangeAndReadsJournalsWithout) {
  Journal j = sample();
  j.Completed = true;
  const std::string text = EncodeJournal(j);
  auto back = DecodeJournal(text);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, j);
  // A journal written before the mark existed is unmarked.
  auto old = DecodeJournal(EncodeJournal(sample()));
  ASSERT_TRUE(old.has_value());
  EXPECT_FALSE(old->Completed);
  j.Failed = 1;  // failed and completed at once
  EXPECT_FALSE(DecodeJournal(EncodeJournal(j)).has_value());
  std::string valued = text;
  valued.replace(valued.find("completed 0\n"), 12, "completed 1\nx");
  EXPECT_FALSE(DecodeJournal(valued).has_value());
}

// A disk whose calls fail for the journal's directory, by kind of call.
struct failingDisk {
  bool isFileSyncFailing = false, isDirSyncFailing = false, isRenameFailing = false, isUnlinkFailing = false;
  void install(nodefile::Hooks& h) const {
    if (isFileSyncFailing) h.syncFile = [](int, const std::string&) { return errno = EIO, -1; };
    if (isDirSyncFailing)
      h.syncDirectory = [](const std::string&) -> platform::Result<> { return platform::Fail(platform::Errno(EIO)); };
    if (isRenameFailing) h.rename = [](const std::string&, const std::string&) { return errno = EIO, -1; };
    if (isUnlinkFailing)
      h.unlink = [](const std::string& path) { return path.ends_with("/journal") ? (errno = EIO, -1) : ::unlink(path.c_str()); };
  }
};

TEST(Journal, AMarkIsPlacedUnsyncedWhereTheSyncedWriteFails) {
  struct Case {
    std::string name;
    failingDisk disk;
    bool isPlaced;
  };
  const Case cases[] = {
      {"file sync", {.isFileSyncFailing = true}, true},
      {"directory sync", {.isDirSyncFailing = true}, true},
      {"every sync", {.isFileSyncFailing = true, .isDirSyncFailing = true}, true},
      {"rename", {.isFileSyncFailing = true, .isRenameFailing = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string path = dir.Path() + "/dornic/journal";
    ASSERT_TRUE(WriteJournal(path, sample()).has_value());
    nodefile::ScopedHooks hooks;
    c.disk.install(*hooks);
    Journal failed = sample(), completed = sample();
    EXPECT_EQ(MarkJournalFailed(path, failed, 2).has_value(), c.isPlaced);
    EXPECT_EQ(ReadJournal(path)->Failed, c.isPlaced ? 2u : 0u);
    EXPECT_EQ(MarkJournalCompleted(path, completed).has_value(), c.isPlaced);
    EXPECT_EQ(ReadJournal(path)->Completed, c.isPlaced);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path() + "/dornic")) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left
  }
}

TEST(Journal, AStoodChangeWhoseJournalCannotGoIsMarkedCompleted) {
  struct Case {
    std::string name;
    failingDisk disk;
    bool isLeft, isCompleted;
    std::string warning;
  };
  const Case cases[] = {
      {"removed", {}, false, false, ""},
      {"directory sync", {.isDirSyncFailing = true}, false, false,
       "removed the journal, but syncing its directory failed: input/output error"},
      {"unlink", {.isUnlinkFailing = true}, true, true,
       "the change stands, but its journal was not removed: remove JOURNAL: input/output error; the next dornic "
       "command removes it"},
      {"unlink and every sync", {.isFileSyncFailing = true, .isDirSyncFailing = true, .isUnlinkFailing = true}, true,
       true,
       "the change stands, but its journal was not removed: remove JOURNAL: input/output error; the next dornic "
       "command removes it"},
      {"unlink and rename", {.isFileSyncFailing = true, .isRenameFailing = true, .isUnlinkFailing = true}, true, false,
       "its journal could be neither removed nor marked completed: remove JOURNAL: input/output error; the change "
       "may stand; the next dornic command keeps it or rolls it back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string path = dir.Path() + "/dornic/journal";
    ASSERT_TRUE(WriteJournal(path, sample()).has_value());
    TakeJournalWarnings();
    {
      nodefile::ScopedHooks hooks;
      c.disk.install(*hooks);
      Journal j = sample();
      EndChange(path, j);
    }
    EXPECT_EQ(testutil::Exists(path), c.isLeft);
    if (c.isLeft) {
      EXPECT_EQ(ReadJournal(path)->Completed, c.isCompleted);
    }
    std::string want = c.warning;
    if (auto at = want.find("JOURNAL"); at != std::string::npos) want.replace(at, 7, path);
    EXPECT_EQ(TakeJournalWarnings(), want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
  }
}

TEST(Journal, AFailedChangeThatCanNeitherBeUndoneNorMarkedSaysItMayStand) {
  testutil::TempDir dir;
  const std::string path = dir.Path() + "/dornic/journal", a = dir.Path() + "/a.md", b = dir.Path() + "/b.md";
  Journal j{"close",
            "a",
            dir.Path(),
            {{.Kind = JournalStepKind::Rewrite, .Path = a, .Before = "a\n", .After = "a2\n", .Mode = 0644},
             {.Kind = JournalStepKind::Rewrite, .Path = b, .Before = "b\n", .After = "b2\n", .Mode = 0644}}};
  testutil::WriteFile(a, "a2\n");
  testutil::WriteFile(b, "b2\n");
  ASSERT_TRUE(WriteJournal(path, j).has_value());
  std::vector<platform::Error> failures;
  {
    nodefile::ScopedHooks hooks;
    failingDisk{.isFileSyncFailing = true, .isRenameFailing = true}.install(*hooks);
    failures = UndoFailedChange(path, j, 2, rootAt(dir.Path()));
  }
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(failures[0].Message().starts_with("rolling back: ")) << failures[0].Message();
  EXPECT_TRUE(failures[0].Message().ends_with(
      "; the change may stand; the next dornic command keeps it or rolls it back"))
      << failures[0].Message();
  EXPECT_TRUE(failures[1].Message().starts_with("rolling back: ")) << failures[1].Message();
  EXPECT_EQ(ReadJournal(path)->Failed, 0u);

  // With the mark placed unsynced, the same failure leaves a journal that
  // the next command rolls back, and says nothing of standing.
  {
    nodefile::ScopedHooks hooks;
    failingDisk{.isFileSyncFailing = true}.install(*hooks);
    failures = UndoFailedChange(path, j, 2, rootAt(dir.Path()));
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Message().find("may stand"), std::string::npos) << failures[0].Message();
  EXPECT_EQ(ReadJournal(path)->Failed, 2u);
  EXPECT_EQ(testutil::ReadFile(b), "b2\n");
}

// The journal met is told with what rolls it back: a command in its tree,
// or for a tree without .git (or not known to have one) the command with
// the environment that finds it, the git directory named from the tree;
// and how to discard it where no such tree is in use.
TEST(Journal, NeverReplacesAJournalThatIsThere) {
  struct Case {
    std::optional<bool> hadGit;
    std::string rollBack;  // "%s" stands for the git directory relative to /r
  };
  const Case cases[] = {
      {true, "a dornic command run there rolls it back"},
      {false, "cd /r && GIT_DIR=%s GIT_WORK_TREE=. dornic check rolls it back"},
      {std::nullopt, "cd /r && GIT_DIR=%s GIT_WORK_TREE=. dornic check rolls it back"},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    SCOPED_TRACE(c.rollBack);
    const std::string path = dir.Path() + "/dornic/journal";
    Journal held = sample();
    held.HadGit = c.hadGit;
    ASSERT_TRUE(WriteJournal(path, held).has_value());
    Journal mine = sample();
    mine.Command = "close";
    auto again = WriteJournal(path, mine);
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(platform::Is(again.error(), ErrJournalHeld));
    std::string rollBack = c.rollBack;
    if (auto at = rollBack.find("%s"); at != std::string::npos) rollBack.replace(at, 2, ".." + dir.Path());
    EXPECT_EQ(again.error().Message(),
              fmt::format("{}: the journal of another change is still there: an interrupted know mv of k-note in the "
                          "working tree /r; {}; where no such tree is in use, removing {} discards it",
                          path, rollBack, path));
    auto kept = ReadJournal(path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, held);
    ASSERT_TRUE(MarkJournalFailed(path, mine, 1).has_value());
    EXPECT_EQ(ReadJournal(path)->Failed, 1u);
  }
}

// A tree at a path a shell reads specially is named in quotes.
TEST(Journal, ARemedyQuotesWhatAShellWouldSplit) {
  Journal j = sample();
  j.Root = "/w/it's here";
  EXPECT_EQ(LeftJournalRemedy(j, "/w/my repo/.git", "J"),
            "cd '/w/it'\\''s here' && GIT_DIR='../my repo/.git' GIT_WORK_TREE=. dornic check rolls it back; where no "
            "such tree is in use, removing J discards it");
}

// The tree a journal is written for is named by its directory's identity
// and by whether it had a .git entry of any kind; a tree that has none is
// named so too.
TEST(Journal, NamesTheDirectoryOfItsTreeAndWhetherItHadAGitEntry) {
  testutil::TempDir dir;
  struct Case {
    std::string name;
    void (*make)(const std::string& root);
    bool hadGit;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& r) { std::filesystem::create_directory(r + "/.git"); }, true},
      {"a file", [](const std::string& r) { testutil::WriteFile(r + "/.git", "gitdir: /elsewhere\n"); }, true},
      {"a dangling link", [](const std::string& r) { std::filesystem::create_symlink("/nowhere", r + "/.git"); },
       true},
      {"none", [](const std::string&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = dir.Path() + "/" + std::to_string(&c - cases);
    std::filesystem::create_directory(root);
    c.make(root);
    Journal j = sample();
    j.Root = root;
    ASSERT_TRUE(NameJournalTree(j).has_value());
    struct stat st;
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(j.RootDir, (DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}));
    EXPECT_EQ(j.HadGit, c.hadGit);
    auto back = DecodeJournal(EncodeJournal(j));
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_EQ(*back, j);
  }
}

// A status of the tree that fails but for absence names nothing: the
// change does not start.
TEST(Journal, AFailingStatusOfItsTreeFailsTheJournal) {
  testutil::TempDir dir;
  for (std::string_view call : {"stat", "lstat"}) {
    SCOPED_TRACE(call);
    const std::string path = call == "stat" ? dir.Path() : dir.Path() + "/.git";
    nodefile::ScopedHooks hooks;
    hooks->readFault = [&](std::string_view c, const std::string& p) { return c == call && p == path ? EIO : 0; };
    Journal j = sample();
    j.Root = dir.Path();
    auto named = NameJournalTree(j);
    ASSERT_FALSE(named.has_value());
    EXPECT_TRUE(platform::IsErrno(named.error(), EIO)) << named.error().Message();
    EXPECT_EQ(j.RootDir, std::nullopt);
  }
}

// A journal marked completed holds a change that stood: the write it stops
// is told that the next command removes it, not that it is rolled back.
TEST(Journal, AJournalLeftCompletedIsToldAsOneTheNextCommandRemoves) {
  testutil::TempDir dir;
  const std::string path = dir.Path() + "/dornic/journal";
  Journal left = sample();
  ASSERT_TRUE(WriteJournal(path, left).has_value());
  ASSERT_TRUE(MarkJournalCompleted(path, left).has_value());
  auto again = WriteJournal(path, sample());
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(platform::Is(again.error(), ErrJournalHeld));
  EXPECT_EQ(again.error().Message(),
            path + ": the journal of another change is still there: a completed know mv of k-note in the working "
                   "tree /r; the next dornic command removes it");
  EXPECT_EQ(ReadJournal(path), left);
}

TEST(Journal, OneOverItsBoundIsNeitherWrittenNorRead) {
  testutil::TempDir dir;
  const std::string path = dir.Path() + "/dornic/journal";
  const std::size_t size = EncodeJournal(sample()).size();
  // Room for the marks written over it later is kept below the bound.
  auto refused = WriteJournal(path, sample(), size + 255);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(platform::Is(refused.error(), ErrJournalTooLarge));
  EXPECT_EQ(refused.error().Message(),
            fmt::format("the change is too large to journal: its journal would hold {} bytes, more than {} bytes",
                        size, size + 255));
  EXPECT_FALSE(testutil::Exists(path));
  ASSERT_TRUE(WriteJournal(path, sample(), size + 256).has_value());

  auto tooLarge = ReadJournal(path, size - 1);
  ASSERT_FALSE(tooLarge.has_value());
  EXPECT_TRUE(platform::Is(tooLarge.error(), nodefile::ErrTooLarge));
  EXPECT_EQ(tooLarge.error().Message(), fmt::format("read {}: file is larger than {} bytes", path, size - 1));
  auto read = ReadJournal(path, size);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(*read, sample());

  // At the real bound, a sparse file one byte over it is refused by its
  // size before anything is read; a link to a journal is no journal.
  const std::string huge = dir.Path() + "/huge";
  testutil::WriteFile(huge, "");
  std::filesystem::resize_file(huge, MaxJournalSize + 1);
  auto big = ReadJournal(huge);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().Message(), "read " + huge + ": file is larger than 256 MiB");
  const std::string link = dir.Path() + "/link";
  std::filesystem::create_symlink(path, link);
  auto linked = ReadJournal(link);
  ASSERT_FALSE(linked.has_value());
  EXPECT_TRUE(platform::Is(linked.error(), nodefile::ErrNotRegular));
}

// A relocation journal: the file moves to the closed root, then is
// rewritten there; a Note's Ref is rewritten after.
struct relocation {
  std::string root, open, closed, note;
  Journal journal;
  explicit relocation(const std::string& dir)
      : root(dir), open(dir + "/issues/a.md"), closed(dir + "/closed/a.md"), note(dir + "/knowledge/n.md") {
    journal = {"close",
               "a",
               root,
               {{.Kind = JournalStepKind::MoveFile, .Path = open, .To = closed, .Dirs = {dir + "/closed"}},
                {.Kind = JournalStepKind::Rewrite, .Path = closed, .Before = "open\n", .After = "closed\n", .Mode = 0644},
                {.Kind = JournalStepKind::Rewrite, .Path = note, .Before = "ref a\n", .After = "ref closed a\n", .Mode = 0644}}};
    testutil::WriteFile(open, "open\n");
    testutil::WriteFile(note, "ref a\n");
  }
};

TEST(Journal, AStepNotYetMadeIsNeitherUndoneNorNamed) {
  testutil::TempDir dir;
  relocation r(dir.Path());
  auto done = RollBack(r.journal, rootAt(dir.Path()));
  ASSERT_TRUE(done.has_value()) << done.error().Message();
  EXPECT_EQ(done->Restored, 0);
  EXPECT_EQ(done->LeftAlone, std::vector<std::string>{});
  EXPECT_EQ(testutil::ReadFile(r.open), "open\n");
}

TEST(Journal, ACompletedChangeIsJudgedWhereItsFilesStandAfterTheLaterSteps) {
  testutil::TempDir dir;
  relocation r(dir.Path());
  auto done = IsCompleted(r.journal);
  ASSERT_TRUE(done.has_value());
  EXPECT_FALSE(*done);
  testutil::WriteFile(r.closed, "closed\n");
  std::filesystem::remove(r.open);
  EXPECT_FALSE(*IsCompleted(r.journal));  // the Note is not rewritten yet
  testutil::WriteFile(r.note, "ref closed a\n");
  EXPECT_TRUE(*IsCompleted(r.journal));

  // A rewrite at the old place followed by the move of its file, and of a
  // child's file inside a renamed directory, stand where the moves took
  // them.
  const std::string d = dir.Path();
  Journal mv{"mv",
             "p",
             d,
             {{.Kind = JournalStepKind::Rewrite, .Path = d + "/p.md", .Before = "p\n", .After = "q\n", .Mode = 0644},
              {.Kind = JournalStepKind::Rewrite, .Path = d + "/p/c.md", .Before = "c\n", .After = "c2\n", .Mode = 0644},
              {.Kind = JournalStepKind::MoveFile, .Path = d + "/p.md", .To = d + "/t/q.md"},
              {.Kind = JournalStepKind::MakeDirs, .Path = d + "/t", .Dirs = {d + "/t"}},
              {.Kind = JournalStepKind::RenameDir, .Path = d + "/p", .To = d + "/t/q"}}};
  testutil::WriteFile(d + "/t/q.md", "q\n");
  testutil::WriteFile(d + "/t/q/c.md", "c2\n");
  EXPECT_TRUE(*IsCompleted(mv));
  testutil::WriteFile(d + "/p.md", "p\n");  // the source is back: a move not finished
  EXPECT_FALSE(*IsCompleted(mv));
}

TEST(Journal, AFailedChangeRollsBackOnlyTheStepsItReached) {
  testutil::TempDir dir;
  relocation r(dir.Path());
  testutil::WriteFile(r.closed, "closed\n");
  std::filesystem::remove(r.open);
  testutil::WriteFile(r.note, "someone else's\n");  // the failed step never wrote it
  r.journal.Failed = 3;
  auto done = RollBack(r.journal, rootAt(dir.Path()));
  ASSERT_TRUE(done.has_value()) << done.error().Message();
  EXPECT_EQ(done->LeftAlone, std::vector<std::string>{});
  EXPECT_EQ(testutil::ReadFile(r.open), "open\n");
  EXPECT_FALSE(testutil::Exists(dir.Path() + "/closed"));
  EXPECT_EQ(testutil::ReadFile(r.note), "someone else's\n");
}

// A rollback whose path can be reached only through a link (one an
// earlier undo could have made, or that was swapped in after the check at
// the start) stops there: the error names the path, and nothing outside
// the root is touched. Run with openat2 and with the walk that stands in
// for it where the system lacks it.
TEST(Journal, RollBackRefusesAPathReachedThroughALink) {
  testutil::TempDir dir;
  const std::string d = dir.Path(), issues = d + "/issues", outside = d + "/outside";
  const std::string linked = issues + "/linked";
  using K = JournalStepKind;
  const JournalStep cases[] = {
      {.Kind = K::Rewrite, .Path = linked + "/victim.md", .Before = "old\n", .After = "new\n", .Mode = 0644},
      {.Kind = K::Create, .Path = linked + "/victim.md", .After = "new\n"},
      {.Kind = K::MoveFile, .Path = linked + "/gone.md", .To = issues + "/moved.md"},
      {.Kind = K::MoveFile, .Path = issues + "/gone.md", .To = linked + "/victim.md"},
      {.Kind = K::RemoveDir, .Path = linked + "/gone", .Mode = 0755},
      {.Kind = K::RemoveFile, .Path = linked + "/gone.md", .Before = "x\n", .Mode = 0755},
      {.Kind = K::RemoveFile, .Path = linked + "/deeper/gone.md", .Before = "x\n", .Mode = 0755},
      {.Kind = K::Create, .Path = issues + "/x.md", .After = "x\n", .Dirs = {linked + "/sub"}},
  };
  for (bool isWalk : {false, true}) {
    nodefile::ScopedHooks hooks;
    if (isWalk)
      hooks->openBeneath = [](int, const std::string&) {
        errno = ENOSYS;
        return -1;
      };
    for (const JournalStep& step : cases) {
      SCOPED_TRACE(fmt::format("{} {} {}", isWalk ? "walk" : "openat2", step.Path, step.To));
      std::filesystem::remove_all(d + "/issues");
      std::filesystem::remove_all(outside);
      std::filesystem::create_directories(outside + "/sub");
      testutil::WriteFile(outside + "/victim.md", "new\n");
      testutil::WriteFile(issues + "/moved.md", "moved\n");
      std::filesystem::create_directory_symlink(outside, linked);
      auto done = RollBack({"mv", "a", d, {step}}, {d, {}, {issues}});
      ASSERT_FALSE(done.has_value());
      EXPECT_TRUE(platform::Is(done.error(), ErrUnconfined)) << done.error().Message();
      const std::string named = step.Dirs.empty() ? (step.To.starts_with(linked) ? step.To : step.Path) : step.Dirs[0];
      EXPECT_EQ(done.error().Message(),
                "it names " + named + ", reached only through a link or another file than a directory");
      EXPECT_EQ(testutil::ReadFile(outside + "/victim.md"), "new\n");
      EXPECT_TRUE(testutil::Exists(outside + "/sub"));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 2);
      EXPECT_EQ(testutil::ReadFile(issues + "/moved.md"), "moved\n");
    }
  }
}

// An undo of a move gives back only what a move makes: a regular file, or
// for a rename a real directory. Anything else at the target is left as it
// is and named.
TEST(Journal, RollBackGivesBackOnlyWhatAMoveMoved) {
  testutil::TempDir dir;
  const std::string d = dir.Path(), to = d + "/to", from = d + "/from";
  using K = JournalStepKind;
  struct Case {
    K kind;
    void (*make)(const std::string& to);
  };
  const Case cases[] = {
      {K::MoveFile, [](const std::string& p) { std::filesystem::create_directory_symlink("..", p); }},
      {K::MoveFile, [](const std::string& p) { std::filesystem::create_directories(p); }},
      {K::RenameDir, [](const std::string& p) { testutil::WriteFile(p, "a file\n"); }},
      {K::RenameDir, [](const std::string& p) { std::filesystem::create_directory_symlink("..", p); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(to);
    c.make(to);
    const auto kind = std::filesystem::symlink_status(to).type();
    auto done = RollBack({"mv", "a", d, {{.Kind = c.kind, .Path = from, .To = to}}}, rootAt(d));
    ASSERT_TRUE(done.has_value()) << done.error().Message();
    EXPECT_EQ(done->LeftAlone, std::vector<std::string>{to});
    EXPECT_EQ(done->Restored, 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(from)));
    EXPECT_EQ(std::filesystem::symlink_status(to).type(), kind);
  }
}

// A mode read from a journal is given to a file as its read and write
// bits, to a directory with its search bits too, less the umask, as the
// program's own writes give it: no undo makes a file executable, set-id,
// sticky or more open than they would, and a mode that the umask leaves
// whole comes back as it was.
TEST(Journal, AModeFromTheJournalIsGivenLessTheUmask) {
  testutil::TempDir dir;
  const std::string d = dir.Path(), path = d + "/p";
  using K = JournalStepKind;
  struct Case {
    K kind;
    unsigned mode, umask, want;
  };
  const Case cases[] = {
      {K::RemoveDir, 07777, 022, 0755}, {K::RemoveDir, 0700, 022, 0700},  {K::RemoveDir, 0777, 027, 0750},
      {K::RemoveFile, 07777, 022, 0644}, {K::RemoveFile, 0600, 022, 0600}, {K::RemoveFile, 04755, 0, 0644},
      {K::Rewrite, 06777, 022, 0644},    {K::Rewrite, 0640, 022, 0640},    {K::Rewrite, 0777, 077, 0600},
      {K::RemoveFile, 0755, 0, 0644},    {K::Rewrite, 0711, 0, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("step {} mode {:o} umask {:o}", static_cast<int>(c.kind), c.mode, c.umask));
    std::filesystem::remove_all(path);
    if (c.kind == K::Rewrite) testutil::WriteFile(path, "new\n");
    const mode_t saved = ::umask(c.umask);
    auto done =
        RollBack({"rm", "a", d, {{.Kind = c.kind, .Path = path, .Before = "old\n", .After = "new\n", .Mode = c.mode}}},
                 rootAt(d));
    ::umask(saved);
    ASSERT_TRUE(done.has_value()) << done.error().Message();
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want);
    EXPECT_EQ(S_ISDIR(st.st_mode), c.kind == K::RemoveDir);
  }
}

// A working tree at d with its git directory d/.git, which holds a hook
// directory and a config, and a store whose node roots are below
// d/.dornic.
struct gitTree {
  explicit gitTree(const std::string& d)
      : root(d), git(d + "/.git"), issues(d + "/.dornic/issues"), knowledge(d + "/.dornic/knowledge") {
    std::filesystem::create_directories(git + "/hooks");
    testutil::WriteFile(git + "/config", "[core]\n");
    std::filesystem::create_directories(issues);
    std::filesystem::create_directories(knowledge);
  }
  NodeRoots roots() const { return {root, {git}, {issues, knowledge}}; }
  // Every entry below the git directory, with a file's bytes.
  std::map<std::string, std::string> gitFiles() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(git))
      out[e.path().string()] = e.is_regular_file() ? testutil::ReadFile(e.path().string()) : "dir";
    return out;
  }
  std::string root, git, issues, knowledge;
};

const std::string script = "#!/bin/sh\necho taken\n";

// A removal of a hook and a rewrite of a config below .dornic/issues,
// which reach the git directory where the root leads there.
Journal hookAndConfig(const gitTree& t) {
  return {"rm",
          "a",
          t.root,
          {{.Kind = JournalStepKind::RemoveFile,
            .Path = t.issues + "/hooks/post-checkout",
            .Before = script,
            .Mode = 0755,
            .Names = {t.issues + "/hooks/post-checkout"}},
           {.Kind = JournalStepKind::Rewrite,
            .Path = t.issues + "/config",
            .Before = "[core]\n\thooksPath = /x\n",
            .After = "[core]\n",
            .Mode = 0644}},
          2};
}

// A root whose real path, read from the descriptor the rollback opened,
// leads out of the working tree, into its git directory, to the working
// tree's root, to a directory that holds a git directory, below a hidden
// directory or into the git directory of another repository in the tree
// stops the rollback before it touches anything; so does .dornic where a
// step names a root itself.
TEST(Journal, RollBackRefusesARootThatLeadsOutOrToAGitDirectory) {
  struct Case {
    std::string link;     // the link replacing a directory of the store
    std::string target;   // where it leads, relative to the link's directory
    std::string why;
    bool isRootNamed = false;  // a step names .dornic/issues itself
  };
  const Case cases[] = {
      {".dornic/issues", "..", "the working tree's root"},
      {".dornic/issues", "../.git", "inside the git directory"},
      {".dornic/issues", "../../outside", "outside the working tree"},
      {".dornic/issues", "../nest", "which holds the git directory"},
      {".dornic/knowledge", "..", "the working tree's root"},
      {".dornic", ".", "the working tree's root", true},
      {".dornic/issues", "../.github/workflows", "inside the hidden directory .github"},
      {".dornic/issues", "../nested/.git", "inside nested/.git, the git directory of another repository"},
      {".dornic/knowledge", "../vendor/lib.git/hooks", "inside vendor/lib.git, the git directory of another repository"},
      {".dornic", ".config/dornic", "inside the hidden directory .config", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.target);
    testutil::TempDir dir;
    const std::string d = std::filesystem::canonical(dir.Path()).string() + "/tree";
    gitTree t(d);
    std::filesystem::create_directories(d + "/nest/.git");
    std::filesystem::create_directories(dir.Path() + "/outside");
    std::filesystem::create_directories(d + "/.github/workflows");
    std::filesystem::create_directories(d + "/.config/dornic");
    std::filesystem::create_directories(d + "/vendor/lib.git/hooks");
    for (const std::string& repo : {d + "/nested/.git", d + "/vendor/lib.git"}) {
      std::filesystem::create_directories(repo + "/objects");
      std::filesystem::create_directories(repo + "/refs");
      testutil::WriteFile(repo + "/HEAD", "ref: refs/heads/main\n");
    }
    std::filesystem::remove_all(d + "/" + c.link);
    std::filesystem::create_directory_symlink(c.target, d + "/" + c.link);
    Journal j = hookAndConfig(t);
    if (c.isRootNamed) j.Steps[0].Dirs = {t.issues};
    // A hook brought back below the link itself.
    const std::string below = c.isRootNamed ? "/issues/post-checkout" : "/post-checkout";
    j.Steps.push_back({.Kind = JournalStepKind::RemoveFile,
                       .Path = d + "/" + c.link + below,
                       .Before = script,
                       .Mode = 0755,
                       .Names = {d + "/" + c.link + below}});
    j.Failed = 3;
    NodeRoots roots = t.roots();
    roots.GitDirs.push_back(d + "/nest/.git");
    const auto before = t.gitFiles();
    const std::string real =
        std::filesystem::weakly_canonical(std::filesystem::path(d + "/" + c.link).parent_path() / c.target).string();
    // With /proc, and without it, where the real path is opened again.
    for (bool isProc : {true, false}) {
      SCOPED_TRACE(isProc ? "proc" : "no proc");
      nodefile::ScopedHooks hooks;
      if (!isProc)
        hooks->descriptorPath = [](int) -> platform::Result<std::string> {
          return platform::Fail(platform::Errno(ENOENT));
        };
      auto done = RollBack(j, roots);
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error().Message(), fmt::format("{}: links to {}, {}", c.link, real, c.why));
      EXPECT_EQ(t.gitFiles(), before);
      EXPECT_FALSE(testutil::Exists(real + below));
    }
  }
}

// A root swapped for a link to the git directory after the rollback opened
// it leads nowhere new: every undo acts below the directory opened, which
// now stands at another name, with openat2 and with the walk that stands
// in for it.
TEST(Journal, ARootSwappedForALinkAfterTheRollbackOpenedItChangesNothing) {
  for (bool isWalk : {false, true}) {
    SCOPED_TRACE(isWalk ? "walk" : "openat2");
    testutil::TempDir dir;
    gitTree t(dir.Path());
    const auto before = t.gitFiles();
    Journal j = hookAndConfig(t);
    // Undone first: its open below the root is where the swap comes.
    j.Steps.push_back({.Kind = JournalStepKind::Create, .Path = t.issues + "/x/y.md", .After = "y\n"});
    j.Failed = 3;
    bool isSwapped = false;
    nodefile::ScopedHooks hooks;
    hooks->openBeneath = [&](int fd, const std::string& rel) {
      if (!isSwapped) {
        isSwapped = true;
        std::filesystem::rename(t.issues, t.issues + "-opened");
        std::filesystem::create_directory_symlink("../.git", t.issues);
      }
      if (isWalk) {
        errno = ENOSYS;
        return -1;
      }
      return nodefile::SystemOpenBeneath(fd, rel);
    };
    auto done = RollBack(j, t.roots());
    ASSERT_TRUE(done.has_value()) << done.error().Message();
    EXPECT_TRUE(isSwapped);
    EXPECT_EQ(done->Restored, 1);
    EXPECT_EQ(t.gitFiles(), before);
    EXPECT_EQ(testutil::ReadFile(t.issues + "-opened/hooks/post-checkout"), script);
  }
}

TEST(Journal, RefusesPathsOutsideTheRoots) {
  testutil::TempDir dir;
  const std::string d = dir.Path(), issues = d + "/issues";
  std::filesystem::create_directories(issues + "/real");
  std::filesystem::create_directory_symlink(d, issues + "/link");
  testutil::WriteFile(issues + "/file", "x");
  std::string longPath;  // 25 elements of 200 bytes
  for (int i = 0; i < 25; ++i) longPath += std::string(200, 'd') + "/";
  struct Case {
    JournalStep step;
    bool isRefused;
  };
  const Case cases[] = {
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/a.md"}, false},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/real/deep/a.md"}, false},
      {{.Kind = JournalStepKind::MakeDirs, .Path = issues, .Dirs = {issues}}, false},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = d + "/other/a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = d + "/issues2/a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/./a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "//a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/a.md/"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = "issues/a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/link/a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/file/a.md"}, true},
      {{.Kind = JournalStepKind::MoveFile, .Path = issues + "/a.md", .To = d + "/a.md"}, true},
      {{.Kind = JournalStepKind::RemoveFile, .Path = issues + "/a.md", .Names = {issues + "/../a.md"}}, true},
      {{.Kind = JournalStepKind::Create, .Path = issues + "/a.md", .Dirs = {d}}, true},
      // A name starting with "." is no node's: a nested repository's or a
      // submodule's .git behind a link into the tree, or a temporary file.
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/.git/config"}, true},
      {{.Kind = JournalStepKind::RemoveFile, .Path = issues + "/real/.hidden.md"}, true},
      {{.Kind = JournalStepKind::MoveFile, .Path = issues + "/a.md", .To = issues + "/.git"}, true},
      // Paths the system cannot take: longer than PATH_MAX, or an element
      // longer than NAME_MAX; an element of NAME_MAX bytes is fine.
      {{.Kind = JournalStepKind::RemoveFile, .Path = issues + "/" + longPath + "a.md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/" + std::string(253, 'a') + ".md"}, true},
      {{.Kind = JournalStepKind::Rewrite, .Path = issues + "/" + std::string(252, 'a') + ".md"}, false},
  };
  for (const Case& c : cases) {
    auto checked = CheckConfined({"mv", "a", d, {c.step}}, {issues, d + "/knowledge"});
    EXPECT_EQ(!checked.has_value(), c.isRefused) << c.step.Path << " " << c.step.To;
    if (!checked) {
      EXPECT_TRUE(platform::Is(checked.error(), ErrUnconfined));
    }
  }
}

}  // namespace
}  // namespace dornic::tree
