/*
 * Runs ReadBlobs against a small committed repository and checks what it returns for each
 * requested name and when the call as a whole fails. Some tests put a logging script in front of
 * the real git on PATH; it records the names sent and the number of processes started, and can
 * misbehave on its first start. The results separate two levels of failure: an error stored with
 * one name, which leaves the others readable, and an error that replaces the entire map.
 */
#include "gitx/blobs.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "gitx/parse.h"
#include "gitx/scoped_env.h"
#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::gitx {
namespace {

// The limit is inclusive: the file "exact" holds 10 bytes and is read, while "over" holds 11 and
// is refused.
constexpr std::int64_t kLimit = 10;

class ReadBlobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::InitRepo(repo.Path());
    testutil::WriteFile(repo / "exact", "0123456789");
    testutil::WriteFile(repo / "over", "0123456789A");
    testutil::WriteFile(repo / "empty", "");
    // The length 7 is passed explicitly because the literal holds a NUL, which would otherwise end
    // the string after "a".
    testutil::WriteFile(repo / "dir/binary", std::string("a\0\n\r\nb\n", 7));
    testutil::Git(repo.Path(), {"add", "."});
    testutil::Git(repo.Path(), {"commit", "-q", "-m", "files"});
  }

  // A git on PATH that logs its input to sent.log and counts its starts in
  // starts.log before it hands over to the real git; first, when set, is the
  // script of the first start instead.
  std::unique_ptr<FakeGit> loggingGit(const std::string& first = "") {
    // The real git's path is looked up before FakeGit is created. Looked up later, or called by
    // bare name in the script, git could resolve to the script itself.
    auto real = platform::Run({.argv = {"sh", "-c", "command -v git"}});
    std::string git(trimSpace(real->out));
    std::string script = "echo x >> '" + (logs / "starts.log") + "'\n";
    // The start is logged before this test runs, so the first process counts 1 line and runs the
    // substitute, and the second counts 2 and goes on to the real git. A substitute has to end
    // with exit, or the script would carry on to git as well.
    if (!first.empty()) script += "if [ $(wc -l < '" + (logs / "starts.log") + "') = 1 ]; then " + first + "; fi\n";
    // tee copies the input to sent.log while passing it on, and the pipeline's exit status is that
    // of git, its last command.
    script += "tee -a '" + (logs / "sent.log") + "' | '" + git + "' \"$@\"";
    return std::make_unique<FakeGit>(script);
  }
  // The final line feed is trimmed before splitting, so "x\nx\n" counts as 2 starts.
  int starts() { return int(split(trimRight(testutil::ReadFile(logs / "starts.log"), "\n"), '\n').size()); }

  // The logs live outside the repository, so writing them leaves its working tree alone.
  testutil::TempDir repo, logs;
};

TEST_F(ReadBlobsTest, ReadsUpToTheLimitAndReportsEachOtherObject) {
  std::string tree(trimSpace(testutil::Git(repo.Path(), {"rev-parse", "HEAD^{tree}"})));
  std::string commit(trimSpace(testutil::Git(repo.Path(), {"rev-parse", "HEAD"})));
  // Well formed as an object id but absent from the repository, so it must be reported as missing,
  // just like an unknown path.
  const std::string unknown = "0123456789abcdef0123456789abcdef01234567";
  auto got = ReadBlobs(repo.Path(),
                       {"HEAD:exact", "HEAD:over", "HEAD:empty", "HEAD:dir/binary", "HEAD:nope", unknown,
                        "HEAD:no such file.md", tree, commit},
                       kLimit);
  ASSERT_TRUE(got) << got.error().Message();
  // Nine distinct names give nine entries; a name that fails still gets one, with its error set
  // and its data empty.
  ASSERT_EQ(got->size(), 9u);
  EXPECT_EQ(got->at("HEAD:exact").data, "0123456789");
  EXPECT_FALSE(got->at("HEAD:exact").err);
  EXPECT_EQ(got->at("HEAD:empty").data, "");
  EXPECT_FALSE(got->at("HEAD:empty").err);
  EXPECT_EQ(got->at("HEAD:dir/binary").data, std::string("a\0\n\r\nb\n", 7));

  struct Case {
    std::string name;
    // Null for the tree and the commit, where the message text alone is checked.
    const platform::Error* sentinel;
    std::string text;
  };
  const Case cases[] = {
      {"HEAD:over", &ErrBlobTooLarge, "HEAD:over: blob is larger than the size limit"},
      {"HEAD:nope", &ErrBlobMissing, "HEAD:nope: blob is missing"},
      {unknown, &ErrBlobMissing, unknown + ": blob is missing"},
      {"HEAD:no such file.md", &ErrBlobMissing, "HEAD:no such file.md: blob is missing"},
      {tree, nullptr, tree + ": object is not a blob"},
      {commit, nullptr, commit + ": object is not a blob"},
  };
  for (const Case& c : cases) {
    const Blob& b = got->at(c.name);
    EXPECT_EQ(b.err.Message(), c.text);
    EXPECT_EQ(b.data, "") << c.name;
    if (c.sentinel) {
      EXPECT_TRUE(platform::Is(b.err, *c.sentinel)) << c.name;
    }
  }
}

