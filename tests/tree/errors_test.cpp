/*
 * Pins the exact wording of the tree's errors and which sentinels platform::Is finds in them. A
 * problem is built by a factory or the Error constructor, read through Message and Detail, then
 * wrapped in a platform::Error for Is. Lists of problems pass through AsError, which turns an
 * Errors into one platform::Error. The closing tests fix the sentinel texts and tie two of them to
 * the nodefile layer.
 */
#include "tree/errors.h"

#include <gtest/gtest.h>

#include "tree/ids.h"

namespace dornic::tree {
namespace {

using platform::Is;

TEST(TreeErrors, DuplicateProblemsReadAsOneSentence) {
  auto id = DuplicateIDError("a/x.md", "b/x.md", "x");
  EXPECT_EQ(id->Message(), R"(a/x.md: duplicate id "x", also at b/x.md)");
  EXPECT_EQ(id->Detail(), R"(duplicate id "x", also at b/x.md)");
  EXPECT_EQ(id->Alias, "");
  EXPECT_TRUE(Is(platform::Error(id), ErrDuplicate));

  // The last argument picks the ending: true names the other file's alias, false its id.
  auto alias = DuplicateAliasError("a.md", "b.md", "s", true);
  EXPECT_EQ(alias->Message(), R"(a.md: duplicate alias "s": also an alias of b.md)");
  EXPECT_EQ(alias->Alias, "s");
  EXPECT_EQ(DuplicateAliasError("a.md", "s.md", "s", false)->Detail(), R"(duplicate alias "s": the id of s.md)");

  // The text speaks of a duplicate id, yet the error answers only to ErrOrphanDirectory of the
  // two, so callers can tell a left-out directory from the clash behind it.
  auto dir = DuplicateIDDirectoryError("r/x", "x");
  EXPECT_EQ(dir->Message(), "r/x: directory left out: its node file x.md has a duplicate id");
  EXPECT_EQ(dir->Other, "");
  EXPECT_TRUE(Is(platform::Error(dir), ErrOrphanDirectory));
  EXPECT_FALSE(Is(platform::Error(dir), ErrDuplicate));

  // Built without a path, so the message has no "path: " prefix.
  auto walk = invalidIDDirectoryError("Bad", "has an invalid id");
  EXPECT_EQ(walk.Message(), "directory left out: its node file Bad.md has an invalid id");
  EXPECT_TRUE(Is(walk, ErrOrphanDirectory));
}

TEST(TreeErrors, ErrorsJoinLinesAndAnswerForAnyElement) {
  Errors errs;
  EXPECT_EQ(errs.Message(), "");
  // An empty list must convert to an error that tests false, or a run without problems would look
  // failed.
  EXPECT_FALSE(AsError(errs));
  errs.push_back(std::make_shared<const Error>("a.md", "", "", ValidateID("A")));
  errs.push_back(DuplicateIDDirectoryError("d", "d"));
  EXPECT_EQ(errs.Message(), "a.md: invalid id \"A\": upper-case letter \"A\"; ids are lower-case\n"
                            "d: directory left out: its node file d.md has a duplicate id");
  auto err = AsError(errs);
  EXPECT_TRUE(Is(err, ErrInvalidID));
  EXPECT_TRUE(Is(err, ErrOrphanDirectory));
  EXPECT_FALSE(Is(err, ErrDuplicate));

  Errors repeated;
  repeated.push_back(CheckAliases("p", "node", "p", {"p"}).Problems[0]);
  EXPECT_TRUE(Is(AsError(repeated), ErrDuplicate));
  platform::Error repeatedErr = AsError(repeated);
  // The list can be recovered from the wrapped error with its elements intact.
  EXPECT_EQ(platform::As<Errors>(repeatedErr)->size(), 1u);
}

TEST(TreeErrors, SentinelTexts) {
  struct Case {
    const platform::Error& err;
    std::string_view want;
  };
  const Case cases[] = {
      {ErrInvalidID, "invalid id"},
      {ErrInvalidAlias, "invalid alias"},
      {ErrRepeatedAlias, "repeated alias"},
      {ErrDuplicate, "duplicate"},
      {ErrOrphanDirectory, "directory without its node file"},
      {ErrNotFound, "not found"},
      {ErrAmbiguous, "ambiguous id prefix"},
      {ErrChanged, "changed since it was read"},
      {ErrMoveIntoSubtree, "below itself or its own descendants"},
      {ErrMoveTarget, "the move's target path already exists"},
      {ErrNotDirectory, "not a real directory"},
      {ErrNotRegular, "not a regular file"},
      {ErrTooLarge, "file is larger than 1 MiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.err.Message(), c.want);
}

TEST(TreeErrors, FileLayerSentinelsAreTheSameValues) {
  // Checked in both directions, since either layer may wrap the sentinel and the other test for
  // it.
  auto wrapped = platform::MakePathError("read", "x.md", nodefile::ErrNotRegular);
  EXPECT_TRUE(Is(wrapped, ErrNotRegular));
  EXPECT_TRUE(Is(platform::Wrap(ErrTooLarge, "read"), nodefile::ErrTooLarge));
  EXPECT_FALSE(Is(wrapped, ErrTooLarge));
}

}  // namespace
}  // namespace dornic::tree
