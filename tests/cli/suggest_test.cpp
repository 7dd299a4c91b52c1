/*
 * Checks what is proposed for a mistyped subcommand, flag or id. The command and flag tests share
 * a fixture that builds and prepares the root command tree, then either call the lookups directly
 * or execute a command line and turn its error into a typed failure. The id test writes a store to
 * disk and must prepare its index first, because the proposed ids come from that index; it ends by
 * dropping the index and expecting no proposals.
 */
#include "cli/suggest.h"

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cmdline/parse.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"
#include "tree/resolve.h"

namespace dornic::cli {
namespace {

// m comes before root because members are initialized in declaration order and the tree is built
// from m.a. The tree is prepared once, in the constructor, before a test looks anything up.
struct rootFixture {
  memoryApp m;
  std::unique_ptr<Command> root = newRootCommand(m.a);
  rootFixture() { cmdline::PrepareTree(*root); }
  // Walks down one word at a time, so an empty path yields the root itself. Each word must name a
  // real subcommand, since the pointer found is followed without a check.
  Command& at(std::initializer_list<std::string_view> path) {
    Command* c = root.get();
    for (auto w : path) c = c->FindSubcommand(w);
    return *c;
  }
};

TEST(SynonymSubcommand, LooksUpTheLowerCasedWordOfTheGroup) {
  rootFixture f;
  struct Case {
    std::initializer_list<std::string_view> group;
    std::string word, want;
  };
  // The answer depends on the group: "ls" means list at the root, tree under know and nothing
  // under dep. At the root "add" leads to create, while under know "create" leads to add.
  const Case kCases[] = {
      {{}, "get", "show"},     {{}, "VIEW", "show"},   {{}, "ls", "list"},   {{}, "done", "close"},
      {{}, "add", "create"},   {{"know"}, "ls", "tree"}, {{"know"}, "cat", "show"}, {{"know"}, "create", "add"},
      {{"dep"}, "ls", ""},     {{}, "remove", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(synonymSubcommand(f.at(c.group), c.word), c.want) << c.word;

  // A synonym whose target the group does not have proposes nothing.
  cmdline::Command bare;
  bare.Use = "dornic";
  EXPECT_EQ(synonymSubcommand(bare, "get"), "");
}

TEST(NearFlagNames, OwnAndInheritedSortedWithoutHidden) {
  rootFixture f;
  Command& show = f.at({"show"});
  EXPECT_EQ(nearFlagNames(show, "jsn"), std::vector<std::string>{"json"});
  // Both names are two edits from "he": help adds two letters and kv replaces two. The list is in
  // name order.
  EXPECT_EQ(nearFlagNames(show, "he"), (std::vector<std::string>{"help", "kv"}));
  EXPECT_EQ(nearFlagNames(show, ""), std::vector<std::string>{});
  // The flag is hidden on the root's persistent flags, yet it is show that stops proposing it, so
  // this also proves that inherited flags are looked up live.
  f.root->PersistentFlags().Lookup("json")->Hidden = true;
  EXPECT_EQ(nearFlagNames(show, "jsn"), std::vector<std::string>{});
  EXPECT_EQ(closestFlagName(show, "jsn"), "");
  // Equal distances resolve to the alphabetically first name.
  EXPECT_EQ(closestFlagName(show, "kx"), "kv");
}

TEST(UnknownFlagError, SuggestsForUnknownLongFlagsOnly) {
  rootFixture f;
  // Runs the whole parse, then adds the path of the command that failed before reading the typed
  // failure.
  auto failure = [&](std::vector<std::string> args) {
    auto ex = f.root->Execute(args);
    return output::typedFailure(output::InCommand(ex.err, ex.command->CommandPath()));
  };
  output::Error e = failure({"show", "x", "--jsno"});
  EXPECT_EQ(e.Message, "unknown flag: --jsno");
  EXPECT_EQ(e.Suggestion, "--json");
  EXPECT_TRUE(e.IsUsage());
  e = failure({"create", "--titel", "x"});
  EXPECT_EQ(e.Suggestion, "--title");
  e = failure({"show", "-j"});
  EXPECT_EQ(e.Message, "unknown shorthand flag: 'j' in -j");
  EXPECT_EQ(e.Suggestion, "");
  // Here the flag is known and only its value is bad, so there is no name to propose.
  e = failure({"create", "--priority", "high"});
  EXPECT_EQ(e.Message, "invalid argument \"high\" for \"--priority\" flag: not a whole number");
  EXPECT_EQ(e.Suggestion, "");
  e = failure({"show", "--zzzzzz"});
  EXPECT_EQ(e.Suggestion, "");
}

TEST(NotFoundFailure, SuggestsCloseIdsFromTheIndex) {
  testutil::TempDir dir;
  testutil::NewStoreRepo(dir.Path());
  const std::string issue =
      "---\ntitle: T\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\nBody.\n";
  testutil::WriteFile(dir / ".dornic/issues/login-timeout-race.md", issue);
  testutil::WriteFile(dir / ".dornic/issues/refresh-retry.md", issue);
  testutil::WriteFile(dir / ".dornic/knowledge/store-layout.md", "---\ntitle: N\n---\nNote body.\n");
  memoryApp m;
  {
    // The inner block ends the life of here once the index is prepared; the lookups below run
    // after that.
    inDirectory here(dir.Path());
    cmdline::Command cmd;
    cmd.Annotations[std::string(indexAnnotation)] = "refresh";
    ASSERT_TRUE(prepareIndex(m.a, cmd));
  }

  // The streamed element is evaluated only when the assertion fails, which is when the list has at
  // least one warning.
  ASSERT_TRUE(m.a.indexWarnings.empty()) << m.a.indexWarnings[0].String();
  // The message keeps the id as typed, while the proposal has the stored spelling, found despite
  // the capitals and the absent "-race".
  auto [e, concerns] = notFoundFailure(m.a, platform::Error::Make<tree::NotFoundError>("Login-Timeout"), issueIDs);
  EXPECT_TRUE(concerns);
  EXPECT_EQ(e.Code, output::CodeNotFound);
  EXPECT_EQ(e.Message, "id \"Login-Timeout\" not found");
  EXPECT_EQ(e.Suggestions, std::vector<std::string>{"login-timeout-race"});
  EXPECT_EQ(e.hintText(), "dornic search <text>");

  auto [n, noteConcerns] = notFoundFailure(m.a, platform::Error::Make<tree::NotFoundError>("store-layot"), noteIDs);
  EXPECT_TRUE(noteConcerns);
  EXPECT_EQ(n.Suggestions, std::vector<std::string>{"store-layout"});
  EXPECT_EQ(n.hintText(), "dornic know search <text>");

  // A failure that does not carry the typed argument gets no suggestions.
  auto [u, _] = notFoundFailure(m.a, platform::Wrap(tree::ErrNotFound, "id \"x\""), issueIDs);
  EXPECT_TRUE(u.Suggestions.empty());
  // The index is closed before its pointer is reset, and the last lookup then runs with a null
  // issueIndex.
  ASSERT_TRUE(m.a.issueIndex->Close());
  m.a.issueIndex.reset();

  // Without an index there are no suggestions.
  auto [none, c2] = notFoundFailure(m.a, platform::Error::Make<tree::NotFoundError>("login-timeout"), issueIDs);
  EXPECT_TRUE(c2);
  EXPECT_TRUE(none.Suggestions.empty());
}

}  // namespace
}  // namespace dornic::cli