TEST_F(ReadBlobsTest, SendsEachNameOnceToOneProcess) {
  auto git = loggingGit();
  // Five names with two repeats: git must receive the three distinct ones in order of first
  // appearance.
  auto got = ReadBlobs(repo.Path(), {"HEAD:exact", "HEAD:nope", "HEAD:exact", "HEAD:empty", "HEAD:nope"}, kLimit);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 3u);
  EXPECT_EQ(testutil::ReadFile(logs / "sent.log"), "HEAD:exact\nHEAD:nope\nHEAD:empty\n");
  EXPECT_EQ(starts(), 1);
}

TEST_F(ReadBlobsTest, NoNamesRunNoGit) {
  testutil::TempDir empty;
  // With PATH pointing at an empty directory no git can be found, so success shows that none was
  // needed.
  ScopedEnv path("PATH", empty.Path());
  auto got = ReadBlobs(repo.Path(), {}, kLimit);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST_F(ReadBlobsTest, NameWithALineBreakNeverReachesGit) {
  auto git = loggingGit();
  // git cat-file --batch reads one name per line, so this name would arrive as two requests and
  // shift the answers after it. It gets an error of its own while the other name is still read.
  auto got = ReadBlobs(repo.Path(), {"HEAD:exact\nHEAD:over", "HEAD:empty"}, kLimit);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->at("HEAD:exact\nHEAD:over").err.Message(),
            "\"HEAD:exact\\nHEAD:over\": object name holds a line break or NUL");
  EXPECT_FALSE(got->at("HEAD:empty").err);
  EXPECT_EQ(testutil::ReadFile(logs / "sent.log"), "HEAD:empty\n");
}

TEST_F(ReadBlobsTest, OutsideARepositoryTheWholeCallFails) {
  testutil::TempDir plain;
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", plain.Path());
  auto got = ReadBlobs(plain.Path(), {"HEAD:exact", "HEAD:over"}, kLimit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "git cat-file --batch: fatal: not a git repository (or any of the parent directories): .git");
  EXPECT_EQ(ExitCode(got.error()), 128);
}

TEST_F(ReadBlobsTest, BrokenAnswerFailsItsNameAndAFreshProcessTakesTheRest) {
  struct Case {
    std::string first;  // the first process's behaviour
    std::string text;   // the error of the first name
  };
  // A valid answer starts with a line of id, type and size. The cases break it with a line of the
  // wrong shape, a negative size, 5 bytes announced but 2 delivered, and a cut-off header. In the
  // last one the process also writes to stderr and exits with 3, and its own message is reported
  // instead of the EOF. The scripts drain their input before they answer.
  const Case cases[] = {
      {"cat >/dev/null; printf 'garbage\\n'; exit 0",
       "git cat-file --batch in " + repo.Path() + ": HEAD:exact: unexpected answer \"garbage\\n\""},
      {"cat >/dev/null; printf 'a blob -1\\n'; exit 0",
       "git cat-file --batch in " + repo.Path() + ": HEAD:exact: unexpected answer \"a blob -1\\n\""},
      {"cat >/dev/null; printf 'a blob 5\\nab'; exit 0",
       "git cat-file --batch in " + repo.Path() + ": unexpected EOF"},
      {"cat >/dev/null; printf 'a blob'; echo boom >&2; exit 3", "git cat-file --batch: boom"},
  };
  for (const Case& c : cases) {
    // Resets the count, so the next case's script sees its own first start again.
    std::filesystem::remove(logs / "starts.log");
    auto git = loggingGit(c.first);
    auto got = ReadBlobs(repo.Path(), {"HEAD:exact", "HEAD:empty", "HEAD:over"}, kLimit);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->at("HEAD:exact").err.Message(), c.text);
    EXPECT_FALSE(got->at("HEAD:empty").err) << got->at("HEAD:empty").err.Message();
    // This error comes from the second, real process: the later names are answered properly and do
    // not inherit the first one's failure.
    EXPECT_TRUE(platform::Is(got->at("HEAD:over").err, ErrBlobTooLarge));
    EXPECT_EQ(starts(), 2) << c.first;
  }
}

TEST_F(ReadBlobsTest, SilentFirstProcessFailsTheWholeCall) {
  // Without a single byte of answer the call gives up after one start. Compare the cut-off header
  // "a blob" above, which costs just its own name and leads to a second start.
  auto git = loggingGit("cat >/dev/null; exit 0");
  auto got = ReadBlobs(repo.Path(), {"HEAD:exact", "HEAD:empty"}, kLimit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "git cat-file --batch in " + repo.Path() + ": unexpected EOF");
  EXPECT_EQ(starts(), 1);
}

TEST_F(ReadBlobsTest, StreamsManyLargeBlobsWithoutDeadlock) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::string name = "big/f" + std::to_string(i);
    // The sizes run from 20000 to 20299, so answers matched to the wrong names would show.
    // Together they make 6,044,850 bytes, far more than a pipe holds, so the output has to be
    // drained while git is still writing.
    testutil::WriteFile(repo / name, std::string(20000 + i, char('a' + i % 26)));
    names.push_back("HEAD:" + name);
  }
  testutil::Git(repo.Path(), {"add", "."});
  testutil::Git(repo.Path(), {"commit", "-q", "-m", "big"});
  auto got = ReadBlobs(repo.Path(), names, 1 << 20);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), names.size());
  for (int i = 0; i < 300; ++i) EXPECT_EQ(got->at(names[i]).data.size(), std::size_t(20000 + i));
}

}  // namespace
}  // namespace dornic::gitx
