// The changes to Issues on other branches through the built program: show,
// list and ready report a branch's change, and git lists the branches only
// for a run that reports them.

#include <gtest/gtest.h>

#include "cli/storerun.h"
#include "gitx/scoped_env.h"

namespace dornic::cli {
namespace {

class Elsewhere : public StoreRun {
 protected:
  void SetUp() override {
    Store();
    write("open");
    testutil::Git(Repo(), {"add", "-A"});
    testutil::Git(Repo(), {"commit", "-q", "-m", "x"});
    testutil::Git(Repo(), {"checkout", "-q", "-b", "topic"});
    write("active");
    testutil::Git(Repo(), {"commit", "-q", "-am", "x started"});
    testutil::Git(Repo(), {"checkout", "-q", "-"});
  }
  void write(std::string_view status) {
    testutil::WriteFile(Repo() + "/.dornic/issues/x.md",
                        "---\ntitle: X\nstatus: " + std::string(status) +
                            "\ntype: task\npriority: 2\ncreated: 2024-01-01T00:00:00Z\n---\nBody.\n");
  }
  // The runs of git for-each-ref that list the branches.
  static std::size_t branchListings(const gitx::RecordingGit& log) {
    std::size_t n = 0;
    for (const std::string& run : log.Runs())
      if (run.starts_with("for-each-ref --format=")) n++;
    return n;
  }
};

TEST_F(Elsewhere, ShowListAndReadyReportTheChangeOnABranch) {
  const std::string line = "elsewhere: x: active on topic (unmerged)\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "x"}, {"list"}, {"ready"}, {"show", "x", "--json"}}) {
    testutil::Outcome o = Run(args);
    EXPECT_EQ(o.code, 0) << args[0];
    EXPECT_EQ(o.err, "") << args[0];
    if (args.back() == "--json")
      EXPECT_NE(o.out.find(R"("elsewhere":[{"id":"x","branch":"topic","change":"modified","status":"active",)"
                           R"("path":".dornic/issues/x.md"}])"),
                std::string::npos)
          << o.out;
    else
      EXPECT_TRUE(o.out.ends_with(line)) << args[0] << "\n" << o.out;
  }
}

TEST_F(Elsewhere, BranchesAreListedOnlyForARunThatReportsThem) {
  gitx::RecordingGit log;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "x", "--no-elsewhere"}, {"show", "x", "--kv"}, {"list", "--no-elsewhere"},
        {"ready", "--no-elsewhere"}, {"check"}}) {
    EXPECT_EQ(Run(args).code, 0) << args[0];
    EXPECT_EQ(branchListings(log), 0u) << args[0] << " " << args.back();
  }
  testutil::Outcome shown = Run({"show", "x"});
  EXPECT_TRUE(shown.out.ends_with("elsewhere: x: active on topic (unmerged)\n")) << shown.out;
  EXPECT_EQ(branchListings(log), 1u);
  // A show that fails before it reaches the scan still waits for the
  // listing it started.
  EXPECT_EQ(Run({"show", "nothing"}).code, 3);
  EXPECT_EQ(branchListings(log), 2u);
}

}  // namespace
}  // namespace dornic::cli
