#include "ui/editor.h"

#include <map>

#include <gtest/gtest.h>

#include "index/entries.h"
#include "lock/locks.h"
#include "ops/fixture.h"

namespace dornic::ui {
namespace {

using V = std::vector<std::string>;

TEST(EditorWords, VisualThenEditorSplitAtWhiteSpace) {
  struct Case {
    std::map<std::string, std::string> env;
    V want;
  };
  const Case cases[] = {
      {{{"VISUAL", "vim"}, {"EDITOR", "nano"}}, {"vim"}},
      {{{"VISUAL", "  \t "}, {"EDITOR", "emacs -nw"}}, {"emacs", "-nw"}},
      {{{"EDITOR", " code\u3000--wait\n"}}, {"code", "--wait"}},
      {{{"VISUAL", ""}}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto env = c.env;
    EXPECT_EQ(editorWords([&](const std::string& n) { return env.contains(n) ? env[n] : ""; }), c.want);
  }
}

TEST(CheckNotice, ShowsTheEditedFileFirstAndCountsAll) {
  using diagnose::Finding;
  const Finding other{".dornic/issues/a.md", 3, diagnose::Kind{}, "bad\nthing"};
  const Finding own{".dornic/issues/b.md", 0, diagnose::Kind{}, "does not parse"};
  struct Case {
    std::vector<Finding> findings;
    std::string want;
  };
  const Case cases[] = {
      {{}, ".dornic/issues/b.md: check found no problems"},
      {{other, own}, "check: .dornic/issues/b.md: does not parse (problems: 2)"},
      {{other}, "check: .dornic/issues/a.md:3: bad thing (problems: 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkNotice(".dornic/issues/b.md", c.findings), c.want);
}

class EditStore : public ::testing::Test, public ops::testing::StoreFixture {};

TEST_F(EditStore, PrepareAppendsTheAbsolutePathAndAsksUnderAHeldLock) {
  editRequest req{".dornic/issues/a.md", {"emacs", "-nw"}, {}};
  auto free = prepareEditIn(st, req);
  EXPECT_EQ(free.edit.argv, (V{"emacs", "-nw", st.WorktreeRoot + "/.dornic/issues/a.md"}));
  EXPECT_EQ(free.question, "");

  auto wt = lock::ForWorktree(st);
  lock::Claim claim{.Purpose = "refactor", .Holder = "someone"};
  ASSERT_TRUE(wt.Acquire(claim, "", false).has_value());
  EXPECT_EQ(prepareEditIn(st, req).question, "locked by refactor, write anyway? (y/n)");
}

TEST_F(EditStore, CheckRefreshesAndNamesTheProblem) {
  WriteIssue("a");
  Index();
  WriteIssue("c");  // written by the editor: the index learns it from the check's refresh
  editRequest req{IssuePath("a"), {"true"}, {}};
  auto clean = checkEditIn(st, *ix, req);
  EXPECT_EQ(clean.notice, ".dornic/issues/a.md: check found no problems");
  EXPECT_FALSE(clean.refreshErr);
  auto listed = index::List(*ix, {});
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->size(), 2u);

  Write(IssuePath("b"), "---\ntitle: [\n---\n");
  auto broken = checkEditIn(st, Index(), req);
  EXPECT_TRUE(broken.notice.starts_with("check: .dornic/issues/b.md:")) << broken.notice;
  EXPECT_TRUE(broken.notice.ends_with("(problems: 1)")) << broken.notice;
}

}  // namespace
}  // namespace dornic::ui
