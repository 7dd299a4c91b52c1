// Runs one program as its child and exits with the child's exit code, the
// streams passed through. A run of dornic under it is recorded with this
// short-lived process as the lock's holder, so the tests can stand in for a
// session that is over by the time the next run looks at the lock. With
// --peak it also writes the child's peak resident set size in KiB to FILE:
// started from this small process, the child's peak is its own, where a
// child started straight from a large test program is charged that
// program's size.
//
//   session_launcher [--peak FILE] PROGRAM ARGS...

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* peakFile = nullptr;
  if (argc >= 3 && std::strcmp(argv[1], "--peak") == 0) {
    peakFile = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) {
    std::fputs("usage: session_launcher [--peak FILE] PROGRAM ARGS...\n", stderr);
    return 125;
  }
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execv(argv[1], argv + 1);
    std::perror("session_launcher: exec");
    ::_exit(126);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 125;
  if (peakFile) {
    std::FILE* out = std::fopen(peakFile, "w");
    if (!out) return 125;
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
