/*
 * Runs a model against a terminal from one loop thread, which polls for input, signals and
 * wake-ups. Decoded input and the results of workers and timers all go through post into queue_,
 * with a byte on the wake pipe so that poll returns. drain hands the queue to Update and starts
 * the commands it returns, then draw writes what the renderer yields. open and close bracket the
 * run, and close also undoes an open that failed partway.
 */
#include "tui/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "platform/sighold.h"
#include "tui/decoder.h"
#include "tui/events.h"
#include "tui/renderer.h"

extern char** environ;

namespace dornic::tui {
namespace {

using platform::Errno;
using platform::Error;
using platform::Result;

// Taking the terminal, in this order; giving it back is the reverse.
constexpr std::string_view kTake = "\x1b[?1049h\x1b[?25l\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr std::string_view kGiveBack = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[?1049l";
constexpr std::string_view kModeQueries = "\x1b[?2026$p\x1b[?2027$p";
constexpr std::string_view kGraphemeOn = "\x1b[?2027h";
constexpr std::string_view kGraphemeOff = "\x1b[?2027l";

constexpr int kCaught[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};

// The write end of the running program's signal pipe.
std::atomic<int> signalPipe{-1};

// Runs in signal context, so it only loads an atomic and calls write; the loop acts on the byte
// later. errno is put back because the interrupted code may be about to check it.
void onSignal(int sig) {
  const int saved = errno;
  const int fd = signalPipe.load();
  if (fd >= 0) {
    const auto b = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto n = ::write(fd, &b, 1);
  }
  errno = saved;
}

// One write may take only part: of 10 bytes with 4 accepted, 6 are left for the next turn. A full
// non-blocking descriptor is waited on with no time limit.
Result<> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return platform::Fail(Wrap(Errno(errno), "write to the terminal"));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// One mutex guards the map and the stop flag, and the thread sleeps until the earliest deadline. A
// fire callback runs with that mutex held, so it must not call Start or Stop.
class SystemTimers : public Timers {
 public:
  ~SystemTimers() override { Stop(); }

  void Start(Duration after, std::function<void(Clock::time_point)> fire) override {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    due_.emplace(std::chrono::steady_clock::now() + after, std::move(fire));
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    // The new timer may be due before the one the thread is sleeping for, so it must look again.
    cv_.notify_all();
  }

