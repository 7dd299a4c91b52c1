/*
 * Checks the helpers behind moving and removing a node, then both operations themselves. The first
 * tests feed hand-built values to functions that translate paths, work out a destination, and
 * shape the result and its warnings. The fixture at the end prepares an index over a store on disk
 * and runs moves and removals in sequence, where later steps depend on the names that earlier ones
 * left behind.
 */
#include "cli/mvrm.h"

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "diagnose/finding.h"
#include "output/error.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

// The order of the pairs decides, not their length: i/a/b/c.md takes {"i/a", "i/p/a"} and becomes
// i/p/a/b/c.md, although the later pair for i/a/b would have given i/x/c.md.
TEST(MovedPathIn, TheFirstRenamedDirectoryHoldingThePathWins) {
  const std::vector<tree::DirRename> dirs = {{"i/a", "i/p/a"}, {"i/a/b", "i/x"}, {"c/a", "c/p/a"}};
  struct Case {
    std::string path, want;
  };
  // A match has to start at the front of the path and end at a slash. So i/ab/c.md stays as it is
  // although it begins with the letters i/a, and so does x/i/a/c.md, which holds i/a further in.
  const Case cases[] = {
      {"i/a/b/c.md", "i/p/a/b/c.md"},  // the first pair wins over the longer one
      {"c/a/d.md", "c/p/a/d.md"},
      {"i/a", "i/a"},          // the directory itself is no path below it
      {"i/a.md", "i/a.md"},    // nor is the node file beside it
      {"i/ab/c.md", "i/ab/c.md"},
      {"x/i/a/c.md", "x/i/a/c.md"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(movedPathIn(c.path, dirs), c.want) << c.path;
  EXPECT_EQ(movedPathIn("i/a/c.md", {}), "i/a/c.md");
}

// The flag isReparented tells a missing --parent from one that was given. Both can end in an empty
// Parent: {"a", "b"} without the flag keeps IsReparented false, while "." gives an empty Parent
// with IsReparented true.
TEST(MoveDestination, ArgumentsAndParent) {
  struct Case {
    std::vector<std::string> args;
    std::string parent;
    bool isReparented;
    nodestore::Destination want;
  };
  const Case cases[] = {
      {{"a", "b"}, "", false, {"b", "", false}},
      {{"a"}, "p", true, {"", "p", true}},
      {{"a"}, ".", true, {"", "", true}},
      {{"a", "b"}, ".", true, {"b", "", true}},
      {{"a"}, " p ", true, {"", " p ", true}},  // passed on as given, for resolution
      {{"a"}, "./", true, {"", "./", true}},
  };
  for (const Case& c : cases) {
    auto got = moveDestination(c.args, c.parent, c.isReparented);
    ASSERT_TRUE(got) << c.parent << ": " << got.error().Message();
    EXPECT_EQ(got->ID, c.want.ID) << c.parent;
    EXPECT_EQ(got->Parent, c.want.Parent) << c.parent;
    EXPECT_EQ(got->IsReparented, c.want.IsReparented) << c.parent;
  }
  // Only a wholly blank value is refused, and only when the flag was given; the padded " p " above
  // passes through. The failure has to count as a usage error so that the exit code fits a bad
  // command line.
  for (const std::string blank : {"", " ", "\t \n"}) {
    auto got = moveDestination({"a"}, blank, true);
    ASSERT_FALSE(got) << '"' << blank << '"';
    output::Error e = output::typedFailure(got.error());
    EXPECT_EQ(e.Message, "--parent needs an id or \".\"");
    EXPECT_EQ(e.ExitCode(), output::ExitUsage);
  }
}

// Every kind of line break in a failure text turns into one space, with "\r\n" counting as a
// single break. That keeps one warning to one line: "rmdir i/a:\r\ndirectory\rnot\nempty" reads
// "rmdir i/a: directory not empty".
TEST(CleanupWarnings, OneLinePerDirectory) {
  EXPECT_EQ(cleanupWarnings({{"i/a", 0, "rmdir i/a:\r\ndirectory\rnot\nempty", false}, {"i/b", 0, "busy", false}}),
            (std::vector<std::string>{"i/a: rmdir i/a: directory not empty; the empty directory was not removed",
                                      "i/b: busy; the empty directory was not removed"}));
}

// The rewritten notes arrive as paths and leave as ids, which are the bare file names:
// .dornic/knowledge/k/sub.md is reported as sub, without its directory k.
TEST(MoveResult, CarriesTheRewrittenNotesInEveryForm) {
  nodestore::Moved moved;
  moved.ID = "b";
  moved.Path = ".dornic/issues/b.md";
  moved.ETag = "0123456789abcdef";
  moved.RefsRewritten = {".dornic/knowledge/k.md", ".dornic/knowledge/k/sub.md"};
  output::Result r = moveResult(issueVerbs(), moved);
  EXPECT_EQ(r.Kind, "issue-write");
  EXPECT_EQ(r.Data->dump(),
            R"({"etag":"0123456789abcdef","id":"b","path":".dornic/issues/b.md","refs_rewritten":["k","sub"]})");
  EXPECT_EQ(r.Text, "id: b\npath: .dornic/issues/b.md\netag: 0123456789abcdef\nrefs_rewritten: [k, sub]\n");
  ASSERT_TRUE(r.KV);
  ASSERT_EQ(r.KV->size(), 1u);
  const std::vector<output::KVPair>& pairs = r.KV->front().Pairs;
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs.back().Key, "REFS_REWRITTEN");
  EXPECT_EQ(pairs.back().Value, "[k, sub]");

  // With nothing rewritten, the JSON keeps an empty list and the KV record keeps its key with an
  // empty value, so programs find the same shape each time. Only the text form drops the line.
  moved.RefsRewritten.clear();
  r = moveResult(issueVerbs(), moved);
  EXPECT_EQ(r.Data->dump(), R"({"etag":"0123456789abcdef","id":"b","path":".dornic/issues/b.md","refs_rewritten":[]})");
  EXPECT_EQ(r.Text, "id: b\npath: .dornic/issues/b.md\netag: 0123456789abcdef\n");
  EXPECT_EQ(r.KV->front().Pairs.back().Value, "");
}

// A problem that the index report already holds as a warning comes back as a finding and is not
// repeated among the texts. Here warned matches the first finding, so only unwarned yields a text.
TEST(MovedWarnings, FindingsAndProblemsFollowTheMove) {
  memoryApp m;
  const tree::ErrorRef warned = tree::DuplicateIDError("i/a/x.md", "i/y.md", "x");
  const tree::ErrorRef unwarned = tree::DuplicateIDError("i/a/z.md", "i/a/w.md", "z");
  m.a.indexReport.Warnings = {{"i/a/x.md", 0, *diagnose::TreeKind(*warned), "duplicate id"},
                              {"i/c.md", 3, "parse", "bad"}};
  nodestore::Moved moved;
  // This one pair drives all the translation: i/a/x.md becomes i/p/a/x.md, and in the text for
  // unwarned both paths are rewritten, not just the first.
  moved.ChildrenDirs = {{"i/a", "i/p/a"}};
  tree::Errors problems({warned, unwarned});
  movedWarningsResult got = movedWarnings(m.a, moved, problems);
  EXPECT_EQ(got.findings, (std::vector<diagnose::Finding>{{"i/p/a/x.md", 0, *diagnose::TreeKind(*warned), "duplicate id"},
                                                         {"i/c.md", 3, "parse", "bad"}}));
  EXPECT_EQ(got.texts, std::vector<std::string>{tree::DuplicateIDError("i/p/a/z.md", "i/p/a/w.md", "z")->Message()});
}

// Entries of Unread name the reference keys of the moved kind, while entries of UnreadNotes name
// refs alone. The ending picks the reason: k/n.md is a file that does not parse, k and k/a-sub are
// directories that cannot be read. Each line names the old id, since that is the one that may
// still be referred to.
TEST(MovedUnreadWarnings, NameTheOldIdAndTheKeysOfTheKind) {
  nodestore::Moved moved;
  moved.OldID = "old";
  moved.ID = "new";
  moved.Unread = {"k/bad.md"};
  moved.UnreadNotes = {"k", "k/a-sub", "k/n.md"};
  const std::vector<std::string> notes = movedUnreadWarnings(noteVerbs(), moved);
  EXPECT_EQ(notes, (std::vector<std::string>{"k/bad.md: superseded-by and refs not checked for old: the file does not parse",
                                             "k: refs not checked for old: the directory cannot be read",
                                             "k/a-sub: refs not checked for old: the directory cannot be read",
                                             "k/n.md: refs not checked for old: the file does not parse"}));
  EXPECT_EQ(movedUnreadWarnings(issueVerbs(), moved).front(),
            "k/bad.md: deps and related not checked for old: the file does not parse");
}

TEST(RefsUncheckedWarnings, NameTheKnowledgeDirectoryWithRelativePaths) {
  testutil::TempDir dir;
  memoryApp m;
  m.a.store = testutil::NewStoreRepo(dir.Path());
  // The root is read back from the store so that the message carries the same prefix that gets
  // stripped. Both paths in the message have to lose it, not only the first.
  const std::string root = m.a.store->WorktreeRoot;
  EXPECT_EQ(refsUncheckedWarnings(m.a, "p", platform::New("open " + root + "/a.md and " + root + "/b: busy")),
            std::vector<std::string>{".dornic/knowledge: refs not checked for p: open a.md and b: busy"});
}

// The write groups the bodies record, over a real store and index.
class MoveAndRemoveRecords : public ::testing::Test {
 protected:
  // The node files are written before prepared() runs, so that the index refresh finds them.
  void SetUp() override {
    testutil::NewStoreRepo(dir.Path());
    for (const char* id : {"a", "b"})
      testutil::WriteFile(dir / (std::string(".dornic/issues/") + id + ".md"),
                          "---\ntitle: T\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n");
    testutil::WriteFile(dir / ".dornic/knowledge/k.md", "---\ntitle: K\n---\n");
  }
  // Enters the repository before preparing, because the store is looked up from the working
  // directory. The checks use EXPECT since ASSERT cannot be used in a function that returns a
  // value.
  app& prepared() {
    here.emplace(dir.Path());
    cmd.Annotations[std::string(indexAnnotation)] = "refresh";
    EXPECT_TRUE(prepareIndex(m.a, cmd));
    return m.a;
  }
  // The index stays null when preparing failed, and then there is nothing to close.
  void TearDown() override {
    if (m.a.issueIndex) {
      EXPECT_TRUE(m.a.issueIndex->Close());
    }
  }
  // Members are destroyed in reverse order, so here goes first and dir last; the temporary
  // directory outlives the objects that work inside it.
  testutil::TempDir dir;
  memoryApp m;
  cmdline::Command cmd;
  std::optional<inDirectory> here;
};

// A move of an Issue records the old and the new id, a removal records the one id, and Note writes
// still add a group, but an empty one. The steps build on each other: m exists only because k was
// moved to it.
TEST_F(MoveAndRemoveRecords, IssuesRecordTheirIdsNotesAnEmptyGroup) {
  app& a = prepared();
  ASSERT_TRUE(cli::move(a, issueVerbs(), {"a", "c"}, {}));
  ASSERT_TRUE(cli::remove(a, "b", {}, issueVerbs()));
  ASSERT_TRUE(cli::move(a, noteVerbs(), {"k", "m"}, {}));
  ASSERT_TRUE(cli::remove(a, "m", {}, noteVerbs()));
  EXPECT_EQ(a.writes, (std::vector<std::vector<std::string>>{{"a", "c"}, {"b"}, {}, {}}));
  // A failure records nothing.
  EXPECT_FALSE(cli::remove(a, "nosuch", {}, issueVerbs()));
  EXPECT_FALSE(cli::move(a, noteVerbs(), {"nosuch", "x"}, {}));
  // Still the four groups from above: neither failed call added one, not even an empty one.
  EXPECT_EQ(a.writes.size(), 4u);
}

}  // namespace
}  // namespace dornic::cli
