#include "tree/journal.h"

#include <string>

#include <gtest/gtest.h>

#include "nodefile/atomic_write.h"
#include "testutil/testutil.h"

namespace dornic::tree {
namespace {

Journal sample() {
  return {"know mv",
          "k-note",
          "/r",
          {{.Kind = JournalStepKind::Rewrite,
            .Path = "/r/a b.md",
            .Before = std::string("x\0y\r\n", 5),
            .After = "new\nbytes 3\n",
            .Mode = 0640},
           {.Kind = JournalStepKind::MoveFile, .Path = "/r/a", .To = "/r/b", .Dirs = {"/r/c/d", "/r/c"}},
           {.Kind = JournalStepKind::RemoveFile, .Path = "/r/e", .Before = "", .Mode = 0600, .Names = {"/r/e", "/r/f"}},
           {.Kind = JournalStepKind::RemoveDir, .Path = "/r/g", .Mode = 0700}}};
}

TEST(Journal, EncodesAnyBytesAndDecodesThemBack) {
  Journal j = sample();
  auto back = DecodeJournal(EncodeJournal(j));
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, j);
}

TEST(Journal, RebasesItsPathsOntoTheWorkingTreeAsItIsNow) {
  Journal j = RebasedJournal(sample(), "/moved/r");
  EXPECT_EQ(j.Root, "/moved/r");
  EXPECT_EQ(j.Steps[0].Path, "/moved/r/a b.md");
  EXPECT_EQ(j.Steps[1].To, "/moved/r/b");
  EXPECT_EQ(j.Steps[1].Dirs, (std::vector<std::string>{"/moved/r/c/d", "/moved/r/c"}));
  EXPECT_EQ(j.Steps[2].Names, (std::vector<std::string>{"/moved/r/e", "/moved/r/f"}));
  EXPECT_EQ(RebasedJournal(sample(), "/r"), sample());
}

TEST(Journal, RefusesWhatItDidNotWrite) {
  const std::string good = EncodeJournal(sample());
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1),         // cut short
      good.substr(0, good.find("end ")),       // no end
      good + "x",                              // trailing bytes
      "dornic journal 2\n" + good.substr(17),  // another version
      "dornic journal 1\nstep 4\nwarp\nend 0\n\n",
      "dornic journal 1\npath 1\nx\nend 0\n\n",  // a field outside a step
      "dornic journal 1\ncommand 9\nmv\nend 0\n\n",
  };
  for (const std::string& c : cases) EXPECT_FALSE(DecodeJournal(c).has_value()) << c;
}

TEST(Journal, RollBackRestoresChangedFilesAndLeavesHandEdits) {
  testutil::TempDir dir;
  const std::string a = dir.Path() + "/a.md", b = dir.Path() + "/b.md", c = dir.Path() + "/new/c.md";
  testutil::WriteFile(a, "after a\n");
  testutil::WriteFile(b, "edited by hand\n");
  testutil::WriteFile(c, "created\n");
  testutil::WriteFile(dir.Path() + "/new/.c.md.tmp-42", "half");
  Journal j{"apply",
            "3 operations",
            "",
            {{.Kind = JournalStepKind::Rewrite, .Path = a, .Before = "before a\n", .After = "after a\n", .Mode = 0600},
             {.Kind = JournalStepKind::Rewrite, .Path = b, .Before = "before b\n", .After = "after b\n", .Mode = 0644},
             {.Kind = JournalStepKind::Create, .Path = c, .After = "created\n", .Dirs = {dir.Path() + "/new"}}}};
  auto done = RollBack(j);
  ASSERT_TRUE(done.has_value()) << done.error().Message();
  EXPECT_EQ(done->Restored, 2);
  EXPECT_EQ(done->LeftAlone, std::vector<std::string>{b});
  EXPECT_EQ(testutil::ReadFile(a), "before a\n");
  EXPECT_EQ(testutil::Mode(a), 0600u);
  EXPECT_EQ(testutil::ReadFile(b), "edited by hand\n");
  EXPECT_FALSE(testutil::Exists(dir.Path() + "/new"));
  // Run again, it finds nothing left to do.
  auto again = RollBack(j);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Restored, 0);
}

}  // namespace
}  // namespace dornic::tree
