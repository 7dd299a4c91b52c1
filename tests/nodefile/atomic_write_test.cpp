/*
 * Drives the file-writing functions against real files in a temporary directory and compares
 * content, permission bits, error kind, exact error text and leftover temporary files. The
 * AtomicWrite fixture supplies the directory and a umask of 022, and HeldOpen builds on it for
 * renames that fail and are tried again. Where a system call has to fail, a test installs
 * replacements through ScopedHooks and then calls the ordinary write functions, so the failure
 * travels the same path as a real one. hiddenFiles is the shared check that a write, successful or
 * not, has cleaned up after itself. Since messages are compared word for word, a changed wording
 * breaks tests even when behaviour stays the same.
 */
#include "nodefile/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "nodefile/beneath.h"
#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "nodefile/read.h"
#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

using platform::Errno;
using platform::Is;
using testutil::Mode;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The hidden files (temporary files) left in dir.
std::vector<std::string> hiddenFiles(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = ReadDir(dir);
  // A failed listing comes back as one bracketed entry, not as an empty list. A comparison with an
  // empty vector then fails and shows the error, so a missing directory cannot pass for a tidy
  // one.
  if (!entries) return {"<" + entries.error().Message() + ">"};
  for (const DirEntry& e : *entries)
    if (e.name.starts_with(".")) out.push_back(e.name);
  return out;
}

// Runs each test under a given umask and restores the previous one.
class umaskGuard {
 public:
  // umask sets the new mask and returns the old one in a single call. The mask belongs to the
  // whole process, so guards must be nested: an inner one has to end before the one around it.
  explicit umaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~umaskGuard() { ::umask(saved_); }

 private:
  mode_t saved_;
};

class AtomicWrite : public testing::Test {
 protected:
  TempDir dir;
  // Makes the modes independent of the umask the test program was started with. 022 takes nothing
  // away from 0755 or 0644.
  umaskGuard mask{022};
};

