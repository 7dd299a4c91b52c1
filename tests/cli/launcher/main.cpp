// Runs one program as its child and exits with the child's exit code, the
// streams passed through. A run of dornic under it is recorded with this
// short-lived process as the lock's holder, so the tests can stand in for a
// session that is over by the time the next run looks at the lock.
//
//   session_launcher PROGRAM ARGS...

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: session_launcher PROGRAM ARGS...\n", stderr);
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
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