  void Stop() override {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
      due_.clear();
      cv_.notify_all();
    }
    // Joined outside the lock: loop needs mu_ to leave its wait and see stopped_.
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    while (!stopped_) {
      if (due_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = due_.begin();
      // The deadline is copied: Stop may drop the timer during the wait.
      const auto deadline = first->first;
      if (std::chrono::steady_clock::now() < deadline) {
        cv_.wait_until(lock, deadline);
        continue;
      }
      auto fire = std::move(first->second);
      due_.erase(first);
      // Fired under the lock, so Stop cannot return while one runs.
      fire(Clock::now());
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void(Clock::time_point)>> due_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace

// mu_ guards queue_ and closed_, which workers and the timer thread reach through post. The
// renderer, the decoder and the worker list are used by the loop thread alone.
class Program::Loop {
 public:
  Loop(Model& model, const Options& options) : model_(model), opt_(options) {}

  Result<> Run() {
    if (auto r = open(); !r) {
      close();
      return r;
    }
    Result<> result = run();
    Result<> closed = close();
    if (!result) return result;
    return closed;
  }

 private:
  // The flag lives on the heap because the thread keeps its own pointer to it while the vector may
  // move the Worker.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Records each resource in a member once it is obtained, so that close can release what was
  // taken before a failure.
  Result<> open() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return platform::Fail(Wrap(Errno(errno), "make the wake pipe"));
    wakeRead_ = p[0];
    wakeWrite_ = p[1];
    if (opt_.catchSignals) {
      if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return platform::Fail(Wrap(Errno(errno), "make the signal pipe"));
      sigRead_ = p[0];
      sigWrite_ = p[1];
      signalPipe.store(sigWrite_);
      struct sigaction sa {};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      for (std::size_t i = 0; i < std::size(kCaught); ++i) {
        ::sigaction(kCaught[i], nullptr, &oldActions_[i]);
        // A signal this process was started to ignore stays ignored.
        if (kCaught[i] != SIGWINCH && oldActions_[i].sa_handler == SIG_IGN) continue;
        ::sigaction(kCaught[i], &sa, nullptr);
      }
      signalsCaught_ = true;
    }
    if (opt_.timers) {
      timers_ = opt_.timers;
    } else {
      ownTimers_ = NewSystemTimers();
      timers_ = ownTimers_.get();
    }
    inputOpen_ = opt_.input >= 0;
    if (inputOpen_ && ::isatty(opt_.input) && ::tcgetattr(opt_.input, &saved_) == 0) {
      haveSaved_ = true;
      if (auto r = rawMode(); !r) return r;
    }
    // Set ahead of the write: if that fails halfway, some modes may already be on and close must
    // still reset them.
    terminalTaken_ = true;
    return writeAll(opt_.output, std::string(kTake) + std::string(kModeQueries));
  }

  // Starts from saved_, so retake can call it again with the same result. Without ISIG, ctrl+c
  // arrives as a byte for the decoder instead of a signal. Without OPOST, a line feed keeps its
  // column, which suits a renderer that addresses each row.
  Result<> rawMode() {
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(opt_.input, TCSANOW, &raw) != 0) return platform::Fail(Wrap(Errno(errno), "set raw mode"));
    return {};
  }

  // Gives the terminal back: the modes in reverse order, then the saved
  // terminal settings exactly.
  Result<> release() {
    std::string bytes;
    if (graphemeSet_) bytes += kGraphemeOff;
    bytes += kGiveBack;
    Result<> r = writeAll(opt_.output, bytes);
    if (haveSaved_) ::tcsetattr(opt_.input, TCSANOW, &saved_);
    return r;
  }

  Result<> retake() {
    if (haveSaved_)
      if (auto r = rawMode(); !r) return r;
    std::string bytes(kTake);
    if (graphemeSet_) bytes += kGraphemeOn;
    renderer_.Repaint();
    decoder_.Reset();
    return writeAll(opt_.output, bytes);
  }

  // The order matters. closed_ goes first so late posts are dropped, then the timers stop. The
  // terminal comes back before the joins because a worker may run for long, and the pipes close
  // last because a finishing worker still writes to wakeWrite_.
  Result<> close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    if (timers_) timers_->Stop();
    Result<> r;
    if (terminalTaken_) r = release();
    for (auto& w : workers_) w.thread.join();
    workers_.clear();
    if (signalsCaught_) {
      // The old actions return before the pipe closes, so no handler is left with a closed
      // descriptor.
      for (std::size_t i = 0; i < std::size(kCaught); ++i) ::sigaction(kCaught[i], &oldActions_[i], nullptr);
      signalPipe.store(-1);
    }
    for (int fd : {wakeRead_, wakeWrite_, sigRead_, sigWrite_})
      if (fd >= 0) ::close(fd);
    return r;
  }

  // Called from the loop, the workers and the timer thread. An empty Msg means nothing to report
  // and is dropped. The pipe is non-blocking, and when it is full poll already has bytes to wake
  // on.
  void post(Msg msg) {
    if (!msg) return;
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(std::move(msg));
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wakeWrite_, &b, 1);
  }

  void windowSize(bool always) {
    winsize ws{};
    const int fd = ::isatty(opt_.output) ? opt_.output : opt_.input;
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return;
    if (!always && ws.ws_col == width_ && ws.ws_row == height_) return;
    width_ = ws.ws_col;
    height_ = ws.ws_row;
    post(WindowSizeMsg{width_, height_});
  }

