#include <cstdio>

// The command line comes later; for now dornic prints its usage.
int main(int, char**) {
  std::fputs("usage: dornic <command> [flags]\n", stderr);
  return 2;
}
