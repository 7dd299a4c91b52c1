#include "nodestore/others.h"

#include <gtest/gtest.h>

#include "knowledge/refs.h"
#include "nodefile/lf_writer.h"
#include "nodefile/read.h"
#include "nodestore/gitstore.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::IssueText;
using gitstore::NoteText;
using gitstore::V;

TEST(RelativeBelow, AnswersOnlyLocalPaths) {
  struct Case {
    std::string root, path;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/w/.dornic/issues", "/w/.dornic/issues", "."},
      {"/w/.dornic/issues/", "/w/.dornic/issues/a/b.md", "a/b.md"},
      {"/w/.dornic/issues", "/w/.dornic/issues/./a//b.md", "a/b.md"},
      {"/w/.dornic/issues", "/w/.dornic/issues-closed/a.md", std::nullopt},
      {"/w/.dornic/issues", "/w/.dornic/issues/../x.md", std::nullopt},
      {"/w/.dornic/issues", "/elsewhere/a.md", std::nullopt},
      {"/w/.dornic/issues", "a.md", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(relativeBelow(c.root, c.path), c.want) << c.root << " " << c.path;
}

TEST(RewriteSet, KeepsTheFirstOriginalAndTheLastContentInFirstAddedOrder) {
  rewriteSet set;
  set.put({"/a", "a0", "a1"});
  set.put({"/b", "b0", "b1"});
  set.put({"/a", "ignored", "a2"});
  ASSERT_EQ(set.rewrites.size(), 2u);
  EXPECT_EQ(set.rewrites[0].Path, "/a");
  EXPECT_EQ(set.rewrites[0].Original, "a0");
  EXPECT_EQ(set.rewrites[0].Content, "a2");
  EXPECT_EQ(set.rewrites[1].Path, "/b");
  ASSERT_NE(set.find("/b"), nullptr);
  EXPECT_EQ(set.find("/b")->Content, "b1");
  EXPECT_EQ(set.find("/c"), nullptr);
}

TEST(ConvertedContent, TurnsOnlyPairsIntoLineFeeds) { EXPECT_EQ(nodefile::ConvertedContent("a\r\nb\r\r\nc\rd\r"), "a\nb\r\nc\rd\r"); }

TEST(ReadOtherNodeFile, FindsAnIssueWhereItLiesNow) {
  GitStore st;
  auto k = Issues(st.s);
  std::string closed = st / ".dornic/issues-closed/a/b.md";
  st.Write(".dornic/issues-closed/a/b.md", IssueText({.status = "done"}));

  otherFile moved = readOtherNodeFile(k, st / ".dornic/issues/a/b.md");
  EXPECT_FALSE(moved.err) << moved.err.Message();
  EXPECT_EQ(moved.path, closed);
  EXPECT_EQ(moved.bytes, IssueText({.status = "done"}));

  std::string nowhere = st / ".dornic/issues/gone.md";
  otherFile gone = readOtherNodeFile(k, nowhere);
  EXPECT_EQ(gone.path, nowhere);
  EXPECT_TRUE(platform::Is(gone.err, platform::ErrNotExist)) << gone.err.Message();

  // A refusal is an answer: the other roots are not tried.
  std::filesystem::create_directories(st / ".dornic/issues/dir.md");
  st.Write(".dornic/issues-closed/dir.md", IssueText());
  otherFile refused = readOtherNodeFile(k, st / ".dornic/issues/dir.md");
  EXPECT_EQ(refused.path, st / ".dornic/issues/dir.md");
  EXPECT_TRUE(platform::Is(refused.err, nodefile::ErrNotRegular)) << refused.err.Message();
}

TEST(PlanRefRewrites, RewritesNamingNotesAndListsTheUnreadable) {
  GitStore st;
  auto k = Notes(st.s);
  std::string naming = NoteText({.refs = {"src/a.cc", ".dornic/issues/x.md#Log"}});
  st.Write(".dornic/knowledge/b-naming.md", naming);
  st.Write(".dornic/knowledge/c-other.md", NoteText({.refs = {"src/a.cc"}}));
  st.Write(".dornic/knowledge/d-broken.md", "---\ntitle: [\n---\n");
  st.Write(".dornic/knowledge/e-skipped.md", NoteText({.refs = {".dornic/issues/x.md"}}));
  st.Write(".dornic/knowledge/a-parent.md", NoteText());
  st.Write(".dornic/knowledge/a-parent/f-child.md", NoteText({.refs = {".dornic/issues/x.md"}}));

  rewriteSet set;
  std::vector<std::string> read;
  auto reader = [&](const std::string& path) -> platform::Result<noteBytes> {
    read.push_back(path);
    auto data = nodefile::ReadRegularFile(path);
    if (!data) return platform::Fail(data.error());
    return noteBytes{*data, *data};
  };
  auto rewrite = [](const V& refs) {
    return knowledge::RewriteRefs(refs, ".dornic/issues/x.md", ".dornic/issues-closed/x.md", "", "");
  };
  refRewrites got = planRefRewrites(k, set, {st / ".dornic/knowledge/e-skipped.md"}, reader, rewrite);

  // Walk order: a level's files, then its directories.
  EXPECT_EQ(got.rewritten, (V{st / ".dornic/knowledge/b-naming.md", st / ".dornic/knowledge/a-parent/f-child.md"}));
  EXPECT_EQ(got.unread, V{st / ".dornic/knowledge/d-broken.md"});
  EXPECT_EQ(std::count(read.begin(), read.end(), st / ".dornic/knowledge/e-skipped.md"), 0);
  ASSERT_EQ(set.rewrites.size(), 2u);
  EXPECT_EQ(set.rewrites[0].Original, naming);
  EXPECT_EQ(set.rewrites[0].Content, NoteText({.refs = {"src/a.cc", ".dornic/issues-closed/x.md#Log"}}));
}

TEST(PlanRefRewrites, AnUnlistableKnowledgeDirectoryIsTheOnlyUnreadPath) {
  GitStore st;
  std::filesystem::remove_all(st / ".dornic/knowledge");
  st.Write(".dornic/knowledge", "not a directory");
  rewriteSet set;
  refRewrites got = planRefRewrites(
      Notes(st.s), set, {}, [](const std::string&) -> platform::Result<noteBytes> { return noteBytes{}; },
      [](const V& refs) {
        return std::pair{refs, true};
      });
  EXPECT_TRUE(got.rewritten.empty());
  EXPECT_EQ(got.unread, V{st / ".dornic/knowledge"});
  EXPECT_TRUE(set.rewrites.empty());
}

}  // namespace
}  // namespace dornic::nodestore
