// Shell completion: the candidate sources over a small store, the list and
// flag wrappers, requests of the built program in a store and outside one,
// and the shell scripts: bash driven through its function, zsh and fish
// checked by their parsers.

#include "cli/complete.h"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "platform/process.h"
#include "seed/seed.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Open alpha (Aliases zed, able) and beta, closed abc and done-too; the
// Notes guide (Alias gd) and the retired old-way.
void writeFixture(const std::string& repo) {
  // Writes one Issue file whose name is its id. extra goes straight in front of the closing "---",
  // so it has to be empty or end with a newline. Priority, type and creation time are the same for
  // all four Issues, so an order seen in the tests cannot come from those fields.
  auto issue = [&](std::string_view dir, std::string_view id, std::string_view title, std::string_view status,
                   std::string_view extra) {
    testutil::WriteFile(fmt::format("{}/.dornic/{}/{}.md", repo, dir, id),
                        fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\ncreated: "
                                    "2026-10-11T09:30:00Z\n{}---\n",
                                    title, status, extra));
  };
  // beta is written before alpha and done-too before abc, so a list that merely kept the order of
  // writing would not pass for one sorted by id.
  issue("issues", "beta", "Beta", "open", "");
  // The Aliases stand in the file as zed, able. The tests expect them in that order after alpha,
  // which tells the stored order from a sorted one.
  issue("issues", "alpha", "Alpha", "active", "aliases: [zed, able]\n");
  issue("issues-closed", "done-too", "Done too", "dropped", "closed: 2026-10-12T09:30:00Z\nreason: r\n");
  issue("issues-closed", "abc", "Closed one", "done", "closed: 2026-10-12T09:30:00Z\nreason: r\n");
  // old-way is the one retired Note. It is what the tests use to tell sources that include retired
  // Notes from those that leave them out.
  testutil::WriteFile(repo + "/.dornic/knowledge/old-way.md", "---\ntitle: Old way\nretired: true\n---\n");
  testutil::WriteFile(repo + "/.dornic/knowledge/guide.md", "---\ntitle: Guide\naliases: [gd]\n---\n");
}

// Opens an index over the fixture inside the test process, so the tests can call the candidate
// functions directly and see their results before any shell formatting.
class Sources : public ::testing::Test {
 protected:
  Sources() {
    // The order matters: the Store has to exist before the fixture is written into it, and the
    // files have to be on disk before the index is opened, since the tests write nothing
    // afterwards.
    st = testutil::NewStoreRepo(repo);
    writeFixture(repo);
    auto opened = index::Open(st, index::ModeRefresh);
    // error() may be read only when the open failed, hence the condition in the message. A
    // constructor cannot use ASSERT, so a failed open leaves ix null and the tests check it first.
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().Message());
    if (opened) ix = std::move(*opened);
  }
  ~Sources() override {
    // The index is closed here, in the destructor's body, because the members go only after it:
    // the temporary directory that holds the store still exists at this point.
    if (ix) {
      EXPECT_TRUE(ix->Close().has_value());
    }
  }

  // The order of the members counts: repo is computed from dir, so dir has to be built first. As
  // members are destroyed in reverse, ix goes first and the directory last.
  testutil::TempDir dir;
  std::string repo = dir.Path() + "/repo";
  store::Store st;
  std::unique_ptr<index::Index> ix;
};

TEST_F(Sources, IssuesOpenFirstThenClosedEachByIdWithAliasesAfterTheirId) {
  ASSERT_TRUE(ix);
  struct Case {
    std::string_view prefix;
    std::vector<std::string> want;
  };
  // Ids and Aliases are matched one by one: "a" offers alpha and able but not zed, though all
  // three belong to the same Issue, and "zed" alone offers the Alias with that Issue's title.
  // "alphabet" offers nothing, as the candidate has to begin with the typed text and not the other
  // way round.
  const Case kCases[] = {
      {"",
       {"alpha\tAlpha", "zed\tAlpha", "able\tAlpha", "beta\tBeta", "abc\tClosed one", "done-too\tDone too"}},
      {"a", {"alpha\tAlpha", "able\tAlpha", "abc\tClosed one"}},
      // Byte-wise and case-sensitive.
      {"A", {}},
      {"zed", {"zed\tAlpha"}},
      {"alphabet", {}},
  };
  for (const Case& c : kCases) {
    auto got = issueCandidates(*ix, c.prefix);
    // ASSERT and not EXPECT, because the next line dereferences got.
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.prefix;
  }
}

