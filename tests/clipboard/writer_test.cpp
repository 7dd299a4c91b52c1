/*
 * Checks how a Writer picks a clipboard program, refuses some, runs the one chosen and reports
 * failures. The first tests put fakes in place of the environment, the PATH lookup and the run,
 * which shows the order of lookups and the exact input without starting a process. LookPath and
 * realPath are then tested on real directories and symlinks. The RealClipboard tests join the
 * parts, running shell scripts found through a PATH made for the test. Across both groups, a
 * missing program lets the search go on, while a refused or failed one ends it.
 */
#include "clipboard/writer.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/realpath.h"
#include "testutil/testutil.h"

namespace dornic::clipboard {
namespace {

using platform::Error;
using platform::Result;

// A run the fake Run recorded.
struct ranProgram {
  std::string path;
  // Holds the arguments alone; the program is in path and is not repeated as a first argument.
  std::vector<std::string> args;
  std::string input;
  bool operator==(const ranProgram&) const = default;
};

// A writer over fakes: lookups answer from found (missing names are not
// found), runs are recorded and answer runErr.
struct fakeSystem {
  // A value may itself be an error, which lets a test make a lookup fail in another way than not
  // found.
  std::map<std::string, Result<std::string>> found;
  std::map<std::string, std::string> env;
  std::vector<std::string> looked;
  std::vector<ranProgram> ran;
  // A default Error means success, so runs succeed unless a test sets this.
  Error runErr;

