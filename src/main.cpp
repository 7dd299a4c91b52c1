#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "output/stream.h"

int main(int argc, char** argv) {
  // The refresh allocates on several threads at once. With the default
  // padding each thread's heap grows a few pages at a time, and every
  // growth changes the address space under the other threads' page faults;
  // growing by 16 MiB at once, and keeping what was freed, avoids most of
  // that. Untouched pages of the padding cost nothing.
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  dornic::output::FdStream out(1, "standard output");
  dornic::output::FdStream err(2, "standard error");
  return dornic::cli::RunProgram(args, std::cin, out, err);
}
