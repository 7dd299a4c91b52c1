/*
 * Pins how failures from the lower layers become the output::Error a command shows: its code,
 * path, line, message, hint, valid values and exit status. Most tests build a table of failures,
 * pass each through a mapper such as kindFailure, refusalFailure or valueFailure, and compare the
 * fields. The rest check the parsing of --ext values and the filter that keeps a tree problem from
 * being told twice. Tests share no state: one that needs an app makes its own memoryApp, and sets
 * the store root or the index report on it before calling the code under test.
 */
#include "cli/failures.h"

#include <gtest/gtest.h>

#include "agents/block.h"
#include "cli/admin.h"
#include "cli/agents.h"
#include "cli/clitest.h"
#include "hooks/gitattributes.h"
#include "nodestore/errors.h"
#include "ops/errors.h"
#include "platform/format.h"
#include "reflist/reflist.h"
#include "store/store.h"
#include "tree/resolve.h"

namespace dornic::cli {
namespace {

// One row for kindFailure: the failure and the id kind it is mapped under, then the fields
// expected of the result. line stands last with a default of 0, so only a row that expects a line
// number has to give one.
struct failureCase {
  std::string name;
  platform::Error failure;
  idKind kind;
  std::string code, path, message, hint;
  int line = 0;
};

// The id kind picks the command family of the hint: the same "has children" failure points to
// dornic list under issueIDs and to dornic know tree under noteIDs. The last two rows carry
// neither a path nor a way forward, so both fields stay empty and the code is "invalid".
TEST(KindFailure, EachTypedFailureInItsOwnWords) {
  memoryApp m;
  // The id in a hint comes from the failure itself. A conflict on .dornic/issues/p/a.md gives
  // dornic show a, the file's stem without its parent directory, and the ExistsError for b.md
  // gives login-flow, its third argument. For a FileError without a parent id the fourth argument
  // decides: false hints at dornic check, true leaves the hint empty.
  const failureCase cases[] = {
      {"broken file", platform::Error::Make<nodestore::FileError>(".dornic/issues/a.md", 3, "bad yaml", false),
       issueIDs, "invalid", ".dornic/issues/a.md", "bad yaml", "dornic check", 3},
      {"bad value", platform::Error::Make<nodestore::FileError>(".dornic/issues/a.md", 0, "title: empty", true),
       issueIDs, "invalid", ".dornic/issues/a.md", "title: empty", ""},
      {"issue children",
       platform::Error::Make<nodestore::FileError>(".dornic/issues/p.md", 0, "has children", true, "p"), issueIDs,
       "invalid", ".dornic/issues/p.md", "has children", "dornic list --tree --all --parent p"},
      {"note children",
       platform::Error::Make<nodestore::FileError>(".dornic/knowledge/k.md", 0, "has children", true, "k"), noteIDs,
       "invalid", ".dornic/knowledge/k.md", "has children", "dornic know tree --retired --background k"},
      {"format", platform::Error::Make<store::FormatError>("ext", 8, 7, ".dornic/issues/a.md"), issueIDs, "invalid",
       ".dornic/issues/a.md", "ext needs store format 8, but the store declares format 7",
       "ask the user before raising it for everyone: dornic upgrade --format 8"},
      {"note conflict", platform::Error::Make<nodestore::ConflictError>(".dornic/knowledge/k.md", "e1", "e2",
                                                                         "etag mismatch"),
       noteIDs, "conflict", ".dornic/knowledge/k.md", "etag mismatch", "dornic know show k"},
      {"issue conflict", platform::Error::Make<nodestore::ConflictError>(".dornic/issues/p/a.md", "", "", "changed"),
       issueIDs, "conflict", ".dornic/issues/p/a.md", "changed", "dornic show a"},
      {"closed conflict", platform::Error::Make<nodestore::ConflictError>(".dornic/issues-closed/x.md", "", "", "gone"),
       issueIDs, "conflict", ".dornic/issues-closed/x.md", "gone", "dornic show x"},
      {"taken", platform::Error::Make<nodestore::ExistsError>("b.md", "x", "login-flow", "id taken"), issueIDs,
       "exists", "b.md", "id taken", "dornic show login-flow"},
      {"ambiguous", platform::Wrap(tree::ErrAmbiguous, "ambiguous id prefix \"a\": matches ab, ac"), issueIDs,
       "invalid", "", "ambiguous id prefix \"a\": matches ab, ac: ambiguous id prefix", ""},
      {"other", platform::New("disk on fire"), issueIDs, "invalid", "", "disk on fire", ""},
  };
  // Rows fail on the same five lines, so the name is what tells them apart. EXPECT lets the other
  // fields and rows still be compared after a mismatch.
  for (const auto& c : cases) {
    output::Error e = kindFailure(m.a, c.failure, c.kind);
    EXPECT_EQ(e.Code, c.code) << c.name;
    EXPECT_EQ(e.Path, c.path) << c.name;
    EXPECT_EQ(e.Line, c.line) << c.name;
    EXPECT_EQ(e.Message, c.message) << c.name;
    EXPECT_EQ(e.Hint, c.hint) << c.name;
  }
}

TEST(KindFailure, WrappedFailuresAreFoundAndNotFoundCarriesItsText) {
  memoryApp m;
  // The typed error lies one level down, under the text "create". A mapper that looked only at the
  // outermost error would miss it and answer "invalid", as for the untyped row above.
  auto wrapped = platform::Wrap(platform::Error::Make<nodestore::ExistsError>("b.md", "x", "y", "taken"), "create");
  EXPECT_EQ(kindFailure(m.a, wrapped, issueIDs).Code, "exists");
  output::Error nf = kindFailure(m.a, platform::Error::Make<tree::NotFoundError>("zz"), noteIDs);
  EXPECT_EQ(nf.Code, "not_found");
  EXPECT_EQ(nf.Hint, "dornic know search <text>");
  // not_found has an exit status of its own, apart from the 1 of a refused value and the 2 of a
  // usage failure.
  EXPECT_EQ(nf.ExitCode(), 3);
}

// Failed writes of the file system name their files by absolute path; every
// mapper cuts the working-tree root, wherever it stands in the text.
TEST(OSFailures, LoseTheWorktreeRoot) {
  memoryApp m;
  // store must hold a value before its root can be set and st bound to it. kindFailure reaches the
  // root through the app and the other mappers through st, so both have to see the same store.
  m.a.store.emplace();
  m.a.store->WorktreeRoot = "/w/repo";
  const store::Store& st = *m.a.store;
  // The root occurs three times in this text, once in the outer message and twice in the rename
  // error. Cutting only the first occurrence, or only one at the start, would not give want.
  const platform::Error denied =
      platform::Wrap(platform::MakeLinkError("rename", "/w/repo/.dornic/issues/.a.md.tmp-7", "/w/repo/.dornic/issues/a.md",
                                             platform::Errno(EPERM)),
                     "write /w/repo/.dornic/issues/a.md");
  const std::string want =
      "write .dornic/issues/a.md: rename .dornic/issues/.a.md.tmp-7 .dornic/issues/a.md: operation not permitted";
  // got is already the mapper's text, which lets mappers with different parameters and return
  // types share one table.
  struct Case {
    std::string name, got, want;
  };
  // The located row compares Text() where its neighbours compare Message, because the path of an
  // agents::Error stands in front of the message only there.
  const Case cases[] = {
      {"issue write", kindFailure(m.a, denied, issueIDs).Message, want},
      {"note write", kindFailure(m.a, denied, noteIDs).Message, want},
      {"agents", output::AsError(agentsFailure(st, denied)).Message, want},
      {"agents located",
       output::AsError(agentsFailure(st, platform::Error::Make<agents::Error>("AGENTS.md", 0, denied.Message()))).Text(),
       "AGENTS.md: " + want},
      {"upgrade", relativeStoreFailure(st, denied).Message, want},
      {"gitattributes", gitattributesWarning(st, denied),
       want + "; if it hands issue files to the dornic-log merge driver, add this line to it: " +
           std::string(hooks::closedMergeLine)},
      // Only the root followed by a slash goes; a longer name that begins
      // with it stays.
      {"other directory", kindFailure(m.a, platform::New("open /w/repo2/x: denied"), issueIDs).Message,
       "open /w/repo2/x: denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(RefusalFailure, ByReason) {
  memoryApp m;
  // In the self and cycle texts the first %s takes the Refusal's second argument, the id that
  // depends. The cycle row built from "b", "a" therefore reads "a cannot depend on b", and its
  // chain is joined to a -> b -> a.
  const refusalWords words{"%s cannot depend on itself", "%s cannot depend on %s: that would create the cycle %s",
                           "no such dependency", "dornic dep list <id>"};
  struct Case {
    platform::Error failure;
    std::string code, message, hint;
  };
  // The reason selects code and text together. Self and cycle are "invalid" and have no hint;
  // duplicate and not found share the code not_found, the third of the words as message and the
  // fourth as hint.
  const Case cases[] = {
      {platform::Error::Make<reflist::Refusal>(reflist::ReasonSelf, "a", "a"), "invalid", "a cannot depend on itself",
       ""},
      {platform::Error::Make<reflist::Refusal>(reflist::ReasonCycle, "b", "a", "b", std::vector<std::string>{"a", "b", "a"}),
       "invalid", "a cannot depend on b: that would create the cycle a -> b -> a", ""},
      {platform::Error::Make<reflist::Refusal>(reflist::ReasonDuplicate, "b", "a"), "not_found", "no such dependency",
       "dornic dep list <id>"},
      {platform::Error::Make<reflist::Refusal>(reflist::ReasonNotFound, "b", "a"), "not_found", "no such dependency",
       "dornic dep list <id>"},
  };
  for (const auto& c : cases) {
    output::Error e = refusalFailure(m.a, c.failure, issueIDs, ".dornic/issues/a.md", words);
    EXPECT_EQ(e.Code, c.code) << c.message;
    EXPECT_EQ(e.Message, c.message);
    EXPECT_EQ(e.Hint, c.hint);
    EXPECT_EQ(e.Path, ".dornic/issues/a.md");
  }
  // A refusal standing for a failed resolution is the resolution's failure.
  auto resolved = platform::Error::Make<reflist::Refusal>(reflist::ReasonNotFound, "zz", "a", "", std::vector<std::string>{},
                                                          platform::Error::Make<tree::NotFoundError>("zz"));
  output::Error e = refusalFailure(m.a, resolved, issueIDs, "p", words);
  EXPECT_EQ(e.Code, "not_found");
  // The "p" passed in is dropped. The cause inside the refusal is mapped in its place, and a
  // NotFoundError names an id, not a file.
  EXPECT_EQ(e.Path, "");
}

TEST(ValueFailure, PriorityUnquotedOthersQuotedWithValidValues) {
  struct Case {
    platform::Error failure;
    refusal refuse;
    std::string message;
    int exit;
    std::vector<std::string> valid;
  };
  // The flag in the message is built from the failure's field, so "status" becomes --status. The
  // refusal passed in, not the failure, sets the exit status: 1 for invalid, 2 for usage.
  const Case cases[] = {
      {platform::Error::Make<ops::ValueError>("priority", "9", std::vector<std::string>{"0", "1", "2", "3", "4"},
                                              ops::ErrPriorityRange),
       refusal::invalid, "--priority 9: out of range", 1, {"0", "1", "2", "3", "4"}},
      {platform::Error::Make<ops::ValueError>("status", "x y", std::vector<std::string>{"open (todo)"},
                                              ops::ErrUndeclaredStatus),
       refusal::usage, "--status \"x y\": not a status declared in config.yaml", 2, {"open (todo)"}},
      {platform::Error::Make<ops::ValueError>("plan", "a/b", std::vector<std::string>{}, platform::New("not a plan")),
       refusal::invalid, "--plan \"a/b\": not a plan", 1, {}},
  };
  for (const auto& c : cases) {
    output::Error e = output::AsError(valueFailure(c.failure, c.refuse));
    EXPECT_EQ(e.Message, c.message);
    EXPECT_EQ(e.ExitCode(), c.exit) << c.message;
    EXPECT_EQ(e.Valid, c.valid) << c.message;
  }
  const platform::Error other = platform::New("x");
  // A failure that is no ValueError comes back equal to what went in, so a caller can hand over
  // whatever failure it has.
  EXPECT_TRUE(valueFailure(other, refusal::invalid) == other);
}

TEST(CheckCategory, ExactNamesOnly) {
  for (std::string c : {"todo", "doing", "waiting", "done", "dropped"}) EXPECT_TRUE(checkCategory(c)) << c;
  // Near misses: a changed case, nothing, a status name in place of a category, and a trailing
  // space. They would pass if the input were trimmed or folded before the comparison.
  for (std::string c : {"Todo", "", "open", "done "}) {
    auto r = checkCategory(c);
    // r.error() may be read only when the check refused, so the test has to stop here otherwise.
    ASSERT_FALSE(r) << c;
    output::Error e = output::AsError(r.error());
    EXPECT_EQ(e.Message, "--category " + platform::Quote(c) + ": not a status category");
    EXPECT_EQ(e.ExitCode(), 2);
    EXPECT_EQ(e.Valid, statusCategories());
  }
}

TEST(ParseExtFlags, LastOccurrenceWins) {
  using set = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> values;
    std::optional<set> want;
    std::vector<std::string> unset;
  };
  // The text splits at the first "=", so url=x=y sets url to x=y, and =x sets the empty key. After
  // a=1, a= nothing is left to set and set is nullopt, not an empty map. Unset keys stand in the
  // order of their last occurrence: a=, b=, a= gives b, then a.
  const Case cases[] = {
      {{}, std::nullopt, {}},
      {{"a=1", "a="}, std::nullopt, {"a"}},
      {{"a=", "a=1"}, set{{"a", "1"}}, {}},
      {{"url=x=y"}, set{{"url", "x=y"}}, {}},
      {{"=x"}, set{{"", "x"}}, {}},
      {{"a=", "b=", "a="}, std::nullopt, {"b", "a"}},
      {{"a=1", "b=2", "a=3"}, set{{"a", "3"}, {"b", "2"}}, {}},
  };
  for (const auto& c : cases) {
    auto got = parseExtFlags(c.values);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->set, c.want);
    EXPECT_EQ(got->unset, c.unset);
  }
  // One value without "=" fails the whole call, even after a good a=1.
  auto bad = parseExtFlags({"a=1", "flag"});
  ASSERT_FALSE(bad);
  output::Error e = output::AsError(bad.error());
  EXPECT_EQ(e.Message, "--ext \"flag\": give key=value, or key= to unset the key");
  EXPECT_EQ(e.ExitCode(), 1);
}

TEST(UnwarnedTreeProblems, DropsWhatTheIndexReportWarnedAbout) {
  memoryApp m;
  m.a.indexReport.Warnings = {{".dornic/issues/a.md", 0, "duplicate", "duplicate id"}};
  // A replaced warning list does not count: only the report does.
  m.a.indexWarnings = {{".dornic/issues/b.md", 0, "duplicate", "x"}};
  tree::Errors problems;
  problems.push_back(tree::DuplicateIDError(".dornic/issues/a.md", ".dornic/issues/x/a.md", "a"));
  // This one names a.md too, but as its second path. It belongs to b.md, which the report does not
  // mention, so it must stay in the result.
  problems.push_back(tree::DuplicateIDError(".dornic/issues/b.md", ".dornic/issues/a.md", "b"));
  problems.push_back(std::make_shared<tree::Error>(".dornic/issues/c.md", "", "", platform::New("odd")));
  const auto texts = unwarnedTreeProblems(m.a, problems);
  // The two lines below index into texts, so a wrong size has to end the test.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], problems[1]->Message());
  EXPECT_EQ(texts[1], ".dornic/issues/c.md: odd");
  EXPECT_TRUE(isIndexWarnedAbout(m.a, *problems[0]));
  EXPECT_FALSE(isIndexWarnedAbout(m.a, *problems[2]));
}

}  // namespace
}  // namespace dornic::cli
