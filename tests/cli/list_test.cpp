// list run in temporary repositories: the flat list and its filters, the
// outline with its cut lines and context rows, the named list, and the
// refused flag combinations.

#include <gtest/gtest.h>

#include "cli/outline_text.h"
#include "cli/storerun.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Runs list over one small Issue tree and compares what it prints exactly. login-flow has the
// children k1, k2 and k3, with g below k1, and zeta stands alone; k2 is the one closed Issue. The
// values differ enough for a filter to pick out single rows, so a changed field in SetUp shifts
// the expected output of many cases. The last test skips the store and passes rows straight to
// renderOutline.
class List : public StoreRun {
 protected:
  void SetUp() override {
    Store();
    write("login-flow", "title: Login\nstatus: open\ntype: task\npriority: 1\nlabels: [a, b]\naliases: [signin]\nplan: auth.md");
    write("login-flow/k1", "title: K1\nstatus: active\ntype: bug\npriority: 0\nlabels: [a]");
    write("login-flow/k1/g", "title: G\nstatus: open\ntype: task\npriority: 2\nlabels: [x]");
    write("login-flow/k2", "title: K2\nstatus: done\ntype: task\npriority: 2\nclosed: 2024-01-02T00:00:00Z\nreason: ok");
    write("login-flow/k3", "title: K3\nstatus: open\ntype: task\npriority: 3");
    write("zeta", "title: Zeta\nstatus: parked\ntype: chore\npriority: 4\nlabels: [b]");
  }
  // Adds the created line and both frontmatter marks itself, so fields must hold neither, nor end
  // with a newline.
  void write(const std::string& id, const std::string& fields) {
    testutil::WriteFile(Repo() + "/.dornic/issues/" + id + ".md",
                        "---\n" + fields + "\ncreated: 2024-01-01T00:00:00Z\n---\n");
  }
  Outcome list(std::vector<std::string> args) {
    args.insert(args.begin(), "list");
    return Run(args);
  }
};

// Starts with a newline because it is appended directly to a refusal's message.
constexpr std::string_view usage = "\nhint: dornic list --help\n";

TEST_F(List, FlatListAndItsFilters) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Values of one flag widen the match, so done,doing takes either, but labels must all be
  // present: a,b leaves login-flow and drops k1. --no-label drops an Issue that has any of them.
  // Closed Issues stay out unless --all, --status or --category asks for them. Rows keep tree
  // order and their indent even when the parent is filtered out. --parent takes an alias and lists
  // direct children, so g is missing. --limit 2 counts after the filters, and --limit 0 does not
  // cut the list.
  const Case cases[] = {
      {{}, "login-flow  open  P1  Login\n  k1  active  P0  K1\n    g  open  P2  G\n  k3  open  P3  K3\n"
           "zeta  parked  P4  Zeta\n"},
      {{"--all"}, "login-flow  open  P1  Login\n  k1  active  P0  K1\n    g  open  P2  G\n  k2  done  P2  K2\n"
                  "  k3  open  P3  K3\nzeta  parked  P4  Zeta\n"},
      {{"--status", "done"}, "  k2  done  P2  K2\n"},
      {{"--category", "done,doing"}, "  k1  active  P0  K1\n  k2  done  P2  K2\n"},
      {{"--all", "--category", "todo"}, "login-flow  open  P1  Login\n    g  open  P2  G\n  k3  open  P3  K3\n"},
      {{"--label", "a", "--label", "b"}, "login-flow  open  P1  Login\n"},
      {{"--label", "a,b"}, "login-flow  open  P1  Login\n"},
      {{"--no-label", "a,b"}, "    g  open  P2  G\n  k3  open  P3  K3\n"},
      {{"--type", "bug,chore"}, "  k1  active  P0  K1\nzeta  parked  P4  Zeta\n"},
      {{"--priority", "0", "--priority", "4"}, "  k1  active  P0  K1\nzeta  parked  P4  Zeta\n"},
      {{"--parent", "signin"}, "  k1  active  P0  K1\n  k3  open  P3  K3\n"},
      {{"--plan", "auth"}, "login-flow  open  P1  Login\n"},
      {{"--planned"}, "login-flow  open  P1  Login\n"},
      {{"--unplanned", "--limit", "2"}, "  k1  active  P0  K1\n    g  open  P2  G\n"},
      {{"--limit", "0", "--status", "parked"}, "zeta  parked  P4  Zeta\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--no-elsewhere");
    testutil::ExpectOutcome(list(args), {c.out, "", 0}, c.args.empty() ? "(none)" : c.args.front());
  }
  testutil::ExpectOutcome(
      list({"--status", "parked", "--json"}),
      {R"({"schema":1,"kind":"issue-list","data":[{"id":"zeta","path":".dornic/issues/zeta.md","title":"Zeta",)"
       R"("status":"parked","category":"waiting","type":"chore","priority":4,"labels":["b"],"deps":[],"aliases":[],)"
       R"("created":"2024-01-01T00:00:00Z"}],"elsewhere":[],"warnings":[]})" "\n",
       "", 0});
  // With --json a refusal is also printed to stdout, stderr stays empty and the exit code is still
  // 2. The accepted types come as an array in place of the sentence the plain form uses.
  testutil::ExpectOutcome(list({"--type", "epic", "--json"}),
                          {R"({"schema":1,"kind":"error","error":{"code":"invalid","message":"--type \"epic\": not a type declared in config.yaml",)"
                           R"("valid":["bug","feature","task","chore"],"hint":"dornic list --help"},"elsewhere":[],"warnings":[]})" "\n",
                           "", 2});
}

