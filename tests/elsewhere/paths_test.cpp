/*
 * Checks the path, merge and formatting helpers that the scan is built on, with literal inputs and
 * no repository. Most tests share one pair of Issue roots; a pair with an empty root shows what
 * each helper does when there is no second place to look. The path tests are tables whose failures
 * print the input path, so a new case needs one more row.
 */
#include <gtest/gtest.h>

#include "elsewhere/elsewhere.h"

namespace dornic::elsewhere {
namespace {

const Roots roots{".dornic/issues", ".dornic/issues-closed"};

// The open root's text is also the start of the closed root's, so a plain prefix test would take
// .dornic/issues-closed/a.md for an open path. A root matches only when the path ends there or
// goes on with a slash, which is why .dornic/issuesx/a.md gives an empty string.
TEST(Mirror, SwapsTheRootsOnlyAtASlash) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {".dornic/issues", ".dornic/issues-closed"},
      {".dornic/issues-closed", ".dornic/issues"},
      {".dornic/issues/a.md", ".dornic/issues-closed/a.md"},
      {".dornic/issues/p/a.md", ".dornic/issues-closed/p/a.md"},
      {".dornic/issues-closed/a.md", ".dornic/issues/a.md"},
      {".dornic/issuesx/a.md", ""},
      {".dornic/knowledge/a.md", ""},
      {".dornic", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mirror(roots, c.in), c.want) << c.in;
  // With one root empty there is nothing to swap to, even for a path under the other root.
  EXPECT_EQ(mirror(Roots{".dornic/issues", ""}, ".dornic/issues/a.md"), "");
}

TEST(WithMirrors, AddsEachMirrorOnce) {
  EXPECT_EQ(withMirrors(roots, {".dornic/issues", ".dornic/issues-closed"}),
            (std::vector<std::string>{".dornic/issues", ".dornic/issues-closed"}));
  // Mirrors go after the paths given, in a list of their own; docs lies under neither root and
  // gains none.
  EXPECT_EQ(withMirrors(roots, {".dornic/issues/a.md", "docs"}),
            (std::vector<std::string>{".dornic/issues/a.md", "docs", ".dornic/issues-closed/a.md"}));
  EXPECT_EQ(withMirrors(Roots{}, {".dornic/issues/a.md"}), (std::vector<std::string>{".dornic/issues/a.md"}));
}

TEST(IssueID, FromTheFileName) {
  struct Case {
    std::string path, want;
  };
  // The ID is the last path component without .md, and a trailing slash is dropped first. An empty
  // result means the path is no Issue file: hidden names, other extensions and an upper-case .MD
  // all give it.
  const Case cases[] = {
      {".dornic/issues/login-fix.md", "login-fix"},
      {".dornic/issues/p/child.md", "child"},
      {".dornic/issues/p/child.md/", "child"},
      {"x.md", "x"},
      {".md", ""},
      {"a/.md", ""},
      {"a/md", ""},
      {"a/.hidden.md", ""},
      {"a/notes.txt", ""},
      {"a/x.MD", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(issueID(c.path), c.want) << c.path;
}

TEST(JoinMoves, MoveBetweenTheRoots) {
  using gitx::FileChange;
  std::vector<FileChange> in = {
      {".dornic/issues-closed/a.md", "added", "A2"},
      {".dornic/issues-closed/b.md", "added", "B"},
      {".dornic/issues-closed/c.md", "added", "C"},
      {".dornic/issues/a.md", "removed", "A1"},
      {".dornic/issues/b.md", "removed", "B"},
      {".dornic/issues/d.md", "removed", "D"},
  };
  // a was removed as A1 and added as A2, so the pair becomes one modified change that keeps the
  // closed path and the new blob. b has the same blob on both sides, a pure move, and disappears.
  // c and d have no partner and pass unchanged.
  std::vector<FileChange> want = {
      {".dornic/issues-closed/a.md", "modified", "A2"},
      {".dornic/issues-closed/c.md", "added", "C"},
      {".dornic/issues/d.md", "removed", "D"},
  };
  auto got = joinMoves(roots, in);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].path, want[i].path);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].blob, want[i].blob);
  }
  EXPECT_EQ(joinMoves(Roots{}, in).size(), in.size());
}

TEST(Entry, TextAndJSON) {
  Entry modified{"login-fix", "feature-x", ChangeModified, "done", ".dornic/issues-closed/login-fix.md"};
  Entry added{"login-fix", "origin/feature-x", ChangeAdded, "", ".dornic/issues/login-fix.md"};
  // Without a status the text falls back to the kind of change, and the JSON leaves the status key
  // out instead of writing an empty one.
  Entry noStatus{"a", "b", ChangeModified, "", ".dornic/issues/a.md"};
  EXPECT_EQ(modified.String(), "login-fix: done on feature-x (unmerged)");
  EXPECT_EQ(added.String(), "login-fix: added on origin/feature-x (unmerged)");
  EXPECT_EQ(noStatus.String(), "a: modified on b (unmerged)");
  EXPECT_EQ(nlohmann::ordered_json(modified).dump(),
            R"({"id":"login-fix","branch":"feature-x","change":"modified","status":"done","path":".dornic/issues-closed/login-fix.md"})");
  EXPECT_EQ(nlohmann::ordered_json(added).dump(),
            R"({"id":"login-fix","branch":"origin/feature-x","change":"added","path":".dornic/issues/login-fix.md"})");
}

}  // namespace
}  // namespace dornic::elsewhere
