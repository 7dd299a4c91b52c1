/*
 * Tests the helpers that carry a node's change into other files: telling whether a path lies below
 * a root, collecting planned rewrites, finding a node file in another root, and planRefRewrites,
 * which walks the Notes and rewrites their Refs. That pass gets its reader and its Ref rule from
 * the caller and puts the results into a rewriteSet, which is where the tests look for them. The
 * later tests share moveRefs for the pass and failRead for making one file call fail; the fault
 * has to be set before moveRefs runs.
 */
#include "nodestore/others.h"

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "knowledge/refs.h"
#include "nodefile/hooks.h"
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
  // Paths are normalised and compared by whole segments. "issues-closed" starts with the root's
  // text but is a sibling, "issues/../x.md" ends up beside the root, and a relative path is not
  // below an absolute root. The root itself answers ".", not an empty string.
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
  // Two edits of one file fold into a single rewrite from a0 to a2, in the place the path first
  // took. The second original is dropped, because the bytes before the first edit are the ones to
  // keep.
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

// One pass from left to right: "\r\r\n" loses only the "\r" next to the line feed and becomes
// "\r\n", which is not converted a second time. The lone "\r" before d and the one at the very end
// stay.
TEST(ConvertedContent, TurnsOnlyPairsIntoLineFeeds) { EXPECT_EQ(nodefile::ConvertedContent("a\r\nb\r\r\nc\rd\r"), "a\nb\r\nc\rd\r"); }

TEST(ReadOtherNodeFile, FindsAnIssueWhereItLiesNow) {
  GitStore st;
  auto k = Issues(st.s);
  std::string closed = st / ".dornic/issues-closed/a/b.md";
  st.Write(".dornic/issues-closed/a/b.md", IssueText({.status = "done"}));

  // The path asked for is in the open root, but the file lies at the same relative path, a/b.md,
  // in the closed one. The answer carries the path where it was found, so a caller has to go on
  // with that one.
  otherFile moved = readOtherNodeFile(k, st / ".dornic/issues/a/b.md");
  EXPECT_FALSE(moved.err) << moved.err.Message();
  EXPECT_EQ(moved.path, closed);
  EXPECT_EQ(moved.bytes, IssueText({.status = "done"}));

  std::string nowhere = st / ".dornic/issues/gone.md";
  otherFile gone = readOtherNodeFile(k, nowhere);
  // With no file in any root the path falls back to the one asked for, so the error has a place to
  // name.
  EXPECT_EQ(gone.path, nowhere);
  EXPECT_TRUE(platform::Is(gone.err, platform::ErrNotExist)) << gone.err.Message();

  // A refusal is an answer: the other roots are not tried.
  std::filesystem::create_directories(st / ".dornic/issues/dir.md");
  // A regular file waits at the same relative path in the closed root. A search that went on past
  // the directory would find it and hide the refusal.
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
  // This Note names x.md as well, so only the skip list passed to the pass can keep it out of the
  // result.
  st.Write(".dornic/knowledge/e-skipped.md", NoteText({.refs = {".dornic/issues/x.md"}}));
  st.Write(".dornic/knowledge/a-parent.md", NoteText());
  // The names tell walk order from sorted order: by full path a-parent/f-child.md would come
  // before b-naming.md, but the walk finishes the files of the upper level first.
  st.Write(".dornic/knowledge/a-parent/f-child.md", NoteText({.refs = {".dornic/issues/x.md"}}));

  rewriteSet set;
  std::vector<std::string> read;
  // Records each path it is asked for, so that the test can tell a Note that was skipped from one
  // that was read and left alone.
  auto reader = [&](const std::string& path) -> platform::Result<noteBytes> {
    read.push_back(path);
    auto data = nodefile::ReadRegularFile(path);
    if (!data) return platform::Fail(data.error());
    return noteBytes{*data, *data};
  };
  auto rewrite = [](const V& refs) {
    return knowledge::RewriteRefs(refs, ".dornic/issues/x.md", ".dornic/issues-closed/x.md", "", "");
  };
  auto got = planRefRewrites(k, set, {st / ".dornic/knowledge/e-skipped.md"}, reader, rewrite);
  ASSERT_TRUE(got) << got.error().Message();

  // Walk order: a level's files, then its directories.
  EXPECT_EQ(got->rewritten, (V{st / ".dornic/knowledge/b-naming.md", st / ".dornic/knowledge/a-parent/f-child.md"}));
  EXPECT_EQ(got->unread, V{st / ".dornic/knowledge/d-broken.md"});
  // The skipped Note is not even opened. Leaving it out of the rewrites alone would not show that.
  EXPECT_EQ(std::count(read.begin(), read.end(), st / ".dornic/knowledge/e-skipped.md"), 0);
  // Two of the Notes read are planned. c-other.md parses, but its Refs come back unchanged and
  // need no rewrite.
  ASSERT_EQ(set.rewrites.size(), 2u);
  EXPECT_EQ(set.rewrites[0].Original, naming);
  EXPECT_EQ(set.rewrites[0].Content, NoteText({.refs = {"src/a.cc", ".dornic/issues-closed/x.md#Log"}}));
}

