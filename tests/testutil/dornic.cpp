/*
 * Runs dornic or another program with controlled arguments, environment and input, and compares
 * what came out. An Invocation becomes a platform::Command; plain runs hand it to platform::Run,
 * while the measured run puts a launcher in front and sends the streams through temporary files. A
 * run that cannot start is recorded as a test failure and leaves the code at 0, so that failure
 * alone tells it from a success. Snapshots from before and after a run are compared path by path.
 */
#include "testutil/dornic.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::testutil {

namespace fs = std::filesystem;

std::vector<std::string> FixedEnvironment(const std::string& home) {
  const char* path = std::getenv("PATH");
  return {
      "HOME=" + home,
      "XDG_CONFIG_HOME=" + home + "/.config",
      "GIT_AUTHOR_NAME=Test",
      "GIT_AUTHOR_EMAIL=t@example.com",
      "GIT_COMMITTER_NAME=Test",
      "GIT_COMMITTER_EMAIL=t@example.com",
      "GIT_CONFIG_NOSYSTEM=1",
      "GIT_CONFIG_GLOBAL=/dev/null",
      "TZ=UTC",
      "LC_ALL=C",
      "USER=tester",
      "NO_COLOR=1",
      std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
  };
}

std::string DornicBinary() {
#ifdef DORNIC_BINARY
  return DORNIC_BINARY;
#else
  return "";
#endif
}

