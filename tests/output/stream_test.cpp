/*
 * Checks FdStream on a real pipe and on a bad descriptor: a reader that went away counts as
 * success, while the bad descriptor's error is returned.
 */
#include "output/stream.h"

#include <csignal>

#include <unistd.h>

#include <gtest/gtest.h>

#include "output/render.h"

namespace dornic::output {
namespace {

TEST(FdStream, WritesEverythingAndAClosedPipeEndsTheOutputQuietly) {
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test process; ignored,
  // the write fails with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdStream out(fds[1], "standard output");
  ASSERT_TRUE(out.Write("hello\n"));
  // Zero-filled, so the 6 bytes read are followed by the terminator that the string comparison
  // needs.
  char buf[16] = {};
  ASSERT_EQ(::read(fds[0], buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "hello\n");

  ::close(fds[0]);
  auto r = out.Write("more\n");
  EXPECT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(out.Write("and more\n"));
  // The rendering of a failure succeeds, so the run keeps the failure's own
  // exit code.
  auto renderer = NewRenderer(FormatJSON, out, out);
  EXPECT_EQ(Exit(*renderer, Errorf(CodeNotFound, "x")), ExitNotFound);
  ::close(fds[1]);
}

TEST(FdStream, AnyOtherWriteFailureIsReturned) {
  FdStream out(-1, "standard output");
  auto r = out.Write("x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "write standard output: bad file descriptor");
}

}  // namespace
}  // namespace dornic::output
