// ready, search, dep list and dep graph run as the built program over small
// stores: what each prints in text and JSON, its warnings and exit codes.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Each test gets its own fixture object, and so its own store and home directory; nothing one test
// writes can reach another.
class WorkViews : public ::testing::Test {
 protected:
  WorkViews() { testutil::NewStoreRepo(repo); }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  // An Issue file under the open root; extra holds further front matter
  // lines.
  void Issue(std::string_view path, std::string_view title, std::string_view status, int priority,
             std::string_view extra = "", std::string_view body = "") {
    // The title goes into the YAML as it is, so one with escapes must bring its own quotes. Each
    // line in extra must end in a newline, because the closing "---" follows it directly. A path
    // such as "group/kid" places the Issue under group. All Issues share one creation time, so it
    // cannot decide their order.
    testutil::WriteFile(fmt::format("{}/.dornic/issues/{}.md", repo, path),
                        fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: {}\ncreated: "
                                    "2026-10-11T09:30:00Z\n{}---\n{}",
                                    title, status, priority, extra, body));
  }
  // Writes the whole file, so the format line has to be repeated ahead of the settings a test
  // adds.
  void Config(std::string_view extra) { testutil::WriteFile(repo + "/.dornic/config.yaml", fmt::format("format: 8\n{}", extra)); }

  testutil::TempDir dir, home;
  // Built from dir, so it must stay declared after it.
  std::string repo = dir.Path() + "/repo";
};

// Front matter for Issues in a closed status, used for done and dropped alike. It ends in a
// newline, as the extra parameter of Issue requires.
constexpr std::string_view closedLines = "closed: 2026-10-12T10:00:00Z\nreason: settled\n";

// The one-line JSON a successful run prints. The data and warnings are pasted in as ready JSON,
// and the match member appears only when one is given, as for search.
std::string envelope(std::string_view kind, std::string_view data, std::string_view warnings = "",
                     std::string_view match = "") {
  // Doubled braces are how fmt writes a literal brace; the match text brings its own trailing
  // comma, so leaving it out keeps the JSON valid.
  return fmt::format(R"({{"schema":1,"kind":"{}",{}"data":{},"elsewhere":[],"warnings":[{}]}})"
                     "\n",
                     kind, match.empty() ? std::string() : fmt::format(R"("match":"{}",)", match), data, warnings);
}

// Nothing to show is a success: empty text, or an empty array in JSON, with exit code 0.
TEST_F(WorkViews, ReadyOnAnEmptyStore) {
  testutil::ExpectOutcome(Run({"ready"}), {"", "", 0});
  testutil::ExpectOutcome(Run({"ready", "--json"}), {envelope("ready", "[]"), "", 0});
}