namespace {

// The command of inv that runs binary, without its input.
platform::Command commandOf(const std::string& binary, const Invocation& inv) {
  platform::Command cmd;
  cmd.argv = {binary};
  cmd.argv.insert(cmd.argv.end(), inv.args.begin(), inv.args.end());
  cmd.dir = inv.dir;
  // Without a home of its own, the run gets its working directory as HOME.
  std::vector<std::string> env = FixedEnvironment(inv.home.empty() ? inv.dir : inv.home);
  // An added entry replaces the fixed one of its name: a program reads the
  // first of two entries with the same name.
  for (const std::string& added : inv.env) {
    // The name keeps its '=', so "TZ=CET" drops "TZ=UTC" but would leave "TZDIR=x". Each entry
    // needs an '=': npos + 1 wraps to 0, and the empty name would match every entry.
    const std::string name = added.substr(0, added.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(added);
  }
  cmd.env = env;
  return cmd;
}

// The command of inv without its input; no argv when the test program is
// not built to run dornic.
platform::Command dornicCommand(const Invocation& inv) {
  const std::string binary = DornicBinary();
  if (binary.empty()) {
    ADD_FAILURE() << "this test program is not built to run dornic";
    return {};
  }
  return commandOf(binary, inv);
}

Outcome run(platform::Command cmd, const Invocation& inv) {
  // An empty argv comes from dornicCommand, which has already recorded the failure.
  if (cmd.argv.empty()) return {};
  // This is a view of inv.input, so inv must stay alive until Run returns.
  cmd.input = std::string_view(inv.input);
  auto ran = platform::Run(cmd);
  if (!ran) {
    ADD_FAILURE() << "run " << cmd.argv.front() << ": " << ran.error().Message();
    return {};
  }
  return {ran->out, ran->err, ran->exitCode};
}

}  // namespace

Outcome RunDornic(const Invocation& inv) { return run(dornicCommand(inv), inv); }

Outcome RunProgram(const std::string& program, const Invocation& inv) { return run(commandOf(program, inv), inv); }

Measured RunDornicMeasured(const Invocation& inv, const std::string& launcher, const std::string& inputPath) {
  platform::Command cmd = dornicCommand(inv);
  if (cmd.argv.empty()) return {};
  TempDir outputs;
  const std::string outPath = outputs / "out", errPath = outputs / "err", peakPath = outputs / "peak";
  cmd.argv.insert(cmd.argv.begin(), {launcher, "--peak", peakPath});
  const int in = ::open(inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  // Files, unlike pipes, need no reader, so this process can block in waitpid however much the
  // child writes.
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Measured m;
  if (in < 0 || out < 0 || err < 0) {
    ADD_FAILURE() << "open the streams of a measured run: " << std::strerror(errno);
  } else if (auto pid = platform::Spawn(cmd, in, out, err); !pid) {
    ADD_FAILURE() << "run dornic: " << pid.error().Message();
  } else {
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would stay 0 and read as a normal
    // exit with code 0.
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is coded as shells do it: SIGKILL, 9, gives 128 + 9 = 137.
    m.outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Checked first because ReadFile records a test failure for a missing file; without one the
    // peak stays 0.
    if (Exists(peakPath)) m.peakKiB = std::stol(ReadFile(peakPath));
  }
  for (int fd : {in, out, err})
    if (fd >= 0) ::close(fd);
  m.outcome.out = ReadFile(outPath);
  m.outcome.err = ReadFile(errPath);
  return m;
}

namespace {

// A final line feed ends the last line and opens no empty one: "a\n" gives "a", while "a" gives "a
// (no line feed)", so LineDiff can show texts that differ only there.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(std::string(text.substr(start)) + "  (no line feed)");
      break;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace

std::string LineDiff(std::string_view want, std::string_view got) {
  if (want == got) return "";
  const std::vector<std::string> a = splitLines(want), b = splitLines(got);
  // The longest common subsequence of lines, then a walk that marks the rest.
  std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  // lcs[i][j] is the length for the lines from a[i] and b[j] on. It needs the entries below and to
  // the right, so both loops run backwards from the extra row and column of zeros.
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::string out;
  std::size_t i = 0, j = 0;
  // On a tie the added line comes first: want "a\nb\n" and got "a\nc\n" print "  a", "+ c", "- b".
  // The size checks come before the table lookups and keep i + 1 and j + 1 inside it.
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      out += "  " + a[i] + "\n";
      ++i, ++j;
    } else if (j < b.size() && (i == a.size() || lcs[i][j + 1] >= lcs[i + 1][j])) {
      out += "+ " + b[j++] + "\n";
    } else {
      out += "- " + a[i++] + "\n";
    }
  }
  return out;
}

void ExpectOutcome(const Outcome& got, const Outcome& want, std::string_view context) {
  EXPECT_EQ(got.code, want.code) << context << "\nexit code differs; stderr:\n" << got.err;
  EXPECT_EQ(got.out, want.out) << context << "\nstdout (- want, + got):\n" << LineDiff(want.out, got.out);
  EXPECT_EQ(got.err, want.err) << context << "\nstderr (- want, + got):\n" << LineDiff(want.err, got.err);
}

Snapshot TakeSnapshot(const std::string& root, const std::vector<std::string>& excluded) {
  Snapshot snap;
  std::error_code ec;
  // A root that cannot be opened gives an empty snapshot; a later error ends the walk with the
  // entries found so far.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    bool skip = false;
    // The added slash lets the prefix ".git/" match the directory ".git" itself but not
    // ".gitignore".
    for (const std::string& prefix : excluded)
      if ((rel + "/").starts_with(prefix)) skip = true;
    if (skip) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    // lstat describes a link itself, so a link gets no bytes and is not marked as a directory. An
    // entry that vanished since it was listed is left out.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    FileState fsState;
    fsState.mode = st.st_mode & 07777;
    fsState.isDir = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      std::ifstream f(it->path(), std::ios::binary);
      std::ostringstream ss;
      ss << f.rdbuf();
      fsState.bytes = ss.str();
    }
    snap[rel] = std::move(fsState);
  }
  return snap;
}

// Removed and changed paths come first, in path order, then the added ones. A file replaced by a
// directory keeps its path and shows as "~".
std::string SnapshotDiff(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [path, state] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      out += "- " + path + "\n";
    } else if (!(it->second == state)) {
      out += "~ " + path + "\n";
    }
  }
  for (const auto& [path, state] : after)
    if (!before.contains(path)) out += "+ " + path + "\n";
  return out;
}

}  // namespace dornic::testutil
