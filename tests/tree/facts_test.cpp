/*
 * Checks how nodes and walk problems become FileFact records. Nodes go through readContentFacts,
 * which calls a content reader and yields usable or unusable facts, failures and rejected aliases.
 * Files the walk left out go through ClaimOnlyFacts, whose pieces are tested first: claimOnlyFact
 * for a single path, outermostOrphanDirs to choose directories and listOrphanFiles to list what
 * lies below them. Temporary directories and a hooked disk supply the links, fifos and refused
 * listings.
 */
#include "tree/facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/path.h"
#include "tree/fixture.h"
#include "tree/walk.h"

namespace dornic::tree {
namespace {

using platform::Is;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testutil::TempDir;
using testutil::WriteFile;
using namespace tree::testing;

// Cuts base and the slash after it, so each path must lie below base. Entries that are not regular
// files get a " !regular" mark, which lets one list check both order and kind.
std::vector<std::string> paths(const std::vector<OrphanFile>& files, const std::string& base) {
  std::vector<std::string> out;
  for (const OrphanFile& f : files) out.push_back(f.Path.substr(base.size() + 1) + (f.IsRegular ? "" : " !regular"));
  return out;
}

TEST(ReadContentFacts, ReadsEveryNodeAndDropsTheSubtreeOfAVanishedFile) {
  // Walk order: every parent before its children.
  const std::vector<Node> nodes = {
      {"a", "r/a.md", "", {}},           {"gone", "r/gone.md", "", {}}, {"c", "r/gone/c.md", "gone", {}},
      {"d", "r/gone/c/d.md", "c", {}},   {"e", "r/a/e.md", "a", {}},    {"bad", "r/bad.md", "", {}},
      {"broken", "r/broken.md", "", {}}, {"fail", "r/fail.md", "", {}},
  };
  // Runs parallel to nodes: one root for each node, at the same index.
  const std::vector<std::string> roots(nodes.size(), "r");
  auto content = [](const std::string& path) -> platform::Result<Content> {
    // A file that no longer exists takes its descendants with it: c names gone as its parent and d
    // names c, so 3 of the 8 nodes drop out and 5 remain.
    if (path == "r/gone.md") return platform::Fail(Gone(path));
    // Unlike a vanished file, one that cannot be read keeps its node and fact; the error is
    // recorded beside them.
    if (path == "r/fail.md") return platform::Fail(Denied(path));
    if (path == "r/a.md") return Content{{"x", "y"}, ParsedFile, true};
    // One invalid and one repeated alias: the file is not usable.
    if (path == "r/bad.md") return Content{{"ok", "No", "ok"}, ParsedFile, true};
    if (path == "r/broken.md") return Content{{"q", "Q"}, UnparsedFile, true};
    return Content{{}, ParsedFile, true};
  };
  // One worker reads in turn, four read every node at once: the facts are
  // the same.
  for (std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    contentFacts cf = readContentFacts(nodes, roots, "issue", content, workers);
    EXPECT_TRUE(cf.isGoneMet);
    std::vector<std::string> ids;
    for (const Node& n : cf.nodes) ids.push_back(n.ID);
    EXPECT_THAT(ids, ElementsAre("a", "e", "bad", "broken", "fail"));
    ASSERT_EQ(cf.facts.size(), 5u);
    EXPECT_EQ(cf.facts[0], (FileFact{"r/a.md", "a", "", "r", "r", {"x", "y"}, ParsedFile, true, WalkOrigin}));
    // Dir is the directory of the file itself, r/a, while Root stays the store root r.
    EXPECT_EQ(cf.facts[1], (FileFact{"r/a/e.md", "e", "a", "r/a", "r", {}, ParsedFile, true, WalkOrigin}));
    // Of ok, No, ok the fact keeps a single ok, and the rejected entries turn IsUsable off
    // although the reader returned true.
    EXPECT_EQ(cf.facts[2], (FileFact{"r/bad.md", "bad", "", "r", "r", {"ok"}, ParsedFile, false, WalkOrigin}));
    // A rejected alias makes the file unusable, reported or not.
    EXPECT_EQ(cf.facts[3], (FileFact{"r/broken.md", "broken", "", "r", "r", {"q"}, UnparsedFile, false, WalkOrigin}));
    EXPECT_EQ(cf.facts[4], (FileFact{"r/fail.md", "fail", "", "r", "r", {}, UnreadFile, true, WalkOrigin}));
    // A parsed file's node keeps its aliases as listed; a broken one none.
    EXPECT_THAT(cf.nodes[2].Aliases, ElementsAre("ok", "No", "ok"));
    EXPECT_THAT(cf.nodes[3].Aliases, IsEmpty());
    // Only the parsed file's alias problems are reported.
    EXPECT_THAT(Texts(cf.rejected, ""),
                ElementsAre(R"(r/bad.md: invalid alias "No": must use only a-z, 0-9, dots and hyphens)",
                            R"(r/bad.md: alias "ok" is listed twice)"));
    ASSERT_EQ(cf.failures.size(), 1u);
    // Failures are keyed by position in the kept nodes, not in the input: fail was at index 7 and
    // stands at 4 once the three vanished nodes are gone.
    EXPECT_EQ(cf.failures.begin()->first, 4u);
    EXPECT_TRUE(Is(cf.failures.begin()->second, platform::ErrPermission));
  }
}

TEST(ReadContentFacts, WithoutAReaderEveryFileIsUnreadAndUsable) {
  // The empty reader means nothing is opened, so r/a.md need not exist. Its fact is UnreadFile but
  // still usable, as no alias was rejected.
  contentFacts cf = readContentFacts({{"a", "r/a.md", "", {}}}, {"r"}, "issue", {});
  ASSERT_EQ(cf.facts.size(), 1u);
  EXPECT_EQ(cf.facts[0], (FileFact{"r/a.md", "a", "", "r", "r", {}, UnreadFile, true, WalkOrigin}));
  EXPECT_FALSE(cf.isGoneMet);
}

TEST(ClaimOnlyFact, OnlyNodeFileNamesWithValidIDs) {
  // Such a fact carries only what the path tells: no parent, no root, no aliases, and never
  // usable.
  EXPECT_EQ(claimOnlyFact("r/d/x.md"),
            (FileFact{"r/d/x.md", "x", "", "r/d", "", {}, UnreadFile, false, ClaimOnlyOrigin}));
  // In turn: no suffix, an upper-case id, an upper-case suffix, an empty id, and .md not at the
  // end.
  for (const char* path : {"r/d/x", "r/d/X.md", "r/d/x.MD", "r/.md", "r/x.md.txt"})
    EXPECT_FALSE(claimOnlyFact(path)) << path;
}

TEST(OutermostOrphanDirs, KeepsOnlyDirectoriesInsideNoOther) {
  Errors problems;
  auto orphan = [](std::string path) { return std::make_shared<const Error>(path, "", "", ErrOrphanDirectory); };
  // r/a is given twice but comes out once, and it covers r/a/b/c. r/ab shares only leading text
  // with r/a, not a path element, so it stays. The result is sorted whatever the input order.
  for (const char* p : {"r/b", "r/a/b/c", "r/a", "r/ab", "r/a"}) problems.push_back(orphan(p));
  // Any other kind of problem is passed over, so r/c is missing from the result.
  problems.push_back(std::make_shared<const Error>("r/c", "", "", ErrNotRegular));
  // Counts as an orphan directory because this error answers to ErrOrphanDirectory.
  problems.push_back(DuplicateIDDirectoryError("r/d", "d"));
  EXPECT_THAT(outermostOrphanDirs(problems), ElementsAre("r/a", "r/ab", "r/b", "r/d"));
}

TEST(ListOrphanFiles, FilesBeforeSubdirectoriesDepthFirst) {
  TempDir t;
  std::string d = t / "d";
  WriteFile(d + "/b.md", "");
  WriteFile(d + "/a.md", "");
  WriteFile(d + "/.hidden.md", "");
  WriteFile(d + "/.hid/h.md", "");
  WriteFile(d + "/notes.txt", "");
  WriteFile(d + "/sub/c.md", "");
  WriteFile(d + "/sub/deep/e.md", "");
  // A directory whose name ends in .md is entered like any other and not listed as a file.
  WriteFile(d + "/dir.md/inside.md", "");
  Symlink(d + "/a.md", d + "/link.md");
  nodefile::Disk disk;
  orphanListing got = listOrphanFiles(disk, d);
  // Within a directory names come sorted, files first: a, b and link, then dir.md and sub. Dot
  // names and notes.txt are left out, and the link is listed but marked.
  EXPECT_THAT(paths(got.files, t.Path()), ElementsAre("d/a.md", "d/b.md", "d/link.md !regular", "d/dir.md/inside.md",
                                                      "d/sub/c.md", "d/sub/deep/e.md"));
  EXPECT_THAT(got.failures, IsEmpty());

  // A directory that is not there gives an empty listing, not a failure.
  orphanListing missing = listOrphanFiles(disk, t / "nothing");
  EXPECT_THAT(missing.files, IsEmpty());
  EXPECT_THAT(missing.failures, IsEmpty());
}

TEST(ListOrphanFiles, KeepsWhatItCouldListBesideAFailure) {
  TempDir t;
  std::string d = t / "d";
  WriteFile(d + "/a.md", "");
  WriteFile(d + "/sub/c.md", "");
  WriteFile(d + "/zed/z.md", "");
  HookedDisk disk;
  // Refuses only d/sub; returning nullopt lets the real disk answer, so zed, listed after sub,
  // shows that the listing goes on.
  disk.onReadDir = [&](const std::string& p, int) -> std::optional<platform::Error> {
    if (p == d + "/sub") return Denied(p);
    return std::nullopt;
  };
  orphanListing got = listOrphanFiles(disk, d);
  EXPECT_THAT(paths(got.files, t.Path()), ElementsAre("d/a.md", "d/zed/z.md"));
  ASSERT_EQ(got.failures.size(), 1u);
  EXPECT_EQ(got.failures[0].Message(), "open " + d + "/sub: permission denied");
}

// Refused node files claim their ids without being read; node files below
// the outermost left-out directories claim their ids and, when regular, the
// aliases the reader finds. Nothing of this fails.
TEST(ClaimOnlyFacts, RefusedFilesThenFilesBelowLeftOutDirectories) {
  TempDir t;
  std::string r = t / "issues";
  // One byte over the limit, so the walk refuses the file by size.
  WriteFile(r + "/big.md", std::string(nodefile::MaxNodeFileSize + 1, 'x'));
  Fifo(r + "/p.md");
  // A name without .md claims no id, so this link yields no fact; neither do Bad.md and Nope.md,
  // whose ids are invalid.
  Symlink(r + "/big.md", r + "/lnk");
  WriteFile(r + "/Bad.md", "");
  // No o.md stands beside o, so the whole directory is left out. Of xa Bad xa only one xa is
  // claimed.
  WriteFile(r + "/o/x.md", "aliases: xa Bad xa");
  // The first line makes the reader report UnparsedFile, yet ya is still claimed.
  WriteFile(r + "/o/deep/y.md", "broken\naliases: ya");
  WriteFile(r + "/o/Nope.md", "");
  WriteFile(r + "/o/fail.md", "aliases: lost");
  // Not a regular file, so it is never read: sym claims its id but not the alias xa listed in its
  // target.
  Symlink(r + "/o/x.md", r + "/o/sym.md");
  auto walked = Walk({r});
  ASSERT_TRUE(walked);
  auto content = [&](const std::string& path) -> platform::Result<Content> {
    // A failing read costs only the aliases: the fact for fail remains, as UnreadFile.
    if (path == r + "/o/fail.md") return platform::Fail(Denied(path));
    return ReadTestContent(path);
  };
  std::vector<FileFact> facts = ClaimOnlyFacts(walked->Problems, "issue", content);
  auto fact = [](std::string key, std::string id, std::vector<std::string> aliases, ParseState parse) {
    return FileFact{key, id, "", platform::Dir(key), "", aliases, parse, false, ClaimOnlyOrigin};
  };
  EXPECT_THAT(
      facts,
      ElementsAre(fact(r + "/big.md", "big", {}, UnreadFile), fact(r + "/p.md", "p", {}, UnreadFile),
                  fact(r + "/o/fail.md", "fail", {}, UnreadFile), fact(r + "/o/sym.md", "sym", {}, UnreadFile),
                  fact(r + "/o/x.md", "x", {"xa"}, ParsedFile), fact(r + "/o/deep/y.md", "y", {"ya"}, UnparsedFile)));
}

}  // namespace
}  // namespace dornic::tree
