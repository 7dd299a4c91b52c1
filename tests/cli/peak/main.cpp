// Runs one program as its child and writes the child's peak resident set
// size in KiB to a file, then exits with the child's exit code. The child is
// started from this small process, so its peak is its own: a child started
// straight from a large test program is charged that program's size.
//
//   peak_launcher FILE PROGRAM ARGS...

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak_launcher FILE PROGRAM ARGS...\n", stderr);
    return 125;
  }
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    std::perror("peak_launcher: exec");
    ::_exit(126);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 125;
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 125;
  std::fprintf(out, "%ld\n", usage.ru_maxrss);
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