// Every row writes the same "a\r\nb\n". The verbatim functions must keep the CRLF, the others must
// turn it into LF, and the mode must not depend on the umask.
TEST_F(AtomicWrite, EachWriteGivesItsModeAndLineEndingsWhateverTheUmask) {
  struct Case {
    const char* name;
    mode_t umask;
    std::uint32_t existing;  // 0: no file before
    std::function<platform::Result<>(const std::string&, std::string_view)> write;
    std::string_view want;
    std::uint32_t wantMode;
  };
  // The masks and old modes are picked so that a wrong mode shows. Under 077 a plain create with
  // 0644 would end as 0600, and a file that was 0600 must become 0644 except with
  // ReplaceFileVerbatim, which keeps the mode it finds. S_IFREG | 0755 carries a file type bit
  // that must not count as part of the mode.
  const Case kCases[] = {
      {"WriteFileAtomic new", 077, 0, WriteFileAtomic, "a\nb\n", 0644},
      {"WriteFileAtomic over 0600", 077, 0600, WriteFileAtomic, "a\nb\n", 0644},
      {"ReplaceFileAtomic over 0600", 077, 0600, ReplaceFileAtomic, "a\nb\n", 0644},
      {"WriteFileExclusive", 077, 0, WriteFileExclusive, "a\nb\n", 0644},
      {"WriteFileAtomicVerbatim 0600",
       0, 0,
       [](const std::string& p, std::string_view c) { return WriteFileAtomicVerbatim(p, c, 0600); },
       "a\r\nb\n", 0600},
      {"WriteFileAtomicVerbatim keeps only permission bits",
       077, 0,
       [](const std::string& p, std::string_view c) { return WriteFileAtomicVerbatim(p, c, S_IFREG | 0755); },
       "a\r\nb\n", 0755},
      {"ReplaceFileVerbatim over 0600", 0, 0600, ReplaceFileVerbatim, "a\r\nb\n", 0600},
      {"ReplaceFileVerbatim over 0755", 077, 0755, ReplaceFileVerbatim, "a\r\nb\n", 0755},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new name per row keeps one row's file from being the next row's existing target, which
    // would make the exclusive create fail.
    const std::string path = dir / ("f" + std::to_string(n++) + ".md");
    if (c.existing != 0) {
      WriteFile(path, "old\r\n");
      // chmod is not subject to the umask, so the old file has exactly the mode the row asks for.
      ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
    }
    // Hides the fixture's member of the same name and takes effect only after the old file is
    // prepared. It ends with the round, which brings back 022.
    umaskGuard mask(c.umask);
    auto ok = c.write(path, "a\r\nb\n");
    ASSERT_TRUE(ok.has_value()) << ok.error().Message();
    EXPECT_EQ(ReadFile(path), c.want);
    EXPECT_EQ(Mode(path), c.wantMode);
  }
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST_F(AtomicWrite, MakesMissingDirectoriesWith0755) {
  const std::string path = dir / "a/b/c.md";
  ASSERT_TRUE(WriteFileAtomic(path, "x").has_value());
  EXPECT_EQ(ReadFile(path), "x");
  EXPECT_EQ(Mode(dir / "a"), 0755u);
  EXPECT_EQ(Mode(dir / "a/b"), 0755u);
  // The 0600 is meant for the file alone; the directory made on the way still gets 0755, or its
  // owner could not enter it.
  ASSERT_TRUE(WriteFileAtomicVerbatim(dir / "v/w.md", "y", 0600).has_value());
  EXPECT_EQ(Mode(dir / "v"), 0755u);
  ASSERT_TRUE(WriteFileExclusive(dir / "e/f/g.md", "z").has_value());
  EXPECT_EQ(Mode(dir / "e/f"), 0755u);
}

// Both replacing functions answer to ErrNotExist, but their texts differ: one reports the replace,
// the other the stat that failed. The deep path shows that a missing parent is not created before
// the target is found missing.
TEST_F(AtomicWrite, ReplacingWritesNeedTheTargetAndMakeNoDirectory) {
  const std::string missing = dir / "none.md", deep = dir / "sub/none.md";
  struct Case {
    std::string path;
    std::function<platform::Result<>(const std::string&, std::string_view)> write;
    std::string want;
  };
  const Case kCases[] = {
      {missing, ReplaceFileAtomic, "replace " + missing + ": file does not exist"},
      {deep, ReplaceFileAtomic, "replace " + deep + ": file does not exist"},
      {missing, ReplaceFileVerbatim, "stat " + missing + ": no such file or directory"},
      {deep, ReplaceFileVerbatim, "stat " + deep + ": no such file or directory"},
  };
  for (const auto& c : kCases) {
    auto got = c.write(c.path, "x");
    ASSERT_FALSE(got.has_value()) << c.path;
    EXPECT_EQ(got.error().Message(), c.want);
    EXPECT_TRUE(Is(got.error(), platform::ErrNotExist));
    EXPECT_FALSE(testutil::Exists(c.path));
  }
  EXPECT_FALSE(testutil::Exists(dir / "sub"));
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

// The rename replaces the name and does not follow the link, so real.md keeps its content.
TEST_F(AtomicWrite, ReplacesALinkAtTheTargetWithAFile) {
  const std::string real = dir / "real.md", link = dir / "link.md";
  WriteFile(real, "real");
  ASSERT_EQ(::symlink("real.md", link.c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomic(link, "new").has_value());
  EXPECT_EQ(ReadFile(real), "real");
  // Reading link.md would give "new" even if the write had gone through the link. Lstat looks at
  // the name itself and tells the two apart.
  auto st = Lstat(link);
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(st->IsRegular());
  EXPECT_EQ(ReadFile(link), "new");
}

TEST_F(AtomicWrite, FailsWithThePathWhenADirectoryCannotBeMade) {
  WriteFile(dir / "file", "f");
  const std::string path = dir / "file/x.md";
  auto got = WriteFileAtomic(path, "x");
  ASSERT_FALSE(got.has_value());
  // The text names both the file that was asked for and the directory at which making the path
  // stopped.
  EXPECT_EQ(got.error().Message(), path + ": mkdir " + (dir / "file") + ": not a directory");
  EXPECT_EQ(ReadFile(dir / "file"), "f");
}

// A directory whose status cannot be read is never made over: the write
// fails with that status's error, not as a file that already exists.
TEST_F(AtomicWrite, ADirectoryWhoseStatusFailsIsNotMadeOver) {
  struct Case {
    int stat, lstat;  // what the directory's status and its check after mkdir answer
    std::string want;  // the failed call; empty: written
  };
  // Only ENOENT lets the write go on to mkdir. The directory really exists, so that mkdir cannot
  // create it, and the lstat after it decides: with no fault it finds a directory and the write
  // succeeds, with EIO that error is returned.
  const Case cases[] = {
      {EIO, 0, "stat"}, {ESTALE, 0, "stat"}, {EACCES, 0, "stat"}, {ENOENT, 0, ""}, {ENOENT, EIO, "lstat"},
  };
  const std::string made = dir / "a";
  ASSERT_EQ(::mkdir(made.c_str(), 0755), 0);
  for (const Case& c : cases) {
    const std::string path = dir / "a/b.md";
    SCOPED_TRACE(Errno(c.stat).Message() + ", then " + (c.lstat ? Errno(c.lstat).Message() : "no failure"));
    ScopedHooks hooks;
    int mkdirs = 0;
    hooks->readFault = [&](std::string_view call, const std::string& p) {
      // The faults hit this one directory; 0 means that the call goes ahead as usual.
      if (p != made) return 0;
      return call == "stat" ? c.stat : call == "lstat" ? c.lstat : 0;
    };
    hooks->mkdir = [&](const std::string& d, unsigned perm) {
      ++mkdirs;
      return SystemMkdir(d, perm);
    };
    auto got = WriteFileExclusive(path, "x");
    // Cleared before the checks, so that they look at the files without injected failures.
    hooks->readFault = {};
    if (c.want.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(ReadFile(path), "x");
      // The next round creates the same path exclusively and also expects it to be absent after
      // its failure, so the file must go.
      ASSERT_EQ(::unlink(path.c_str()), 0);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    const int code = c.want == "stat" ? c.stat : c.lstat;
    EXPECT_EQ(got.error().Message(), path + ": " + c.want + " " + made + ": " + Errno(code).Message());
    EXPECT_TRUE(platform::IsErrno(got.error(), code));
    EXPECT_FALSE(Is(got.error(), platform::ErrExist));
    // A failed stat must end the write before any mkdir; a failed lstat comes after exactly one.
    EXPECT_EQ(mkdirs, c.want == "stat" ? 0 : 1);
    EXPECT_FALSE(testutil::Exists(path));
  }
}

// Only a directory that is not there holds no leftovers; one that cannot
// be listed may, so that their removal meets the failure.
TEST_F(AtomicWrite, TempLeftoversOfADirectoryThatCannotBeListedAreNotRuledOut) {
  struct Case {
    int code;
    bool has;
  };
  // ENOENT and ENOTDIR both mean that there is no such directory. EIO and EACCES leave open what
  // it holds, so the answer must be true.
  for (const Case& c : {Case{ENOENT, false}, Case{ENOTDIR, false}, Case{EIO, true}, Case{EACCES, true}}) {
    SCOPED_TRACE(Errno(c.code).Message());
    ScopedHooks hooks;
    hooks->readFault = [&](std::string_view call, const std::string& p) {
      return call == "open" && p == dir.Path() ? c.code : 0;
    };
    EXPECT_EQ(HasTempLeftovers(dir / "a.md"), c.has);
    if (c.has) {
      auto removed = RemoveTempLeftovers(dir / "a.md");
      ASSERT_FALSE(removed.has_value());
      EXPECT_TRUE(platform::IsErrno(removed.error(), c.code)) << removed.error().Message();
    }
  }
}

TEST_F(AtomicWrite, ExclusiveCreateNeverReplaces) {
  const std::string path = dir / "n.md";
  WriteFile(path, "old");
  auto got = WriteFileExclusive(path, "new");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), path + ": file already exists");
  EXPECT_TRUE(Is(got.error(), platform::ErrExist));
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST_F(AtomicWrite, OneOfConcurrentExclusiveCreatesWins) {
  const std::string path = dir / "race.md";
  constexpr int kWriters = 8;
  std::atomic<int> wins{0}, exists{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      auto got = WriteFileExclusive(path, "writer " + std::to_string(i) + "\n");
      if (got) {
        ++wins;
      } else if (Is(got.error(), platform::ErrExist)) {
        // Other errors are counted nowhere, so a writer that fails for a different reason leaves
        // the sum short of 7 and the test fails.
        ++exists;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wins.load(), 1);
  EXPECT_EQ(exists.load(), kWriters - 1);
  EXPECT_TRUE(ReadFile(path).starts_with("writer "));
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

// Gives the bare errno without path or call name, as an answer for hooks that stand in for a
// failing system call.
platform::Result<> failWith(int code) { return platform::Fail(Errno(code)); }

// Without hard links the exclusive create renames without replacing; without
// that too it copies with O_EXCL. Each way places the file whole, with mode
// 0644, refuses an existing target and leaves no temporary file.
TEST_F(AtomicWrite, ExclusiveCreateFallsBackWithoutLinksOrNoReplaceRenames) {
  struct Case {
    const char* name;
    int renameErr;  // 0: the system's no-replace rename
  };
  // In the first row the no-replace rename stays the system's own and should place the file. In
  // the second, EINVAL rules it out as well, which leaves the copy.
  constexpr Case kCases[] = {{"no hard links", 0}, {"no hard links, no no-replace rename", EINVAL}};
  for (auto [name, renameErr] : kCases) {
    SCOPED_TRACE(name);
    ScopedHooks hooks;
    // EPERM is what link reports on a file system that has no hard links.
    hooks->link = [](const std::string&, const std::string&) { return failWith(EPERM); };
    if (renameErr != 0)
      hooks->renameNoReplace = [renameErr](const std::string&, const std::string&) { return failWith(renameErr); };
    const std::string path = dir / (std::string(name) + ".md");
    umaskGuard mask(077);
    ASSERT_TRUE(WriteFileExclusive(path, "a\r\nb").has_value());
    EXPECT_EQ(ReadFile(path), "a\nb");
    EXPECT_EQ(Mode(path), 0644u);
    // The hooks are still in place, so this refusal comes from the same fallback that placed the
    // file.
    auto again = WriteFileExclusive(path, "c");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().Message(), path + ": file already exists");
    EXPECT_EQ(ReadFile(path), "a\nb");
    EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
  }
}

// No file is at the path, so "already exists" can only come from the EEXIST wrapped in the rename
// error. It must end the create: going on to the copy would succeed and leave a file there.
TEST_F(AtomicWrite, ExclusiveCreateAnswersNoReplaceExistsAsAlreadyExists) {
  ScopedHooks hooks;
  hooks->link = [](const std::string&, const std::string&) { return failWith(EPERM); };
  hooks->renameNoReplace = [](const std::string& o, const std::string& n) {
    return platform::Result<>(platform::Fail(platform::MakeLinkError("rename", o, n, Errno(EEXIST))));
  };
  const std::string path = dir / "n.md";
  auto got = WriteFileExclusive(path, "x");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), path + ": file already exists");
  EXPECT_FALSE(testutil::Exists(path));
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST_F(AtomicWrite, DirectorySyncFailureIsReportedButTheFileIsWritten) {
  ScopedHooks hooks;
  hooks->syncDirectory = [](const std::string& d) {
    return platform::Result<>(platform::Fail(platform::MakePathError("sync", d, Errno(EIO))));
  };
  const std::string path = dir / "n.md";
  // The unlink clears the file of the round before, which the exclusive create would refuse. In
  // the first round there is nothing to remove, and its result is ignored.
  for (auto write : {WriteFileAtomic, WriteFileExclusive}) {
    ::unlink(path.c_str());
    auto got = write(path, "x");
    ASSERT_FALSE(got.has_value());
    // The error answers both to ErrNotSynced, which tells a caller that the new content is in
    // place, and to the errno that caused it.
    EXPECT_TRUE(Is(got.error(), ErrNotSynced));
    EXPECT_TRUE(platform::IsErrno(got.error(), EIO));
    EXPECT_EQ(got.error().Message(), path + ": written, but syncing the directory failed: sync " + dir.Path() +
                                         ": input/output error");
    EXPECT_EQ(ReadFile(path), "x");
  }
}

// A placed write taken back is told without "written, but ", as what did
// not happen to the file once a caller says what; it keeps the cause of
// the failure (and cleanup texts) but no longer answers as a write that
// stands. Retold changes only the words of an error told so.
TEST_F(AtomicWrite, APlacedWriteTakenBackIsToldAsUndone) {
  ScopedHooks hooks;
  hooks->syncDirectory = [](const std::string&) -> platform::Result<> { return platform::Fail(Errno(EIO)); };
  const std::string path = dir / "n.md";
  auto got = WriteFileExclusive(path, "x");
  ASSERT_FALSE(got.has_value());
  const platform::Error placed = platform::WithCleanup(got.error(), platform::New("remove d: busy"));

  const platform::Error undone = Undone(placed);
  EXPECT_EQ(undone.Message(), path + ": syncing the directory failed: input/output error (cleanup: remove d: busy)");
  const platform::Error told = UndoneAs(path, "created", placed);
  EXPECT_EQ(told.Message(), path + ": not created: syncing the directory failed: input/output error (cleanup: remove "
                                   "d: busy)");
  EXPECT_EQ(Retold(told, "closed").Message(),
            path + ": not closed: syncing the directory failed: input/output error (cleanup: remove d: busy)");
  // Given a name other than the path in the error, UndoneAs puts its words in front and keeps the
  // whole earlier text, path included.
  EXPECT_EQ(UndoneAs("issue.md", "changed", undone).Message(), "issue.md: not changed: " + undone.Message());
  for (const platform::Error& e : {undone, told, Retold(told, "closed")}) {
    EXPECT_FALSE(IsPlacedAnyway(e)) << e.Message();
    EXPECT_TRUE(Is(e, platform::ErrDeviceFailed)) << e.Message();
  }
  // undone has no "not created" to reword and placed still counts as written, so Retold hands both
  // back equal. An empty error stays empty.
  EXPECT_EQ(Retold(undone, "closed"), undone);
  EXPECT_EQ(Retold(placed, "closed"), placed);
  EXPECT_FALSE(Retold({}, "closed"));
}

TEST_F(AtomicWrite, UnsupportedDirectorySyncCountsAsSuccess) {
  for (int code : {EINVAL, ENOTSUP, EOPNOTSUPP}) {
    ScopedHooks hooks;
    std::string synced;
    hooks->syncDirectory = [&](const std::string& d) {
      synced = d;
      return failWith(code);
    };
    auto got = WriteFileAtomic(dir / "n.md", "x");
    EXPECT_TRUE(got.has_value()) << code << ": " << got.error().Message();
    // Shows that the sync was really attempted, on the directory of the file. Without this the
    // test would also pass if the sync were left out.
    EXPECT_EQ(synced, dir.Path());
  }
}

// Writing files together: each file ends as one written alone would, a file
// that fails stops no other, and a failed directory sync fails exactly the
// files placed in that directory.
TEST_F(AtomicWrite, FilesWrittenTogetherFailOneByOne) {
  WriteFile(dir / "blocker", "a file where a directory is wanted");
  WriteFile(dir / "b/old.md", "old");
  ScopedHooks hooks;
  // Only directory b fails to sync, so the two files in a must come out without an error.
  hooks->syncDirectory = [](const std::string& d) -> platform::Result<> {
    if (d.ends_with("/b")) return platform::Fail(platform::MakePathError("sync", d, Errno(EIO)));
    return SyncDir(d);
  };
  std::vector<FileWrite> files{{dir / "a/one.md", "1\r\n"},
                               {dir / "blocker/x.md", "x"},
                               {dir / "b/old.md", "new"},
                               {dir / "a/two.md", "2"}};
  auto failures = WriteFilesAtomic(files, 4);
  // The answers stand at the same index as the files, and an empty error means success.
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_FALSE(failures[0]) << failures[0].Message();
  EXPECT_TRUE(failures[1].Message().starts_with(dir / "blocker/x.md: ")) << failures[1].Message();
  EXPECT_TRUE(Is(failures[2], ErrNotSynced)) << failures[2].Message();
  EXPECT_EQ(failures[2].Message(), dir / "b/old.md" + ": written, but syncing the directory failed: sync " +
                                       (dir / "b") + ": input/output error");
  EXPECT_FALSE(failures[3]) << failures[3].Message();
  EXPECT_EQ(ReadFile(dir / "a/one.md"), "1\n");
  EXPECT_EQ(ReadFile(dir / "a/two.md"), "2");
  // Index 2 reports a failure, yet its content is the new one: the rename came before the sync
  // that failed.
  EXPECT_EQ(ReadFile(dir / "b/old.md"), "new");
  EXPECT_EQ(Mode(dir / "a/one.md"), 0644u);
  for (const char* d : {"a", "b"}) EXPECT_EQ(hiddenFiles(dir / d), std::vector<std::string>{}) << d;
}

// A refusal just before the renames leaves every target as it was and no
// temporary file behind.
TEST_F(AtomicWrite, FilesRefusedBeforePlacingLeaveTheTargetsAsTheyWere) {
  WriteFile(dir / "old.md", "old");
  std::vector<FileWrite> files{{dir / "old.md", "new"}, {dir / "sub/new.md", "n"}};
  const platform::Error refused = platform::New("refused");
  bool asked = false;
  auto failures = WriteFilesAtomic(files, 2, [&] {
    asked = true;
    // The question comes when the temporary files are written but not yet renamed. One lies here
    // beside old.md, the other in sub, so this directory holds exactly one.
    EXPECT_EQ(hiddenFiles(dir.Path()).size(), 1u);
    return refused;
  });
  EXPECT_TRUE(asked);
  for (const auto& err : failures) EXPECT_TRUE(Is(err, refused)) << err.Message();
  EXPECT_EQ(ReadFile(dir / "old.md"), "old");
  EXPECT_FALSE(testutil::Exists(dir / "sub/new.md"));
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
  // hiddenFiles would return a bracketed error if sub were missing, so this also shows that the
  // directory made for the write stays after the refusal.
  EXPECT_EQ(hiddenFiles(dir / "sub"), std::vector<std::string>{});
}

// What a killed write leaves is a regular file: anything else under a
// temporary name stays, and the removal names it, by path or relative to
// an open directory alike.
TEST_F(AtomicWrite, TempLeftoversThatAreNoRegularFileStayAndAreNamed) {
  struct Case {
    std::string name;
    // The gtest ASSERT macros return from the enclosing function without a value, so these
    // functions must return void.
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
      {"link", [](const std::string& path) { ASSERT_EQ(::symlink("a.md", path.c_str()), 0); }},
      {"named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    const std::string odd = here / ".a.md.tmp-9";
    // An ordinary leftover next to the odd one: it must be removed even though the call as a whole
    // fails.
    WriteFile(here / ".a.md.tmp-12", "left\n");
    c.make(odd);
    EXPECT_TRUE(HasTempLeftovers(here / "a.md"));
    auto removed = RemoveTempLeftovers(here / "a.md");
    ASSERT_FALSE(removed.has_value());
    EXPECT_TRUE(Is(removed.error(), ErrNotRegular)) << removed.error().Message();
    EXPECT_EQ(removed.error().Message(), "remove " + odd + ": not a regular file");
    EXPECT_EQ(StrayTempPath(removed.error()), odd);
    EXPECT_FALSE(testutil::Exists(here / ".a.md.tmp-12"));
    EXPECT_EQ(hiddenFiles(here.Path()), std::vector<std::string>{".a.md.tmp-9"});

    // The first removal deleted this file, so it is put back for the second; the odd entry is
    // still there.
    WriteFile(here / ".a.md.tmp-12", "left\n");
    auto at = OpenDir(here.Path());
    ASSERT_TRUE(at.has_value()) << at.error().Message();
    auto removedAt = RemoveTempLeftoversAt(*at, "a.md");
    ASSERT_FALSE(removedAt.has_value());
    // The call gets an open directory and a base name, yet the text must carry the full path, just
    // as above.
    EXPECT_EQ(removedAt.error().Message(), "remove " + odd + ": not a regular file");
    EXPECT_EQ(StrayTempPath(removedAt.error()), odd);
    EXPECT_FALSE(testutil::Exists(here / ".a.md.tmp-12"));
    EXPECT_EQ(hiddenFiles(here.Path()), std::vector<std::string>{".a.md.tmp-9"});
  }
  // ErrNotRegular alone is not enough: the error of a read names no stray temporary file.
  EXPECT_EQ(StrayTempPath(platform::MakePathError("read", "x", ErrNotRegular)), "");
}

// A temporary name is "." + a base name + ".tmp-" + digits, and nothing
// that only resembles one.
TEST(TempName, IsADotABaseNameTmpAndDigits) {
  // In "..tmp-12" the base name between the first dot and ".tmp-" is empty, and in ".tmp-12" the
  // one dot cannot serve as both the leading dot and the start of ".tmp-".
  const std::pair<std::string, bool> cases[] = {
      {".a.md.tmp-12", true},  {".config.yaml.tmp-0", true}, {".a.md.tmp-", false}, {".a.md.tmp-12x", false},
      {"a.md.tmp-12", false},  {".tmp-12", false},           {"..tmp-12", false},   {".a.md", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(IsTempName(name), want) << name;
}

// A directory at the target makes each rename fail, standing in for a target
// held open by another process; the predicate lets it go after some calls.
class HeldOpen : public AtomicWrite {
 protected:
  // The predicate is asked after a failed rename, and true requests another try. Calls count from
  // 1, so with releaseAt 3 the third call removes the directory and the fourth rename succeeds.
  // With -1 the count never matches and the target stays blocked. The directory must be made first
  // and be empty, or rmdir cannot release it.
  void holdUntil(int releaseAt) {
    hooks->isHeldOpen = [this, releaseAt](const platform::Error& err) {
      EXPECT_TRUE(platform::IsErrno(err, EISDIR)) << err.Message();
      if (++calls == releaseAt) ::rmdir(path.c_str());
      return true;
    };
  }
  ScopedHooks hooks;
  // dir belongs to the base fixture and is therefore ready before this member is initialized.
  const std::string path = dir / "held.md";
  int calls = 0;
};

TEST_F(HeldOpen, TargetReleasedWithinTheBackoffIsReplaced) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  holdUntil(3);
  ASSERT_TRUE(WriteFileAtomic(path, "x").has_value());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(ReadFile(path), "x");
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST_F(HeldOpen, TargetHeldLongerFailsAfterFiveRenames) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  holdUntil(-1);
  const auto start = std::chrono::steady_clock::now();
  auto got = WriteFileAtomic(path, "x");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(got.has_value());
  // Five renames but four questions: after the last failure no try is left, so the predicate is
  // not asked again.
  EXPECT_EQ(calls, 4);
  // The pauses between the tries must add up to at least 150 ms. The steady clock is used because
  // changes to the system time do not affect it.
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  const std::string msg = got.error().Message();
  // The digits of the temporary name are not known beforehand, so only the text before and after
  // them is compared.
  EXPECT_TRUE(msg.starts_with(path + ": rename " + dir.Path() + "/.held.md.tmp-")) << msg;
  EXPECT_TRUE(msg.ends_with(" " + path + ": is a directory")) << msg;
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST_F(HeldOpen, ReplacedTargetDeletedDuringTheRetriesIsNotBroughtBack) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  // The target vanishes after the first failed rename. Simply renaming again would now succeed and
  // create the file anew, so the replace has to notice the missing target before it tries again.
  holdUntil(1);
  auto got = ReplaceFileAtomic(path, "x");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "replace " + path + ": file does not exist");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(testutil::Exists(path));
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST_F(HeldOpen, RenameFailureIsNotRetriedByDefault) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  // holdUntil is not called, so the default predicate judges EISDIR, and the rename error comes
  // back with the temporary file removed.
  auto got = WriteFileAtomic(path, "x");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Message().ends_with(" " + path + ": is a directory"));
  EXPECT_EQ(hiddenFiles(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace dornic::nodefile