TEST_F(List, OnlyClosedIssuesListNothing) {
  // Clears the Issues SetUp wrote, so that the single one left is closed. The JSON must then hold
  // an empty array.
  std::filesystem::remove_all(Repo() + "/.dornic/issues");
  write("old", "title: Old\nstatus: done\ntype: task\nclosed: 2024-01-02T00:00:00Z\nreason: ok");
  testutil::ExpectOutcome(list({"--json"}), {R"({"schema":1,"kind":"issue-list","data":[],"elsewhere":[],"warnings":[]})" "\n", "", 0});
  testutil::ExpectOutcome(list({}), {"", "", 0});
}

TEST_F(List, Outline) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The closed counts cover direct children, hidden ones included: login-flow shows 1/3 although
  // k2 is not printed, and g counts for k1 alone. A cut line counts just what would be shown, so
  // depth 1 gives 2 more, k1 and k3. Rows marked context are ancestors kept to place a match. A
  // closed Issue named by --parent is printed without --all, and depth then counts from below it.
  const Case cases[] = {
      {{"--tree"}, "login-flow  open  P1  Login  (1/3 closed)\n  k1  active  P0  K1  (0/1 closed)\n    g  open  P2  G\n"
                   "  k3  open  P3  K3\nzeta  parked  P4  Zeta\n"},
      {{"--tree", "--all"}, "login-flow  open  P1  Login  (1/3 closed)\n  k1  active  P0  K1  (0/1 closed)\n"
                            "    g  open  P2  G\n  k2  done  P2  K2\n  k3  open  P3  K3\nzeta  parked  P4  Zeta\n"},
      {{"--tree", "--depth", "1"}, "login-flow  open  P1  Login  (1/3 closed)\n  ... 2 more (--depth 2)\n"
                                   "zeta  parked  P4  Zeta\n"},
      {{"--tree", "--label", "x"}, "login-flow  open  P1  Login  (1/3 closed)  [context]\n"
                                   "  k1  active  P0  K1  (0/1 closed)  [context]\n    g  open  P2  G\n"},
      {{"--tree", "--status", "done"}, "login-flow  open  P1  Login  (1/3 closed)  [context]\n  k2  done  P2  K2\n"},
      {{"--tree", "--parent", "k2"}, "k2  done  P2  K2\n"},
      {{"--tree", "--parent", "login-flow", "--depth", "1"},
       "login-flow  open  P1  Login  (1/3 closed)\n  k1  active  P0  K1  (0/1 closed)\n    ... 1 more (--depth 2)\n"
       "  k3  open  P3  K3\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--no-elsewhere");
    testutil::ExpectOutcome(list(args), {c.out, "", 0}, c.args.back());
  }
  Outcome json = list({"--tree", "--label", "x", "--json"});
  EXPECT_NE(json.out.find(R"("created":"2024-01-01T00:00:00Z","depth":0,"children":{"total":3,"closed":1},"context":true})"),
            std::string::npos)
      << json.out;
  // g is the last row. Its object ends right after depth, so a row without children or context
  // leaves those keys out.
  EXPECT_NE(json.out.find(R"("depth":2}])"), std::string::npos) << json.out;
  EXPECT_NE(list({"--tree", "--depth", "1", "--json"}).out.find(R"("children":{"total":3,"closed":1},"more":2})"),
            std::string::npos);
  // A bad value of another flag is reported before --parent is resolved.
  testutil::ExpectOutcome(list({"--tree", "--parent", "nosuch", "--type", "epic"}),
                          {"", "dornic: --type \"epic\": not a type declared in config.yaml; use one of: bug, feature, "
                               "task, chore" + std::string(usage), 2});
  // With the other flags valid the id is resolved, and the failure is a not-found with code 3
  // instead of a usage error with 2.
  testutil::ExpectOutcome(list({"--tree", "--parent", "nosuchthing"}),
                          {"", "dornic: id \"nosuchthing\" not found\nhint: dornic search <text>\n", 3});
}

