// The runtime on a real terminal: the harness program runs under a pseudo
// terminal of 40 x 10 cells and the test reads what it writes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr std::string_view kTake = "\x1b[?1049h\x1b[?25l\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr std::string_view kQueries = "\x1b[?2026$p\x1b[?2027$p";
constexpr std::string_view kGiveBack = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[?1049l";

std::string row(int n, std::string_view line) {
  return "\x1b[" + std::to_string(n) + ";1H\x1b[m" + std::string(line) + "\x1b[m\x1b[K";
}

class PtyRun {
 public:
  explicit PtyRun(std::vector<std::string> args = {}) {
    int sync[2];
    if (pipe(sync) != 0) return;
    winsize ws{};
    ws.ws_col = 40;
    ws.ws_row = 10;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      close(sync[1]);
      char b;
      [[maybe_unused]] auto n = read(sync[0], &b, 1);
      std::vector<char*> argv{const_cast<char*>(DORNIC_TUI_HARNESS)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(sync[0]);
    tcgetattr(master_, &before_);
    [[maybe_unused]] auto n = write(sync[1], "g", 1);
    close(sync[1]);
  }

  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void Send(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Reads until the output since the last call holds needle (or the
  // terminal closes); returns that output.
  std::string ReadUntil(std::string_view needle) {
    while (all_.find(needle, mark_) == std::string::npos) {
      pollfd p{master_, POLLIN, 0};
      // A bound so that a broken runtime fails the test instead of hanging it.
      if (poll(&p, 1, 20000) <= 0) break;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      all_.append(buf, static_cast<std::size_t>(n));
    }
    const auto at = all_.find(needle, mark_);
    const std::size_t end = at == std::string::npos ? all_.size() : at + needle.size();
    std::string got = all_.substr(mark_, end - mark_);
    mark_ = end;
    return got;
  }

  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  const termios& Before() const { return before_; }
  int Master() const { return master_; }
  pid_t Pid() const { return pid_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string all_;
  std::size_t mark_ = 0;
};

void expectSameTermios(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

TEST(Pty, TakesTheTerminalDrawsAndGivesItBack) {
  PtyRun run;
  // The start sequence, then the first frame without any answer given.
  const std::string start = run.ReadUntil(row(6, "exec: "));
  ASSERT_TRUE(start.starts_with(std::string(kTake) + std::string(kQueries))) << testing::PrintToString(start);
  EXPECT_EQ(start.find("\x1b]11;?"), std::string::npos);
  EXPECT_NE(start.find(row(1, "harness")), std::string::npos);
  EXPECT_NE(start.find("size: 40x10"), std::string::npos);

  // The terminal's answer arrives later, as a message; cutting by
  // graphemes from then on draws the screen anew.
  run.Send("\x1b[?2027;1$y");
  const std::string report = run.ReadUntil(row(6, "exec: "));
  EXPECT_NE(report.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(report.find(row(3, "mode: 2027=1")), std::string::npos);
  EXPECT_EQ(report.find("\x1b[?2027h"), std::string::npos);  // set already

  // One key redraws only its line.
  run.Send("x");
  const std::string frame = run.ReadUntil(row(2, "key: x"));
  EXPECT_TRUE(frame.ends_with(row(2, "key: x")));
  for (int r : {1, 3, 4, 5, 6}) EXPECT_EQ(frame.find("\x1b[" + std::to_string(r) + ";1H"), std::string::npos) << r;

  // ctrl+c is a key, not a signal; a paste never becomes keys.
  run.Send("\x03");
  run.ReadUntil(row(2, "key: ctrl+c"));
  run.Send("\x1b[200~q\x1b[201~");
  run.ReadUntil(row(2, "key: paste q"));

  run.Send("c");
  EXPECT_NE(run.ReadUntil("\x1b]52;c;Y29waWVk\a").find("\x1b]52;c;Y29waWVk\a"), std::string::npos);

  // The child writes to the normal screen between leaving and re-entering
  // the alternate screen; then the frame is drawn in full.
  run.Send("e");
  const std::string exec = run.ReadUntil(row(6, "exec: ok"));
  const auto child = exec.find("child-output");
  ASSERT_NE(child, std::string::npos) << testing::PrintToString(exec);
  EXPECT_EQ(exec.rfind(kGiveBack, child), child - kGiveBack.size());
  EXPECT_EQ(exec.find(kTake, child), child + std::string_view("child-output").size());
  EXPECT_NE(exec.find(row(1, "harness"), child), std::string::npos);

  run.Send("q");
  const std::string end = run.ReadUntil(kGiveBack);
  EXPECT_TRUE(end.ends_with(kGiveBack));
  // Read once the program has ended: the settings go back after the bytes.
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(run.Master(), &after), 0);
  expectSameTermios(run.Before(), after);
}

TEST(Pty, AsksForTheBackgroundOnlyWhenTold) {
  PtyRun run({"--query-bg"});
  const std::string start = run.ReadUntil(row(6, "exec: "));
  EXPECT_NE(start.find("\x1b]11;?\x1b\\"), std::string::npos);
  run.Send("\x1b]11;rgb:ffff/ffff/ffff\x1b\\");
  run.ReadUntil(row(4, "bg: 255,255,255"));
  run.Send("q");
  run.ReadUntil(kGiveBack);
  EXPECT_EQ(run.Wait(), 0);
}

TEST(Pty, ResizeReportsTheNewSizeAndRepaints) {
  PtyRun run;
  run.ReadUntil(row(6, "exec: "));
  winsize ws{};
  ws.ws_col = 50;
  ws.ws_row = 12;
  ASSERT_EQ(ioctl(run.Master(), TIOCSWINSZ, &ws), 0);
  const std::string frame = run.ReadUntil(row(6, "exec: "));
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(frame.find(row(5, "size: 50x12")), std::string::npos);
  run.Send("q");
  run.ReadUntil(kGiveBack);
  EXPECT_EQ(run.Wait(), 0);
}

TEST(Pty, TerminationSignalGivesTheTerminalBack) {
  PtyRun run;
  run.ReadUntil(row(6, "exec: "));
  termios raw{};
  ASSERT_EQ(tcgetattr(run.Master(), &raw), 0);
  EXPECT_EQ(raw.c_lflag & ECHO, 0u);
  ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
  const std::string end = run.ReadUntil(kGiveBack);
  EXPECT_TRUE(end.ends_with(kGiveBack));
  const int status = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(run.Master(), &after), 0);
  expectSameTermios(run.Before(), after);
}

}  // namespace
