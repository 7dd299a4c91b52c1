// know tree in a temporary repository: the whole outline, the depth limit
// with its more lines, retired and background subtrees, a start Note that
// is retired, and the depth refusal.

#include <gtest/gtest.h>

#include "cli/knowrun.h"

namespace dornic::cli {
namespace {

// Runs know tree over three top-level Notes and compares the printed outline or JSON exactly. The
// release subtree is visible apart from one retired leaf, history is labelled background and
// archive is retired. The children of history and archive carry no mark of their own, which lets
// the tests tell a Note's own mark from one it gets through its parent.
class KnowTree : public KnowRun {
 protected:
  void SetUp() override {
    Store();
    WriteNote("release", "---\ntitle: Release\n---\n");
    WriteNote("release/tags", "---\ntitle: Tags\n---\n");
    WriteNote("release/tags/semver", "---\ntitle: Semver\n---\n");
    WriteNote("release/tags/old", "---\ntitle: Old\nretired: true\n---\n");
    // The YAML escape puts a real line break into the title. The outline prints it as a space,
    // Build steps, so a title cannot split a row.
    WriteNote("release/build", "---\ntitle: \"Build\\nsteps\"\n---\n");
    WriteNote("history", "---\ntitle: History\nlabels: [background]\n---\n");
    WriteNote("history/v1", "---\ntitle: V1\n---\n");
    WriteNote("archive", "---\ntitle: Archive\nretired: true\n---\n");
    WriteNote("archive/old-ci", "---\ntitle: Old CI\n---\n");
  }
};

TEST_F(KnowTree, WholeTreeHidesRetiredAndBackgroundSubtrees) {
  testutil::ExpectOutcome(Run({"know", "tree"}),
                          {"release  Release\n  build  Build steps\n  tags  Tags\n    semver  Semver\n", "", 0});
  testutil::ExpectOutcome(Run({"know", "tree", "--retired", "--background"}),
                          {"archive  Archive\n  old-ci  Old CI\nhistory  History\n  v1  V1\nrelease  Release\n"
                           "  build  Build steps\n  tags  Tags\n    old  Old\n    semver  Semver\n",
                           "", 0});
}

TEST_F(KnowTree, DepthLimitCountsLevelsFromOne) {
  // The 2 are the direct children build and tags; semver, one level further down, is not counted.
  testutil::ExpectOutcome(Run({"know", "tree", "--depth", "1"}), {"release  Release\n  ... 2 more (--depth 2)\n", "", 0});
  // With a start Note the limit counts the levels below it, so depth 1 still prints its children.
  // Under tags just semver is counted as cut, since old is retired and hidden.
  testutil::ExpectOutcome(Run({"know", "tree", "release", "--depth", "1"}),
                          {"release  Release\n  build  Build steps\n  tags  Tags\n    ... 1 more (--depth 2)\n", "", 0});
  testutil::ExpectOutcome(
      Run({"know", "tree", "--depth", "1", "--json"}),
      {R"({"schema":1,"kind":"know-tree","data":[{"id":"release","title":"Release","depth":0,"more":2}],)"
       R"("elsewhere":[],"warnings":[]})" "\n",
       "", 0});
  testutil::ExpectOutcome(
      Run({"know", "tree", "tags", "--json"}),
      {R"({"schema":1,"kind":"know-tree","data":[{"id":"tags","title":"Tags","parent":"release","depth":0},)"
       R"({"id":"semver","title":"Semver","parent":"tags","depth":1}],"elsewhere":[],"warnings":[]})" "\n",
       "", 0});
}

TEST_F(KnowTree, AStartNotePrintsEvenWhenHidden) {
  testutil::ExpectOutcome(Run({"know", "tree", "archive"}), {"archive  Archive\n", "", 0});
  // old-ci is not retired itself but stays hidden under its retired parent until --retired is
  // given. Under history, v1 shows without --background once history is the start.
  testutil::ExpectOutcome(Run({"know", "tree", "archive", "--retired"}), {"archive  Archive\n  old-ci  Old CI\n", "", 0});
  testutil::ExpectOutcome(Run({"know", "tree", "history"}), {"history  History\n  v1  V1\n", "", 0});
}

TEST_F(KnowTree, Refusals) {
  testutil::ExpectOutcome(Run({"know", "tree", "--depth", "-1"}),
                          {"", "dornic: --depth must be 0 (every level) or more\nhint: dornic know tree --help\n", 2});
  // An unknown id exits with 3, while a bad flag value or a second start Note exits with 2.
  testutil::ExpectOutcome(Run({"know", "tree", "relase"}),
                          {"", "dornic: id \"relase\" not found; did you mean release?\nhint: dornic know search <text>\n", 3});
  EXPECT_EQ(Run({"know", "tree", "release", "tags"}).code, 2);
}

}  // namespace
}  // namespace dornic::cli