TEST_F(WorkViews, ReadyOrderUnblocksReasonsAndDroppedDeps) {
  // first and second tie on priority 2. Only second has an open Issue waiting for it, which puts
  // it ahead although its id sorts later.
  Issue("first", "First", "open", 2, "deps: [old]\n");
  Issue("second", "Second", "open", 2);
  // The doubled backslash reaches the file as an escape inside a quoted YAML title, so the title
  // holds a real line break. The listing below prints it as a space.
  Issue("waits", "\"Waits\\non second\"", "open", 3, "deps: [second, old]\n");
  Issue("old", "Old", "dropped", 2, closedLines);
  Issue("busy", "Busy", "active", 1);
  Issue("group", "Group", "open", 1, "standing: true\n");
  Issue("group/kid", "Kid", "open", 4, "deps: [busy]\n");
  // Only first gets a warning about the dropped dep. waits names the same dep, but it is blocked
  // by second and not listed here, so its warning is left out.
  testutil::ExpectOutcome(Run({"ready"}),
                          {"warning: .dornic/issues/first.md: dep \"old\" is dropped; counted as satisfied\n"
                           "second  open  P2  Second  -- unblocks 1\n"
                           "first  open  P2  First\n",
                           "", 0});
  // With the limit at 1, first is cut from the list and its warning goes with it.
  testutil::ExpectOutcome(Run({"ready", "--limit", "1"}), {"second  open  P2  Second  -- unblocks 1\n", "", 0});
  // Ready and not-ready Issues share one list ordered by priority, from P1 to P4. The active Issue
  // busy is still absent, and the reasons in parentheses give a category, such as doing, and not
  // the status active.
  testutil::ExpectOutcome(
      Run({"ready", "--all"}),
      {"warning: .dornic/issues/first.md: dep \"old\" is dropped; counted as satisfied\n"
       "warning: .dornic/issues/waits.md: dep \"old\" is dropped; counted as satisfied\n"
       "group  open  P1  Group  -- not ready: standing: holds children; open children: kid\n"
       "second  open  P2  Second  -- unblocks 1\n"
       "first  open  P2  First\n"
       "waits  open  P3  Waits on second  -- not ready: blocked by second (todo)\n"
       "kid  open  P4  Kid  -- not ready: blocked by busy (doing)\n",
       "", 0});
  // Text gives only the number of Issues unblocked; JSON names them.
  testutil::ExpectOutcome(
      Run({"ready", "--json", "--limit", "1"}),
      {envelope("ready",
                R"([{"id":"second","path":".dornic/issues/second.md","title":"Second","status":"open","category":"todo","type":"task","priority":2,"labels":[],"deps":[],"aliases":[],"created":"2026-10-11T09:30:00Z","ready":true,"unblocks":["waits"]}])"),
       "", 0});
  // No Issue here has a label, so excluding "x" removes nothing. The closing brace in each
  // searched text shows that the item ends there, with no further reason members.
  Outcome blocked = Run({"ready", "--json", "--all", "--no-label", "x"});
  EXPECT_NE(blocked.out.find(R"("ready":false,"blocking":[{"dep":"busy","reason":"doing"}]})"), std::string::npos)
      << blocked.out;
  EXPECT_NE(blocked.out.find(R"("ready":false,"open_children":["kid"]})"), std::string::npos) << blocked.out;
}

TEST_F(WorkViews, ReadyRefusals) {
  // A negative limit is a usage failure, hence exit code 2 and a hint to the command's help. The
  // refusals after it are checked by exit code alone.
  testutil::ExpectOutcome(Run({"ready", "--limit", "-1"}),
                          {"", "dornic: --limit -1: must not be negative\nhint: dornic ready --help\n", 2});
  Outcome both = Run({"ready", "--planned", "--unplanned"});
  EXPECT_EQ(both.code, 2);
  EXPECT_EQ(Run({"ready", "--kv"}).code, 2);
  EXPECT_EQ(Run({"ready", "extra"}).code, 2);
}

TEST_F(WorkViews, ReadyHiddenByLabels) {
  // Three labels hide an Issue, but the warnings below name only a and b, because no Issue carries
  // wip.
  Config("ready:\n  hide: [wip, a, b]\n");
  Issue("one", "One", "open", 2, "labels: [b, a]\n");
  Issue("two", "Two", "open", 2, "labels: [a]\n");
  // Waits for a hidden Issue. Hiding does not satisfy a dep, so stuck remains blocked by one.
  Issue("stuck", "Stuck", "open", 2, "deps: [one]\n");
  const std::string warning =
      "warning: nothing shown: 2 Ready issues carry a ready.hide label (a, b); --show-hidden lists them\n";
  testutil::ExpectOutcome(Run({"ready"}), {warning, "", 0});
  // Not-Ready lines beside the warning.
  testutil::ExpectOutcome(Run({"ready", "--all"}),
                          {warning + "stuck  open  P2  Stuck  -- not ready: blocked by one (todo)\n", "", 0});
  // With the hidden Issues listed there is no warning. one leads its equal in priority because
  // stuck waits for it.
  testutil::ExpectOutcome(Run({"ready", "--show-hidden"}),
                          {"one  open  P2  One  -- unblocks 1\ntwo  open  P2  Two\n", "", 0});
  // The label filter applies before hidden Issues are counted: only one carries b, so the count is
  // 1 and the wording singular. Both labels are still named, since that Issue has both.
  testutil::ExpectOutcome(Run({"ready", "--label", "b"}),
                          {"warning: nothing shown: 1 Ready issue carries a ready.hide label (a, b); --show-hidden "
                           "lists them\n",
                           "", 0});
}

