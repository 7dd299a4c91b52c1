/*
 * Checks how the store of a git working tree is found, made, inspected and opened, and how its
 * format limits and raises work. The fixture makes a real repository in a temporary directory, and
 * most tests then call Init, InspectInit or Open on it and compare the paths made, the modes, the
 * bytes and the whole error texts. Init changes the tree, InspectInit reports what Init would make
 * without doing it, and Open needs a store that is already there. Failures that are hard to bring
 * about on a real disk are put in through nodefile::ScopedHooks. Rules that need no files are
 * tried on a Store filled in by hand.
 */
#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "config/config.h"
#include "nodefile/atomic_write.h"
#include "nodefile/hooks.h"
#include "nodefile/read.h"
#include "testutil/testutil.h"

namespace dornic::store {
namespace {

using testutil::Exists;
using testutil::Mode;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Resolves symbolic links, so that expected paths match the resolved ones in results even where
// the temporary directory is reached through a link. The path must exist, or canonical throws.
std::string real(const std::string& path) { return std::filesystem::canonical(path).string(); }

// A fresh git repository with one commit; the store is not made.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { testutil::InitRepo(repo()); }
  std::string repo() const { return real(dir_.Path()); }
  // Joins without asking whether the file exists, so it also serves for paths that must be absent.
  std::string path(std::string_view rel) const { return repo() + "/" + std::string(rel); }

  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns one. After a failure the caller goes on with an empty Initialized.
  Initialized mustInit() {
    auto r = Init(repo());
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : Initialized{};
  }

  TempDir dir_;
};

// The configuration a store has when no format key is declared: the defaults, but with format 1 in
// place of the current one.
config::Config formatOne() {
  config::Config c = config::Default();
  c.Format = 1;
  return c;
}

TEST_F(StoreTest, InitInAFreshTreeMakesEverythingWithFormat8) {
  Initialized in = mustInit();
  // The paths are relative to the working tree and stand in the order of making, parents first.
  // The root issues-closed is not among them.
  EXPECT_EQ(in.created,
            (std::vector<std::string>{".dornic", ".dornic/issues", ".dornic/knowledge", ".dornic/config.yaml"}));
  EXPECT_EQ(ReadFile(path(".dornic/config.yaml")), InitialConfig(true));
  EXPECT_EQ(in.store.Config, config::Default());
  EXPECT_EQ(in.store.Root, path(".dornic"));
  EXPECT_EQ(in.store.WorktreeRoot, repo());
  EXPECT_EQ(in.store.GitDir, path(".git"));
  EXPECT_EQ(in.store.GitCommonDir, path(".git"));
  for (std::string_view d : {".dornic", ".dornic/issues", ".dornic/knowledge"}) EXPECT_EQ(Mode(path(d)), 0755u) << d;
  EXPECT_EQ(Mode(path(".dornic/config.yaml")), 0644u);
}

// A .dornic that is already there counts as an existing store. Init adds what is missing but
// leaves the format line commented out, so the result reads as format 1 and not 8.
TEST_F(StoreTest, InitWhereTheStoreDirectoryExistsWritesTheCommentedFormat) {
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  Initialized in = mustInit();
  EXPECT_EQ(in.created, (std::vector<std::string>{".dornic/issues", ".dornic/knowledge", ".dornic/config.yaml"}));
  EXPECT_EQ(ReadFile(path(".dornic/config.yaml")), InitialConfig(false));
  EXPECT_EQ(in.store.Config, formatOne());
}

TEST_F(StoreTest, InitTwiceReportsNothingAndChangesNothing) {
  mustInit();
  // The edited text has to survive the second Init, and the returned store has to reflect it
  // instead of the defaults.
  WriteFile(path(".dornic/config.yaml"), "types: [a]\n");
  Initialized again = mustInit();
  EXPECT_TRUE(again.created.empty());
  EXPECT_EQ(ReadFile(path(".dornic/config.yaml")), "types: [a]\n");
  EXPECT_EQ(again.store.Config.Types, std::vector<std::string>{"a"});
}

TEST_F(StoreTest, InitNeverTouchesAnExistingConfigEntry) {
  // A directory stands where config.yaml belongs.
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(path(".dornic/config.yaml").c_str(), 0755), 0);
  auto r = Init(repo());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), ".dornic/config.yaml: not a regular file");
  EXPECT_TRUE(platform::Is(r.error(), nodefile::ErrNotRegular));
  // The directories are made before the config is looked at, so they remain after this failure.
  EXPECT_TRUE(Exists(path(".dornic/issues")));

  // A dangling link: its target is not created.
  ASSERT_EQ(::rmdir(path(".dornic/config.yaml").c_str()), 0);
  // An ordinary creating open would follow the link and make elsewhere.yaml. Init must refuse the
  // link itself.
  ASSERT_EQ(::symlink("elsewhere.yaml", path(".dornic/config.yaml").c_str()), 0);
  r = Init(repo());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), ".dornic/config.yaml: not a regular file");
  EXPECT_FALSE(Exists(path(".dornic/elsewhere.yaml")));
}