  // The callbacks capture this, so the fakeSystem must stay in place and outlive the Writer.
  // Writers made from the same fake share its records.
  Writer writer(std::string os = "linux") {
    Writer w;
    w.OSName = std::move(os);
    // An unset variable reads as an empty string, and checking first keeps the lookup from
    // inserting an entry into env.
    w.Getenv = [this](const std::string& name) { return env.contains(name) ? env[name] : ""; };
    w.LookPath = [this](const std::string& name) -> Result<std::string> {
      looked.push_back(name);
      if (auto it = found.find(name); it != found.end()) return it->second;
      return platform::Fail(ErrNotFound);
    };
    w.Run = [this](Deadline, std::string_view input, const std::string& path, const std::vector<std::string>& args) {
      ran.push_back({path, args, std::string(input)});
      return runErr;
    };
    return w;
  }
};

// The sentinel is wrapped so that platform::Is still finds it behind the message.
Result<std::string> relativeEntry(const std::string& name) {
  return platform::Fail(platform::Wrapped(name + " is ./" + name, {ErrRelativePathEntry}));
}

TEST(WriterCandidates, FollowTheSystemAndWayland) {
  struct Case {
    std::string os, wayland;
    std::vector<std::string> want;
  };
  const std::vector<std::string> unixSet = {"xclip", "xsel", "termux-clipboard-set", "clip.exe"};
  std::vector<std::string> withWayland = unixSet;
  // Wayland adds wl-copy in front of the Unix set and removes nothing, so the X11 programs remain
  // as later choices.
  withWayland.insert(withWayland.begin(), "wl-copy");
  // WAYLAND_DISPLAY matters on linux here, but changes nothing on darwin or windows. An empty list
  // for windows is expected, since it writes without a program.
  const Case cases[] = {
      {"linux", "", unixSet},         {"linux", "wayland-0", withWayland}, {"freebsd", "", unixSet},
      {"illumos", "", unixSet},       {"darwin", "wayland-0", {"pbcopy"}}, {"plan9", "", {}},
      {"windows", "wayland-0", {}},
  };
  for (const auto& c : cases) {
    fakeSystem sys;
    sys.env["WAYLAND_DISPLAY"] = c.wayland;
    std::vector<std::string> got;
    for (const auto& cand : sys.writer(c.os).candidates()) got.push_back(cand.program);
    EXPECT_EQ(got, c.want) << c.os << " " << c.wayland;
  }
  fakeSystem sys;
  auto all = sys.writer().candidates();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (candidate{"xclip", {"-in", "-selection", "clipboard"}}));
  EXPECT_EQ(all[1], (candidate{"xsel", {"--input", "--clipboard"}}));
}

TEST(WriteNative, RunsTheFirstProgramFoundWithTheText) {
  fakeSystem sys;
  sys.found["xsel"] = "/usr/bin/xsel";
  sys.found["clip.exe"] = "/mnt/c/clip.exe";
  EXPECT_FALSE(sys.writer().WriteNative("héllo"));
  // xclip is missing, so the search moves on to xsel and stops; clip.exe is available too but is
  // never looked up.
  EXPECT_EQ(sys.looked, (std::vector<std::string>{"xclip", "xsel"}));
  EXPECT_EQ(sys.ran, (std::vector<ranProgram>{{"/usr/bin/xsel", {"--input", "--clipboard"}, "héllo"}}));

  fakeSystem wayland;
  wayland.env["WAYLAND_DISPLAY"] = "wayland-0";
  wayland.found["wl-copy"] = "/usr/bin/wl-copy";
  wayland.found["xclip"] = "/usr/bin/xclip";
  EXPECT_FALSE(wayland.writer().WriteNative("x"));
  EXPECT_EQ(wayland.ran, (std::vector<ranProgram>{{"/usr/bin/wl-copy", {}, "x"}}));

  fakeSystem mac;
  mac.found["pbcopy"] = "/usr/bin/pbcopy";
  EXPECT_FALSE(mac.writer("darwin").WriteNative("x"));
  EXPECT_EQ(mac.ran, (std::vector<ranProgram>{{"/usr/bin/pbcopy", {}, "x"}}));
}

TEST(WriteNative, RefusalsStopTheSearch) {
  struct Case {
    std::string name;
    Result<std::string> xclip;
    std::string want;
  };
  // A relative path is caught at two points: the lookup may report a relative PATH entry as an
  // error, or succeed with a path that is itself relative.
  const Case cases[] = {
      {"relative entry", relativeEntry("xclip"),
       "clipboard: program refused: xclip is found through a relative PATH entry"},
      {"relative result", std::string("bin/xclip"),
       "clipboard: program refused: xclip resolves to the relative path bin/xclip"},
  };
  for (const auto& c : cases) {
    fakeSystem sys;
    sys.found["xclip"] = c.xclip;
    // An acceptable xsel is on offer, so a refusal treated like a missing program would show up as
    // a second lookup and a run.
    sys.found["xsel"] = "/usr/bin/xsel";
    Error err = sys.writer().WriteNative("x");
    EXPECT_TRUE(platform::Is(err, ErrRefused)) << c.name;
    EXPECT_EQ(err.Message(), c.want) << c.name;
    EXPECT_EQ(sys.looked, (std::vector<std::string>{"xclip"})) << c.name;
    EXPECT_TRUE(sys.ran.empty()) << c.name;
  }
}

TEST(WriteNative, AFailedRunDoesNotFallBack) {
  fakeSystem sys;
  sys.found["xclip"] = "/usr/bin/xclip";
  sys.found["xsel"] = "/usr/bin/xsel";
  Error cause = platform::ExitFailure(1);
  sys.runErr = cause;
  Error err = sys.writer().WriteNative("x");
  EXPECT_EQ(err.Message(), "clipboard: /usr/bin/xclip: exit status 1");
  // The cause must stay reachable through the wrapping, not merely appear in the message.
  EXPECT_TRUE(platform::Is(err, cause));
  EXPECT_EQ(sys.ran.size(), 1u);
}

TEST(WriteNative, NothingFoundIsNoProgram) {
  // On linux and darwin the candidates are looked up and missed; plan9 has none to look up. The
  // result is the same error.
  for (std::string os : {"linux", "darwin", "plan9"}) {
    fakeSystem sys;
    Error err = sys.writer(os).WriteNative("x");
    EXPECT_EQ(err, ErrNoProgram) << os;
    EXPECT_TRUE(sys.ran.empty()) << os;
  }
}

TEST(WriteNative, WindowsWritesThroughItsClipboard) {
  fakeSystem sys;
  // This entry would be picked if windows went through the program search; the empty looked list
  // shows that it does not.
  sys.found["xclip"] = "/usr/bin/xclip";
  Writer w = sys.writer("windows");
  std::string written;
  w.WriteWindows = [&](std::string_view text) {
    written = text;
    return Error();
  };
  EXPECT_FALSE(w.WriteNative("text"));
  EXPECT_EQ(written, "text");
  EXPECT_TRUE(sys.looked.empty());
  // Without a native callback there is no fallback to programs, even though xclip could be found.
  w.WriteWindows = nullptr;
  EXPECT_EQ(w.WriteNative("text"), ErrNoProgram);
}

TEST(WriteTmux, LoadsTheBufferOnlyInsideTmux) {
  fakeSystem outside;
  outside.found["tmux"] = "/usr/bin/tmux";
  // With TMUX unset this is a success that does nothing, so tmux is not even looked up.
  EXPECT_FALSE(outside.writer().WriteTmux("x"));
  EXPECT_TRUE(outside.looked.empty());

  fakeSystem inside;
  inside.env["TMUX"] = "/tmp/tmux-1/default,1,0";
  inside.found["tmux"] = "/usr/bin/tmux";
  EXPECT_FALSE(inside.writer().WriteTmux("copied"));
  // The final "-" makes tmux read the buffer from standard input, which is why the text is passed
  // as input and not as an argument.
  EXPECT_EQ(inside.ran, (std::vector<ranProgram>{{"/usr/bin/tmux", {"load-buffer", "-w", "-"}, "copied"}}));

  fakeSystem missing;
  missing.env["TMUX"] = "x";
  Error err = missing.writer().WriteTmux("x");
  // The error matches both sentinels, so a caller can test for no program in general or for the
  // failed lookup behind it.
  EXPECT_TRUE(platform::Is(err, ErrNoProgram));
  EXPECT_TRUE(platform::Is(err, ErrNotFound));
  EXPECT_EQ(err.Message(),
            "clipboard: no clipboard program available: tmux not available: executable file not found in $PATH");

  fakeSystem relative;
  relative.env["TMUX"] = "x";
  relative.found["tmux"] = relativeEntry("tmux");
  err = relative.writer().WriteTmux("x");
  EXPECT_TRUE(platform::Is(err, ErrRefused));
  EXPECT_FALSE(platform::Is(err, ErrNoProgram));
  EXPECT_TRUE(relative.ran.empty());
}

TEST(Writer, RunIsBoundedByTheTimeOut) {
  using std::chrono::milliseconds;
  fakeSystem sys;
  sys.found["xclip"] = "/usr/bin/xclip";
  // A zero Timeout selects the default runTimeout; any other value tried here is used as given.
  for (auto [timeout, want] : {std::pair{milliseconds(0), runTimeout}, {milliseconds(250), milliseconds(250)}}) {
    Writer w = sys.writer();
    w.Timeout = timeout;
    auto before = std::chrono::steady_clock::now();
    std::optional<Deadline> deadline;
    std::chrono::steady_clock::time_point ran;
    w.Run = [&](Deadline d, std::string_view, const std::string&, const std::vector<std::string>&) {
      ran = std::chrono::steady_clock::now();
      deadline = d;
      return Error();
    };
    EXPECT_FALSE(w.WriteNative("x"));
    ASSERT_TRUE(deadline);
    // The deadline is set somewhere between before and ran, so it can be bounded from both sides
    // without a tolerance. With 250 ms, set 3 ms after before and 2 ms ahead of the run, the
    // differences are 253 and 248.
    EXPECT_GE(*deadline - before, want) << timeout.count();
    EXPECT_LE(*deadline - ran, want) << timeout.count();
  }
}

void writeExecutable(const std::string& path, std::string_view text) {
  testutil::WriteFile(path, text);
  // A failed ASSERT returns from this helper alone; the calling test carries on.
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

TEST(LookPath, TakesTheFirstExecutableRegularFile) {
  testutil::TempDir tmp;
  writeExecutable(tmp / "a/prog", "#!/bin/sh\n");
  testutil::WriteFile(tmp / "plain/prog", "not executable");
  std::filesystem::create_directories(tmp / "dir/prog");
  writeExecutable(tmp / "b/prog", "#!/bin/sh\n");
  std::string cwd = std::filesystem::current_path();
  // The relative entry leads to a directory that does hold an executable prog, so those cases fail
  // because of the entry's form and not because nothing is there.
  std::string rel = *platform::Rel(cwd, tmp / "b");

  struct Case {
    std::string path;
    std::optional<std::string> want;  // nullopt: not found
    bool isRelative = false;
  };
  // A file without the execute bit and a directory named prog are passed over. A relative entry
  // that is reached ends the search, even with a good directory after it, and one behind unusable
  // entries is still reported.
  const Case cases[] = {
      {tmp / "plain:" + tmp / "dir:" + tmp / "a:" + tmp / "b", tmp / "a/prog"},
      {tmp / "b:" + tmp / "a", tmp / "b/prog"},
      {tmp / "plain:" + tmp / "dir", std::nullopt},
      {"", std::nullopt},
      {rel + ":" + tmp / "a", std::nullopt, true},
      {tmp / "plain:" + rel, std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto got = LookPath(c.path, "prog");
    if (c.want) {
      // On failure the error text stands in for the path, so a mismatch prints the reason instead
      // of dereferencing an empty result.
      EXPECT_EQ(got ? *got : "error: " + got.error().Message(), *c.want) << c.path;
      continue;
    }
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(platform::Is(got.error(), ErrRelativePathEntry), c.isRelative) << c.path;
    EXPECT_EQ(platform::Is(got.error(), ErrNotFound), !c.isRelative) << c.path;
  }
}

TEST(RealPath, ResolvesTheExistingPrefix) {
  testutil::TempDir tmp;
  // The temporary directory may itself lie behind a symlink, so the expected paths start from its
  // resolved form.
  std::string real = *platform::RealPath(tmp.Path());
  std::filesystem::create_directories(tmp / "real/sub");
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "link");
  struct Case {
    std::string in, want;
  };
  // Symlinks are resolved as far as the path exists and the missing rest is appended, so
  // link/missing/deeper becomes real/missing/deeper. Doubled slashes, ".." and a trailing slash
  // are removed as well.
  const Case cases[] = {
      {tmp / "link/sub", real + "/real/sub"},
      {tmp / "link/missing/deeper", real + "/real/missing/deeper"},
      {tmp / "link//sub/../sub/", real + "/real/sub"},
      {"/nonexistent-root-dir/x/../y", "/nonexistent-root-dir/y"},
  };
  for (const auto& c : cases) EXPECT_EQ(realPath(c.in).value_or("(failed)"), c.want) << c.in;
}

TEST(RealPath, FailsWhereAPrefixCannotBeResolved) {
  testutil::TempDir tmp;
  // The link points to itself. Resolving it must fail with ELOOP rather than count as a missing
  // part to be appended.
  std::filesystem::create_symlink("loop", tmp / "loop");
  auto real = realPath(tmp / "loop/missing");
  ASSERT_FALSE(real) << *real;
  EXPECT_TRUE(platform::IsErrno(real.error(), ELOOP)) << real.error().Message();
}

// A repository and a directory outside it, with fake clipboard programs
// that write their input to a file and say where they ran.
class RealClipboard : public ::testing::Test {
 protected:
  testutil::TempDir outside, repo;
  // Initialised from outside, so it has to be declared after it.
  std::string out = outside / "copied";

  // The script copies its standard input to out and its own path to out.program; extra is appended
  // as further shell lines. If out does not exist afterwards, no such program ran.
  std::string fakeProgram(const std::string& path, std::string_view extra = "") {
    writeExecutable(path, fmt::format("#!/bin/sh\ncat > '{}'\necho \"$0\" > '{}.program'\n{}", out, out, extra));
    return path;
  }
  Writer writer(const std::string& path) {
    Writer w;
    w.OSName = "linux";
    w.Root = repo.Path();
    // Everything but PATH reads as empty, so a Wayland session on the machine running the tests
    // cannot put wl-copy first.
    w.Getenv = [path](const std::string& name) { return name == "PATH" ? path : ""; };
    return w;
  }
  std::string real(const std::string& path) { return *platform::RealPath(path); }
};

TEST_F(RealClipboard, RunsAProgramOutsideTheWorkingTree) {
  std::string xclip = fakeProgram(outside / "bin/xclip");
  EXPECT_FALSE(writer(outside / "bin").WriteNative("selected text"));
  EXPECT_EQ(testutil::ReadFile(out), "selected text");
  EXPECT_EQ(testutil::ReadFile(out + ".program"), xclip + "\n");
}

TEST_F(RealClipboard, RefusesAProgramInsideTheWorkingTree) {
  fakeProgram(repo / "tools/xclip");
  fakeProgram(outside / "bin/xsel");
  std::filesystem::create_directories(outside / "links");
  // The link lies outside the repository but leads into it, so the check has to use the resolved
  // path and not the directory found in PATH.
  std::filesystem::create_symlink(repo / "tools/xclip", outside / "links/xclip");
  for (std::string dir : {repo / "tools", outside / "links"}) {
    Error err = writer(dir + ":" + outside / "bin").WriteNative("x");
    EXPECT_TRUE(platform::Is(err, ErrRefused)) << dir;
    EXPECT_EQ(err.Message(), fmt::format("clipboard: program refused: xclip resolves to {}, inside the working tree {}",
                                         real(repo / "tools/xclip"), real(repo.Path())))
        << dir;
    EXPECT_FALSE(testutil::Exists(out)) << dir;
  }
}

TEST_F(RealClipboard, RefusesARelativePathEntryAndTriesNoOther) {
  fakeProgram(outside / "rel/xclip");
  fakeProgram(outside / "bin/xsel");
  // The directory holds a working xclip, so the relative form of its PATH entry is what causes the
  // refusal.
  std::string rel = *platform::Rel(std::filesystem::current_path().string(), outside / "rel");
  Error err = writer(rel + ":" + outside / "bin").WriteNative("x");
  EXPECT_EQ(err.Message(), "clipboard: program refused: xclip is found through a relative PATH entry");
  EXPECT_FALSE(testutil::Exists(out));
}

TEST_F(RealClipboard, WaitsForTheProgramNotForWhatItLeavesRunning) {
  // Like xclip, the program leaves a child behind that keeps running with
  // the descriptors it inherited.
  fakeProgram(outside / "bin/xclip", fmt::format("sleep 30 &\necho $! > '{}'\n", outside / "left"));
  Writer w = writer(outside / "bin");
  // Shorter than the 30 seconds the child sleeps: waiting for the child to close its inherited
  // descriptors would run into the time-out and fail the test.
  w.Timeout = std::chrono::seconds(20);
  EXPECT_FALSE(w.WriteNative("kept"));
  EXPECT_EQ(testutil::ReadFile(out), "kept");
  ::kill(std::stoi(testutil::ReadFile(outside / "left")), SIGKILL);
}

TEST_F(RealClipboard, StopsAProgramAtTheTimeOut) {
  // exec replaces the shell with sleep, so the process being stopped is the sleeper itself. It
  // never reads its input.
  writeExecutable(outside / "bin/xclip", "#!/bin/sh\nexec sleep 30\n");
  Writer w = writer(outside / "bin");
  w.Timeout = std::chrono::milliseconds(200);
  Error err = w.WriteNative(std::string(1 << 20, 'x'));  // more than the pipe holds: the write blocks too
  EXPECT_TRUE(platform::Is(err, ErrTimedOut));
  EXPECT_EQ(err.Message(), fmt::format("clipboard: {}: {}", outside / "bin/xclip", ErrTimedOut.Message()));
}

TEST_F(RealClipboard, AFailingProgramReportsItsExit) {
  // The script exits without reading its input, so writing to it may fail as well; the exit status
  // is what must be reported.
  writeExecutable(outside / "bin/xclip", "#!/bin/sh\nexit 3\n");
  Error err = writer(outside / "bin").WriteNative("x");
  EXPECT_EQ(err.Message(), fmt::format("clipboard: {}: exit status 3", outside / "bin/xclip"));
}

}  // namespace
}  // namespace dornic::clipboard