// The Ref pass that moves x.md to y.md, reading each Note from the disk as
// the move does, once before has run with its path.
platform::Result<refRewrites> moveRefs(const GitStore& st, rewriteSet& set,
                                       const std::function<void(const std::string&)>& before = {}) {
  auto reader = [&before](const std::string& path) -> platform::Result<noteBytes> {
    // Most callers pass no function, and calling an empty std::function throws
    // std::bad_function_call.
    if (before) before(path);
    auto data = nodefile::ReadRegularFile(path);
    if (!data) return platform::Fail(data.error());
    return noteBytes{*data, *data};
  };
  return planRefRewrites(Notes(st.s), set, {}, reader, [](const V& refs) {
    return knowledge::RewriteRefs(refs, ".dornic/issues/x.md", ".dornic/issues/y.md", "", "");
  });
}

// One call of the reads below the pass, on one path, failing with code.
struct readFault {
  std::string call, rel;
  int code;
};

void failRead(nodefile::ScopedHooks& hooks, const GitStore& st, const readFault& f) {
  // The values are captured by copy because the hook runs after this function has returned. An
  // answer of 0 means no fault, so a default readFault, whose code is 0, leaves all calls alone.
  hooks->readFault = [call = f.call, path = st / f.rel, code = f.code](std::string_view c, const std::string& p) {
    return c == call && p == path ? code : 0;
  };
}

// The pass failed with want, "@" in it standing for path.
void expectFailed(const platform::Result<refRewrites>& got, std::string want, const std::string& path) {
  // ASSERT leaves only this helper, not the test that called it.
  ASSERT_FALSE(got);
  // Needs an "@" in want: without one, find gives npos and replace throws std::out_of_range. Only
  // the first is replaced, and text after it stays, so "open @/p" names the directory p below
  // path.
  want.replace(want.find('@'), 1, path);
  EXPECT_EQ(got.error().Message(), want);
}

// The pass planned nothing and found unread not checked.
void expectUnread(const platform::Result<refRewrites>& got, const rewriteSet& set, const V& unread) {
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->rewritten.empty());
  EXPECT_EQ(got->unread, unread);
  EXPECT_TRUE(set.rewrites.empty());
}

