#include <iostream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "output/stream.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  dornic::output::FdStream out(1, "standard output");
  dornic::output::FdStream err(2, "standard error");
  return dornic::cli::Run(args, std::cin, out, err);
}