TEST_F(Sources, NotesByIdRetiredOnlyWhenAsked) {
  ASSERT_TRUE(ix);
  // The last argument asks for retired Notes: with true old-way follows guide and its Alias, with
  // false it is missing.
  EXPECT_EQ(noteCandidates(*ix, "", true).value(),
            (std::vector<std::string>{"guide\tGuide", "gd\tGuide", "old-way\tOld way"}));
  EXPECT_EQ(noteCandidates(*ix, "", false).value(), (std::vector<std::string>{"guide\tGuide", "gd\tGuide"}));
  // old-way is the only Note id that begins with "o", so the empty answer shows that idCandidates
  // leaves retired Notes out. The next line shows that the kind passed in selects Issues instead.
  EXPECT_EQ(idCandidates(*ix, noteIDs, "o").value(), std::vector<std::string>{});
  EXPECT_EQ(idCandidates(*ix, issueIDs, "b").value(), std::vector<std::string>{"beta\tBeta"});
}

TEST(CommaSeparated, CompletesThePartAfterTheLastComma) {
  std::vector<std::string> seen;
  cmdline::Completer inner = [&seen](cmdline::Command&, const std::vector<std::string>&, std::string_view word) {
    seen.emplace_back(word);
    return cmdline::Completion{{std::string(word) + "x\tdesc", std::string(word) + "y"}, 5};
  };
  struct Case {
    std::string_view word;
    std::string passed;
    std::vector<std::string> want;
  };
  // For "a,b," the last comma ends the word, so the inner completer gets "" and answers "x\tdesc"
  // and "y"; the wrapper puts "a,b," in front of both. A word without a comma passes through
  // whole, with nothing put in front.
  const Case kCases[] = {
      {"", "", {"x\tdesc", "y"}},
      {"b", "b", {"bx\tdesc", "by"}},
      {"a,b", "b", {"a,bx\tdesc", "a,by"}},
      {"a,b,", "", {"a,b,x\tdesc", "a,b,y"}},
      {",", "", {",x\tdesc", ",y"}},
  };
  cmdline::Command cmd;
  for (const Case& c : kCases) {
    // Emptied for each case, so that the comparison below also proves that the inner completer ran
    // exactly once.
    seen.clear();
    cmdline::Completion got = commaSeparated(inner)(cmd, {}, c.word);
    EXPECT_EQ(seen, std::vector<std::string>{c.passed}) << c.word;
    EXPECT_EQ(got.Candidates, c.want) << c.word;
    EXPECT_EQ(got.Directive, 5) << c.word;
  }
}

TEST(CompleteFlag, RegistersOnlyInACompletionRequest) {
  const cmdline::Completer completer = completeCategories();
  for (bool isCompleting : {false, true}) {
    app a;
    a.isCompleting = isCompleting;
    // A new Command for each turn, so a completer registered in one cannot be found in the other.
    cmdline::Command cmd;
    completeFlag(a, cmd, "category", completer);
    EXPECT_EQ(cmd.FlagCompleter("category") != nullptr, isCompleting);
  }
}

