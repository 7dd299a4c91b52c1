// know verify: the failure's counts, and whole runs of the built program
// over Notes whose Refs resolve, break, point into the git directory or at
// ignored files, or lie in retired subtrees.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/know_verify.h"
#include "clitest.h"
#include "index/index.h"
#include "output/error.h"
#include "store/store.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Checks the counts verifyFailure gives, then what know verify prints and returns for whole
// repositories. Most tests write files and Notes through KnowVerify, run the built program and
// compare its streams and exit code. One test calls verifyNotes directly instead, because it has
// to change a file between the index's read and the check.
TEST(VerifyFailure, CountsBrokenAndUnsharedRefsBrokenFirst) {
  auto finding = [](std::string code) {
    knowledge::Finding f;
    f.Code = std::move(code);
    return f;
  };
  const knowledge::Finding broken = finding("broken-ref"), unshared = finding("unshared-ref");
  struct Case {
    std::vector<knowledge::Finding> findings;
    std::string want;
  };
  // The counts go by each finding's code and not by its place: unshared, broken, broken still puts
  // the 2 broken Refs first. A kind with no findings is left out of the text.
  const Case cases[] = {
      {{broken}, "1 Note refs do not resolve"},
      {{unshared}, "1 Note refs name a path a clone lacks"},
      {{unshared, broken, broken}, "2 Note refs do not resolve; 1 Note refs name a path a clone lacks"},
      {{unshared, unshared, broken}, "1 Note refs do not resolve; 2 Note refs name a path a clone lacks"},
  };
  for (const Case& c : cases) EXPECT_EQ(verifyFailure(c.findings), c.want) << c.want;
}

// Each test gets its own repository and a separate home directory, both temporary, and starts the
// program as a process of its own.
class KnowVerify : public ::testing::Test {
 protected:
  KnowVerify() { testutil::NewStoreRepo(repo); }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  void Write(std::string_view rel, std::string_view text) { testutil::WriteFile(fmt::format("{}/{}", repo, rel), text); }
  // A Note whose refs stand one a line, from line 4 of its file on.
  void Note(std::string_view rel, std::vector<std::string> refs, std::string_view extra = "") {
    std::string text = fmt::format("---\ntitle: {}\n{}refs:\n", rel, extra);
    for (const std::string& r : refs) text += "  - " + r + "\n";
    Write(fmt::format(".dornic/knowledge/{}.md", rel), text + "---\n");
  }

  testutil::TempDir dir, home;
  // Built from dir, so it must stay declared after it; members are initialized in the order of
  // their declaration, and the constructor needs the finished path.
  std::string repo = dir.Path() + "/repo";
};

TEST_F(KnowVerify, NoNotesAndResolvingRefsPassSilently) {
  testutil::ExpectOutcome(Run({"know", "verify"}), {"", "", 0}, "empty tree");
  Write("src/app.go", "package main\nfunc Serve() {}\n");
  // The three forms that resolve: a file, a symbol within a file and a directory.
  Note("a", {"src/app.go", "src/app.go#func Serve", "src"});
  testutil::ExpectOutcome(Run({"know", "verify"}), {"", "", 0}, "resolving refs");
  testutil::ExpectOutcome(Run({"know", "verify", "--json"}),
                          {"{\"schema\":1,\"kind\":\"know-verify\",\"data\":[],\"elsewhere\":[],\"warnings\":[]}\n", "", 0},
                          "json");
}

TEST_F(KnowVerify, ListsBrokenAndUnsharedRefsWithTheirLinesThenFails) {
  Write("src/app.go", "package main\n");
  Write(".gitignore", "build/\n");
  // The file exists, so it is reported for being ignored and not for being missing.
  Write("build/out.txt", "x\n");
  // a sorts before b, so its findings come first; within a Note, Ref order.
  Note("b", {"src/gone.go"});
  Note("a", {"src/app.go#Serve", ".git/config", "build/out.txt", "src/app.go"});
  Outcome got = Run({"know", "verify"});
  // The findings go to stdout, the counts and the hint to stderr. The symbol and the missing file
  // make 2 that do not resolve; .git/config and build/out.txt make the other 2.
  testutil::ExpectOutcome(got, {".dornic/knowledge/a.md:4: ref \"src/app.go#Serve\": symbol \"Serve\" is not in the file\n"
                                ".dornic/knowledge/a.md:5: ref \".git/config\": is inside the git directory, which a "
                                "clone does not share\n"
                                ".dornic/knowledge/a.md:6: ref \"build/out.txt\": is ignored by git, so a clone does not "
                                "have it\n"
                                ".dornic/knowledge/b.md:4: ref \"src/gone.go\": no such file or directory\n",
                                "dornic: 2 Note refs do not resolve; 2 Note refs name a path a clone lacks\n"
                                "hint: dornic know verify --help\n",
                                1});
}

TEST_F(KnowVerify, JSONCarriesEachFindingAndTheFailure) {
  Note("a", {"gone.md"});
  Outcome got = Run({"know", "verify", "--json"});
  // With --json the failure stands beside the data on stdout and stderr stays empty, but the exit
  // code is still 1.
  testutil::ExpectOutcome(got, {"{\"schema\":1,\"kind\":\"know-verify\",\"data\":[{\"code\":\"broken-ref\",\"note\":\"a\","
                                "\"path\":\".dornic/knowledge/a.md\",\"line\":4,\"ref\":\"gone.md\",\"message\":\"no such "
                                "file or directory\"}],\"error\":{\"code\":\"invalid\",\"message\":\"1 Note refs do not "
                                "resolve\",\"hint\":\"dornic know verify --help\"},\"elsewhere\":[],\"warnings\":[]}\n",
                                "", 1});
}

TEST_F(KnowVerify, RetiredSubtreesAreExempt) {
  Note("old", {"gone-1.md"}, "retired: true\n");
  // This Note has no mark of its own and is exempt through its parent old, so the count is 1 and
  // not 3.
  Note("old/child", {"gone-2.md"});
  Note("live", {"gone-3.md"});
  Outcome got = Run({"know", "verify"});
  testutil::ExpectOutcome(got, {".dornic/knowledge/live.md:4: ref \"gone-3.md\": no such file or directory\n",
                                "dornic: 1 Note refs do not resolve\nhint: dornic know verify --help\n", 1});
}

// A Note file broken after the index read it: the check stops at that file
// with its located failure, and nothing is listed.
TEST_F(KnowVerify, ANoteFileThatNoLongerParsesEndsTheCheck) {
  Note("a", {"gone.md"});
  Note("b", {"gone.md"});
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  memoryApp m;
  m.a.store = *st;
  auto ix = index::Open(*st, index::ModeRefresh);
  ASSERT_TRUE(ix.has_value()) << ix.error().Message();
  m.a.issueIndex = std::move(*ix);
  Write(".dornic/knowledge/b.md", "---\ntitle: [unclosed\n---\n");
  auto got = verifyNotes(m.a);
  ASSERT_FALSE(got.has_value());
  auto err = output::AsError(got.error());
  EXPECT_EQ(err.Path, ".dornic/knowledge/b.md");
  EXPECT_EQ(err.Line, 2);
  EXPECT_EQ(err.Code, output::CodeInvalid);
}

TEST_F(KnowVerify, RefusesArguments) {
  // An argument is a usage error with code 2, kept apart from the 1 that findings give.
  Outcome got = Run({"know", "verify", "x"});
  EXPECT_EQ(got.code, 2) << got.err;
  EXPECT_EQ(got.out, "");
}

}  // namespace
}  // namespace dornic::cli
