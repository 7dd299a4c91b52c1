/*
 * Runs real programs to check how children are started, fed, read and reaped. Run does a whole
 * exchange in one call and returns both outputs with the exit code and signal; a failed start or
 * chdir comes back as an error instead. Child leaves the steps to the caller, who writes, reads,
 * closes stdin and waits in that order. The last tests cover the lookup of a program along a path
 * list and running a program under another argv[0]. They rely on the usual Unix tools and on
 * /proc.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::platform {
namespace {

// Counting numbers make the content differ along its length, so a lost, repeated or swapped block
// would show in a comparison. The loop may overshoot by part of a number, which resize cuts off to
// give exactly n bytes.
std::string bigText(std::size_t n) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; s.size() < n; ++i) s += std::to_string(i) + (i % 7 ? ' ' : '\n');
  s.resize(n);
  return s;
}

TEST(Run, MovesLargeInputAndBothOutputsAtOnce) {
  // tee copies its input to stdout and stderr while it is still reading, so
  // every pipe is full at the same time: a runner that writes before it reads
  // (or reads one output after the other) would block forever.
  const std::string in = bigText(8 << 20);
  auto o = platform::Run({.argv = {"tee", "/dev/stderr"}, .input = in});
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_EQ(o->exitCode, 0);
  // Compared inside EXPECT_TRUE so that a mismatch prints a size and not megabytes of text.
  EXPECT_TRUE(o->out == in) << o->out.size();
  EXPECT_TRUE(o->err == in) << o->err.size();
}

TEST(Run, ChildThatIgnoresItsInputIsNoFailure) {
  // Far more than a pipe holds by default, so input is still unwritten when the child exits. The
  // broken pipe that follows must count as the end of writing, not as an error of Run.
  const std::string in = bigText(4 << 20);
  auto o = platform::Run({.argv = {"sh", "-c", "exit 0"}, .input = in});
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_EQ(o->exitCode, 0);
}

TEST(Run, StdinIsAPipeForBytesEvenEmptyAndTheNullDeviceOtherwise) {
  const char* probe = "if [ -p /dev/stdin ]; then echo pipe; elif [ -c /dev/stdin ]; then echo device; fi; cat";
  // An input that is set but empty still gets a pipe, which cat sees end at once. Leaving the
  // field out is what selects the null device, as in the last call here.
  auto empty = platform::Run({.argv = {"sh", "-c", probe}, .input = std::string_view()});
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_EQ(empty->out, "pipe\n");
  // The literal converts to a view that ends at its NUL, so the child receives just "a".
  auto bytes = platform::Run({.argv = {"sh", "-c", probe}, .input = "a\0b"});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->out, "pipe\na");
  auto none = platform::Run({.argv = {"sh", "-c", probe}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->out, "device\n");
}

TEST(Run, ReportsExitCodesAndSignals) {
  struct Case {
    const char* script;
    int code, signal;
    const char* text;
  };
  // A death by signal is reported as 128 plus its number, here 128 + 9 = 137, and also in the
  // signal field. That field is what separates it from a script that exits with 137 itself, and
  // ExitFailure words its message by it.
  const Case cases[] = {
      {"exit 0", 0, 0, "exit status 0"},
      {"exit 1", 1, 0, "exit status 1"},
      {"echo oops >&2; exit 127", 127, 0, "exit status 127"},
      {"kill -9 $$", 137, 9, "signal: killed"},
  };
  for (const Case& c : cases) {
    auto o = platform::Run({.argv = {"sh", "-c", c.script}});
    ASSERT_TRUE(o) << c.script;
    EXPECT_EQ(o->exitCode, c.code) << c.script;
    EXPECT_EQ(o->signal, c.signal) << c.script;
    EXPECT_EQ(ExitFailure(o->exitCode, o->signal).Message(), c.text) << c.script;
  }
  auto o = platform::Run({.argv = {"sh", "-c", "echo out; echo err >&2; exit 3"}});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->out, "out\n");
  EXPECT_EQ(o->err, "err\n");
}

TEST(Run, PassesArgumentsExactlyWithoutAShell) {
  // printf repeats its format for each argument, so the brackets show where one argument ends and
  // the next begins, the empty one included. A shell in between would have expanded $HOME and *
  // and removed the quotes.
  auto o = platform::Run({.argv = {"printf", "[%s]", "a b", "$HOME", "'q'", "*", ""}});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->out, "[a b][$HOME]['q'][*][]");
}

TEST(Run, MissingProgramFailsToStart) {
  auto o = platform::Run({.argv = {"dornic-no-such-program"}});
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().Message(), "start dornic-no-such-program: no such file or directory");
  EXPECT_TRUE(Is(o.error(), ErrNotExist));
  // An empty argv is answered with an error as well.
  EXPECT_FALSE(platform::Run({}));
}

TEST(Run, RunsInTheWorkingDirectory) {
  testutil::TempDir tmp;
  auto o = platform::Run({.argv = {"pwd"}, .dir = tmp.Path()});
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_EQ(o->out, tmp.Path() + "\n");

  // pwd itself exists, so these failures come from the directory alone, and the message must name
  // it rather than the program.
  auto missing = platform::Run({.argv = {"pwd"}, .dir = tmp / "missing"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "chdir " + (tmp / "missing") + ": no such file or directory");
  testutil::WriteFile(tmp / "file", "x");
  auto file = platform::Run({.argv = {"pwd"}, .dir = tmp / "file"});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().Message(), "chdir " + (tmp / "file") + ": not a directory");
}

TEST(Run, UsesTheGivenEnvironmentOrInheritsThisOne) {
  // The program is given by its full path because this environment has no PATH. The exact output
  // shows that nothing is inherited or added.
  auto own = platform::Run({.argv = {"/usr/bin/env"}, .env = std::vector<std::string>{"A=1", "B=two words"}});
  ASSERT_TRUE(own) << own.error().Message();
  EXPECT_EQ(own->out, "A=1\nB=two words\n");

  ::setenv("DORNIC_PROCESS_TEST", "inherited", 1);
  auto inherited = platform::Run({.argv = {"sh", "-c", "echo $DORNIC_PROCESS_TEST"}});
  ::unsetenv("DORNIC_PROCESS_TEST");
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->out, "inherited\n");
  bool found = false;
  for (const std::string& e : Environ()) found |= e.starts_with("PATH=");
  EXPECT_TRUE(found);
}

TEST(Run, IgnoresSigpipeHereButNotInTheChild) {
  // In the child, yes must die quietly of SIGPIPE when head goes away; with an
  // inherited SIG_IGN it would complain about a broken pipe instead.
  auto o = platform::Run({.argv = {"sh", "-c", "yes | head -c 1"}});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->out, "y");
  EXPECT_EQ(o->err, "");
  // With the default action for SIGPIPE, this write to a pipe without a reader would end the test
  // process; getting EPIPE back shows that the signal is ignored here.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

TEST(Child, ConversesThroughItsPipes) {
  auto c = Child::Start({.argv = {"cat"}});
  ASSERT_TRUE(c) << c.error().Message();
  ASSERT_EQ(::write(c->StdinFd(), "hello\n", 6), 6);
  char buf[16];
  ASSERT_EQ(::read(c->StdoutFd(), buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "hello\n");
  // cat ends when its input does. Without this close the read below would block, since cat would
  // keep its output open while waiting for more.
  c->CloseStdin();
  EXPECT_EQ(c->StdinFd(), -1);
  EXPECT_EQ(::read(c->StdoutFd(), buf, sizeof buf), 0);
  auto code = c->Wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);

  auto failing = Child::Start({.argv = {"sh", "-c", "echo bad >&2; exit 5"}});
  ASSERT_TRUE(failing);
  // Reading works before the child is reaped; the four bytes are "bad" and its newline.
  ASSERT_EQ(::read(failing->StderrFd(), buf, sizeof buf), 4);
  EXPECT_EQ(failing->Wait().value_or(-1), 5);

  Child moved = std::move(*failing);  // an already reaped child moves and ends quietly
  // The exit code can be collected once: a second Wait fails, also on the object moved to.
  EXPECT_FALSE(moved.Wait());
  EXPECT_FALSE(Child::Start({.argv = {"dornic-no-such-program"}}));
}

TEST(Child, ItsPipesDoNotLeakIntoOtherChildren) {
  // A leaked stdin end would keep a second child's input open, so a reader
  // such as cat could never see the end of its input.
  auto c = Child::Start({.argv = {"cat"}});
  ASSERT_TRUE(c);
  for (int fd : {c->StdinFd(), c->StdoutFd(), c->StderrFd()}) {
    // $$ is the shell's own process id, so the test looks for the parent's descriptor number among
    // those the child has open; exit code 1 means that it is absent.
    std::string probe = "[ -e /proc/$$/fd/" + std::to_string(fd) + " ]";
    auto o = platform::Run({.argv = {"sh", "-c", probe}});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->exitCode, 1) << "descriptor " << fd << " reached the child";
  }
}

}  // namespace
}  // namespace dornic::platform

namespace dornic::platform {
namespace {

// Runs in dir and comes back to the directory it started in.
class InDirectory {
 public:
  // The old directory is kept as an open descriptor, so the way back needs no path. The working
  // directory belongs to the whole process, so other threads would see the change too.
  explicit InDirectory(const std::string& dir) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InDirectory() {
    EXPECT_EQ(::fchdir(back_), 0);
    ::close(back_);
  }

 private:
  int back_;
};

TEST(FindOnAbsolutePath, PassesOverEmptyAndRelativeEntries) {
  testutil::TempDir t;
  // Writing a keep file brings its directory into being.
  for (std::string dir : {"work", "work/bin", "abs", "plain", "exec"}) testutil::WriteFile(t / (dir + "/keep"), "");
  for (std::string file : {"work/prog", "work/bin/prog", "abs/prog", "exec/prog"}) {
    testutil::WriteFile(t / file, "#!/bin/sh\n");
    ASSERT_EQ(::chmod((t / file).c_str(), 0755), 0);
  }
  testutil::WriteFile(t / "plain/prog", "not executable\n");
  ASSERT_EQ(::chmod((t / "plain/prog").c_str(), 0644), 0);
  // A directory with execute bits named like the program: a lookup that checked permission alone
  // would take it.
  ASSERT_EQ(::mkdir((t / "abs/dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((t / "abs/dir/prog").c_str(), 0755), 0);
  // From here "." and "bin" both hold an executable prog, so a lookup that followed relative
  // entries would find one and fail the table. Locals are destroyed in reverse order, so the old
  // directory is restored before the temporary one goes.
  InDirectory in(t / "work");
  const std::string abs = t / "abs";
  struct Case {
    std::string path;
    std::string want;  // empty: fails
    int code = 0;
  };
  // An empty entry traditionally means the current directory, and is passed over like other
  // relative ones. A prog that may not be executed does not stop the search: "plain" followed by
  // "exec" finds the second, and "plain" alone gives EACCES rather than ENOENT.
  const Case kCases[] = {
      {".:" + abs, abs + "/prog"},
      {":" + abs, abs + "/prog"},
      {abs + ":", abs + "/prog"},
      {"bin:./bin:../work/bin:" + abs, abs + "/prog"},
      {abs + "/dir:" + abs, abs + "/prog"},
      {".:bin::", "", ENOENT},
      {"", "", ENOENT},
      {t / "plain", "", EACCES},
      {t / "plain" + ":" + t / "exec", t / "exec/prog"},
  };
  for (const Case& c : kCases) {
    auto got = FindOnAbsolutePath(c.path, "prog");
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.path;
      EXPECT_TRUE(IsErrno(got.error(), c.code)) << c.path << ": " << got.error().Message();
    } else {
      ASSERT_TRUE(got) << c.path << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.path;
    }
  }
}

TEST(Run, RunsTheGivenProgramAndNamesArgvZeroInFailures) {
  // The program field decides what runs, while argv[0] is merely the name the child sees, which sh
  // prints as $0. Failures use that name too, as the next call shows.
  auto ran = platform::Run({.argv = {"no-such-name", "-c", "echo $0"}, .program = "/bin/sh"});
  ASSERT_TRUE(ran) << ran.error().Message();
  EXPECT_EQ(ran->out, "no-such-name\n");
  auto missing = platform::Run({.argv = {"prog"}, .program = "/no/such/prog"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "start prog: no such file or directory");
}

}  // namespace
}  // namespace dornic::platform