TEST(Completers, SeedNoteIdsInTheSetsOrderOrNothingWhenTheSetFails) {
  app a;
  // The completer logs through the Command it is given, so the debug function is set on the same
  // root that is passed to each call below.
  cmdline::Command root;
  std::vector<std::string> logged;
  root.SetCompletionDebug([&logged](std::string_view text) { logged.emplace_back(text); });
  // The set's order is rules, rule-b, alpha, which is not alphabetical. "r" has to answer rules
  // before rule-b, where sorting would put rule-b first.
  a.loadSeed = [] { return platform::Result<seed::Set>(seed::Set({{"rules", "", "Rules", ""}, {"rule-b", "rules", "B", ""}, {"alpha", "rules", "A", ""}})); };
  // The completer is made once and must see the later changes to a.loadSeed, so it reads the
  // loader at each call and a has to outlive it.
  const cmdline::Completer c = completeSeedNoteIDs(a);
  EXPECT_EQ(c(root, {}, "r").Candidates, (std::vector<std::string>{"rules\tRules", "rule-b\tB"}));
  EXPECT_EQ(c(root, {}, "").Candidates.size(), 3u);
  // No match is no failure: the directive is the usual one and, as the next check shows, nothing
  // is logged.
  EXPECT_EQ(c(root, {}, "x").Directive, completionDirective);
  EXPECT_TRUE(logged.empty());
  a.loadSeed = [] { return platform::Result<seed::Set>(platform::Fail(platform::New("seed notes unreadable"))); };
  // A request has no good place to show an error, so a set that fails to load gives an empty list
  // with the usual directive, and the error's text goes only to the debug log.
  cmdline::Completion failed = c(root, {}, "");
  EXPECT_EQ(failed.Candidates, std::vector<std::string>{});
  EXPECT_EQ(failed.Directive, completionDirective);
  EXPECT_EQ(logged, std::vector<std::string>{"seed notes unreadable"});
  // Without a loader the program's own set.
  a.loadSeed = nullptr;
  EXPECT_FALSE(c(root, {}, "").Candidates.empty());
}

TEST(Completers, OutsideAStoreOfferNothingAndLogTheFailure) {
  testutil::TempDir outside;
  // Declared after outside so that it is destroyed first: the process is back in its old directory
  // before the temporary one is removed.
  inDirectory here(outside.Path());
  cmdline::Command root;
  std::vector<std::string> logged;
  root.SetCompletionDebug([&logged](std::string_view text) { logged.emplace_back(text); });
  struct Case {
    cmdline::Completer completer;
    std::vector<std::string> args;
    std::string_view word;
    std::vector<std::string> want;
    // True where the completer has to open a store, which fails here. It separates an empty answer
    // caused by that failure from one that needed no store.
    bool isLogged;
  };
  // The number given to completeIssueIDs bounds the arguments it completes: with 1 and "given"
  // already there, it answers nothing without trying the store. completeUITarget offers tab names
  // for its first argument; for the second, "issues" needs the store and so logs a failure, while
  // "nosuch" is turned down before that.
  const Case kCases[] = {
      {completeIssueIDs(-1), {}, "", {}, true},
      {completeNoteIDs(1), {}, "", {}, true},
      {completeStatuses(isAnyCategory), {}, "", {}, true},
      {completeTypes(), {}, "", {}, true},
      {completeUITarget(), {"issues"}, "", {}, true},
      // These open nothing.
      {completeCategories(), {}, "d", {"doing", "done", "dropped"}, false},
      {completeUITarget(), {}, "", {"issues", "ready", "knowledge", "closed"}, false},
      {completeUITarget(), {"nosuch"}, "", {}, false},
      {completeIssueIDs(1), {"given"}, "", {}, false},
  };
  for (const Case& c : kCases) {
    // The log is shared by the cases, so it is emptied to let the count below be that of one call:
    // a failed open logs exactly one line.
    logged.clear();
    cmdline::Completion got = c.completer(root, c.args, c.word);
    EXPECT_EQ(got.Candidates, c.want);
    EXPECT_EQ(got.Directive, completionDirective);
    EXPECT_EQ(logged.size(), c.isLogged ? 1u : 0u);
  }
}

// Runs the built program as a shell would, over the same fixture as Sources, so that parsing of
// the command line and the printed form of the answer are covered as well.
class Requests : public ::testing::Test {
 protected:
  Requests() {
    testutil::NewStoreRepo(repo);
    writeFixture(repo);
  }
  // in is the directory to run in; empty stands for the repository.
  Outcome Run(std::vector<std::string> args, const std::string& in = "") {
    return testutil::RunDornic({std::move(args), in.empty() ? repo : in, "", home.Path()});
  }

  // home keeps the runs away from the user's own files, and outside is a directory without a
  // store.
  testutil::TempDir dir, home, outside;
  std::string repo = dir.Path() + "/repo";
};

