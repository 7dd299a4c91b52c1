// know update: the superseded-by wording of its failures, and runs in a
// temporary repository: every flag-group refusal, label and Ref edits,
// retirement with successors, replacement pairs then appends, an etag
// conflict, and refusals that leave the file as it was.

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/know.h"
#include "cli/knowrun.h"
#include "lock/locks.h"
#include "ops/errors.h"
#include "store/store.h"
#include "reflist/reflist.h"
#include "tree/resolve.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Checks how know update words its failures and what it leaves in the Note file. The first test
// hands built errors straight to successorFailure; the others go through KnowUpdate, which writes
// release-steps from a fixed text and runs the command on it. Most of them compare the output and
// then the whole file, so a stray change in layout fails as well as a wrong value. Runs within one
// test build on each other, because the file is reset just in SetUp.
TEST(SuccessorFailure, SelfReferenceAtTheFileOthersMappedOrUnchanged) {
  memoryApp m;
  const std::string path = ".dornic/knowledge/a.md";
  // Puts the file's path around an inner error. The expected texts keep that path as a prefix,
  // except where the successor names no Note: there the path is dropped and the inner not-found
  // error decides code, text and hint.
  const auto change = [&](platform::Error inner) { return platform::Error::Make<ops::ChangeError>(path, inner); };
  const platform::Error notFound = platform::Error::Make<tree::NotFoundError>("b");
  struct Case {
    const char* name;
    platform::Error in;
    std::string code, text, hint;
  };
  const Case cases[] = {
      {"itself", change(platform::Error::Make<reflist::Refusal>(reflist::ReasonSelf, "a", "a")), "invalid",
       ".dornic/knowledge/a.md: a cannot be superseded by itself", ""},
      {"names no Note",
       change(platform::Error::Make<reflist::Refusal>(reflist::ReasonNotFound, "b", "a", "", std::vector<std::string>{},
                                                      notFound)),
       "not_found", "id \"b\" not found", "dornic know search <text>"},
      {"another change error", change(platform::New("title is required")), "invalid",
       ".dornic/knowledge/a.md: title is required", ""},
      {"no change error", platform::New("disk full"), "invalid", "disk full", ""},
  };
  for (const Case& c : cases) {
    const output::Error got = output::AsError(successorFailure(m.a, c.in));
    EXPECT_EQ(got.Code, c.code) << c.name;
    EXPECT_EQ(got.Text(), c.text) << c.name;
    EXPECT_EQ(got.Hint, c.hint) << c.name;
  }
}

// tag-format carries the alias tags, so a test can name one successor in two ways.
class KnowUpdate : public KnowRun {
 protected:
  void SetUp() override {
    Store();
    WriteNote("release-steps", original);
    WriteNote("tag-format", "---\ntitle: Tag format\naliases: [tags]\n---\n");
  }
  // The flags follow the fixed id release-steps. input is what the command reads where a flag's
  // value is a single dash, as in --body-append-file -.
  Outcome Update(std::vector<std::string> flags, std::string input = "") {
    std::vector<std::string> args = {"know", "update", "release-steps"};
    args.insert(args.end(), flags.begin(), flags.end());
    return Run(args, std::move(input));
  }
  // Members are initialized before SetUp runs, so SetUp can write this text although it is
  // declared further down. Tests compare against it byte for byte, so its key order and bracketed
  // lists are part of what an edit must preserve.
  const std::string original = "---\ntitle: Release steps\nlabels: [release]\nrefs: [README.md]\n---\n\nBuild with make.\n";
};

TEST_F(KnowUpdate, FlagGroupRefusalsAreUsageErrorsThatWriteNothing) {
  // The first rows pair flags that exclude each other. The later ones are incomplete or repeated:
  // half a replacement pair, --if-match with nothing to change, and --title given twice.
  const std::vector<std::string> cases[] = {
      {"--body-append", "a", "--body-append-file", "-"},
      {"--body-file", "-", "--body-append", "a"},
      {"--body-file", "-", "--body-append-file", "-"},
      {"--body-file", "-", "--body-replace-old", "a", "--body-replace-new", "b"},
      {"--body", "a", "--body-file", "-"},
      {"--body", "a", "--body-append", "b"},
      {"--body", "a", "--body-append-file", "-"},
      {"--body", "a", "--body-replace-old", "a", "--body-replace-new", "b"},
      {"--retire", "--unretire"},
      {"--body-replace-old", "make"},
      {"--body-replace-new", "make"},
      {"--if-match", "0123456789abcdef"},
      {"--title", "a", "--title", "b"},
  };
  for (const auto& flags : cases) {
    const Outcome o = Update(flags);
    EXPECT_EQ(o.code, 2) << flags[0] << " " << o.err;
    EXPECT_EQ(o.out, "") << flags[0];
  }
  // Only --if-match: refused before the Note is looked up.
  testutil::ExpectOutcome(Run({"know", "update", "no-such-note", "--if-match", "x"}),
                          {"", "dornic: know update needs at least one flag that changes the Note\n"
                               "hint: dornic know update --help\n", 2});
  // Pairs are matched by count, so two old texts with one new text are refused before a
  // replacement is tried.
  testutil::ExpectOutcome(Update({"--body-replace-old", "a", "--body-replace-old", "b", "--body-replace-new", "c"}),
                          {"", "dornic: 2 --body-replace-old and 1 --body-replace-new given; give them in pairs\n"
                               "hint: dornic know update --help\n", 2});
  // Nothing restores the file between the runs above, so one comparison at the end covers them
  // all.
  EXPECT_EQ(Note("release-steps"), original);
}

