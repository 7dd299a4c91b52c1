// A stand-in for the merge-driver command in the tests: git runs it as
// "<helper> %O %A %B %S %X %Y". It exits 0 after a clean merge, 1 when
// conflicts remain and 2 on a failure, which it prints to standard error.

#include <cstdio>

#include "mergedriver/mergedriver.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s BASE OURS THEIRS BASE-LABEL OURS-LABEL THEIRS-LABEL\n", argv[0]);
    return 2;
  }
  dornic::gitx::MergeLabels labels{argv[4], argv[5], argv[6]};
  auto r = dornic::mergedriver::Merge(argv[1], argv[2], argv[3], labels);
  if (r.err) {
    std::fprintf(stderr, "%s: %s\n", r.failedPath.empty() ? argv[2] : r.failedPath.c_str(), r.err.Message().c_str());
    return 2;
  }
  return r.hasConflict ? 1 : 0;
}
