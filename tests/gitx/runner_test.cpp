/*
 * Runs git through run and runWithInput and checks the environment it gets, the bytes passed in
 * and out, and the errors that come back. Aliases beginning with "!" make the real git start a
 * shell command, which shows what the child process received. Scripted and missing gits cover the
 * failures. Environment and working directory belong to the whole process, so tests that change
 * them put them back.
 */
#include "gitx/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "gitx/scoped_env.h"
#include "platform/process.h"
#include "testutil/testutil.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace dornic::gitx {
namespace {

TEST(CommandEnvironment, ReplacesEveryInheritedOptionalLocksEntry) {
  // glibc's getenv reads the first of duplicate entries, so each inherited
  // one must go, not only be followed by ours.
  char a[] = "A=1", l1[] = "GIT_OPTIONAL_LOCKS=1", b[] = "B=2", l2[] = "GIT_OPTIONAL_LOCKS=", c[] = "GIT_OPTIONAL_LOCKSX=3";
  // The last entry before the null shares the prefix but is another variable, so a match has to
  // include the "=".
  char* fake[] = {a, l1, b, l2, c, nullptr};
  char** saved = environ;
  // The array lives on this stack frame, so environ is put back before anything else, the check
  // included, can read it.
  environ = fake;
  std::vector<std::string> env = commandEnvironment();
  environ = saved;
  EXPECT_EQ(env, (std::vector<std::string>{"A=1", "B=2", "GIT_OPTIONAL_LOCKSX=3", "GIT_OPTIONAL_LOCKS=0"}));
}

TEST(Run, GitSeesOptionalLocksOffWhateverWasInherited) {
  testutil::TempDir tmp;
  ScopedEnv locks("GIT_OPTIONAL_LOCKS", "1");
  auto out = run(tmp.Path(), {"-c", "alias.locks=!printenv GIT_OPTIONAL_LOCKS", "locks"});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "0\n");
}

TEST(Run, GivesStdoutUntouchedAndFeedsInputExactly) {
  testutil::TempDir tmp;
  // The length is given because the text holds NULs: 3 + 1 + 3 + 1 = 8 bytes. Taken as a C string
  // it would end after "one".
  auto out = runWithInput(tmp.Path(), std::string_view("one\0two\0", 8), {"-c", "alias.echo=!cat", "echo"});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, std::string("one\0two\0", 8));
  // Without input, cat has to meet end of file at once; if it waited for more, the call would
  // hang.
  auto none = run(tmp.Path(), {"-c", "alias.echo=!cat", "echo"});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
}

TEST(Run, NonZeroExitIsAnErrorWithArgsStderrAndExitCode) {
  testutil::TempDir tmp;
  testutil::InitRepo(tmp.Path());
  auto out = run(tmp.Path(), {"rev-parse", "--verify", "no-such-rev"});
  ASSERT_FALSE(out);
  auto* e = platform::As<Error>(out.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->args, (std::vector<std::string>{"rev-parse", "--verify", "no-such-rev"}));
  // The error keeps stderr as git wrote it, line break included, and the message trims it.
  EXPECT_EQ(e->stderrText, "fatal: Needed a single revision\n");
  EXPECT_EQ(out.error().Message(), "git rev-parse --verify no-such-rev: fatal: Needed a single revision");
  EXPECT_EQ(e->ExitCode(), 128);
  EXPECT_EQ(ExitCode(out.error()), 128);
  // The process's own exit error stays reachable beneath the git error.
  EXPECT_NE(platform::As<platform::ExitError>(out.error()), nullptr);
}

TEST(Run, ErrorWithBlankStderrPrintsTheExitFailure) {
  FakeGit git("printf '  \\n\\t' >&2; exit 3");
  auto out = run("", {"status", "-s"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "git status -s: exit status 3");
  EXPECT_EQ(platform::As<Error>(out.error())->stderrText, "  \n\t");
}

TEST(Run, GitThatCannotStartIsARunError) {
  testutil::TempDir empty;
  ScopedEnv path("PATH", empty.Path());
  auto out = run("", {"version"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "run git version: start git: no such file or directory");
  EXPECT_TRUE(platform::Is(out.error(), platform::ErrNotExist));
  // No process ran, so there is no exit code to report.
  EXPECT_EQ(ExitCode(out.error()), std::nullopt);
}

TEST(Run, GitIsFoundOnAbsolutePathEntriesOnly) {
  // A git in the current directory that must never run.
  testutil::TempDir here;
  testutil::WriteFile(here / "git", "#!/bin/sh\necho planted\n");
  ::chmod((here / "git").c_str(), 0755);
  // An open descriptor leads back to the starting directory whatever its path is.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::chdir(here.Path().c_str()), 0);
  // Copied, because changing PATH below may invalidate the pointer that getenv returned.
  const std::string real = std::getenv("PATH");
  // The entries put in front are ".", an empty one, which execvp takes as the current directory,
  // and the relative name "git".
  for (const std::string& path : {".:" + real, ":" + real, "git:" + real}) {
    ScopedEnv env("PATH", path);
    auto out = run("", {"--version"});
    ASSERT_TRUE(out) << path << ": " << out.error().Message();
    EXPECT_TRUE(out->starts_with("git version")) << path << ": " << *out;
  }
  {
    ScopedEnv env("PATH", ".:");
    auto out = run("", {"--version"});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().Message(), "run git --version: start git: no such file or directory");
  }
  // Without PATH the default search list serves, as it does for execvp.
  if (platform::FindOnAbsolutePath(platform::DefaultSearchPath(), "git")) {
    // Reached when the default list holds a git; elsewhere this part is skipped.
    ScopedEnv env("PATH", std::nullopt);
    auto out = run("", {"--version"});
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_TRUE(out->starts_with("git version")) << *out;
  }
  // Leaves the temporary directory before it is deleted at the end of the scope.
  EXPECT_EQ(::fchdir(back), 0);
  ::close(back);
}

}  // namespace
}  // namespace dornic::gitx
