/*
 * Starts programs with posix_spawn and exchanges bytes with them over pipes. spawn is where a
 * child is created; startPiped puts pipes around it for Run and Child, while Spawn hands it the
 * caller's own descriptors. Run goes through the whole cycle of start, drain, close and wait, and
 * draining must come before waiting, since a child blocked on a full output pipe would never end.
 * Child leaves reading and writing to its owner. A descriptor or process id that has been given up
 * is replaced by -1, which makes a repeated close or reap do nothing.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cctype>
#include <cstring>
#include <tuple>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace dornic::platform {

namespace {

// A write to a pipe whose reader has gone must come back as EPIPE, not kill
// this process.
void ignoreSigpipe() {
  // The signal action belongs to the whole process, so it is set once, whichever thread starts the
  // first child.
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Takes the variable by reference to overwrite it with -1: the system reuses descriptor numbers,
// and a second close of the old number could hit a file another thread has just opened.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Decodes a wait status into an exit code and the killing signal.
std::pair<int, int> decodeStatus(int status) {
  // An exit with 3 gives {3, 0}; a death by signal 9 gives {137, 9}.
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), WTERMSIG(status)};
  return {128, 0};
}

Result<int> waitFor(int pid) {
  int status = 0;
  // A signal handled by this process can interrupt the wait; the child is still unreaped then, so
  // the call is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(Wrap(Errno(errno), "wait"));
  }
  return status;
}

// Starts cmd with stdin from inFd (the null device when inFd < 0) and stdout
// and stderr to outFd and errFd. Only the three standard descriptors reach
// the child: everything else this process holds should be close-on-exec.
Result<int> spawn(const Command& cmd, int inFd, int outFd, int errFd) {
  ignoreSigpipe();
  if (cmd.argv.empty()) return Fail(New("start: no program given"));

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (inFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lose the close-on-exec flag, so they survive into the program while
  // the pipe ends they came from are closed.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, cmd.dir.c_str());

  // An ignored SIGPIPE and a blocked signal mask would otherwise pass to the child.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers borrow the strings in cmd, which stay in place until the spawn call returns. Both
  // arrays must end in a null pointer.
  std::vector<char*> argv;
  argv.reserve(cmd.argv.size() + 1);
  for (const std::string& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // An environment that is given but empty still yields the closing null, so the child starts with
  // no variables and does not inherit ours.
  if (cmd.env) {
    envp.reserve(cmd.env->size() + 1);
    for (const std::string& e : *cmd.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  char** env = cmd.env ? envp.data() : environ;
  // The search for argv[0] uses this process's PATH, not one set in cmd.env. The error comes back
  // as the return value, so rc is reported below and not errno.
  int rc = cmd.program.empty() ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env)
                               : posix_spawn(&pid, cmd.program.c_str(), &actions, &attr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) return pid;

  // posix_spawnp reports a failed chdir like a missing program; tell them apart.
  if (!cmd.dir.empty()) {
    struct stat st;
    if (::stat(cmd.dir.c_str(), &st) != 0) return Fail(MakePathError("chdir", cmd.dir, Errno(errno)));
    if (!S_ISDIR(st.st_mode)) return Fail(MakePathError("chdir", cmd.dir, Errno(ENOTDIR)));
  }
  return Fail(Wrap(Errno(rc), "start " + cmd.argv[0]));
}

// Writes the input and reads both outputs until every pipe is closed. The
// input end is non-blocking, so a child that writes much before it reads
// cannot deadlock against us.
Result<> drain(int& inFd, std::string_view input, int& outFd, int& errFd, Output& o) {
  std::size_t off = 0;
  if (inFd >= 0) {
    // With nothing to send, closing at once lets the child read end of file.
    if (input.empty()) {
      closeFd(inFd);
    } else if (int fl = ::fcntl(inFd, F_GETFL); fl < 0 || ::fcntl(inFd, F_SETFL, fl | O_NONBLOCK) < 0) {
      return Fail(Wrap(Errno(errno), "stdin"));
    }
  }
  char buf[65536];
  // Keeps the first error only. The loop goes on after it, so the remaining pipes are still served
  // and the child is not left blocked on them.
  Error failure;
  while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int* owners[3];
    // Open descriptors are packed to the front, so a slot's position does not tell which pipe it
    // is: a null sink marks standard input, and owners lets closeFd reset the right variable.
    std::string* sinks[3] = {nullptr, nullptr, nullptr};
    nfds_t n = 0;
    if (inFd >= 0) fds[n] = {inFd, POLLOUT, 0}, owners[n++] = &inFd;
    if (outFd >= 0) fds[n] = {outFd, POLLIN, 0}, sinks[n] = &o.out, owners[n++] = &outFd;
    if (errFd >= 0) fds[n] = {errFd, POLLIN, 0}, sinks[n] = &o.err, owners[n++] = &errFd;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(Wrap(Errno(errno), "poll"));
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int& fd = *owners[i];
      if (!sinks[i]) {
        std::size_t chunk = std::min<std::size_t>(input.size() - off, sizeof buf);
        ssize_t w = ::write(fd, input.data() + off, chunk);
        if (w > 0) off += std::size_t(w);
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // EPIPE: the child stopped reading, which is its own business.
        if (w < 0 && errno != EPIPE && !failure) failure = Wrap(Errno(errno), "write stdin");
        // Closing after the last byte is what gives the child its end of file; without it, a child
        // that reads to the end would wait forever.
        if (w < 0 || off == input.size()) closeFd(fd);
        continue;
      }
      ssize_t r = ::read(fd, buf, sizeof buf);
      // A read of 0 means that every holder of the write end has closed it, including processes
      // the child started itself.
      if (r > 0) {
        sinks[i]->append(buf, std::size_t(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (r < 0 && !failure) failure = Wrap(Errno(errno), "read output");
        closeFd(fd);
      }
    }
  }
  if (failure) return Fail(failure);
  return {};
}

}  // namespace

std::string ExitError::Message() const {
  // For a killed child the signal decides the text and the exit code is not shown: signal 15 gives
  // "signal: terminated" where the system names it "Terminated".
  if (signal_ == 0) return fmt::format("exit status {}", exitCode_);
  std::string name = ::strsignal(signal_);
  if (!name.empty()) name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
  return "signal: " + name;
}

Error ExitFailure(int exitCode, int signal) { return Error::Make<ExitError>(exitCode, signal); }

// A started child and the parent's ends of its pipes; in is -1 when the
// child reads the null device.
struct started {
  int pid = -1, in = -1, out = -1, err = -1;
};

Result<started> startPiped(const Command& cmd, bool withInput) {
  // The -1 values let closeAll pass over pipes that were not made, whichever of the three calls
  // fails.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* p : {in, out, err}) closeFd(p[0]), closeFd(p[1]);
  };
  if ((withInput && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    // The error is built before closeAll, because close may change errno.
    Error e = Wrap(Errno(errno), "pipe");
    closeAll();
    return Fail(e);
  }
  auto pid = spawn(cmd, in[0], out[1], err[1]);
  // The child has its own copies by now. If ours stayed open, reading its output would never reach
  // end of file, and writing to a child that closed its input would not give EPIPE.
  closeFd(in[0]), closeFd(out[1]), closeFd(err[1]);
  if (!pid) {
    closeFd(in[1]), closeFd(out[0]), closeFd(err[0]);
    return Fail(pid.error());
  }
  // These are bare numbers without a destructor: the caller must close the pipes and reap the
  // process.
  return started{*pid, in[1], out[0], err[0]};
}

Result<Output> Run(const Command& cmd) {
  auto child = startPiped(cmd, cmd.input.has_value());
  if (!child) return Fail(child.error());
  Output o;
  // Without input, child->in is -1 and drain leaves it out, so the empty view is never sent.
  auto drained = drain(child->in, cmd.input.value_or(std::string_view()), child->out, child->err, o);
  // The child is reaped on every way out, so no zombie is left behind.
  closeFd(child->in), closeFd(child->out), closeFd(child->err);
  // With the pipes closed first, a child still writing after a failed drain meets a broken pipe
  // and does not block on a full one, which would hold up this wait.
  auto status = waitFor(child->pid);
  if (!drained) return Fail(drained.error());
  if (!status) return Fail(status.error());
  std::tie(o.exitCode, o.signal) = decodeStatus(*status);
  return o;
}

Result<Child> Child::Start(const Command& cmd) {
  auto child = startPiped(cmd, true);
  if (!child) return Fail(child.error());
  Child c;
  c.pid_ = child->pid;
  c.in_ = child->in;
  c.out_ = child->out;
  c.err_ = child->err;
  return c;
}

// The source is left with -1 everywhere, so its destructor neither closes these pipes nor waits
// for this child.
Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)),
      signal_(o.signal_) {}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // The child held so far is finished first, so an assignment can block until that child exits.
    reap();
    pid_ = std::exchange(o.pid_, -1);
    in_ = std::exchange(o.in_, -1);
    out_ = std::exchange(o.out_, -1);
    err_ = std::exchange(o.err_, -1);
    signal_ = o.signal_;
  }
  return *this;
}

Child::~Child() { reap(); }

void Child::CloseStdin() { closeFd(in_); }

void Child::reap() {
  closeFd(in_), closeFd(out_), closeFd(err_);
  // pid_ is cleared before the wait, so no later call can wait on a number the system may have
  // given to another process.
  if (pid_ >= 0) (void)waitFor(std::exchange(pid_, -1));
}

Result<int> Child::Wait() {
  // Output not yet read is lost here, so the owner reads what it needs before calling Wait.
  closeFd(in_), closeFd(out_), closeFd(err_);
  if (pid_ < 0) return Fail(New("wait: the child was already reaped"));
  auto status = waitFor(std::exchange(pid_, -1));
  if (!status) return Fail(status.error());
  auto [code, sig] = decodeStatus(*status);
  signal_ = sig;
  return code;
}

// The descriptors stay the caller's: they are copied into the child and not closed here.
Result<int> Spawn(const Command& cmd, int inFd, int outFd, int errFd) { return spawn(cmd, inFd, outFd, errFd); }

Result<std::string> FindOnAbsolutePath(std::string_view pathList, std::string_view name) {
  int failure = ENOENT;
  // In "/bin:/usr/bin", of size 13, the entries end at 4 and 13; start then becomes 14 and the
  // loop stops.
  for (std::size_t start = 0; start <= pathList.size();) {
    std::size_t end = std::min(pathList.find(':', start), pathList.size());
    std::string_view dir = pathList.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.front() != '/') continue;
    std::string file = fmt::format("{}/{}", dir, name);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) continue;
    // Directories usually carry the execute bit too, so the file type is checked as well.
    if (S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return file;
    failure = EACCES;
  }
  return Fail(Errno(failure));
}

std::string DefaultSearchPath() {
  std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
  if (n == 0) return "/bin:/usr/bin";
  std::string path(n, '\0');
  ::confstr(_CS_PATH, path.data(), n);
  // The size confstr reports counts the closing null byte, which does not belong in the string.
  path.resize(n - 1);
  return path;
}

std::vector<std::string> Environ() {
  std::vector<std::string> env;
  // environ itself can be null, for instance after clearenv.
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace dornic::platform