TEST_F(Requests, CandidatesAndDirectiveByCommandArgumentAndFlag) {
  // The rows add the directive line to this text themselves, because some expect it after a
  // shorter or a combined list.
  const std::string issues =
      "alpha\tAlpha\nzed\tAlpha\nable\tAlpha\nbeta\tBeta\nabc\tClosed one\ndone-too\tDone too\n";
  // The text after the tab is the status's category. Open and closed statuses are kept apart
  // because create, update and reopen offer only the former, close only the latter and list both.
  const std::string open = "open\ttodo\nactive\tdoing\nparked\twaiting\n";
  const std::string closed = "done\tdone\ndropped\tdropped\n";
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // An answer ends with a colon and the directive: 36 where a completer answered, even with
  // nothing, and 0 where there is none. A value joined by "=" comes back with its flag, so
  // "--dep=a,b" gives "--dep=a,beta". Values already in a comma list are offered again, as "bug,"
  // shows with "bug,bug". After "--", "--x" is an id to complete and not a flag, and no id matches
  // it.
  const Case kCases[] = {
      {{"__complete", "show", ""}, issues + ":36\n"},
      {{"__completeNoDesc", "show", "a"}, "alpha\nable\nabc\n:36\n"},
      // Flags the run would refuse do not stop a request.
      {{"__complete", "show", "--json", "--kv", ""}, issues + ":36\n"},
      {{"__complete", "show", "beta", "--brief", "z"}, "zed\tAlpha\n:36\n"},
      {{"__complete", "show", "--", "--x"}, ":36\n"},
      {{"__complete", "close", "alpha", "b"}, "beta\tBeta\n:36\n"},
      {{"__complete", "dep", "add", "a", ""}, issues + ":36\n"},
      {{"__complete", "dep", "add", "a", "b", ""}, ":36\n"},
      {{"__complete", "dep", "list", "a", ""}, ":36\n"},
      {{"__complete", "related", "rm", "ab"}, "able\tAlpha\nabc\tClosed one\n:36\n"},
      {{"__complete", "update", "alpha", ""}, ":36\n"},
      {{"__complete", "create", "--dep", "a,b"}, "a,beta\tBeta\n:36\n"},
      {{"__complete", "create", "--dep=a,b"}, "--dep=a,beta\tBeta\n:36\n"},
      {{"__complete", "create", "--parent", "d"}, "done-too\tDone too\n:36\n"},
      {{"__complete", "list", "--parent", "be"}, "beta\tBeta\n:36\n"},
      {{"__complete", "list", "--status", ""}, open + closed + ":36\n"},
      {{"__complete", "list", "--status=active,d"}, "--status=active,done\tdone\n--status=active,dropped\tdropped\n:36\n"},
      {{"__complete", "create", "--status", ""}, open + ":36\n"},
      {{"__complete", "update", "alpha", "--status", ""}, open + ":36\n"},
      {{"__complete", "reopen", "abc", "--status", "p"}, "parked\twaiting\n:36\n"},
      {{"__complete", "close", "alpha", "--status", ""}, closed + ":36\n"},
      {{"__complete", "list", "--category", "todo,d"}, "todo,doing\ntodo,done\ntodo,dropped\n:36\n"},
      {{"__complete", "list", "--type", "bug,"}, "bug,bug\nbug,feature\nbug,task\nbug,chore\n:36\n"},
      {{"__complete", "update", "alpha", "--type", "t"}, "task\n:36\n"},
      {{"__complete", "ui", ""}, "issues\nready\nknowledge\nclosed\n:36\n"},
      {{"__complete", "ui", "knowledge", ""}, "guide\tGuide\ngd\tGuide\nold-way\tOld way\n:36\n"},
      {{"__complete", "ui", "closed", ""}, issues + ":36\n"},
      {{"__complete", "ui", "Closed", ""}, ":36\n"},
      {{"__complete", "ui", "issues", "alpha", ""}, ":36\n"},
      // No completer: the shell's file names.
      {{"__complete", "apply", ""}, ":0\n"},
      {{"__complete", "create", "--title", ""}, ":0\n"},
  };
  // The joined arguments label each run, so a failure names the request that caused it.
  for (const Case& c : kCases) testutil::ExpectOutcome(Run(c.args), {c.want, "", 0}, fmt::format("{}", fmt::join(c.args, " ")));
}