  void reap() {
    std::erase_if(workers_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
  }

  Result<> dispatch(const Cmd& cmd) {
    if (!cmd) return {};
    return std::visit([this](const auto& node) { return this->start(node); }, *cmd.Node());
  }

  Result<> start(const detail::Work& work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The order is post, done, wake. The byte from post may reach the loop before done is set, so
    // the second byte gives reap another pass to collect the thread, also when run returned no
    // message.
    workers_.push_back({std::thread([this, run = work.run, done] {
                          post(run());
                          done->store(true);
                          wake();
                        }),
                        done});
    return {};
  }
  Result<> start(const detail::BatchOf& batch) {
    for (const Cmd& c : batch.cmds)
      if (auto r = dispatch(c); !r) return r;
    return {};
  }
  Result<> start(const detail::TimerOf& timer) {
    timers_->Start(timer.after, [this, fire = timer.fire](Clock::time_point t) { post(fire(t)); });
    return {};
  }
  // Only marks the end: later commands of the same batch still start, and drain and run check the
  // flag afterwards.
  Result<> start(const detail::QuitOf&) {
    quitting_ = true;
    return {};
  }
  Result<> start(const detail::ClearScreenOf&) {
    renderer_.Repaint();
    return {};
  }
  Result<> start(const detail::WriteOf& w) { return writeAll(opt_.output, w.bytes); }
  // Blocks the loop thread until the program ends, so no frame is drawn meanwhile and messages
  // from workers wait in queue_. done is called here, not on a worker.
  Result<> start(const detail::ExecOf& exec) {
    if (auto r = release(); !r) return r;
    Error err = spawnAndWait(exec.argv);
    // A ctrl+c or ctrl+\ meant for the program reached this process too.
    drainSignals(true);
    if (auto r = retake(); !r) return r;
    windowSize(false);
    if (exec.done) post(exec.done(err));
    return {};
  }

  Error spawnAndWait(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return platform::New("no program to run");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (opt_.input >= 0 && opt_.input != 0) posix_spawn_file_actions_adddup2(&fa, opt_.input, 0);
    if (opt_.output != 1) posix_spawn_file_actions_adddup2(&fa, opt_.output, 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def, none;
    // Signals ignored here would stay ignored across the exec, so the child is given default
    // handling and an empty mask.
    sigemptyset(&def);
    for (int s : kCaught) sigaddset(&def, s);
    sigaddset(&def, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return Wrap(Errno(rc), "start " + argv[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return Wrap(Errno(errno), "wait for " + argv[0]);
    }
    if (WIFEXITED(status)) {
      if (WEXITSTATUS(status) == 0) return {};
      return platform::ExitFailure(WEXITSTATUS(status));
    }
    // Follows the shell's convention: a child killed by SIGKILL, signal 9, reports 137.
    if (WIFSIGNALED(status)) return platform::ExitFailure(128 + WTERMSIG(status), WTERMSIG(status));
    return {};
  }

  void wake() {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wakeWrite_, &b, 1);
  }

  // Reads the signals that arrived: SIGWINCH reports the size, a termination
  // signal gives the terminal back and ends the process by that signal.
  // With dropKeyboard, SIGINT and SIGQUIT are dropped.
  void drainSignals(bool dropKeyboard) {
    if (sigRead_ < 0) return;
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::read(sigRead_, buf, sizeof buf)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        const int sig = buf[i];
        if (sig == SIGWINCH) {
          windowSize(false);
        } else if (!(dropKeyboard && (sig == SIGINT || sig == SIGQUIT))) {
          // A change of several files that runs meanwhile ends first.
          platform::WaitForSignalHold();
          // Done here because close is not reached once the raised signal ends the process.
          release();
          struct sigaction sa {};
          sa.sa_handler = SIG_DFL;
          ::sigaction(sig, &sa, nullptr);
          ::raise(sig);
        }
      }
    }
  }

  void act(const Msg& msg) {
    if (auto* size = msg.As<WindowSizeMsg>()) {
      renderer_.SetSize(size->width, size->height);
    } else if (auto* report = msg.As<ModeReportMsg>()) {
      if (report->mode == 2027 && report->setting >= 1 && report->setting <= 3 &&
          renderer_.GetMethod() != Method::Grapheme) {
        renderer_.SetMethod(Method::Grapheme);
        // graphemeSet_ records only a mode turned on here, so one that was already on is not reset
        // at exit. draw sends pendingWrite_ ahead of the first frame measured the new way.
        if (report->setting == 2 && !graphemeSet_) {
          graphemeSet_ = true;
          pendingWrite_ += kGraphemeOn;
        }
      }
    }
  }

  Result<> drain() {
    std::deque<Msg> batch;
    {
      std::lock_guard lock(mu_);
      // Taking the whole queue frees mu_ while Update runs; what is posted meanwhile waits for the
      // next pass.
      batch.swap(queue_);
    }
    for (const Msg& msg : batch) {
      if (quitting_) break;
      act(msg);
      if (auto r = dispatch(model_.Update(msg)); !r) return r;
    }
    return {};
  }

  Result<> draw() {
    std::string bytes = std::move(pendingWrite_);
    pendingWrite_.clear();
    bytes += renderer_.Frame(model_.View());
    if (bytes.empty()) return {};
    return writeAll(opt_.output, bytes);
  }

  void readInput() {
    char buf[4096];
    const ssize_t n = ::read(opt_.input, buf, sizeof buf);
    if (n > 0) {
      for (Msg& m : decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)),
                                  std::chrono::steady_clock::now()))
        post(std::move(m));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // poll gets -1 from now on; a hung-up descriptor would report ready on each turn and spin
      // the loop.
      inputOpen_ = false;  // the end of the input, or the terminal is gone
    }
  }

  Result<> run() {
    windowSize(true);
    if (auto r = dispatch(model_.Init()); !r) return r;
    // The first frame follows the messages already waiting (the window
    // size among them); it never waits for the terminal's answers.
    while (true) {
      if (auto r = drain(); !r) return r;
      if (quitting_) return {};
      if (auto r = draw(); !r) return r;
      reap();
      {
        std::lock_guard lock(mu_);
        if (!queue_.empty()) continue;
      }
      int timeout = -1;
      if (auto deadline = decoder_.Deadline()) {
        // Rounded up, so 0.4 ms left becomes a 1 ms wait, not a run of zero waits. A deadline
        // already past gives 0, because a negative timeout would make poll wait without limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<long long>(left.count(), 0));
      }
      // poll skips negative descriptors, so an absent signal pipe or a closed input keeps its slot
      // and the indexes below hold.
      pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {sigRead_, POLLIN, 0}, {inputOpen_ ? opt_.input : -1, POLLIN, 0}};
      const int n = ::poll(fds, 3, timeout);
      if (n < 0 && errno != EINTR) return platform::Fail(Wrap(Errno(errno), "wait for input"));
      if (fds[0].revents) {
        char buf[256];
        while (::read(wakeRead_, buf, sizeof buf) > 0) {
        }
      }
      if (fds[1].revents) drainSignals(false);
      if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
      // Comes after the read, so bytes that have just arrived reach the decoder before its
      // deadline is applied.
      for (Msg& m : decoder_.Expire(std::chrono::steady_clock::now())) post(std::move(m));
    }
  }

  Model& model_;
  Options opt_;
  Timers* timers_ = nullptr;
  std::unique_ptr<Timers> ownTimers_;
  int wakeRead_ = -1, wakeWrite_ = -1, sigRead_ = -1, sigWrite_ = -1;
  struct sigaction oldActions_[std::size(kCaught)] = {};
  bool signalsCaught_ = false;
  termios saved_{};
  bool haveSaved_ = false, terminalTaken_ = false, inputOpen_ = false;
  bool quitting_ = false, graphemeSet_ = false;
  int width_ = -1, height_ = -1;
  std::string pendingWrite_;

  std::mutex mu_;
  std::deque<Msg> queue_;
  bool closed_ = false;
  std::vector<Worker> workers_;

  Decoder decoder_;
  Renderer renderer_;
};

std::unique_ptr<Timers> NewSystemTimers() { return std::make_unique<SystemTimers>(); }

Program::Program(Model& model, const Options& options) : loop_(std::make_unique<Loop>(model, options)) {}
Program::~Program() = default;

// Meant for one call per Program: closed_ stays true afterwards, and post drops messages from then
// on.
Result<> Program::Run() { return loop_->Run(); }

}  // namespace dornic::tui
