/*
 * Checks how the two merge lines get into .gitattributes, first as pure text functions and then on
 * files. The Append functions take the content and return the new content with a flag that says
 * whether anything was added. Inspect, Install and Extend work on the file in a given directory:
 * Install creates it when missing, while Extend adds the closed line just where the open one
 * already stands.
 */
#include "hooks/gitattributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testutil/testutil.h"

namespace dornic::hooks {
namespace {

const std::string kOpen(openMergeLine), kClosed(closedMergeLine);

TEST(AppendMergeAttribute, AppendsWhatIsMissingOpenFirst) {
  struct Case {
    std::string name, in, want;
    bool added;
  };
  // Added lines take over the CR LF of the existing text, and a last line without a break gets one
  // first. Blanks around a line and a tab inside it still count as present; a further attribute or
  // a leading "#" does not. With both lines present the text comes back unchanged, even without a
  // final break. A missing open line goes to the end, after an existing closed one.
  const Case kCases[] = {
      {"empty", "", kOpen + "\n" + kClosed + "\n", true},
      {"no final line break", "*.png binary", "*.png binary\n" + kOpen + "\n" + kClosed + "\n", true},
      {"CR LF", "*.png binary\r\n", "*.png binary\r\n" + kOpen + "\r\n" + kClosed + "\r\n", true},
      {"open with a tab", ".dornic/issues/**/*.md\tmerge=dornic-log\n",
       ".dornic/issues/**/*.md\tmerge=dornic-log\n" + kClosed + "\n", true},
      {"both, spaced", "  " + kClosed + "  \r\n" + kOpen, "  " + kClosed + "  \r\n" + kOpen, false},
      {"open with a further attribute", kOpen + " -diff\n", kOpen + " -diff\n" + kOpen + "\n" + kClosed + "\n", true},
      {"commented out", "# " + kOpen + "\n" + kClosed + "\n", "# " + kOpen + "\n" + kClosed + "\n" + kOpen + "\n", true},
  };
  for (const auto& c : kCases) {
    Appended got = AppendMergeAttribute(c.in);
    EXPECT_EQ(got.content, c.want) << c.name;
    EXPECT_EQ(got.isAdded, c.added) << c.name;
  }
}

TEST(AppendClosedMergeAttribute, OnlyBesideTheOpenLine) {
  EXPECT_EQ(AppendClosedMergeAttribute("x\n").isAdded, false);
  EXPECT_EQ(AppendClosedMergeAttribute(kClosed + "\n").isAdded, false);
  // The input has no final line break, so one is added before the closed line; otherwise the two
  // would run together.
  Appended got = AppendClosedMergeAttribute(kOpen);
  EXPECT_TRUE(got.isAdded);
  EXPECT_EQ(got.content, kOpen + "\n" + kClosed + "\n");
}

TEST(InstallMergeAttribute, CreatesTheFileThenIsPresent) {
  testutil::TempDir t;
  auto inspected = InspectMergeAttribute(t.Path());
  ASSERT_TRUE(inspected);
  // Inspecting reports what an install would do, so the answer is Added although no file is
  // written.
  EXPECT_EQ(*inspected, Status::Added);
  EXPECT_FALSE(testutil::Exists(t / ".gitattributes"));
  auto got = InstallMergeAttribute(t.Path());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, Status::Added);
  EXPECT_EQ(testutil::ReadFile(t / ".gitattributes"), kOpen + "\n" + kClosed + "\n");
  auto again = InstallMergeAttribute(t.Path());
  ASSERT_TRUE(again);
  // The second install finds both lines and has nothing to add.
  EXPECT_EQ(*again, Status::Present);
}

TEST(ExtendMergeAttribute, AppendsTheClosedLineOnlyBesideTheOpenOne) {
  testutil::TempDir t;
  // A missing file is no error here, but it is not created either.
  auto missing = ExtendMergeAttribute(t.Path());
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  EXPECT_FALSE(testutil::Exists(t / ".gitattributes"));
  for (const std::string& content : {std::string("*.png binary\n"), kClosed + "\n"}) {
    // With neither line, or with the closed one alone, the file must keep its exact content.
    testutil::WriteFile(t / ".gitattributes", content);
    auto got = ExtendMergeAttribute(t.Path());
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got) << content;
    EXPECT_EQ(testutil::ReadFile(t / ".gitattributes"), content);
  }
  testutil::WriteFile(t / ".gitattributes", kOpen + "\r\n");
  // The group write bit is one that a common umask of 022 would strip from a newly created file,
  // so the check below shows that the mode is carried over.
  ASSERT_EQ(::chmod((t / ".gitattributes").c_str(), 0664), 0);
  auto got = ExtendMergeAttribute(t.Path());
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got);
  EXPECT_EQ(testutil::ReadFile(t / ".gitattributes"), kOpen + "\r\n" + kClosed + "\r\n");
  EXPECT_EQ(testutil::Mode(t / ".gitattributes"), 0664u);
  auto again = ExtendMergeAttribute(t.Path());
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST(InstallMergeAttribute, ARefusedFileIsAnError) {
  testutil::TempDir t;
  // Writing a file beneath it turns .gitattributes into a directory.
  testutil::WriteFile(t / ".gitattributes/x", "");
  auto got = InstallMergeAttribute(t.Path());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), ".gitattributes: not a regular file");
  // 1 << 20 is 1048576 bytes, exactly 1 MiB, so this file is one byte over the limit.
  testutil::WriteFile(t / "big/.gitattributes", std::string((1 << 20) + 1, '#'));
  auto big = InstallMergeAttribute(t / "big");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), ".gitattributes: file is larger than 1 MiB");
}

}  // namespace
}  // namespace dornic::hooks