// A refused or unparsable Note is not checked; a Note that vanished is
// nothing; any other failure of its read fails the pass, so that no change
// goes on with the Note's Refs left naming the old path. The walk lists no
// link and no file over 1 MiB, so those are swapped in after it.
TEST(PlanRefRewrites, OnlyARefusedOrUnparsableNoteIsUnread) {
  const std::string note = ".dornic/knowledge/n.md";
  const std::string naming = NoteText({.refs = {".dornic/issues/x.md"}});
  using swapFunc = void (*)(const std::string& path);
  // The link leads to the Note's own bytes, which name x.md. Were it followed, a rewrite would be
  // planned and expectUnread would fail.
  const swapFunc toLink = [](const std::string& path) {
    std::filesystem::rename(path, path + ".kept");
    std::filesystem::create_symlink(path + ".kept", path);
  };
  // Adds a full 1 MiB to what the Note already holds, so the file is over the limit by the length
  // of the Note.
  const swapFunc grown = [](const std::string& path) {
    testutil::WriteFile(path, testutil::ReadFile(path) + std::string(1024 * 1024, 'x'));
  };
  struct Case {
    const char* name;
    std::string content;
    swapFunc swap;
    readFault fault;
    // Looked at only when err is empty; false then means the Note is passed over without a word.
    bool isUnread;
    std::string err;  // the pass's failure, the Note's path as "@"
  };
  // The error code and the call decide together. ELOOP is what open reports for a link it may not
  // follow, so it counts as a refused file. ENOENT means there is nothing left to rewrite. EACCES
  // on a Note fails the pass, unlike EACCES on a directory in the next test.
  const Case cases[] = {
      {"a link", naming, toLink, {}, true, ""},
      {"over 1 MiB", naming, grown, {}, true, ""},
      {"unparsable", "---\ntitle: [\n---\n", nullptr, {}, true, ""},
      {"a link swapped in before the open", naming, nullptr, {"open", note, ELOOP}, true, ""},
      {"vanished", naming, nullptr, {"lstat", note, ENOENT}, false, ""},
      {"status failing", naming, nullptr, {"lstat", note, EIO}, false, "lstat @: input/output error"},
      {"open failing", naming, nullptr, {"open", note, EIO}, false, "open @: input/output error"},
      {"open refused by permission", naming, nullptr, {"open", note, EACCES}, false, "open @: permission denied"},
      {"status of the open file failing", naming, nullptr, {"fstat", note, EIO}, false, "stat @: input/output error"},
      {"read failing", naming, nullptr, {"read", note, EIO}, false, "read @: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GitStore st;
    st.Write(note, c.content);
    nodefile::ScopedHooks hooks;
    failRead(hooks, st, c.fault);
    rewriteSet set;
    auto got = moveRefs(st, set, [&c](const std::string& path) {
      if (c.swap) c.swap(path);
    });
    if (!c.err.empty())
      expectFailed(got, c.err, st / note);
    else
      expectUnread(got, set, c.isUnread ? V{st / note} : V{});
  }
}

// A directory the walk may not read leaves only the Notes below it
// unchecked, and is named; every other Note is still rewritten. Any other
// failure of the walk fails the pass.
TEST(PlanRefRewrites, OnlyWhatAWalkRefusedByPermissionHidesIsUnread) {
  const std::string dir = ".dornic/knowledge";
  struct Case {
    readFault fault;
    std::string err;  // the failure, the directory named as "@"; empty: none
    V unread, rewritten = {};  // below the directory
  };
  // An empty name stands for the knowledge directory itself. A refused open of p hides only what
  // is below it, so p.md beside it is still rewritten. When the lstat of p.md is refused, the
  // directory that holds it is named instead of the file, and the walk still goes down to p/n.md.
  const Case cases[] = {
      {{"open", dir, EACCES}, "", {""}},
      {{"open", dir + "/p", EACCES}, "", {"/p"}, {"/p.md"}},
      {{"lstat", dir + "/p.md", EPERM}, "", {""}, {"/p/n.md"}},
      {{"open", dir, EIO}, "open @: input/output error", {}},
      {{"readdir", dir, EIO}, "readdir @: input/output error", {}},
      {{"open", dir + "/p", EIO}, "open @/p: input/output error", {}},
      {{"readdir", dir + "/p", ENOMEM}, "readdir @/p: cannot allocate memory", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.call + " " + c.fault.rel);
    GitStore st;
    st.Write(dir + "/p.md", NoteText({.refs = {".dornic/issues/x.md"}}));
    st.Write(dir + "/p/n.md", NoteText({.refs = {".dornic/issues/x.md"}}));
    nodefile::ScopedHooks hooks;
    failRead(hooks, st, c.fault);
    rewriteSet set;
    auto got = moveRefs(st, set);
    if (!c.err.empty()) {
      expectFailed(got, c.err, st / dir);
      // A failed result has no value, so the checks on its lists below must not be reached.
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    auto below = [&](const V& rels) {
      V out;
      for (const std::string& rel : rels) out.push_back(st / (dir + rel));
      return out;
    };
    EXPECT_EQ(got->unread, below(c.unread));
    EXPECT_EQ(got->rewritten, below(c.rewritten));
    EXPECT_EQ(set.rewrites.size(), c.rewritten.size());
  }
}

TEST(PlanRefRewrites, AKnowledgePathThatIsNoDirectoryFailsThePass) {
  GitStore st;
  // A plain file can take this path only once no directory is there.
  std::filesystem::remove_all(st / ".dornic/knowledge");
  st.Write(".dornic/knowledge", "not a directory");
  rewriteSet set;
  // The wrong kind of file is an error, not a knowledge base without Notes; otherwise Refs could
  // be left naming the old path unnoticed.
  expectFailed(moveRefs(st, set), "open @: not a directory", st / ".dornic/knowledge");
  EXPECT_TRUE(set.rewrites.empty());
}

}  // namespace
}  // namespace dornic::nodestore