TEST_F(KnowUpdate, LabelAndRefEdits) {
  // Label values split at commas and repeats collapse: ops,release and ops add ops once. release
  // is both added and removed, and the removal wins. A Ref value is not split, so docs/a,b.md
  // stays one Ref and is written in quotes, as a bare comma would divide the list. A Ref to a
  // missing file draws a warning and is still written.
  testutil::ExpectOutcome(
      Masked(Update({"--add-label", "ops,release", "--add-label", "ops", "--remove-label", "release", "--add-ref",
                     "docs/a,b.md", "--remove-ref", "README.md", "--title", "Shipping"})),
      {"warning: .dornic/knowledge/release-steps.md: ref \"docs/a,b.md\": no such file or directory\n"
       "id: release-steps\npath: .dornic/knowledge/release-steps.md\netag: <etag>\n",
       "", 0});
  EXPECT_EQ(Note("release-steps"),
            "---\ntitle: Shipping\nlabels: [ops]\nrefs: [\"docs/a,b.md\"]\n---\n\nBuild with make.\n");
}

TEST_F(KnowUpdate, RetireWithSuccessors) {
  // tags is an alias of tag-format, so both flags name the same Note; it is stored once, under its
  // id.
  ASSERT_EQ(Update({"--retire", "--add-superseded-by", "tags", "--add-superseded-by", "tag-format"}).code, 0);
  EXPECT_EQ(Note("release-steps"), "---\ntitle: Release steps\nlabels: [release]\nrefs: [README.md]\nretired: true\n"
                                   "superseded-by: [tag-format]\n---\n\nBuild with make.\n");
  // --retire=false counts as a change flag and leaves the mark alone.
  ASSERT_EQ(Update({"--retire=false"}).code, 0);
  EXPECT_NE(Note("release-steps").find("retired: true"), std::string::npos);
  // The file holds tag-format, yet removing it by its alias works. The emptied list and the
  // cleared mark take their keys with them, which brings the file back to its first text.
  ASSERT_EQ(Update({"--unretire", "--remove-superseded-by", "tags"}).code, 0);
  EXPECT_EQ(Note("release-steps"), original);
}

TEST_F(KnowUpdate, ReplacementPairsInOrderThenAppends) {
  // Pairs apply one after another: Build with make. becomes Build with ninja., and just then does
  // the second pair find with ninja and give Build using ninja. Applied to the first text alone,
  // the second pair would match nothing. Each append follows as its own paragraph after a blank
  // line.
  ASSERT_EQ(Update({"--body-replace-old", "make", "--body-replace-new", "ninja", "--body-replace-old", "with ninja",
                    "--body-replace-new", "using ninja", "--body-append", "Then tag.", "--body-append", "Then push."})
                .code,
            0);
  EXPECT_EQ(Note("release-steps"),
            "---\ntitle: Release steps\nlabels: [release]\nrefs: [README.md]\n---\n\nBuild using ninja.\n\n"
            "Then tag.\n\nThen push.\n");
  // The input has no final newline; the written file ends with one all the same.
  ASSERT_EQ(Update({"--body-append-file", "-"}, "From stdin").code, 0);
  EXPECT_TRUE(Note("release-steps").ends_with("Then push.\n\nFrom stdin\n"));
}

