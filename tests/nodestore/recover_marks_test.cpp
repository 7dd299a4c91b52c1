// The marks of a journal decide its recovery before the disk does: a change
// marked completed keeps whatever its files hold, one marked failed is
// rolled back, and only an unmarked one is judged by its files.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodestore/gitstore.h"
#include "nodestore/recover.h"
#include "tree/journal.h"

namespace dornic::nodestore {
namespace {

// The text of b.md is the same in every case, so only the marks and the text of a.md vary, and
// wantB shows whether the steps were undone.
TEST(RecoverMarks, TheMarkDecidesBeforeTheFiles) {
  const std::string changed = "an interrupted close of a";
  struct Case {
    std::string name;
    bool isCompleted;
    // Becomes the journal's failure count, which covers both steps in the failed case. With 0 here
    // and isCompleted false, the journal carries no mark.
    std::size_t failed;
    std::string holds;  // what a.md holds when the recovery runs
    std::string wantA, wantB;
    std::vector<std::string> wantWarnings;
  };
  // The first and last cases find the same bytes on disk and differ only in the mark. Marked
  // completed, b.md keeps "new b". Unmarked, b.md goes back to "old b", while a.md, which matches
  // neither its Before nor its After, is left alone and named in a second warning. An unmarked
  // journal whose files both hold their After text counts as completed.
  const Case cases[] = {
      {"completed, then edited", true, 0, "edited\n", "edited\n", "new b\n",
       {changed + " had completed: nothing rolled back"}},
      {"completed, as it stood", true, 0, "new a\n", "new a\n", "new b\n",
       {changed + " had completed: nothing rolled back"}},
      {"failed, as it stood", false, 2, "new a\n", "old a\n", "old b\n",
       {"rolled back " + changed + ": 2 files restored"}},
      {"unmarked, as it stood", false, 0, "new a\n", "new a\n", "new b\n",
       {changed + " had completed: nothing rolled back"}},
      {"unmarked, then edited",
       false,
       0,
       "edited\n",
       "edited\n",
       "old b\n",
       {"rolled back " + changed + ": 1 file restored",
        ".dornic/issues/a.md: changed since the interrupted close; left as it is"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gitstore::GitStore st;
    st.Write(".dornic/issues/a.md", c.holds);
    st.Write(".dornic/issues/b.md", "new b\n");
    tree::Journal j{"close",
                    "a",
                    st.s.WorktreeRoot,
                    {{.Kind = tree::JournalStepKind::Rewrite,
                      .Path = st / ".dornic/issues/a.md",
                      .Before = "old a\n",
                      .After = "new a\n",
                      .Mode = 0644},
                     {.Kind = tree::JournalStepKind::Rewrite,
                      .Path = st / ".dornic/issues/b.md",
                      .Before = "old b\n",
                      .After = "new b\n",
                      .Mode = 0644}},
                    c.failed,
                    c.isCompleted};
    const std::string journal = tree::JournalPath(st.s.GitDir);
    testutil::WriteFile(journal, tree::EncodeJournal(j));

    auto warnings = Recover(st.s);
    ASSERT_TRUE(warnings.has_value()) << warnings.error().Message();
    EXPECT_EQ(*warnings, c.wantWarnings);
    // The journal goes in every case, even where a file was left as it is, so a later run does not
    // judge the same change again.
    EXPECT_FALSE(testutil::Exists(journal));
    EXPECT_EQ(st.Read(".dornic/issues/a.md"), c.wantA);
    EXPECT_EQ(st.Read(".dornic/issues/b.md"), c.wantB);
  }
}

}  // namespace
}  // namespace dornic::nodestore
