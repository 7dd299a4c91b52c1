// The node size limit at both ends of a write: body files and standard input
// are read only one byte past 1 MiB, and no write, single or in a batch,
// leaves a node file larger than 1 MiB that every reader would refuse. A
// batch is read only one byte past 64 MiB.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/storerun.h"
#include "cli/writes.h"
#include "nodefile/read.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

class BodySize : public StoreRun {
 protected:
  void SetUp() override {
    Store();
    ASSERT_EQ(Run({"create", "--id", "a", "--title", "A", "--body", "b"}).code, 0);
    ASSERT_EQ(Run({"know", "add", "--id", "n", "--title", "N", "--body", "b"}).code, 0);
  }
  // A file of size bytes with no data blocks: reading it whole costs its
  // size in memory, but not on disk.
  std::string Sparse(std::int64_t size) {
    std::string path = dir / "sparse";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }
};

// Far below what reading any of these inputs whole would take, far above
// what such a run adds to an ordinary run's peak in either build.
constexpr long peakMarginKiB = 128 * 1024;

TEST_F(BodySize, BodyInputsPastTheLimitFailAtOnceAndWriteNothing) {
  const std::string sparse = Sparse(std::int64_t(512) << 20);
  struct Case {
    std::vector<std::string> args;
    std::string input;  // the file on standard input; empty: none
    std::string err;
  };
  const Case kCases[] = {
      {{"create", "--id", "z", "--title", "Z", "--body-file", "/dev/zero"}, "",
       "dornic: /dev/zero: file is larger than 1 MiB\nhint: dornic create --help\n"},
      {{"create", "--id", "z", "--title", "Z", "--body-file", sparse}, "",
       "dornic: " + sparse + ": file is larger than 1 MiB\nhint: dornic create --help\n"},
      {{"create", "--id", "z", "--title", "Z", "--body-file", "-"}, "/dev/zero",
       "dornic: read stdin: file is larger than 1 MiB\nhint: dornic create --help\n"},
      {{"update", "a", "--body-append-file", "/dev/zero"}, "",
       "dornic: /dev/zero: file is larger than 1 MiB\nhint: dornic update --help\n"},
      {{"update", "a", "--body-append-file", "-"}, "/dev/zero",
       "dornic: read stdin: file is larger than 1 MiB\nhint: dornic update --help\n"},
      {{"know", "add", "--id", "z", "--title", "Z", "--body-file", "/dev/zero"}, "",
       "dornic: /dev/zero: file is larger than 1 MiB\nhint: dornic know add --help\n"},
      {{"know", "update", "n", "--body-file", sparse}, "",
       "dornic: " + sparse + ": file is larger than 1 MiB\nhint: dornic know update --help\n"},
      {{"know", "update", "n", "--body-append-file", "/dev/zero"}, "",
       "dornic: /dev/zero: file is larger than 1 MiB\nhint: dornic know update --help\n"},
  };
  const long ordinaryKiB =
      testutil::RunDornicMeasured({{"show", "a"}, Repo(), "", home.Path()}, DORNIC_LAUNCHER).peakKiB;
  ASSERT_GT(ordinaryKiB, 0);
  const testutil::Snapshot before = Snap();
  for (const Case& c : kCases) {
    std::string context = c.args[0] + " " + c.args.back() + " < " + c.input;
    testutil::Measured m = testutil::RunDornicMeasured({c.args, Repo(), "", home.Path()}, DORNIC_LAUNCHER, c.input);
    testutil::ExpectOutcome(m.outcome, Outcome{"", c.err, 1}, context);
    EXPECT_LT(m.peakKiB, ordinaryKiB + peakMarginKiB) << context;
    EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "") << context;
  }
  // The JSON error names the file as given.
  Outcome json = Run({"update", "a", "--body-append-file", "/dev/zero", "--json"});
  EXPECT_EQ(json.out,
            R"({"schema":1,"kind":"error","error":{"code":"invalid","message":"file is larger than 1 MiB",)"
            R"("path":"/dev/zero","hint":"dornic update --help"},"elsewhere":[],"warnings":[]})"
            "\n");
}

TEST_F(BodySize, WritesThatWouldPassTheLimitAreRefusedAndWriteNothing) {
  // A body of exactly the limit is read; with the front matter around it the
  // file would be larger.
  const std::string full = dir / "full.txt";
  testutil::WriteFile(full, std::string(nodefile::MaxNodeFileSize, 'x'));
  const std::string batch = dir / "batch.yaml";
  testutil::WriteFile(batch, "- op: create\n  id: q\n  title: Q\n- op: log\n  id: a\n  text: " +
                                 std::string(nodefile::MaxNodeFileSize, 'y') + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {{"create", "--id", "z", "--title", "Z", "--body-file", full},
       "dornic: .dornic/issues/z.md: the file would be 1048661 bytes, larger than 1 MiB\n"
       "hint: dornic create --help\n"},
      {{"update", "a", "--body-append-file", full},
       "dornic: .dornic/issues/a.md: the file would be 1048664 bytes, larger than 1 MiB\n"
       "hint: dornic update --help\n"},
      {{"know", "add", "--id", "z", "--title", "Z", "--body-file", full},
       "dornic: .dornic/knowledge/z.md: the file would be 1048595 bytes, larger than 1 MiB\n"
       "hint: dornic know add --help\n"},
      {{"know", "update", "n", "--body-append-file", full},
       "dornic: .dornic/knowledge/n.md: the file would be 1048598 bytes, larger than 1 MiB\n"
       "hint: dornic know update --help\n"},
      {{"apply", batch},
       "dornic: " + batch + ":4: operation 2 (log): .dornic/issues/a.md: the file would be 1048691 bytes, larger "
       "than 1 MiB\nhint: dornic apply --help\n"},
  };
  const testutil::Snapshot before = Snap();
  for (const Case& c : kCases) {
    testutil::ExpectOutcome(Run(c.args), Outcome{"", c.err, 1}, c.args[0]);
    EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "") << c.args[0];
  }
  // The ordinary body beside it is written whole.
  testutil::WriteFile(full, std::string(1000, 'x'));
  ASSERT_EQ(Run({"update", "a", "--body-append-file", full}).code, 0);
  EXPECT_NE(testutil::ReadFile(Repo() + "/.dornic/issues/a.md").find(std::string(1000, 'x')), std::string::npos);
}

TEST_F(BodySize, BatchesPastTheLimitFailBeforeAnythingIsParsed) {
  const std::string big = Sparse(std::int64_t(MaxBatchFileSize) + 1);
  const testutil::Snapshot before = Snap();
  testutil::ExpectOutcome(Run({"apply", big}),
                          {"", "dornic: " + big + ": file is larger than 64 MiB\nhint: dornic apply --help\n", 1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
  // A stream without end: the run ends only if the read stops at the limit.
  auto endless = platform::Run({.argv = {"sh", "-c", "yes | \"$0\" apply -", testutil::DornicBinary()},
                                .dir = Repo(),
                                .env = testutil::FixedEnvironment(home.Path())});
  ASSERT_TRUE(endless) << endless.error().Message();
  testutil::ExpectOutcome({endless->out, endless->err, endless->exitCode},
                          {"", "dornic: read stdin: file is larger than 64 MiB\nhint: dornic apply --help\n", 1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
}

}  // namespace
}  // namespace dornic::cli
