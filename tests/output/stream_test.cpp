#include "output/stream.h"

#include <csignal>

#include <unistd.h>

#include <gtest/gtest.h>

#include "output/render.h"

namespace dornic::output {
namespace {

TEST(FdStream, WritesEverythingAndAClosedPipeIsAFailedWrite) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdStream out(fds[1], "standard output");
  ASSERT_TRUE(out.Write("hello\n"));
  char buf[16] = {};
  ASSERT_EQ(::read(fds[0], buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "hello\n");

  ::close(fds[0]);
  auto r = out.Write("more\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "write standard output: broken pipe");
  // The renderer's failure ends the run with exit code 1.
  auto renderer = NewRenderer(FormatJSON, out, out);
  EXPECT_EQ(Exit(*renderer, Errorf(CodeNotFound, "x")), ExitError);
  ::close(fds[1]);
}

}  // namespace
}  // namespace dornic::output