// The rows of the remaining commands: each completes Issue or Note ids for
// as many arguments as it takes ids, and its id flags in a completion
// request; retired Notes are left out.
TEST_F(Requests, EveryCommandCompletesTheIdsOfItsKind) {
  const std::string issues =
      "alpha\tAlpha\nzed\tAlpha\nable\tAlpha\nbeta\tBeta\nabc\tClosed one\ndone-too\tDone too\n:36\n";
  // Unlike the lists of the test above, these texts include the directive line, since a row
  // expects either a whole list or nothing.
  const std::string notes = "guide\tGuide\ngd\tGuide\n:36\n";
  const std::string none = ":36\n";
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A command that takes one id has two rows: the list for its first argument and nothing for the
  // second. "know show guide g" expects the whole list, because guide and gd both begin with "g"
  // and an id already given is still offered.
  const Case kCases[] = {
      {{"__complete", "context", ""}, issues},
      {{"__complete", "context", "alpha", ""}, none},
      {{"__complete", "finish", ""}, issues},
      {{"__complete", "finish", "alpha", ""}, none},
      {{"__complete", "start", ""}, issues},
      {{"__complete", "start", "alpha", ""}, none},
      {{"__complete", "log", ""}, issues},
      {{"__complete", "log", "alpha", ""}, none},
      {{"__complete", "reopen", ""}, issues},
      {{"__complete", "rm", ""}, issues},
      {{"__complete", "rm", "alpha", ""}, none},
      {{"__complete", "mv", ""}, issues},
      {{"__complete", "mv", "alpha", ""}, none},
      {{"__complete", "mv", "alpha", "--parent", "b"}, "beta\tBeta\n:36\n"},
      {{"__complete", "dep", "graph", ""}, issues},
      {{"__complete", "dep", "graph", "alpha", ""}, none},
      {{"__complete", "related", "add", "alpha", "b"}, "beta\tBeta\n:36\n"},
      {{"__complete", "related", "add", "alpha", "beta", ""}, none},
      {{"__complete", "list", "alpha", "b"}, "beta\tBeta\n:36\n"},
      {{"__complete", "know", "rm", ""}, notes},
      {{"__complete", "know", "rm", "guide", ""}, none},
      {{"__complete", "know", "mv", ""}, notes},
      {{"__complete", "know", "mv", "guide", ""}, none},
      {{"__complete", "know", "mv", "guide", "--parent", ""}, notes},
      {{"__complete", "know", "show", "guide", "g"}, notes},
      {{"__complete", "know", "tree", ""}, notes},
      {{"__complete", "know", "tree", "guide", ""}, none},
      {{"__complete", "know", "update", ""}, notes},
      {{"__complete", "know", "update", "guide", ""}, none},
      {{"__complete", "know", "update", "guide", "--add-superseded-by", ""}, notes},
      {{"__complete", "know", "update", "guide", "--remove-superseded-by=g"},
       "--remove-superseded-by=guide\tGuide\n--remove-superseded-by=gd\tGuide\n:36\n"},
      {{"__complete", "know", "add", "--parent", ""}, notes},
  };
  for (const Case& c : kCases) testutil::ExpectOutcome(Run(c.args), {c.want, "", 0}, fmt::format("{}", fmt::join(c.args, " ")));
  // know seed --show offers the ids of the Notes the program carries.
  const Outcome seedIDs = Run({"__completeNoDesc", "know", "seed", "--show", ""});
  EXPECT_EQ(seedIDs.code, 0);
  // The newline in front of ":36" is part of the check: an answer with no candidate is ":36\n"
  // alone, which does not end this way. The ids themselves are left open, so the Notes can change
  // without touching this test.
  EXPECT_TRUE(seedIDs.out.ends_with("\n:36\n")) << seedIDs.out;
  EXPECT_EQ(seedIDs.err, "");
}

TEST_F(Requests, OutsideAStoreOnlyCategoriesAndTabNamesAreOffered) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A request that needs the store still exits with 0 and writes nothing to standard error, since
  // a shell would show that text in the middle of the user's line.
  const Case kCases[] = {
      {{"__complete", "show", ""}, ":36\n"},
      {{"__complete", "list", "--status", ""}, ":36\n"},
      {{"__complete", "create", "--type", ""}, ":36\n"},
      {{"__complete", "ui", "ready", ""}, ":36\n"},
      {{"__complete", "list", "--category", "d"}, "doing\ndone\ndropped\n:36\n"},
      {{"__completeNoDesc", "ui", "r"}, "ready\n:36\n"},
  };
  for (const Case& c : kCases) testutil::ExpectOutcome(Run(c.args, outside.Path()), {c.want, "", 0}, c.args[1]);
  // Compared with an empty snapshot: the requests have created no file or directory where they
  // ran.
  EXPECT_EQ(testutil::SnapshotDiff({}, testutil::TakeSnapshot(outside.Path())), "");
}