TEST_F(StoreTest, InitStopsAtAStoreDirectoryThatIsAFile) {
  WriteFile(path(".dornic/issues"), "");
  auto r = Init(repo());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), ".dornic/issues: exists and is not a directory");
  // The directory issues comes before knowledge, so stopping at the first leaves the second
  // unmade.
  EXPECT_FALSE(Exists(path(".dornic/knowledge")));
}

// The config is parsed last. An error in it therefore leaves a tree with both directories in
// place, and the user's file only needs correcting.
TEST_F(StoreTest, InitWithAnInvalidConfigFailsAfterMakingTheDirectories) {
  WriteFile(path(".dornic/config.yaml"), "colour: red\n");
  auto r = Init(repo());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), ".dornic/config.yaml:1: unknown key \"colour\"");
  EXPECT_TRUE(Exists(path(".dornic/issues")));
  EXPECT_TRUE(Exists(path(".dornic/knowledge")));
}

TEST_F(StoreTest, InspectInitReportsWhatInitWouldMakeAndChangesNothing) {
  auto r = InspectInit(repo());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->created,
            (std::vector<std::string>{".dornic", ".dornic/issues", ".dornic/knowledge", ".dornic/config.yaml"}));
  EXPECT_EQ(r->store.Config, config::Default());
  EXPECT_FALSE(Exists(path(".dornic")));

  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  // Writing this file also brings the directory knowledge into being, so the next dry run has only
  // issues and the config left to name.
  WriteFile(path(".dornic/knowledge/x.md"), "");
  r = InspectInit(repo());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->created, (std::vector<std::string>{".dornic/issues", ".dornic/config.yaml"}));
  // The dry run has to foresee the format too: with .dornic present, Init would write the
  // commented line, which reads as format 1.
  EXPECT_EQ(r->store.Config, formatOne());
  EXPECT_FALSE(Exists(path(".dornic/issues")));
}

TEST_F(StoreTest, InspectInitRefusesAStoreDirectoryThatIsAFileOrAnInvalidConfig) {
  WriteFile(path(".dornic"), "");
  auto r = InspectInit(repo());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), ".dornic: exists and is not a directory");

  ASSERT_EQ(::unlink(path(".dornic").c_str()), 0);
  // One above the newest format that is read, 8, so the store is refused as too new.
  WriteFile(path(".dornic/config.yaml"), "format: 9\n");
  r = InspectInit(repo());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(platform::Is(r.error(), config::ErrFormatTooNew));
}

TEST_F(StoreTest, OpenFindsTheStoreFromASubdirectory) {
  mustInit();
  WriteFile(path("src/deep/file.txt"), "");
  auto s = Open(path("src/deep"));
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Root, path(".dornic"));
  EXPECT_EQ(s->WorktreeRoot, repo());
  EXPECT_EQ(s->Config, config::Default());
  EXPECT_EQ(s->IssuesDir(), path(".dornic/issues"));
  // This is only the name of the place. Init does not make the directory.
  EXPECT_EQ(s->IssuesClosedDir(), path(".dornic/issues-closed"));
  EXPECT_EQ(s->KnowledgeDir(), path(".dornic/knowledge"));
  EXPECT_EQ(s->ConfigPath(), path(".dornic/config.yaml"));
}