TEST_F(KnowUpdate, RefusedChangesLeaveTheFileAsItWas) {
  struct Case {
    std::vector<std::string> flags;
    Outcome want;
  };
  // Exit code 3 stands for a Note or body file that is not found, 1 for a change the Note cannot
  // take. In the first row the append is valid, but it must not be written when the replacement
  // before it fails.
  const Case cases[] = {
      {{"--body-replace-old", "nowhere", "--body-replace-new", "x", "--body-append", "More."},
       {"", "dornic: .dornic/knowledge/release-steps.md: --body-replace-old #1 \"nowhere\": the text to replace must "
            "occur exactly once in the body; \"nowhere\" occurs 0 times\nhint: dornic know update --help\n", 1}},
      {{"--title", ""}, {"", "dornic: .dornic/knowledge/release-steps.md:2: title is required\n"
                             "hint: dornic know update --help\n", 1}},
      {{"--add-superseded-by", "release-steps"},
       {"", "dornic: .dornic/knowledge/release-steps.md: release-steps cannot be superseded by itself\n"
            "hint: dornic know update --help\n", 1}},
      {{"--add-superseded-by", "tag-formt"},
       {"", "dornic: id \"tag-formt\" not found; did you mean tag-format?\nhint: dornic know search <text>\n", 3}},
      {{"--add-ref", ".git/config"},
       {"", "dornic: .dornic/knowledge/release-steps.md: ref \".git/config\" is inside the git directory, which a "
            "clone does not share\nhint: dornic know update --help\n", 1}},
      {{"--if-match", "stale", "--add-label", "x"},
       {"", "dornic: .dornic/knowledge/release-steps.md: etag stale does not match the file's etag "
            "<etag>; show the Note again\nhint: dornic know show release-steps\n", 1}},
      {{"--body-file", "missing.md"}, {"", "dornic: missing.md: no such file\nhint: dornic know update --body-file -\n", 3}},
  };
  // Masked is needed because the stale etag message quotes the file's current etag. The label
  // joins the first two flags, so a row needs at least two.
  for (const Case& c : cases) testutil::ExpectOutcome(Masked(Update(c.flags)), c.want, c.flags[0] + " " + c.flags[1]);
  EXPECT_EQ(Note("release-steps"), original);
}

TEST_F(KnowUpdate, TheAgentsBlockIsRefreshedOrItsFailureWarned) {
  // The block must exist before the update. Without it a new title prints no refreshed line, as
  // the label and Ref test shows.
  ASSERT_EQ(Run({"agents"}).code, 0);
  testutil::ExpectOutcome(
      Masked(Update({"--title", "Shipping steps"})),
      {"id: release-steps\npath: .dornic/knowledge/release-steps.md\netag: <etag>\nrefreshed: AGENTS.md\n", "", 0});
  EXPECT_NE(testutil::ReadFile(Repo() + "/AGENTS.md").find("Shipping steps"), std::string::npos);
  // A block that cannot be read leaves the write standing, with a warning.
  testutil::WriteFile(Repo() + "/AGENTS.md", "# Agents\n<!-- BEGIN DORNIC -->\nstale\n");
  testutil::ExpectOutcome(
      Masked(Update({"--title", "Release steps", "--json"})),
      {R"({"schema":1,"kind":"note-write","data":{"etag":"<etag>","id":"release-steps",)"
       R"("path":".dornic/knowledge/release-steps.md"},"elsewhere":[],"warnings":["AGENTS.md:2: <!-- BEGIN DORNIC --> )"
       R"(is never closed by <!-- END DORNIC -->; the dornic block was not refreshed"]})" "\n",
       "", 0});
  EXPECT_EQ(Note("release-steps"), original);
  EXPECT_EQ(testutil::ReadFile(Repo() + "/AGENTS.md"), "# Agents\n<!-- BEGIN DORNIC -->\nstale\n");
}

// A Note write records an empty write group, so another session's Tree lock
// draws the warning even when its purpose names the Note; reading draws none.
TEST_F(KnowUpdate, NoteWritesUnderAnotherSessionsLockWarn) {
  auto st = store::Open(Repo());
  ASSERT_TRUE(st.has_value());
  lock::Claim claim{"release-steps", "ana", "box", "ana", "main"};
  // The claim must be held before the writes below, since they are meant to run into it.
  ASSERT_TRUE(lock::ForWorktree(*st).Acquire(claim, "", false).has_value());
  const std::string warning = "; another session holds this worktree: the write landed, ask the user before writing more\n";
  // A braced list is evaluated from left to right, so the update runs before the add, and both
  // have finished when the loop starts. The lock does not stop either: they exit with 0 and the
  // warning comes first in the output.
  for (const Outcome& o : {Update({"--add-label", "ops"}), Run({"know", "add", "--id", "new-note", "--title", "New"})}) {
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with("warning: ")) << o.out;
    EXPECT_NE(o.out.find(warning), std::string::npos) << o.out;
  }
  // The lock is still held here, so output that opens with the id shows that reading prints no
  // warning ahead of it.
  const Outcome shown = Run({"know", "show", "release-steps", "--brief"});
  EXPECT_TRUE(shown.out.starts_with("id: release-steps\n")) << shown.out;
}

}  // namespace
}  // namespace dornic::cli