// Titles, types and statuses are store text that the shell prints as it is
// given: each value and description reaches it on one line, escaped.
TEST(HostileRequests, StoreTextReachesTheShellOnOneLineAndEscaped) {
  testutil::TempDir dir, home;
  const std::string repo = dir.Path() + "/repo";
  testutil::NewStoreRepo(repo);
  const std::string configPath = repo + "/.dornic/config.yaml";
  std::string config = testutil::ReadFile(configPath);
  // Each pair replaces a piece of the new store's configuration. The values are written in YAML
  // double quotes, where \e is read as the escape character, so the type and the status really
  // hold a control character.
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"types: [bug, feature, task, chore]",
                                                                         "types: [task, \"b\\eug\"]"},
                          {"  parked: waiting\n", "  \"park\\e[2J\": waiting\n"}}) {
    // Without this check a changed default configuration would make find answer npos, and replace
    // would throw instead of naming the missing text.
    ASSERT_NE(config.find(from), std::string::npos) << from;
    config.replace(config.find(from), from.size(), to);
  }
  testutil::WriteFile(configPath, config);
  // The title goes between YAML double quotes as it is given. The raw strings below keep their
  // backslashes, so it is the YAML reader that turns them into control characters.
  auto issue = [&](std::string_view id, std::string_view quotedTitle) {
    testutil::WriteFile(fmt::format("{}/.dornic/issues/{}.md", repo, id),
                        fmt::format("---\ntitle: \"{}\"\nstatus: open\ntype: task\npriority: 2\ncreated: "
                                    "2026-10-11T09:30:00Z\n---\n",
                                    quotedTitle));
  };
  issue("a-osc", R"(Evil\e]0;pwned\a\e[2J title)");
  issue("b-crlf", R"(one\r\ntwo)");
  issue("c-lf", R"(three\nfour)");
  issue("d-cr", R"(five\rsix\u009b)");
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A line break in a title becomes one space, whether it was \r\n, \n or \r, so a title cannot
  // start a new candidate. Other control characters are spelled out: escape as \x1b, bell as \x07,
  // U+009B as \x9b. The same holds for the value in front of the tab, so the type reaches the
  // shell as the visible text b\x1bug.
  const Case kCases[] = {
      {{"__complete", "show", ""},
       "a-osc\tEvil\\x1b]0;pwned\\x07\\x1b[2J title\nb-crlf\tone two\nc-lf\tthree four\nd-cr\tfive six\\x9b\n:36\n"},
      {{"__complete", "create", "--type", ""}, "task\nb\\x1bug\n:36\n"},
      {{"__complete", "list", "--status", "p"}, "park\\x1b[2J\twaiting\n:36\n"},
      {{"__completeNoDesc", "list", "--status", "p"}, "park\\x1b[2J\n:36\n"},
  };
  for (const Case& c : kCases)
    testutil::ExpectOutcome(testutil::RunDornic({c.args, repo, "", home.Path()}), {c.want, "", 0},
                            fmt::format("{}", fmt::join(c.args, " ")));
}

// Runs a script file with a shell; answers its standard output, or the
// failure text.
std::string runShell(const std::vector<std::string>& argv, const std::string& cwd, const std::string& home,
                     std::vector<std::string> extraEnv = {}) {
  platform::Command cmd;
  cmd.argv = argv;
  cmd.dir = cwd;
  std::vector<std::string> env = testutil::FixedEnvironment(home);
  // An extra variable replaces the one of that name instead of standing beside it. The key keeps
  // its "=", so "PATH=" does not remove a variable whose name merely begins with PATH. Each entry
  // has to hold a "=": without one the key would be empty and match the whole environment.
  for (std::string& e : extraEnv) {
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& have) { return have.starts_with(key); });
    env.push_back(std::move(e));
  }
  cmd.env = std::move(env);
  auto run = platform::Run(cmd);
  // Failures come back as text in place of the output, so a caller that compares the answer with
  // what it expects fails and shows the cause.
  if (!run) return "cannot run " + argv[0] + ": " + run.error().Message();
  // Anything on standard error counts as a failure, even when the script also printed its expected
  // output, which is then dropped.
  if (!run->err.empty()) return "stderr: " + run->err;
  return run->out;
}