TEST_F(StoreTest, OpenInALinkedWorktreeUsesItsOwnRootAndTheSharedGitDirectory) {
  TempDir other;
  // Only the parent is resolved, since wt does not exist until git adds the worktree.
  std::string wt = real(other.Path()) + "/wt";
  testutil::Git(repo(), {"worktree", "add", "-q", "-b", "side", wt});
  auto in = Init(wt);
  ASSERT_TRUE(in.has_value()) << in.error().Message();
  auto s = Open(wt);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Root, wt + "/.dornic");
  EXPECT_EQ(s->WorktreeRoot, wt);
  // The common directory is the main repository's .git, while the git directory is the worktree's
  // own entry below it, which git names after the last part of the path.
  EXPECT_EQ(s->GitCommonDir, path(".git"));
  EXPECT_EQ(s->GitDir, path(".git/worktrees/wt"));
  // Making a store in the linked worktree must not make one in the main tree.
  EXPECT_FALSE(Exists(path(".dornic")));
}

TEST_F(StoreTest, OpenWithoutAStoreIsNotInitialized) {
  auto s = Open(repo());
  ASSERT_FALSE(s.has_value());
  // A repository is there but no store, which has a sentinel of its own, so callers can tell it
  // from being outside git.
  EXPECT_TRUE(platform::Is(s.error(), ErrNotInitialized));
  EXPECT_EQ(s.error().Message(), path(".dornic") + ": no dornic store here; run dornic init");
}

// Open, Init and InspectInit all locate the store through git first.
using Locator = platform::Result<Store> (*)(const std::string&);
// These wrappers give the three calls one signature, dropping the list of created paths, so that a
// table of function pointers can run them through the same checks.
platform::Result<Store> openStore(const std::string& dir) { return Open(dir); }
platform::Result<Store> initStore(const std::string& dir) {
  auto r = Init(dir);
  if (!r) return platform::Fail(r.error());
  return r->store;
}
platform::Result<Store> inspectStore(const std::string& dir) {
  auto r = InspectInit(dir);
  if (!r) return platform::Fail(r.error());
  return r->store;
}
constexpr std::pair<std::string_view, Locator> kLocators[] = {
    {"Open", openStore}, {"Init", initStore}, {"InspectInit", inspectStore}};

// Three places without a working tree are tried: a plain directory, a bare repository and the
// inside of a .git directory. All must give the same error and be left without a store.
TEST(Store, OutsideAWorkingTreeIsNotAGitRepository) {
  TempDir dir;
  std::string top = real(dir.Path());
  testutil::Git(top, {"init", "-q", "--bare", "bare.git"});
  ASSERT_EQ(::mkdir((top + "/repo").c_str(), 0755), 0);
  testutil::InitRepo(top + "/repo");
  // Keep git from finding a repository above the temporary directory.
  struct Ceiling {
    explicit Ceiling(const std::string& dir) {
      // The old value is remembered as an optional, because a variable that was not set has to be
      // unset again, not set to an empty text.
      if (const char* v = ::getenv("GIT_CEILING_DIRECTORIES")) saved = v;
      ::setenv("GIT_CEILING_DIRECTORIES", dir.c_str(), 1);
    }
    // The environment belongs to the whole process, so it is put back for the tests that follow.
    // As a destructor this also runs when an ASSERT leaves the test early.
    ~Ceiling() {
      if (saved)
        ::setenv("GIT_CEILING_DIRECTORIES", saved->c_str(), 1);
      else
        ::unsetenv("GIT_CEILING_DIRECTORIES");
    }
    std::optional<std::string> saved;
  } ceiling(std::filesystem::path(top).parent_path().string());
  for (std::string where : {top, top + "/bare.git", top + "/repo/.git"}) {
    for (auto [name, locate] : kLocators) {
      auto s = locate(where);
      ASSERT_FALSE(s.has_value()) << name << " " << where;
      EXPECT_TRUE(platform::Is(s.error(), ErrNotGitRepository)) << name << " " << where;
      EXPECT_EQ(s.error().Message(), "working directory " + where + " is not inside a git repository") << name;
      EXPECT_FALSE(Exists(where + "/.dornic")) << name << " " << where;
    }
  }
}

