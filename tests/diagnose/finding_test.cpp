/*
 * Checks how problems in a store's files become findings, each with a path, a line, a code and a
 * message. TreeKind picks the code for an error from the tree, NameClashes and AliasFindings build
 * findings for repeated ids and rejected aliases, and ReadRefusal reduces a failed read to the
 * reason it was refused. Codes and messages are compared as exact text.
 */
#include "diagnose/finding.h"

#include <cerrno>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nodefile/read.h"
#include "tree/ids.h"

namespace dornic::diagnose {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lines count from 1. Zero and negative values mean the finding belongs to the whole file, and the
// number is left out together with its colon.
TEST(Finding, PrintsWithOrWithoutALine) {
  struct Case {
    int line;
    std::string_view want;
  };
  constexpr Case cases[] = {{12, ".dornic/issues/a.md:12: bad"},
                            {1, ".dornic/issues/a.md:1: bad"},
                            {0, ".dornic/issues/a.md: bad"},
                            {-3, ".dornic/issues/a.md: bad"}};
  // The extra parentheses are needed because the preprocessor does not group by braces and would
  // split the macro's arguments at the commas.
  for (auto [line, want] : cases) EXPECT_EQ((Finding{".dornic/issues/a.md", line, "x", "bad"}.String()), want);
}

TEST(TreeKind, CodeOfEachTreeProblem) {
  auto problem = [](platform::Error err) { return tree::Error("p", "", "", std::move(err)); };
  struct Case {
    tree::Error problem;
    std::optional<Kind> want;
  };
  // The code follows the kind of problem, not its wording: a directory with an invalid id gives
  // "orphan-directory", not "invalid-id", and a file that is too large shares "not-regular". The
  // error wrapped with "read p" must still be recognised through the wrapping. An unknown error
  // gives no code.
  const Case cases[] = {
      {problem(tree::ValidateID("Bad")), "invalid-id"},
      {problem(tree::ValidateAlias("A")), "invalid-alias"},
      // A repeated alias answers to ErrDuplicate as well: the more precise code.
      {problem(tree::checkAlias("issue", "a", "a", false)), "repeated-alias"},
      {*tree::DuplicateIDError("p", "q", "a"), "duplicate"},
      {*tree::DuplicateAliasError("p", "q", "s", true), "duplicate"},
      {*tree::DuplicateIDDirectoryError("p", "a"), "orphan-directory"},
      {problem(tree::invalidIDDirectoryError("a", "has an invalid id")), "orphan-directory"},
      {problem(nodefile::ErrNotRegular), "not-regular"},
      {problem(platform::Wrap(nodefile::ErrTooLarge, "read p")), "not-regular"},
      {problem(platform::New("something else")), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TreeKind(c.problem), c.want) << c.problem.Message();
    // The bare cause must give the same code as the tree error around it, so a caller may pass
    // either.
    EXPECT_EQ(TreeKind(c.problem.Err), c.want) << c.problem.Message();
  }
}

TEST(NameClashes, OneFindingPerFileOfEachRepeatedID) {
  // Conflicts come in pairs, and two of them share r/a.md, so id "a" has three files. They must
  // merge into one group with one finding per file, not two findings for r/a.md.
  const std::vector<tree::Conflict> conflicts = {
      {"r/b/a.md", "r/a.md", "a", false, false},
      {"r/y.md", "r/x/y.md", "y", false, false},
      {"r/c/a.md", "r/a.md", "a", false, false},
  };
  auto got = NameClashes(conflicts);
  std::vector<std::string> texts;
  for (const Finding& f : got) {
    EXPECT_EQ(f.Line, 0);
    EXPECT_EQ(f.Code, "duplicate");
    texts.push_back(f.String());
  }
  // Each finding names the first other file of its group and counts the rest: with three files,
  // one is the subject and one is named, leaving "1 more". The findings come in path order, so
  // r/x/y.md precedes r/y.md although its pair lists them the other way round.
  EXPECT_THAT(texts, ElementsAre(R"(r/a.md: duplicate id "a": also the id of r/b/a.md and 1 more; all are left out)",
                                 R"(r/b/a.md: duplicate id "a": also the id of r/a.md and 1 more; all are left out)",
                                 R"(r/c/a.md: duplicate id "a": also the id of r/a.md and 1 more; all are left out)",
                                 R"(r/x/y.md: duplicate id "y": also the id of r/y.md; both are left out)",
                                 R"(r/y.md: duplicate id "y": also the id of r/x/y.md; both are left out)"));
  EXPECT_THAT(NameClashes({}), IsEmpty());
}

TEST(ClashMessage, Texts) {
  EXPECT_EQ(clashMessage("a", "r/b.md", 0), R"(duplicate id "a": also the id of r/b.md; both are left out)");
  // The id is printed as a quoted string, so a quote inside it is escaped.
  EXPECT_EQ(clashMessage("a\"b", "r/b.md", 3),
            R"(duplicate id "a\"b": also the id of r/b.md and 3 more; all are left out)");
}

TEST(AliasFindings, RejectedAliasesAtTheAliasesLine) {
  EXPECT_THAT(AliasFindings("r/y.md", "issue", "y", {"a", "b.c"}, 3), IsEmpty());
  // The first "x" is accepted and only its repeat is reported. "X" breaks the character rule, and
  // "y" equals the note's own id. Findings keep the order of the list, all at the one line passed
  // in.
  auto got = AliasFindings("r/y.md", "note", "y", {"x", "X", "x", "y"}, 4);
  EXPECT_THAT(got, ElementsAre(Finding{"r/y.md", 4, "invalid-alias",
                                       R"(invalid alias "X": must use only a-z, 0-9, dots and hyphens)"},
                               Finding{"r/y.md", 4, "repeated-alias", R"(alias "x" is listed twice)"},
                               Finding{"r/y.md", 4, "repeated-alias", R"(alias "y" repeats the note's own id)"}));
}

// The result is the bare reason without the operation and path around it, so its message reads
// "not a regular file" with no file name. Another failure, such as denied access, or an empty
// error gives an empty result, which tests false.
TEST(ReadRefusal, TheSentinelOfARefusedRead) {
  auto tooLarge = platform::MakePathError("read", "r/a.md", nodefile::ErrTooLarge);
  auto notRegular = platform::MakePathError("read", "r/a.md", nodefile::ErrNotRegular);
  EXPECT_EQ(ReadRefusal(tooLarge), tree::ErrTooLarge);
  EXPECT_EQ(ReadRefusal(notRegular), tree::ErrNotRegular);
  EXPECT_EQ(ReadRefusal(notRegular).Message(), "not a regular file");
  EXPECT_EQ(ReadRefusal(tooLarge).Message(), "file is larger than 1 MiB");
  EXPECT_FALSE(ReadRefusal(platform::Errno(EACCES)));
  EXPECT_FALSE(ReadRefusal({}));
}

}  // namespace
}  // namespace dornic::diagnose