TEST_F(List, NamedList) {
  write("broken", "title: [");
  // The new Issue's id is also an alias of login-flow, which makes the name signin stand for two
  // Issues.
  write("login-flow/signin", "title: Dup\nstatus: open\ntype: task");
  // Rows follow the order of the arguments. Case is ignored, so Login-Flow is found, but login is
  // not taken as a prefix of it. Names that are missing, duplicate or unusable get a row of their
  // own, and the run still exits with 0.
  testutil::ExpectOutcome(list({"Login-Flow", "login", "nosuch", "SIGNIN", "broken", "zeta"}),
                          {"warning: .dornic/issues/broken.md:3: invalid YAML frontmatter: did not find expected ',' or ']'\n"
                           "warning: .dornic/issues/login-flow.md: duplicate alias \"signin\": the id of "
                           ".dornic/issues/login-flow/signin.md\n"
                           "login-flow  open  P1  Login\nlogin  not found\nnosuch  not found\nSIGNIN  duplicate\n"
                           "broken  unusable .dornic/issues/broken.md\nzeta  parked  P4  Zeta\n",
                           "", 0});
}

TEST_F(List, NamedListJSON) {
  // An id that is not found keeps its place in the data, with just the id and a status of
  // not_found, so a reader has to check status before using other fields.
  testutil::ExpectOutcome(
      list({"k3", "nosuch", "--json"}),
      {R"({"schema":1,"kind":"issue-list","data":[{"id":"k3","path":".dornic/issues/login-flow/k3.md","parent":"login-flow",)"
       R"("title":"K3","status":"open","category":"todo","type":"task","priority":3,"labels":[],"deps":[],"aliases":[],)"
       R"("created":"2024-01-01T00:00:00Z"},{"id":"nosuch","status":"not_found"}],"elsewhere":[],"warnings":[]})" "\n",
       "", 0});
}

TEST_F(List, RefusedCombinations) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"some-id", "--all"}, "--all cannot be combined with ids"},
      {{"some-id", "--tree", "--all"}, "--all cannot be combined with ids"},
      {{"--depth", "2"}, "--depth needs --tree"},
      {{"--depth", "0"}, "--depth needs --tree"},
      {{"--tree", "--limit", "3"}, "--limit cannot be combined with --tree"},
      {{"--tree", "--depth", "-1"}, "--depth must be 0 (every level) or more"},
      {{"--limit", "-1"}, "--limit -1: must not be negative"},
      {{"--priority", "5"}, "--priority 5: out of range; use one of: 0, 1, 2, 3, 4"},
      {{"--category", "Todo"}, "--category \"Todo\": not a status category; use one of: todo, doing, waiting, done, dropped"},
      {{"--status", "nope"},
       "--status \"nope\": not a status declared in config.yaml; use one of: open (todo), active (doing), parked "
       "(waiting), done (done), dropped (dropped)"},
      {{"--planned", "--unplanned"},
       "if any flags in the group [planned unplanned] are set none of the others can be; [planned unplanned] were all "
       "set"},
  };
  for (const auto& c : cases) testutil::ExpectOutcome(list(c.args), {"", "dornic: " + c.message + std::string(usage), 2}, c.message);
  // The flag is refused as unknown, yet the refusal comes as KEY=VALUE lines on stdout and stderr
  // stays empty.
  testutil::ExpectOutcome(list({"--kv"}), {"MESSAGE=unknown flag: --kv\nHINT=dornic list --help\nSTATUS=invalid\n", "", 2});
  // --no-elsewhere and --json are accepted next to ids, unlike --all above.
  EXPECT_EQ(list({"zeta", "--no-elsewhere"}).code, 0);
  EXPECT_EQ(list({"zeta", "--json"}).code, 0);
}

TEST(RenderOutline, RowsAndCutLines) {
  EXPECT_EQ(renderOutline({}), "");
  // A row gives its depth, its text, the number of rows cut below it and the --depth value that
  // would show them. Depth 2 indents deep by 4 spaces and its cut line by 6, one level further in.
  // A count of 0, as for top, prints no cut line. Rows are printed in the order given, and the
  // jump from depth 0 to 2 is not filled in.
  EXPECT_EQ(renderOutline({{0, "top", 0, 0}, {2, "deep", 4, 3}, {1, "mid", 1, 2}}),
            "top\n    deep\n      ... 4 more (--depth 3)\n  mid\n    ... 1 more (--depth 2)\n");
}

}  // namespace
}  // namespace dornic::cli