TEST_F(StoreTest, AGitDirectoryInsideTheTreeThatNamesItAsWorktreeIsForeign) {
  mustInit();
  const std::string nested = path("nested");
  // HEAD, objects and refs are what git looks for in a repository directory. With them in place
  // nested passes for one, and its worktree setting ".." points at the tree of the fixture.
  WriteFile(nested + "/HEAD", "ref: refs/heads/main\n");
  WriteFile(nested + "/config", "[core]\n\trepositoryformatversion = 0\n\tworktree = ..\n");
  std::filesystem::create_directories(nested + "/objects");
  std::filesystem::create_directories(nested + "/refs");
  for (auto [name, locate] : kLocators) {
    auto s = locate(nested);
    ASSERT_FALSE(s.has_value()) << name;
    EXPECT_TRUE(platform::Is(s.error(), ErrForeignGitDir)) << name << ": " << s.error().Message();
    // The working tree itself stays usable: only the call that came through the nested git
    // directory is refused.
    auto own = locate(repo());
    EXPECT_TRUE(own.has_value()) << name << ": " << own.error().Message();
  }
}

// The starting directory decides only which tree is found. The created paths are still relative to
// the root, and nothing is made in the subdirectory.
TEST_F(StoreTest, InitAndInspectInitFromASubdirectoryWorkAtTheRoot) {
  WriteFile(path("src/deep/file.txt"), "");
  const std::string sub = path("src/deep");
  const std::vector<std::string> all = {".dornic", ".dornic/issues", ".dornic/knowledge", ".dornic/config.yaml"};
  auto dry = InspectInit(sub);
  ASSERT_TRUE(dry.has_value()) << dry.error().Message();
  EXPECT_EQ(dry->created, all);
  EXPECT_EQ(dry->store.Root, path(".dornic"));
  EXPECT_FALSE(Exists(path(".dornic")));

  auto in = Init(sub);
  ASSERT_TRUE(in.has_value()) << in.error().Message();
  EXPECT_EQ(in->created, all);
  EXPECT_EQ(in->store.Root, path(".dornic"));
  EXPECT_EQ(in->store.WorktreeRoot, repo());
  EXPECT_EQ(ReadFile(path(".dornic/config.yaml")), InitialConfig(true));
  EXPECT_FALSE(Exists(sub + "/.dornic"));

  dry = InspectInit(sub);
  ASSERT_TRUE(dry.has_value()) << dry.error().Message();
  // Once everything is there the dry run has nothing left to name, and it reads the config that
  // Init wrote.
  EXPECT_TRUE(dry->created.empty());
  EXPECT_EQ(dry->store.Config, config::Default());
}

// A store directory whose status cannot be read (here a link that points at
// itself): the dry run reports the status failure, Init tries to make the
// directory and reports why it could not.
// A root that cannot be resolved for another reason than absence, here a
// link to itself, is no root left to the callers: opening, making and
// inspecting the store fail with that failure before anything is made.
TEST_F(StoreTest, UnreadableStoreDirectoryStatus) {
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  // The target is relative to .dornic, so the link names itself and resolving it fails with a loop
  // error instead of absence.
  ASSERT_EQ(::symlink("issues", path(".dornic/issues").c_str()), 0);
  const std::string want =
      ".dornic/issues: realpath " + path(".dornic/issues") + ": too many levels of symbolic links";
  auto dry = InspectInit(repo());
  ASSERT_FALSE(dry.has_value());
  EXPECT_EQ(dry.error().Message(), want);
  auto in = Init(repo());
  ASSERT_FALSE(in.has_value());
  EXPECT_EQ(in.error().Message(), want);
  auto opened = Open(repo());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().Message(), want);
  // Init too stops before its first change, so the missing knowledge directory is not made.
  EXPECT_FALSE(Exists(path(".dornic/knowledge")));
}

