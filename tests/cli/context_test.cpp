// context: its capped sections and Note body blocks as tables, and whole
// runs of the built program over an Issue with deps, a dependent, a plan
// and Notes that apply by Ref and by title search.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Checks the context command at two levels. The first three tests call its text builders directly
// with made-up rows, dependency text and note bodies, to pin where each cut falls. The rest use a
// fixture that writes a fresh store into a temporary repository and runs the built program there,
// comparing its exit code, text and JSON. The fixture's expected sections text is shared by the
// full and the brief run, so a change to the stored Issues or Notes has to be matched there.
std::vector<std::string> numbered(int n, std::string_view prefix) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(fmt::format("{}{}", prefix, i));
  return out;
}

// Ends every line with a newline, the last one too, and gives an empty string for no lines, so
// results can be concatenated directly with the headings and cut lines around them.
std::string joinedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(ContextSection, NoneAllOrTheLimitWithTheCutLine) {
  struct Case {
    std::string name;
    std::vector<std::string> rows;
    int limit;
    std::string want;
  };
  // The limit is inclusive: two rows at limit 2 print whole, while four rows at limit 2 print two
  // and then count 4 - 2 = 2 more. With no rows, "none" joins the heading on its own line.
  const Case cases[] = {
      {"no rows", {}, 15, "deps: none\n"},
      {"under the limit", {"  a", "  b"}, 15, "deps:\n  a\n  b\n"},
      {"at the limit", {"  a", "  b"}, 2, "deps:\n  a\n  b\n"},
      {"over the limit", {"  a", "  b", "  c", "  d"}, 2, "deps:\n  a\n  b\n  ... 2 more: dornic dep list x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(contextSection("deps:", c.rows, c.limit, "dornic dep list x"), c.want) << c.name;
}

TEST(ContextDepsText, SplitsTheDependencyListAndCapsEachSection) {
  EXPECT_EQ(contextDepsText("deps:\ndependents:\n", "x"), "deps: none\ndependents: none\n");
  EXPECT_EQ(contextDepsText("deps:\n  a  missing\ndependents:\n  c  open  P2  C\n", "x"),
            "deps:\n  a  missing\ndependents:\n  c  open  P2  C\n");
  // Seventeen deps against a cap of 15 leave two for the cut line. The dependents heading after
  // them must still be recognised and judged by its own rows, hence "none" here.
  const std::vector<std::string> deps = numbered(17, "  d");
  EXPECT_EQ(contextDepsText("deps:\n" + joinedLines(deps) + "dependents:\n", "x"),
            "deps:\n" + joinedLines({deps.begin(), deps.begin() + 15}) + "  ... 2 more: dornic dep list x\n" +
                "dependents: none\n");
}

TEST(NoteBodyText, CutsTheBodyAfterSixtyLines) {
  struct Case {
    std::string name;
    std::string body;
    std::string want;
  };
  // Sixty and sixty-one sit on either side of the cap, so an off-by-one in the cut fails one of
  // the two cases.
  const std::vector<std::string> sixty = numbered(60, "line ");
  const std::vector<std::string> sixtyOne = numbered(61, "line ");
  // Blank lines around the body are dropped before counting: the sixty-line case has an empty line
  // at both ends, yet prints whole and without them. A body of nothing but blank lines leaves only
  // the title line.
  const Case cases[] = {
      {"no body", "", "--- n: Title\n"},
      {"blank lines only", "\n\n", "--- n: Title\n"},
      {"sixty lines", "\n" + joinedLines(sixty) + "\n", "--- n: Title\n" + joinedLines(sixty)},
      {"sixty-one lines", "\n" + joinedLines(sixtyOne),
       "--- n: Title\n" + joinedLines(sixty) + "... cut: dornic know show n\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(noteBodyText(nlohmann::ordered_json{{"id", "n"}, {"title", "Title"}, {"body", c.body}}), c.want) << c.name;
  // A record without a body key is accepted, and a newline in the title becomes a space so that
  // the heading stays on one line.
  EXPECT_EQ(noteBodyText(nlohmann::ordered_json{{"id", "n"}, {"title", "Two\nlines"}}), "--- n: Two lines\n");
}

class ContextRun : public ::testing::Test {
 protected:
  // The body runs after all member initialisers, so repo already holds its path although it is
  // declared further down.
  ContextRun() { testutil::NewStoreRepo(repo); }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  void Write(std::string_view rel, std::string_view text) { testutil::WriteFile(fmt::format("{}/{}", repo, rel), text); }
  // The closing --- follows extra directly, so extra must be empty or end in a newline. Nothing
  // separates the front matter from body either: a caller that wants the blank line starts body
  // with one.
  void Issue(std::string_view id, std::string_view title, std::string_view extra = "", std::string_view body = "") {
    Write(fmt::format(".dornic/issues/{}.md", id),
          fmt::format("---\ntitle: {}\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n{}---\n{}",
                      title, extra, body));
  }
  // Unlike Issue, this writes the blank line after the front matter itself, which is why a Note's
  // body in the JSON starts with a newline the caller never passed.
  void Note(std::string_view id, std::string_view title, std::string_view extra, std::string_view body) {
    Write(fmt::format(".dornic/knowledge/{}.md", id), fmt::format("---\ntitle: {}\n{}---\n\n{}", title, extra, body));
  }
  // An Issue with two deps and one dep that names nothing, a dependent, a
  // plan, two Notes whose Refs its body mentions (and a retired third), and
  // two Notes its title finds (more-timeouts, which holds timeout twice,
  // ranks first).
  void Fixture() {
    // The path in the body matches both the exact Ref src/auth/session.go and the Ref src/auth, a
    // directory above it.
    Issue("login", "Login timeout", "deps: [a, b, ghost]\nplan: login-plan\n",
          "\nThe session code in src/auth/session.go drops the timer.\n");
    Issue("a", "A");
    Issue("b", "B");
    Issue("c", "C", "deps: [login]\n");
    Write("docs/plans/login-plan.md", "# Plan\n");
    Note("auth-rules", "Auth rules", "refs: [src/auth]\n", "Keep auth small.\n");
    Note("session-rules", "Session rules", "refs: [src/auth/session.go]\n", "One session per user.\nNo globals.\n");
    // Has the same Ref as auth-rules, so only its retired mark can keep it out of the expected
    // notes.
    Note("old-auth", "Old auth", "refs: [src/auth]\nretired: true\n", "Gone.\n");
    Note("timeouts", "Timeout handling", "", "Retry once.\n");
    Note("more-timeouts", "More timeout advice", "", "Log every timeout.\n");
  }

  // The sections of the fixture's Issue below its text, up to the bodies.
  const std::string sections =
      "deps:\n  a  open  P2  A\n  b  open  P2  B\n  ghost  missing\n"
      "dependents:\n  c  open  P2  C\n"
      "plan: docs/plans/login-plan.md\n"
      "notes:\n"
      "  auth-rules  Auth rules  (ref src/auth)\n"
      "  session-rules  Session rules  (ref src/auth/session.go)\n"
      "  more-timeouts  More timeout advice  (search)\n"
      "  timeouts  Timeout handling  (search)\n";

  // dir must stay declared before repo: members are initialised in declaration order, and repo's
  // initialiser reads dir.Path().
  testutil::TempDir dir, home;
  std::string repo = dir.Path() + "/repo";
};

TEST_F(ContextRun, PrintsTheIssueDepsPlanAndNotesWithTheFirstThreeBodies) {
  Fixture();
  // The Issue's own text is taken from show instead of being spelled out, so this test checks only
  // that context repeats it and what comes after.
  Outcome show = Run({"show", "login"});
  ASSERT_EQ(show.code, 0) << show.err;
  Outcome got = Run({"context", "login"});
  // All four Notes are listed in sections, but only three bodies follow; timeouts, ranked last,
  // gets none.
  testutil::ExpectOutcome(got, {show.out + "\n" + sections +
                                           "\n--- auth-rules: Auth rules\nKeep auth small.\n"
                                           "\n--- session-rules: Session rules\nOne session per user.\nNo globals.\n"
                                           "\n--- more-timeouts: More timeout advice\nLog every timeout.\n",
                                "", 0});
}

TEST_F(ContextRun, BriefPrintsOneLineAndNoBodies) {
  Fixture();
  testutil::ExpectOutcome(Run({"context", "login", "--brief"}),
                          {"login  open  P2  Login timeout\n\n" + sections, "", 0});
}

TEST_F(ContextRun, JSONCarriesTheRecordsUncutWithoutTheMissingDep) {
  Fixture();
  Outcome got = Run({"context", "login", "--json"});
  ASSERT_EQ(got.code, 0) << got.err;
  // ordered_json keeps the keys in the order they were printed. Plain nlohmann::json would sort
  // them, and the key order checks below would prove nothing.
  auto doc = nlohmann::ordered_json::parse(got.out);
  EXPECT_EQ(doc["kind"], "context");
  const auto& data = doc["data"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"issue", "deps", "dependents", "plan", "notes"}));
  EXPECT_EQ(data["issue"]["id"], "login");
  EXPECT_EQ(data["issue"]["body"], "\nThe session code in src/auth/session.go drops the timer.\n");
  // The text output shows three dep rows, ghost among them as missing; the JSON holds only the two
  // that exist. The assertion stops the test before the indexing below could run past the array.
  ASSERT_EQ(data["deps"].size(), 2u);
  EXPECT_EQ(data["deps"][0]["id"], "a");
  EXPECT_EQ(data["deps"][1]["id"], "b");
  EXPECT_EQ(data["dependents"][0]["id"], "c");
  EXPECT_EQ(data["plan"], (nlohmann::ordered_json{{"name", "login-plan"}, {"path", "docs/plans/login-plan.md"}}));
  const auto& notes = data["notes"];
  ASSERT_EQ(notes.size(), 4u);
  // The first three are read from their files (etag and body), the fourth
  // comes from the index.
  EXPECT_TRUE(notes[0].contains("etag"));
  EXPECT_EQ(notes[0]["body"], "\nKeep auth small.\n");
  EXPECT_EQ(notes[0]["source"], "ref");
  EXPECT_EQ(notes[0]["ref"], "src/auth");
  EXPECT_EQ(notes[2]["source"], "search");
  EXPECT_FALSE(notes[2].contains("ref"));
  EXPECT_FALSE(notes[3].contains("etag"));
  EXPECT_FALSE(notes[3].contains("body"));
  std::vector<std::string> last;
  for (const auto& [k, v] : notes[1].items()) last.push_back(k);
  // source and ref come after the record's own fields, so only the last two keys are compared.
  EXPECT_EQ(std::vector<std::string>(last.end() - 2, last.end()), (std::vector<std::string>{"source", "ref"}));

  auto brief = nlohmann::ordered_json::parse(Run({"context", "login", "--brief", "--json"}).out);
  EXPECT_FALSE(brief["data"]["issue"].contains("body"));
  EXPECT_FALSE(brief["data"]["notes"][0].contains("body"));
}

TEST_F(ContextRun, AnIssueWithNothingAroundItPrintsEverySectionAsNone) {
  // The title and body share no word or path with a Note, and the store has no other Issue, so
  // every section is empty.
  Issue("lonely", "Zzz", "", "\nNothing here.\n");
  Outcome show = Run({"show", "lonely"});
  testutil::ExpectOutcome(Run({"context", "lonely"}),
                          {show.out + "\ndeps: none\ndependents: none\nplan: none\nnotes: none\n", "", 0});
  Outcome json = Run({"context", "lonely", "--json"});
  // The plan key is present with a null value when the Issue names no plan, unlike a plan whose
  // file is absent, which is an object with its name.
  EXPECT_TRUE(nlohmann::ordered_json::parse(json.out)["data"]["plan"].is_null()) << json.out;
}

TEST_F(ContextRun, APlanThatNamesNoFileIsShownAsNotFound) {
  Issue("p", "Zzz", "plan: nowhere\n");
  Outcome got = Run({"context", "p", "--brief"});
  testutil::ExpectOutcome(got, {"p  open  P2  Zzz\n\ndeps: none\ndependents: none\nplan: nowhere (not found)\nnotes: none\n", "", 0});
  Outcome json = Run({"context", "p", "--json"});
  // Comparing the whole object also proves that no path is given for a plan without a file.
  EXPECT_EQ(nlohmann::ordered_json::parse(json.out)["data"]["plan"], (nlohmann::ordered_json{{"name", "nowhere"}}));
}

TEST_F(ContextRun, AnIssueThatIsNotThereIsNotFound) {
  Outcome got = Run({"context", "nope"});
  EXPECT_EQ(got.code, 3);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.starts_with("dornic: ")) << got.err;
}

}  // namespace
}  // namespace dornic::cli
