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
  // VISUAL wins over EDITOR unless it is blank. The value is split at white space, the wide U+3000
  // included, so options become words of their own. With neither set, the list is empty.
  const Case cases[] = {
      {{{"VISUAL", "vim"}, {"EDITOR", "nano"}}, {"vim"}},
      {{{"VISUAL", "  \t "}, {"EDITOR", "emacs -nw"}}, {"emacs", "-nw"}},
      {{{"EDITOR", " code\u3000--wait\n"}}, {"code", "--wait"}},
      {{{"VISUAL", ""}}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // A copy, because operator[] on a map may insert and so cannot be used on the const case.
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
  // The finding for the edited file is shown even when it comes second, and the count covers the
  // whole list. Without one for that file, the first finding is shown.
  const Case cases[] = {
      {{}, ".dornic/issues/b.md: check found no problems"},
      {{other, own}, "check: .dornic/issues/b.md: does not parse (problems: 2)"},
      {{other}, "check: .dornic/issues/a.md:3: bad thing (problems: 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkNotice(".dornic/issues/b.md", c.findings), c.want);
}

TEST(RunEditor, ExecsTheArgvAndAnswersWithTheRequest) {
  editRequest req{".dornic/issues/a.md", {"vi"}, {"vi", "/w/.dornic/issues/a.md"}};
  std::vector<std::string> ran;
  std::function<tui::Msg(platform::Error)> done;
  // Keeps the argv and the callback, so the test can end the run itself. The returned command has
  // to test true for the check on runEditor.
  execFunc exec = [&](std::vector<std::string> argv, std::function<tui::Msg(platform::Error)> cb) {
    ran = std::move(argv);
    done = std::move(cb);
    return tui::ClearScreen();
  };
  EXPECT_TRUE(runEditor(exec, req));
  EXPECT_EQ(ran, req.argv);
  ASSERT_TRUE(done);
  // Plays the part of an editor that failed. The answer must still carry the whole request, and
  // the break in the error text becomes a blank.
  tui::Msg msg = done(platform::New("exit status\n1"));
  auto* edited = msg.As<editedMsg>();
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->edit, req);
  EXPECT_EQ(editedNotice(edited->err), "editor: exit status 1");
  EXPECT_EQ(editedNotice({}), "");
}

class EditStore : public ::testing::Test, public ops::testing::StoreFixture {};

TEST_F(EditStore, PrepareAppendsTheAbsolutePathAndAsksUnderAHeldLock) {
  editRequest req{".dornic/issues/a.md", {"emacs", "-nw"}, {}};
  auto free = prepareEditIn(st, req);
  EXPECT_EQ(free.edit.argv, (V{"emacs", "-nw", st.WorktreeRoot + "/.dornic/issues/a.md"}));
  // An empty question means that the edit can go ahead without asking.
  EXPECT_EQ(free.question, "");

  auto wt = lock::ForWorktree(st);
  // The question names the purpose of the claim, not its holder.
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
  // The two are a and c, which proves that the check refreshed the index before it reported.
  EXPECT_EQ(listed->size(), 2u);

  Write(IssuePath("b"), "---\ntitle: [\n---\n");
  auto broken = checkEditIn(st, Index(), req);
  // The request names a, but a has no finding, so the notice names the broken b.
  EXPECT_TRUE(broken.notice.starts_with("check: .dornic/issues/b.md:")) << broken.notice;
  EXPECT_TRUE(broken.notice.ends_with("(problems: 1)")) << broken.notice;
}

}  // namespace
}  // namespace dornic::ui
