// Prints the process ancestry of the helper itself, one process a line:
// "PID STARTED NAME", direct parent first.

#include <cstdio>

#include "proc/ancestry.h"

int main() {
  for (const auto& p : dornic::proc::Ancestry()) std::printf("%d %s %s\n", p.PID, p.Started.c_str(), p.Name.c_str());
  return 0;
}