TEST_F(Requests, TheBashFunctionFillsCompreplyThroughTheProgram) {
  Outcome script = Run({"completion", "bash"});
  ASSERT_EQ(script.code, 0);
  // Placed beside the repository and not in it, so the scripts do not turn up among the file names
  // completed there; the driver runs in the repository and reaches them through "..".
  testutil::WriteFile(dir.Path() + "/completion.bash", script.out);
  // batch.yaml is there for apply, which completes file names. zz-file is there for "show zz",
  // where a matching file must not be offered.
  testutil::WriteFile(repo + "/batch.yaml", "");
  testutil::WriteFile(repo + "/zz-file", "");
  // As bash calls it: the words split at "=", the cursor on the last one.
  testutil::WriteFile(dir.Path() + "/driver.bash",
                      "source ../completion.bash\n"
                      "c() {\n"
                      "  COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=()\n"
                      "  __dornic_complete\n"
                      "  printf '%s|' \"${COMPREPLY[@]}\"; printf '\\n'\n"
                      "}\n"
                      "c dornic dep ''\n"
                      "c dornic sh\n"
                      "c dornic show a\n"
                      "c dornic list --status d\n"
                      "c dornic list --status = d\n"
                      "c dornic list --status =\n"
                      "c dornic create --dep a,b\n"
                      "c dornic show zz\n"
                      "c dornic apply b\n"
                      "COMP_LINE='dornic show alXYZ' COMP_POINT=14 c dornic show alXYZ\n");
  const std::string bin = testutil::DornicBinary();
  // The built program's directory comes first, so the name dornic in the driver means that program
  // and not an installed one. The rest of PATH stays for the tools the script needs.
  const std::string path = std::filesystem::path(bin).parent_path().string() + ":" + std::getenv("PATH");
  // Each call of c prints one row. An empty COMPREPLY still prints "|", as printf uses its format
  // once when it has no arguments. In the last call the cursor is at 14, just after "dornic show
  // al", so XYZ is ignored and alpha matches.
  EXPECT_EQ(runShell({"bash", "../driver.bash"}, repo, home.Path(), {"PATH=" + path}),
            "add|graph|list|rm|\n"
            "show|\n"
            "alpha|able|abc|\n"
            "done|dropped|\n"
            "done|dropped|\n"
            "open|active|parked|done|dropped|\n"
            "a,beta|\n"
            "|\n"         // directive 36: no file names, though zz-file matches
            "batch.yaml|\n"  // apply's argument falls back to file names
            "alpha|\n");     // the word only up to the cursor
}

TEST_F(Requests, TheZshAndFishScriptsParse) {
  // Both shells have to be installed: runShell answers a text when one cannot be started, and the
  // comparison with "" then fails.
  for (std::string_view shell : {"zsh", "fish"}) {
    Outcome script = Run({"completion", std::string(shell)});
    ASSERT_EQ(script.code, 0) << shell;
    // An empty script would parse too, so the text is first checked for the request it has to
    // make.
    EXPECT_NE(script.out.find("__complete"), std::string::npos) << shell;
    const std::string file = fmt::format("{}/completion.{}", dir.Path(), shell);
    testutil::WriteFile(file, script.out);
    // Both options make the shell read the file without running it, so this covers the syntax and
    // not what the functions do.
    const std::vector<std::string> check =
        shell == "zsh" ? std::vector<std::string>{"zsh", "-n", file} : std::vector<std::string>{"fish", "--no-execute", file};
    EXPECT_EQ(runShell(check, dir.Path(), home.Path()), "") << shell;
  }
}

TEST_F(Requests, CompletionAnswersHelpForEachShell) {
  for (std::string_view shell : {"bash", "zsh", "fish"}) {
    Outcome help = Run({"completion", std::string(shell), "--help"});
    EXPECT_EQ(help.code, 0) << shell;
    // The same summary is expected for all three shells; the text after "Usage:" is left open.
    EXPECT_TRUE(help.out.starts_with("Print the shell completion script for bash, zsh or fish\n\nUsage:\n")) << help.out;
  }
}

}  // namespace
}  // namespace dornic::cli
