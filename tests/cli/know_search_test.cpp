// know search run as the built program: every word, the fallback to any
// word, labels, retired subtrees, excerpts and the miss.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Searches a fixed set of Notes with the built program and compares the complete output. The
// constructor writes the Notes straight to disk, so the search has to pick them up from the files.
// Their words and labels overlap on purpose: "release", "tag" and "steps" each occur in more than
// one Note, and which of them comes back shows the effect of a label, of --retired or of the
// fallback. Changing a title or body here can therefore change the expected hits of several tests.
class KnowSearch : public ::testing::Test {
 protected:
  KnowSearch() {
    testutil::NewStoreRepo(repo);
    // This Note holds "steps" in its title but not in its body, which the excerpt test depends on.
    Note("release-steps", "Release steps", "labels: [ci]\n", "Tag the release with git tag.\n");
    Note("hotfix", "Hotfix", "", "Cut a release branch.\n");
    Note("checklist", "Checklist", "labels: [ci, docs]\n", "Read this first.\nFollow the steps.\nThen stop.\n");
    Note("old-release", "Old release", "retired: true\n", "The tag was made by hand.\n");
    // Not marked retired itself; it is hidden because it lies below old-release, which is.
    Note("old-release/older", "Older release", "", "Before the tag existed.\n");
  }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  // The extra text goes in unchanged before the closing dashes, so it must be empty or consist of
  // whole front matter lines, each with its own line feed.
  void Note(std::string_view rel, std::string_view title, std::string_view extra, std::string_view body) {
    testutil::WriteFile(fmt::format("{}/.dornic/knowledge/{}.md", repo, rel),
                        fmt::format("---\ntitle: {}\n{}---\n\n{}", title, extra, body));
  }

  // Must stay above repo, whose initialiser calls dir.Path(): members are initialised in the order
  // they are declared.
  testutil::TempDir dir, home;
  std::string repo = dir.Path() + "/repo";
};

TEST_F(KnowSearch, EveryWordFirstThenAnyWord) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // For "release tag", hotfix holds only "release", so release-steps is the one full match. "tag
  // hotfix" has no Note with both words, so the fallback lists those with either, under a heading
  // line. With --retired, old-release and its child older join the hits.
  const Case cases[] = {
      {{"release", "tag"}, {"release-steps  Release steps\n", "", 0}},
      {{"tag", "hotfix"},
       {"No item holds every word; these hold some of them:\nhotfix  Hotfix\nrelease-steps  Release steps\n", "", 0}},
      {{"release", "--label", "ci"}, {"release-steps  Release steps\n", "", 0}},
      {{"release", "tag", "--retired"},
       {"release-steps  Release steps\nolder  Older release\nold-release  Old release\n", "", 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"know", "search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The joined words name the failing case, for example "release --label ci".
    testutil::ExpectOutcome(Run(args), c.want, fmt::format("{}", fmt::join(c.args, " ")));
  }
}

// Both checklist and release-steps hold "steps" and the label ci, but only checklist also has
// docs. Reading the labels as alternatives would return both Notes.
TEST_F(KnowSearch, LabelsAreAllRequiredAndSplitAtCommas) {
  testutil::ExpectOutcome(Run({"know", "search", "steps", "--label", "ci,docs"}), {"checklist  Checklist\n", "", 0});
  testutil::ExpectOutcome(Run({"know", "search", "steps", "--label", "ci", "--label", "docs"}),
                          {"checklist  Checklist\n", "", 0});
}

// Only the middle line of checklist holds "steps"; the lines before and after it are printed as
// context.
TEST_F(KnowSearch, ExcerptsStandUnderTheirHitAndAHitWithoutLinesHasNone) {
  // release-steps holds "steps" only in its title and id.
  testutil::ExpectOutcome(Run({"know", "search", "steps", "--excerpt"}),
                          {"checklist  Checklist\n    Read this first.\n    Follow the steps.\n    Then stop.\n"
                           "release-steps  Release steps\n",
                           "", 0});
  // In JSON a hit without matching lines has no "excerpt" member at all, rather than an empty
  // list.
  Outcome json = Run({"know", "search", "steps", "--excerpt", "--json"});
  testutil::ExpectOutcome(
      json,
      {"{\"schema\":1,\"kind\":\"know-search\",\"match\":\"all\",\"data\":["
       "{\"id\":\"checklist\",\"path\":\".dornic/knowledge/checklist.md\",\"title\":\"Checklist\",\"labels\":[\"ci\","
       "\"docs\"],\"refs\":[],\"superseded_by\":[],\"aliases\":[],\"excerpt\":[\"Read this first.\",\"Follow the "
       "steps.\",\"Then stop.\"]},"
       "{\"id\":\"release-steps\",\"path\":\".dornic/knowledge/release-steps.md\",\"title\":\"Release steps\","
       "\"labels\":[\"ci\"],\"refs\":[],\"superseded_by\":[],\"aliases\":[]}],\"elsewhere\":[],\"warnings\":[]}\n",
       "", 0});
}

// No Note holds "zebra", so the search falls back to either word. The JSON says so with
// "match":"any", where the text form prints its heading sentence.
TEST_F(KnowSearch, AnyWordMatchIsMarkedInJSON) {
  Outcome got = Run({"know", "search", "hotfix", "zebra", "--json"});
  testutil::ExpectOutcome(got, {"{\"schema\":1,\"kind\":\"know-search\",\"match\":\"any\",\"data\":[{\"id\":\"hotfix\","
                                "\"path\":\".dornic/knowledge/hotfix.md\",\"title\":\"Hotfix\",\"labels\":[],\"refs\":[],"
                                "\"superseded_by\":[],\"aliases\":[]}],\"elsewhere\":[],\"warnings\":[]}\n",
                                "", 0});
}

// The fallback does not turn a complete miss into an empty success: stdout stays empty and the
// exit code is 3.
TEST_F(KnowSearch, NoNoteHoldingAnyWordIsNotFound) {
  testutil::ExpectOutcome(Run({"know", "search", "zebra", "okapi"}),
                          {"", "dornic: no Note matches \"zebra okapi\"\nhint: dornic search <text>\n", 3});
  // A retired Note is no hit unless --retired is given.
  testutil::ExpectOutcome(Run({"know", "search", "hand"}),
                          {"", "dornic: no Note matches \"hand\"\nhint: dornic search <text>\n", 3});
}

}  // namespace
}  // namespace dornic::cli