TEST_F(WorkViews, SearchEveryWordThenAnyWord) {
  Issue("login-race", "Refresh timeout in login", "open", 1, "",
        "Intro line.\nThe refresh loop\nhits a timeout here.\nAfter.\n");
  Issue("cache", "Cache timeout", "done", 2, closedLines);
  // cache holds "timeout" but not "refresh", so it is left out while another Issue holds every
  // word.
  testutil::ExpectOutcome(Run({"search", "refresh", "timeout"}), {"login-race  open  P1  Refresh timeout in login\n", "", 0});
  // A single argument with a space is split into words, so it finds the same Issue as two
  // arguments do.
  testutil::ExpectOutcome(Run({"search", "refresh timeout", "--json"}),
                          {envelope("search",
                                    R"([{"id":"login-race","path":".dornic/issues/login-race.md","title":"Refresh timeout in login","status":"open","category":"todo","type":"task","priority":1,"labels":[],"deps":[],"aliases":[],"created":"2026-10-11T09:30:00Z"}])",
                                    "", "all"),
                           "", 0});
  // No Issue holds both words, so the search falls back to those holding either and says so in a
  // first line.
  testutil::ExpectOutcome(Run({"search", "cache", "login"}),
                          {"No item holds every word; these hold some of them:\n"
                           "cache  done  P2  Cache timeout\n"
                           "login-race  open  P1  Refresh timeout in login\n",
                           "", 0});
  // JSON reports the fallback through match being "any", so the sentence from the text form must
  // not appear.
  Outcome any = Run({"search", "cache", "login", "--json"});
  EXPECT_TRUE(any.out.starts_with(R"({"schema":1,"kind":"search","match":"any",)")) << any.out;
  EXPECT_EQ(any.out.find("No item"), std::string::npos);
  // The closed Issue is found by title only: no excerpt lines, no member.
  testutil::ExpectOutcome(Run({"search", "timeout", "--excerpt"}),
                          {"cache  done  P2  Cache timeout\n"
                           "login-race  open  P1  Refresh timeout in login\n"
                           "    The refresh loop\n    hits a timeout here.\n    After.\n",
                           "", 0});
  // The excerpt is the matching body line with one neighbour on each side. "Intro line." is two
  // lines above the match and is left out.
  Outcome excerpt = Run({"search", "timeout", "--excerpt", "--json"});
  EXPECT_NE(excerpt.out.find(R"("excerpt":["The refresh loop","hits a timeout here.","After."]})"), std::string::npos)
      << excerpt.out;
  // The cache item closes right after its reason, which shows that a hit without excerpt lines has
  // no excerpt member at all.
  EXPECT_NE(excerpt.out.find(R"("reason":"settled"},{"id":"login-race")"), std::string::npos) << excerpt.out;
}

TEST_F(WorkViews, SearchFindsNothing) {
  Issue("a", "Alpha", "open", 2);
  testutil::ExpectOutcome(Run({"search", "say\"what"}),
                          {"", "dornic: no issue matches \"say\\\"what\"\nhint: dornic search <text>\n", 3});
  // A search of blanks finds nothing and exits with 3, like any search without hits; leaving the
  // argument out is a usage failure with 2.
  testutil::ExpectOutcome(Run({"search", "   "}), {"", "dornic: no issue matches \"   \"\nhint: dornic search <text>\n", 3});
  EXPECT_EQ(Run({"search"}).code, 2);
  EXPECT_EQ(Run({"search", "alpha", "--kv"}).code, 2);
}