// A status that fails but for absence, of the store directory, an Issue
// root Init makes or the tree's .git, fails the call with that error: it
// never counts as no store, as a directory to make, or as a .git that is
// not there.
TEST_F(StoreTest, AStatusThatFailsIsReportedAsItIs) {
  // The call and rel fields pick the one operation that is made to fail, and isInit chooses
  // between Init and Open.
  struct Case {
    std::string name, call, rel;
    bool isInit;
    std::string context;  // what the error names first, empty for nothing
  };
  const Case cases[] = {
      {"open, store directory", "stat", ".dornic", false, ".dornic"},
      {"init, issues", "stat", ".dornic/issues", true, ".dornic/issues"},
      {"open, .git", "stat", ".git", false, ""},
      {"init, .git", "stat", ".git", true, ""},
  };
  for (const Case& c : cases) {
    for (int code : {EIO, EACCES, ESTALE}) {
      SCOPED_TRACE(c.name + ": " + platform::Errno(code).Message());
      // Every round starts from a complete store and then loses issues. An error wrongly taken for
      // absence would make that directory again, and the last check of the round would see it.
      // Both steps come before the hook is set, so the fault cannot hit them.
      ASSERT_TRUE(Init(repo()).has_value());
      std::filesystem::remove_all(path(".dornic/issues"));
      const std::string failing = path(c.rel);
      nodefile::ScopedHooks hooks;
      // Only the named call on exactly this path fails. For the rest 0 is returned, which means no
      // fault.
      hooks->readFault = [&](std::string_view call, const std::string& p) {
        return call == c.call && p == failing ? code : 0;
      };
      platform::Error err;
      if (c.isInit) {
        auto got = Init(repo());
        // An unexpected success is turned into an error with a text of its own, so the comparison
        // below fails with a readable message.
        if (got) err = platform::New("made");
        else err = got.error();
      } else {
        auto got = Open(repo());
        if (got) err = platform::New("opened");
        else err = got.error();
      }
      hooks->readFault = {};
      const std::string want = c.call + " " + failing + ": " + platform::Errno(code).Message();
      // With a context the message reads ".dornic/issues: stat <path>: <reason>". For .git there
      // is none, and it starts with "stat".
      EXPECT_EQ(err.Message(), c.context.empty() ? want : c.context + ": " + want);
      EXPECT_TRUE(platform::IsErrno(err, code));
      EXPECT_FALSE(platform::Is(err, ErrNotInitialized));
      EXPECT_FALSE(platform::Is(err, ErrForeignGitDir));
      EXPECT_FALSE(Exists(path(".dornic/issues")));
    }
  }
}

// A store directory without a config is a valid store, not a missing one. It gets format 1, as a
// config without the key does.
TEST_F(StoreTest, OpenWithoutConfigGivesTheFormatOneDefaults) {
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  auto s = Open(repo());
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Config, formatOne());
}

// The call does fail, but only when the config below the file is looked up. The reason "not a
// directory" counts neither as a missing config nor as a missing store.
TEST_F(StoreTest, OpenDoesNotRefuseAStoreThatIsAFile) {
  WriteFile(path(".dornic"), "");
  auto s = Open(repo());
  ASSERT_FALSE(s.has_value());
  EXPECT_FALSE(platform::Is(s.error(), ErrNotInitialized));
  EXPECT_EQ(s.error().Message(),
            ".dornic/config.yaml: lstat " + path(".dornic/config.yaml") + ": not a directory");
}

TEST_F(StoreTest, OpenNamesTheConfigFileInReadFailures) {
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  // One byte over the limit is enough to be refused, before the text is judged as a config.
  WriteFile(path(".dornic/config.yaml"), std::string(nodefile::MaxNodeFileSize + 1, '#'));
  auto s = Open(repo());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), ".dornic/config.yaml: file is larger than 1 MiB");
  EXPECT_TRUE(platform::Is(s.error(), nodefile::ErrTooLarge));

  WriteFile(path(".dornic/config.yaml"), "lock:\n  ttl: soon\n");
  s = Open(repo());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), ".dornic/config.yaml:2: lock.ttl: expected a positive duration such as 2h or 90m");
  const config::Error* e = platform::As<config::Error>(s.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 2);
}

