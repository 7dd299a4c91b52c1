// The lookup of a program on PATH and the bounded run of a clipboard
// program.

#include <cerrno>
#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "clipboard/writer.h"
#include "platform/path.h"
#include "platform/process.h"

namespace dornic::clipboard {

using platform::Error;
using platform::Result;

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 &&
         ::access(path.c_str(), X_OK) == 0;
}

// A descriptor closed when the value goes away.
struct fd {
  int n = -1;
  fd() = default;
  explicit fd(int n) : n(n) {}
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  ~fd() { reset(); }
  void reset() {
    if (n >= 0) ::close(n);
    n = -1;
  }
};

Error exitError(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? Error() : platform::ExitFailure(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return platform::ExitFailure(128 + WTERMSIG(status), WTERMSIG(status));
  return platform::ExitFailure(128);
}

// Milliseconds left until the deadline, at least 0, rounded up.
int msLeft(Deadline deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return int(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Writes what is left of input when the pipe takes it; closes the pipe at
// the end or when the child stopped reading.
void feed(fd& in, std::string_view input, std::size_t& off) {
  while (in.n >= 0 && off < input.size()) {
    ssize_t w = ::write(in.n, input.data() + off, input.size() - off);
    if (w > 0) {
      off += std::size_t(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      return;
    } else {
      break;  // EPIPE: the program does not read its input
    }
  }
  in.reset();
}

}  // namespace

Result<std::string> LookPath(std::string_view pathList, const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return platform::Fail(ErrNotFound);
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = pathList.find(':', start);
    std::string_view entry = pathList.substr(start, end == std::string_view::npos ? end : end - start);
    std::string dir = entry.empty() ? "." : std::string(entry);
    std::string file = dir + "/" + name;
    if (isExecutableFile(file)) {
      if (!platform::IsAbs(dir))
        return platform::Fail(platform::Wrapped(
            fmt::format("{} is {}, {}", name, file, ErrRelativePathEntry.Message()), {ErrRelativePathEntry}));
      return file;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return platform::Fail(ErrNotFound);
}

Error runProgram(Deadline deadline, std::string_view input, const std::string& path,
                 const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return platform::Wrap(platform::Errno(errno), "pipe");
  fd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null.n < 0) return platform::MakePathError("open", "/dev/null", platform::Errno(errno));

  platform::Command cmd{.argv = {path}};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  auto pid = platform::Spawn(cmd, readEnd.n, null.n, null.n);
  if (!pid) return pid.error();
  readEnd.reset();
  null.reset();

  // The child's end is watched through a pidfd where the kernel has them;
  // without one the wait polls every 10 ms.
  fd child(int(::syscall(SYS_pidfd_open, *pid, 0)));
  int flags = ::fcntl(writeEnd.n, F_GETFL);
  if (flags < 0 || ::fcntl(writeEnd.n, F_SETFL, flags | O_NONBLOCK) < 0) writeEnd.reset();
  std::size_t off = 0;
  feed(writeEnd, input, off);

  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(*pid, &status, WNOHANG);
    if (got == *pid) return exitError(status);
    if (got < 0 && errno != EINTR) return platform::Wrap(platform::Errno(errno), "wait");
    int left = msLeft(deadline);
    if (left == 0) {
      ::kill(*pid, SIGKILL);
      while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
      }
      return ErrTimedOut;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (child.n >= 0) fds[n++] = {child.n, POLLIN, 0};
    if (writeEnd.n >= 0) fds[n++] = {writeEnd.n, POLLOUT, 0};
    int wait = child.n >= 0 ? left : std::min(left, 10);
    if (::poll(fds, n, wait) > 0 && writeEnd.n >= 0) feed(writeEnd, input, off);
  }
}

}  // namespace dornic::clipboard