TEST_F(WorkViews, DepListAndGraph) {
  // The deps form a chain with a fork: c needs a, a needs b, and b needs d and e. In addition a
  // names an id that does not exist, and c needs the closed z.
  Issue("a", "A", "open", 1, "deps: [b, nosuch]\n");
  Issue("b", "B", "open", 2, "deps: [d, e]\n");
  Issue("c", "C", "open", 3, "deps: [a, z]\n");
  Issue("d", "D", "open", 2);
  Issue("e", "E", "open", 2);
  Issue("z", "Z", "done", 2, closedLines);
  // Without --depth only direct neighbours are listed, and nothing says that b has deps of its
  // own.
  testutil::ExpectOutcome(Run({"dep", "list", "a"}), {"deps:\n  b  open  P2  B\n  nosuch  missing\ndependents:\n  c  open  P3  C\n", "", 0});
  // The same rows as the default, but a depth given explicitly also reports what it cut: d and e,
  // the 2 deps below b.
  testutil::ExpectOutcome(Run({"dep", "list", "a", "--depth", "1"}),
                          {"deps:\n  b  open  P2  B\n    ... 2 more (--depth 2)\n  nosuch  missing\ndependents:\n  c  open  P3  C\n", "", 0});
  // Zero lifts the limit, so d and e now appear one level below b.
  testutil::ExpectOutcome(Run({"dep", "list", "a", "--depth", "0"}),
                          {"deps:\n  b  open  P2  B\n    d  open  P2  D\n    e  open  P2  E\n  nosuch  missing\ndependents:\n  c  open  P3  C\n", "", 0});
  Outcome json = Run({"dep", "list", "a", "--json"});
  EXPECT_TRUE(json.out.starts_with(R"({"schema":1,"kind":"deps","data":{"id":"a","deps":[{"id":"b",)")) << json.out;
  // The item for b ends at via, so JSON too is silent about the cut when no depth was given. via
  // is empty for a direct dep.
  EXPECT_NE(json.out.find(R"("depth":1,"via":""}],"missing":["nosuch"],"dependents":[{"id":"c",)"), std::string::npos) << json.out;
  testutil::ExpectOutcome(Run({"dep", "list", "a", "--depth", "-1"}),
                          {"", "dornic: --depth must be 0 (every level) or more\nhint: dornic dep list --help\n", 2});
  EXPECT_EQ(Run({"dep", "list", "nosuch"}).code, 3);
  EXPECT_EQ(Run({"dep", "list"}).code, 2);

  // Arrows run from the dependency to the Issue that needs it, so n2 --> n1 reads as b before a.
  // The closed z and the missing nosuch get neither node nor arrow.
  testutil::ExpectOutcome(Run({"dep", "graph"}),
                          {"flowchart LR\n    n1[\"a (open)\"]\n    n2[\"b (open)\"]\n    n3[\"c (open)\"]\n    n4[\"d (open)\"]\n"
                           "    n5[\"e (open)\"]\n    n2 --> n1\n    n4 --> n2\n    n5 --> n2\n    n1 --> n3\n",
                           "", 0});
  // Starting from c reaches everything c needs, directly or through others. --all adds the closed
  // z and its arrow to c.
  testutil::ExpectOutcome(Run({"dep", "graph", "c", "--all"}),
                          {"flowchart LR\n    n1[\"a (open)\"]\n    n2[\"b (open)\"]\n    n3[\"c (open)\"]\n    n4[\"d (open)\"]\n"
                           "    n5[\"e (open)\"]\n    n6[\"z (done)\"]\n    n2 --> n1\n    n4 --> n2\n    n5 --> n2\n    n1 --> n3\n    n6 --> n3\n",
                           "", 0});
  // Starting from d follows the Issues that need it: b, a and c. e is left out, because it is only
  // another dep of b and neither needs d nor is needed by it.
  testutil::ExpectOutcome(Run({"dep", "graph", "d"}),
                          {"flowchart LR\n    n1[\"a (open)\"]\n    n2[\"b (open)\"]\n    n3[\"c (open)\"]\n    n4[\"d (open)\"]\n"
                           "    n2 --> n1\n    n4 --> n2\n    n1 --> n3\n",
                           "", 0});
  EXPECT_EQ(Run({"dep", "graph", "a", "b"}).code, 2);
}

TEST_F(WorkViews, DepGraphOfNoOpenIssue) {
  Issue("z", "Z", "done", 2, closedLines);
  testutil::ExpectOutcome(Run({"dep", "graph", "--json"}),
                          {envelope("dep-graph", R"({"nodes":[],"edges":[]})"), "", 0});
  // The header line is printed even with no nodes, so the output is still a flowchart.
  testutil::ExpectOutcome(Run({"dep", "graph"}), {"flowchart LR\n", "", 0});
}

}  // namespace
}  // namespace dornic::cli