// Both texts, for a new and for an existing store, are compared line by line and then parsed, so
// neither the wording nor the meaning can drift from the defaults unnoticed.
TEST(InitialConfig, BothTextsAreThirtySevenLinesThatReadAsTheDefaults) {
  struct Case {
    bool isNew;
    int format;
    std::string_view line3, line4;
  };
  const Case kCases[] = {
      {true, 8, "# The store format version. dornic refuses a store whose format is newer than it reads.",
       "format: 8"},
      {false, 1, "# The store format version; left as a comment, since a missing key means format 1.",
       "# format: 1"},
  };
  for (const auto& c : kCases) {
    std::string text(InitialConfig(c.isNew));
    // The splitting loop below needs this final newline. Without it find would give npos, npos + 1
    // wraps to 0, and the loop would start over without end.
    ASSERT_TRUE(text.ends_with('\n'));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t nl = text.find('\n', start);
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[2], c.line3);
    EXPECT_EQ(lines[3], c.line4);
    const std::pair<int, std::string_view> keyLines[] = {
        {8, "statuses:"},      {9, "  open: todo"},
        {10, "  active: doing"}, {11, "  parked: waiting"},
        {12, "  done: done"},    {13, "  dropped: dropped"},
        {16, "types: [bug, feature, task, chore]"},
        {19, "plans: [docs/plans, docs/plans/archived]"},
        {21, "ready:"},          {23, "  hide: []"},
        {25, "lock:"},           {27, "  ttl: 2h"},
        {29, "elsewhere:"},      {31, "  days: 30"},
        {35, "# agents:"},       {36, "#   file: AGENTS.md"},
        {37, "#   guides: [CLAUDE.md, GEMINI.md]"},
    };
    for (auto [n, want] : keyLines) EXPECT_EQ(lines[n - 1], want) << n;
    for (int n : {2, 5, 14, 17, 20, 24, 28, 32}) EXPECT_EQ(lines[n - 1], "") << n;
    for (int n : {1, 6, 7, 15, 18, 33, 34}) EXPECT_TRUE(lines[n - 1].starts_with("# ")) << n;
    for (int n : {22, 26, 30}) EXPECT_TRUE(lines[n - 1].starts_with("  # ")) << n;

    // The values spelled out in the text must equal the built-in defaults. A default changed in
    // one place only fails here.
    auto parsed = config::Parse(".dornic/config.yaml", text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    config::Config want = config::Default();
    want.Format = c.format;
    EXPECT_EQ(*parsed, want);
  }
}

TEST(InitialConfig, RaisingTheExistingStoreTextGivesTheNewStoreText) {
  auto r = config::RaiseFormat(".dornic/config.yaml", InitialConfig(false), 8);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_TRUE(r->Changed);
  EXPECT_EQ(r->Data, InitialConfig(true));
}

TEST(FormatGate, RefusesAWriteBeyondTheDeclaredFormat) {
  Store s;
  s.Config.Format = 1;
  auto r = s.RequireFormat("related", 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(),
            "related needs store format 2, but the store declares format 1; ask the user before raising it for "
            "everyone: dornic upgrade --format 2");
  const FormatError* e = platform::As<FormatError>(r.error());
  ASSERT_NE(e, nullptr);
  // The problem and the hint are the two halves of the message, which joins them with a semicolon.
  // They can be shown apart.
  EXPECT_EQ(e->Problem(), "related needs store format 2, but the store declares format 1");
  EXPECT_EQ(e->Hint(), "ask the user before raising it for everyone: dornic upgrade --format 2");
  EXPECT_EQ(e->path, "");
  EXPECT_EQ(e->key, "related");
  EXPECT_EQ(e->needed, 2);
  EXPECT_EQ(e->declared, 1);
  // The error found above carries no path, because the gate knows only the key. A caller that
  // knows the file adds it, and it goes in front of the message.
  EXPECT_EQ(e->WithPath(".dornic/issues/a.md").Message(),
            ".dornic/issues/a.md: related needs store format 2, but the store declares format 1; ask the user "
            "before raising it for everyone: dornic upgrade --format 2");

  s.Config.Format = 2;
  // The declared format is an upper bound: at format 2 both a key that needs 2 and one that needs
  // 1 pass.
  EXPECT_TRUE(s.RequireFormat("related", 2).has_value());
  EXPECT_TRUE(s.RequireFormat("related", 1).has_value());
}

