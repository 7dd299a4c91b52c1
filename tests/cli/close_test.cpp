// close run inside this process, with the store changed between two of its
// arguments: another worktree's close that the index has not seen, and an
// index that fails after the first Issue was closed.

#include <filesystem>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/close.h"
#include "clitest.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

class CloseRun : public ::testing::Test {
 protected:
  CloseRun() { testutil::NewStoreRepo(repo); }
  ~CloseRun() override { afterCloseArgument = nullptr; }
  void Issue(std::string_view rel, std::string_view status, std::string_view extra = "") {
    testutil::WriteFile(fmt::format("{}/.dornic/{}.md", repo, rel),
                        fmt::format("---\ntitle: T\nstatus: {}\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n{}---\n",
                                    status, extra));
  }
  int Run(memoryApp& m, std::vector<std::string> args) {
    inDirectory here(repo);
    std::istringstream in;
    return run(m.a, args, in);
  }

  testutil::TempDir dir;
  std::string repo = dir.Path() + "/repo";
};

TEST_F(CloseRun, AnIssueClosedElsewhereIsAlreadyClosed) {
  testutil::WriteFile(repo + "/.dornic/config.yaml", "format: 7\n");
  Issue("issues/a", "open");
  Issue("issues/x", "open");
  const std::string closedX = "---\ntitle: T\nstatus: done\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n"
                              "closed: 2026-10-12T10:00:00Z\nreason: elsewhere\n---\n";
  // Another worktree closed x and its change arrived after this run's
  // refresh: the index still lists x open at its old path.
  afterCloseArgument = [&](app&, std::size_t) {
    std::filesystem::remove(repo + "/.dornic/issues/x.md");
    testutil::WriteFile(repo + "/.dornic/issues-closed/x.md", closedX);
  };
  memoryApp m;
  EXPECT_EQ(Run(m, {"close", "a", "x", "--reason", "done"}), 0) << m.err.str();
  EXPECT_EQ(m.out.str(), "a  closed\nx  already_closed\n");
  EXPECT_EQ(m.err.str(), "");
  EXPECT_EQ(testutil::ReadFile(repo + "/.dornic/issues-closed/x.md"), closedX);
  EXPECT_FALSE(std::filesystem::exists(repo + "/.dornic/issues/a.md"));
}

TEST_F(CloseRun, AFailingIndexStopsTheRunAndIsReportedAlone) {
  Issue("issues/a", "open");
  Issue("issues/b", "open");
  afterCloseArgument = [](app& a, std::size_t) { ASSERT_TRUE(a.issueIndex->Close().has_value()); };
  memoryApp m;
  EXPECT_EQ(Run(m, {"close", "a", "b", "--reason", "done"}), 1);
  EXPECT_EQ(m.out.str(), "");
  EXPECT_EQ(m.err.str(), fmt::format("dornic: {}/.git/dornic/index.db: begin read: sql: database is closed\n"
                                     "hint: dornic close --help\n",
                                     repo));
  // The Issue closed before the failure stays closed; the other is untouched.
  const std::string a = testutil::ReadFile(repo + "/.dornic/issues-closed/a.md");
  EXPECT_TRUE(a.starts_with("---\ntitle: T\nstatus: done\n")) << a;
  EXPECT_TRUE(std::filesystem::exists(repo + "/.dornic/issues/b.md"));
}

}  // namespace
}  // namespace dornic::cli
