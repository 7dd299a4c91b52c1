#pragma once
// Shared helpers of the command line's unit tests: a run record writing into
// memory, and the working directory changed for one test.

#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/app.h"
#include "output/stream.h"

namespace dornic::cli {

struct memoryApp {
  std::ostringstream out, err;
  output::OStream outStream{out}, errStream{err};
  app a;
  memoryApp() {
    a.stdOut = &outStream;
    a.stdErr = &errStream;
    a.renderer = output::NewRenderer(output::FormatText, outStream, errStream);
  }
};

// Runs the test in dir and goes back afterwards; preparation opens the store
// from the working directory.
class inDirectory {
 public:
  explicit inDirectory(const std::string& dir) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) saved_ = buf;
    EXPECT_EQ(::chdir(dir.c_str()), 0) << dir;
  }
  ~inDirectory() {
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }

 private:
  std::string saved_;
};

}  // namespace dornic::cli