TEST(FormatGate, BoundGateOutlivesItsStore) {
  FormatGate gate;
  {
    Store s;
    s.Config.Format = 5;
    // The store ends with this block, so the gate must hold the declared format itself. A
    // reference back to the store would dangle in the calls below.
    gate = s.Gate();
  }
  EXPECT_TRUE(gate("standing", 5).has_value());
  auto r = gate("ext", 8);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(),
            "ext needs store format 8, but the store declares format 5; ask the user before raising it for "
            "everyone: dornic upgrade --format 8");
}

// Formats 6 and 7 lie on the two sides of the change: from 7 on the closed root is in use as well.
// The roots are full paths, while the pathspecs start at .dornic, relative to the working tree.
TEST(Store, IssueRootsFollowTheFormat) {
  Store s;
  s.Root = "/r/.dornic";
  s.Config.Format = 6;
  EXPECT_FALSE(s.ClosedRootInUse());
  EXPECT_EQ(s.IssueRoots(), std::vector<std::string>{"/r/.dornic/issues"});
  EXPECT_EQ(s.IssuesPathspec(), std::vector<std::string>{".dornic/issues"});
  s.Config.Format = 7;
  EXPECT_TRUE(s.ClosedRootInUse());
  EXPECT_EQ(s.IssueRoots(), (std::vector<std::string>{"/r/.dornic/issues", "/r/.dornic/issues-closed"}));
  EXPECT_EQ(s.IssuesPathspec(), (std::vector<std::string>{".dornic/issues", ".dornic/issues-closed"}));
}

TEST_F(StoreTest, RaiseFormatRewritesConfigInPlaceKeepingItsMode) {
  mustInit();
  std::string cfg = path(".dornic/config.yaml");
  // The line endings, the remark after the value and the unusual mode set next are there to show
  // what a raise keeps and what it does not.
  WriteFile(cfg, "# mine\r\nformat: 2 # old\r\ntypes: [a]\r\n");
  ASSERT_EQ(::chmod(cfg.c_str(), 0600), 0);
  auto s = Open(repo());
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  auto changed = s->RaiseFormat(8);
  ASSERT_TRUE(changed.has_value()) << changed.error().Message();
  EXPECT_TRUE(changed->IsChanged);
  EXPECT_FALSE(changed->NotSynced);
  // Only the format line is written anew. It keeps its CRLF but loses the remark "# old", and the
  // lines around it stay byte for byte.
  EXPECT_EQ(ReadFile(cfg), "# mine\r\nformat: 8\r\ntypes: [a]\r\n");
  EXPECT_EQ(Mode(cfg), 0600u);
  // The raise changes the file and not the Store in memory, which goes on saying 2 until the store
  // is opened again.
  EXPECT_EQ(s->Config.Format, 2);

  // The store still holds 2, yet nothing changes, so the decision must rest on the file as it is
  // now and not on the loaded config.
  changed = s->RaiseFormat(8);
  ASSERT_TRUE(changed.has_value());
  EXPECT_FALSE(changed->IsChanged);
  EXPECT_EQ(ReadFile(cfg), "# mine\r\nformat: 8\r\ntypes: [a]\r\n");
}

TEST_F(StoreTest, RaiseFormatCreatesAMissingConfig) {
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  auto s = Open(repo());
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  auto changed = s->RaiseFormat(7);
  ASSERT_TRUE(changed.has_value()) << changed.error().Message();
  EXPECT_TRUE(changed->IsChanged);
  EXPECT_FALSE(changed->NotSynced);
  // The new file holds the format line alone, not the commented text that Init writes, so the
  // other keys keep coming from the defaults.
  EXPECT_EQ(ReadFile(path(".dornic/config.yaml")), "format: 7\n");
  EXPECT_EQ(Mode(path(".dornic/config.yaml")), 0644u);
}

