// The built dornic ui in a terminal: each test starts a private tmux server
// whose socket lies in the test's temporary directory, runs the UI in it,
// sends keys and reads the screen back. Every tmux call names that socket
// and its own empty configuration; the server is stopped by the fixture,
// also after a failure.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::ui {
namespace {

const std::string worktreeHeader =
    "# dornic ui worktree state: written by dornic ui, not meant for editing (ADR 0015).\n";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

class TmuxUI : public ::testing::Test {
 protected:
  testutil::TempDir tmp;
  std::string repo, home, socket;
  std::vector<std::string> env;

  void SetUp() override {
    repo = tmp / "repo";
    home = tmp / "home";
    socket = tmp / "tmux.sock";
    std::filesystem::create_directories(repo);
    testutil::InitRepo(repo);
    ASSERT_EQ(testutil::RunDornic({{"init"}, repo, "", home}).code, 0);
    env = testutil::FixedEnvironment(home);
    env.push_back("TERM=xterm-256color");
  }

  void TearDown() override {
    if (started_) tmux({"kill-server"}, false);  // the server may have ended with its session
  }

  // One tmux call on the private server; its standard output.
  std::string tmux(std::vector<std::string> args, bool mustSucceed = true) {
    args.insert(args.begin(), {"tmux", "-u", "-S", socket, "-f", "/dev/null"});
    auto out = platform::Run({args, repo, env});
    if (mustSucceed) {
      EXPECT_TRUE(out) << (out ? "" : out.error().Message());
      if (out) {
        EXPECT_EQ(out->exitCode, 0) << out->err;
      }
    }
    return out ? out->out : "";
  }

  // Starts dornic ui with the arguments in a 120 × 30 window; its exit code
  // and standard error go to files of the temporary directory.
  void start(const std::string& args, const std::vector<std::string>& extraEnv = {}) {
    std::string command = "cd " + shellQuoted(repo) + " && ";
    for (const auto& e : extraEnv) command += "export " + shellQuoted(e) + "; ";
    command += shellQuoted(testutil::DornicBinary()) + " ui " + args + " 2>" + shellQuoted(tmp / "stderr") + "; echo $? >" +
               shellQuoted(tmp / "exit.tmp") + "; mv " + shellQuoted(tmp / "exit.tmp") + " " + shellQuoted(tmp / "exit");
    tmux({"new-session", "-d", "-x", "120", "-y", "30", command});
    started_ = true;
  }

  void keys(const std::string& k) { tmux({"send-keys", "-t", "0", k}); }

  // The screen once it satisfies ok, polled until a deadline so that a UI
  // that never gets there fails instead of hanging.
  std::vector<std::string> screenWhen(const std::function<bool(const std::vector<std::string>&)>& ok) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> rows;
    while (std::chrono::steady_clock::now() < deadline) {
      rows = splitLines(tmux({"capture-pane", "-p", "-t", "0"}, false));
      if (ok(rows)) return rows;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never got there:\n" << [&] {
      std::string all;
      for (const auto& r : rows) all += r + "\n";
      return all;
    }();
    return rows;
  }

  // The exit code of the UI once it has ended.
  int exitCode() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (testutil::Exists(tmp / "exit")) return std::stoi(testutil::ReadFile(tmp / "exit"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "dornic ui never ended";
    return -1;
  }

  std::vector<std::string> started() {
    return screenWhen([](const auto& rows) { return rows.size() >= 30 && rows[29].starts_with(" lock  free"); });
  }

 private:
  bool started_ = false;
};

TEST_F(TmuxUI, FrameHelpAndQuit) {
  start("");
  auto rows = started();
  ASSERT_GE(rows.size(), 30u);
  EXPECT_TRUE(rows[0].starts_with(" Issues  │  Ready  │  Knowledge  │  Closed ")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with(" · dornic")) << rows[0];
  EXPECT_EQ(rows[1], repeat("─", 41) + "┬" + repeat("─", 78));
  EXPECT_TRUE(rows[29].starts_with(" lock  free · ? help · q quit")) << rows[29];
  EXPECT_TRUE(rows[29].ends_with("───")) << rows[29];

  keys("?");
  rows = screenWhen([](const auto& r) { return r.size() >= 30 && r[2] == "  Keys"; });
  EXPECT_EQ(rows[1], repeat("─", 120));
  EXPECT_TRUE(rows[29].starts_with(" lock  free · esc close · q quit")) << rows[29];

  keys("q");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(testutil::ReadFile(tmp / "stderr"), "");

  std::string config = home + "/.config/dornic/config.yaml";
  EXPECT_EQ(testutil::Mode(config), 0644u);
  auto lines = splitLines(testutil::ReadFile(config));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("# ")) << lines[0];
  for (const auto& l : lines) EXPECT_TRUE(l.empty() || l.starts_with("#")) << l;
}

TEST_F(TmuxUI, TabIsRememberedAndTheTraceIsOwnerOnly) {
  std::string trace = tmp / "trace.log";
  start("", {"DORNIC_UI_TRACE=" + trace});
  started();
  keys("4");
  keys("q");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(testutil::ReadFile(repo + "/.git/dornic/ui-state.yaml"), worktreeHeader + "ui:\n  tab: \"closed\"\n");
  EXPECT_EQ(testutil::Mode(trace), 0600u);
}

TEST_F(TmuxUI, TracePathInAMissingDirectoryFailsBeforeTheScreen) {
  std::string trace = tmp / "missing/trace.log";
  start("", {"DORNIC_UI_TRACE=" + trace});
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(testutil::ReadFile(tmp / "stderr"),
            "dornic: DORNIC_UI_TRACE: " + trace + ": no such file or directory\nhint: dornic ui --help\n");
}

TEST_F(TmuxUI, StdoutThatIsNoTerminalFails) {
  start(">" + shellQuoted(tmp / "stdout"));
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(testutil::ReadFile(tmp / "stdout"), "");
  EXPECT_EQ(testutil::ReadFile(tmp / "stderr"),
            "dornic: dornic ui needs a terminal: stdout is not a terminal\nhint: dornic ui --help\n");
}

TEST(UIWithoutTerminal, StdinFromTheNullDevice) {
  testutil::TempDir tmp;
  std::string repo = tmp / "repo";
  std::filesystem::create_directories(repo);
  testutil::InitRepo(repo);
  ASSERT_EQ(testutil::RunDornic({{"init"}, repo, "", tmp / "home"}).code, 0);
  auto out = platform::Run({{testutil::DornicBinary(), "ui"}, repo, testutil::FixedEnvironment(tmp / "home")});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exitCode, 1);
  EXPECT_EQ(out->out, "");
  EXPECT_EQ(out->err, "dornic: dornic ui needs a terminal: stdin is not a terminal\nhint: dornic ui --help\n");
}

}  // namespace
}  // namespace dornic::ui