// A raise whose rename put the new bytes in place stands when only the
// directory's sync failed after it, and answers that failure; one whose
// rename failed writes nothing.
TEST_F(StoreTest, RaiseFormatWhoseOnlyFailureIsTheDirectorySyncStands) {
  for (const bool isRenameFailing : {false, true}) {
    SCOPED_TRACE(isRenameFailing ? "rename failed" : "directory not synced");
    // In the second round the store is already there and this does nothing. The write below sets
    // the format back to 6.
    mustInit();
    const std::string cfg = path(".dornic/config.yaml");
    WriteFile(cfg, "format: 6\n");
    auto s = Open(repo());
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    nodefile::ScopedHooks hooks;
    // The directory sync fails in both rounds, so the rename alone decides whether the raise
    // stands.
    hooks->syncDirectory = [](const std::string&) -> platform::Result<> {
      return platform::Fail(platform::Errno(EIO));
    };
    if (isRenameFailing)
      hooks->rename = [](const std::string&, const std::string&) {
        // The replacement follows the contract of rename: it sets errno and returns -1.
        errno = EIO;
        return -1;
      };
    auto raised = s->RaiseFormat(8);
    if (isRenameFailing) {
      ASSERT_FALSE(raised.has_value());
      EXPECT_EQ(ReadFile(cfg), "format: 6\n");
      continue;
    }
    ASSERT_TRUE(raised.has_value()) << raised.error().Message();
    EXPECT_TRUE(raised->IsChanged);
    // The call succeeds and carries the sync failure beside the result, so a caller that looks
    // only for an error would miss it.
    EXPECT_TRUE(platform::Is(raised->NotSynced, nodefile::ErrNotSynced));
    // The message names the file by its full path, and WithoutRoot cuts it down to the path below
    // the working tree.
    EXPECT_EQ(s->WithoutRoot(raised->NotSynced.Message()),
              ".dornic/config.yaml: written, but syncing the directory failed: input/output error");
    EXPECT_EQ(ReadFile(cfg), "format: 8\n");
  }
}

TEST_F(StoreTest, RaiseFormatThatCannotBePlacedWritesNothing) {
  ASSERT_EQ(::mkdir(path(".dornic").c_str(), 0755), 0);
  const std::string text = "types:\n  - bug\n# format: 1\n  - task\n";
  WriteFile(path(".dornic/config.yaml"), text);
  auto s = Open(repo());
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  auto changed = s->RaiseFormat(8);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().Message(),
            ".dornic/config.yaml:3: format: cannot raise the store format; write the key as `format: <number>` at "
            "the start of a line of its own");
  EXPECT_EQ(ReadFile(path(".dornic/config.yaml")), text);
  // The comment does not end the list, so both types are still read from the untouched file.
  EXPECT_EQ(Open(repo())->Config.Types, (std::vector<std::string>{"bug", "task"}));
}

TEST(RelativePath, GivesTheSlashFormAndWhetherItIsInside) {
  struct Case {
    std::string_view root, path, want;
    bool inside;
  };
  // The comparison goes by whole path parts: /r/wx shares its first letters with /r/w but lies
  // outside. A path inside comes back cleaned, as a/../b becomes b, while one outside comes back
  // just as given, even a/../../y. Relative paths count from the root, and an empty path is not
  // inside.
  constexpr Case kCases[] = {
      {"/r/w", "/r/w", ".", true},
      {"/r/w", "/r/w/.dornic/issues/a.md", ".dornic/issues/a.md", true},
      {"/r/w", "/r/w/a/../b", "b", true},
      {"/r/w", "/r/wx/a.md", "/r/wx/a.md", false},
      {"/r/w", "/r/other", "/r/other", false},
      {"/r/w", "/", "/", false},
      {"/r/w", "a/b.md", "a/b.md", true},
      {"/r/w", ".", ".", true},
      {"/r/w", "../x/y.md", "../x/y.md", false},
      {"/r/w", "a/../../y", "a/../../y", false},
      {"/r/w", "", "", false},
  };
  for (auto [root, path, want, inside] : kCases) {
    RelativeTo got = RelativePath(root, path);
    EXPECT_EQ(got.path, want) << path;
    EXPECT_EQ(got.inside, inside) << path;
  }
  Store s;
  s.WorktreeRoot = "/r/w";
  // Relative gives the path alone. A path outside the tree comes back whole, so the caller gets no
  // separate sign of it.
  EXPECT_EQ(s.Relative("/r/w/.dornic/config.yaml"), ".dornic/config.yaml");
  EXPECT_EQ(s.Relative("/elsewhere/x"), "/elsewhere/x");
}

}  // namespace
}  // namespace dornic::store
