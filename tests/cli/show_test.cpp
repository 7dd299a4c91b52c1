// show run in temporary repositories: several arguments with failures among
// them in the three forms, body views, links and readiness, and the
// failures that end the whole command.

#include <gtest/gtest.h>

#include "cli/storerun.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Runs the show command in a temporary store and compares standard output, standard error and exit
// code. SetUp writes three issues that refer to each other, so one small store yields a parent
// with an open child, a dependency on a missing id, an alias and a link declared on one side. The
// tests add or overwrite issue files before the run that should see them. Masked output has its
// etags and creation times replaced by marks, which lets whole texts be compared literally.
class Show : public StoreRun {
 protected:
  void SetUp() override {
    Store();
    write("a", "---\ntitle: A\nstatus: open\ntype: task\npriority: 1\nrelated: [c]\naliases: [alpha]\n---\n\nHello.\n\n"
               "## Acceptance\n\n- works\n\n## Log\n\n- 2024-01-02 tester: started\n");
    write("a/b", "---\ntitle: B\nstatus: open\ntype: bug\npriority: 0\ndeps: [a, gone]\n---\n");
    write("c", "---\ntitle: C\nstatus: active\ntype: task\npriority: 3\nlabels: [x]\next:\n  due: soon\n---\nno blank\n");
  }
  // The file with a creation time added as the last front matter field.
  void write(const std::string& id, std::string text) {
    // The search starts at 3, the newline ending the opening "---", so it finds the closing
    // delimiter. Adding 1 puts the new field after the newline of the last existing field. Text
    // without a closing delimiter would get the field at its very start, because npos + 1 is 0.
    text.insert(text.find("\n---\n", 3) + 1, "created: 2024-01-01T00:00:00Z\n");
    testutil::WriteFile(Repo() + "/.dornic/issues/" + id + ".md", text);
  }
};

// b lies under a/ and also depends on a, so it appears here both as an open child, which makes a
// not ready, and as a dependent.
constexpr std::string_view aText =
    "id: a\npath: .dornic/issues/a.md\netag: <etag>\ntitle: A\nstatus: open\ncategory: todo\n"
    "ready: no (open children: b)\ntype: task\npriority: 1\ndependents: [b]\nchildren: 0/1 closed\nrelated: [c]\n"
    "aliases: [alpha]\ncreated: <time>\n\nHello.\n\n## Acceptance\n\n- works\n\n## Log\n\n- 2024-01-02 tester: started\n";
// c's file names no related issue: "related: [a]" comes from a's own list, so links show from both
// ends. There is no ready line for this issue in the doing category.
constexpr std::string_view cText =
    "id: c\npath: .dornic/issues/c.md\netag: <etag>\ntitle: C\nstatus: active\ncategory: doing\ntype: task\n"
    "priority: 3\nlabels: [x]\nrelated: [a]\ncreated: <time>\next.due: soon\n\nno blank\n";

// Found issues are still shown when another argument fails, and the exit code is 3. Text puts the
// failure on standard error, while JSON and key-value output carry it inside standard output.
TEST_F(Show, AMissingArgumentAmongOthersInEachForm) {
  testutil::ExpectOutcome(Masked(Run({"show", "a", "zz", "c", "--no-elsewhere"})),
                          {std::string(aText) + "\n" + std::string(cText),
                           "dornic: id \"zz\" not found; did you mean a, b or c?\nhint: dornic search <text>\n", 3});
  testutil::ExpectOutcome(
      Masked(Run({"show", "b", "zz", "--json"})),
      {R"({"schema":1,"kind":"issue","data":[{"id":"b","path":".dornic/issues/a/b.md","parent":"a","title":"B",)"
       R"("status":"open","category":"todo","type":"bug","priority":0,"labels":[],"deps":["a","gone"],"aliases":[],"created":"<time>",)"
       R"("etag":"<etag>","body":"","related":[],"ready":false,"blocking":[{"dep":"a","reason":"todo"},)"
       R"({"dep":"gone","reason":"missing"}],"dependents":[]}],"error":{"code":"not_found","message":"id \"zz\" not found",)"
       R"("suggestions":["a","b","c"],)"
       R"("hint":"dornic search <text>"},"elsewhere":[],"warnings":[]})" "\n",
       "", 3});
  // Blocks follow argument order, with the failed one in its place and a STATUS line ending each.
  // The alias alpha resolves to a.
  testutil::ExpectOutcome(Masked(Run({"show", "c", "zz", "alpha", "--kv"})),
                          {"ID=c\nETAG=<etag>\nISSUE_STATUS=active\nCATEGORY=doing\nTITLE=C\nTYPE=task\nPRIORITY=3\n"
                           "LABELS=x\nPARENT=\nDEPS=\nPLAN=\next.due=soon\nSTATUS=ok\n"
                           "ID=zz\nMESSAGE=id \"zz\" not found\nSUGGESTIONS=a,b,c\nHINT=dornic search <text>\nSTATUS=not_found\n"
                           "ID=a\nETAG=<etag>\nISSUE_STATUS=open\nCATEGORY=todo\nTITLE=A\nTYPE=task\nPRIORITY=1\n"
                           "LABELS=\nPARENT=\nDEPS=\nPLAN=\nSTATUS=ok\n",
                           "", 3});
}

// Two different failures are joined into one message, while the code, hint and exit code 3 are
// those of the first, the missing id.
TEST_F(Show, SeveralFailuresJoinedAndNothingShown) {
  testutil::ExpectOutcome(Run({"show", "zz", "--section", "nope", "c", "--json"}),
                          {R"({"schema":1,"kind":"issue","data":[],"error":{"code":"not_found","message":)"
                           R"("id \"zz\" not found, did you mean a, b or c?; .dornic/issues/c.md: no section \"nope\"; the body has no headings",)"
                           R"("hint":"dornic search <text>"},"elsewhere":[],"warnings":[]})" "\n",
                           "", 3});
  // Suggestions move into the joined message.
  Outcome two = Run({"show", "cc", "bb"});
  // The nearest id leads the suggestions: c for "cc", b for "bb".
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err,
            "dornic: id \"cc\" not found, did you mean c, a or b?; id \"bb\" not found, did you mean b, a or c?\n"
            "hint: dornic search <text>\n");
  EXPECT_EQ(two.code, 3);
}

TEST_F(Show, BodyViews) {
  testutil::ExpectOutcome(Masked(Run({"show", "c", "--brief"})),
                          {"id: c\npath: .dornic/issues/c.md\netag: <etag>\ntitle: C\nstatus: active\ncategory: doing\n"
                           "type: task\npriority: 3\nlabels: [x]\nrelated: [a]\ncreated: <time>\next.due: soon\n",
                           "", 0});
  EXPECT_EQ(Run({"show", "c", "--brief", "--json"}).out.find("\"body\""), std::string::npos);
  testutil::ExpectOutcome(Masked(Run({"show", "a", "--section", "LOG", "--section", "acceptance", "--brief"})),
                          {"", "dornic: if any flags in the group [brief section] are set none of the others can be; "
                               "[brief section] were all set\nhint: dornic show --help\n", 2});
  // Section names match without regard to case, and sections print in file order: log is asked for
  // first, yet Acceptance comes out first. The text before the first heading is left out.
  Outcome picked = Masked(Run({"show", "a", "--section", "log", "--section", "acceptance"}));
  EXPECT_EQ(picked.code, 0);
  EXPECT_TRUE(picked.out.ends_with("aliases: [alpha]\ncreated: <time>\n\n## Acceptance\n\n- works\n\n## Log\n\n- 2024-01-02 tester: started\n"))
      << picked.out;
  // a has the section and is printed; c has none, which alone gives exit code 1, not the 3 of a
  // missing id.
  Outcome missing = Run({"show", "a", "c", "--section", "log"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.out.starts_with("id: a\n")) << missing.out;
  EXPECT_EQ(missing.err,
            "dornic: .dornic/issues/c.md: no section \"log\"; the body has no headings\nhint: dornic show --help\n");
}

TEST_F(Show, SameIssueTwiceAndAnAmbiguousPrefix) {
  Outcome twice = Masked(Run({"show", "c", "c", "--no-elsewhere"}));
  testutil::ExpectOutcome(twice, {std::string(cText) + "\n" + std::string(cText), "", 0});
  write("cab", "---\ntitle: Cab\nstatus: open\ntype: task\n---\n");
  write("cat", "---\ntitle: Cat\nstatus: open\ntype: task\n---\n");
  // An exact id wins over a prefix, so "c" still worked above, but "ca" fits both new issues.
  testutil::ExpectOutcome(Run({"show", "ca"}),
                          {"", "dornic: ambiguous id prefix \"ca\": matches cab, cat\nhint: dornic show --help\n", 1});
}

// An id is the last part of the path, so x/a.md claims "a" a second time. Neither the valid c nor
// the missing zz is reported.
TEST_F(Show, ANameTwoFilesClaimEndsTheCommand) {
  write("x/a", "---\ntitle: Second A\nstatus: open\ntype: task\n---\n");
  write("x", "---\ntitle: X\nstatus: open\ntype: task\n---\n");
  testutil::ExpectOutcome(Run({"show", "c", "a", "zz"}),
                          {"", "dornic: .dornic/issues/x/a.md: duplicate id \"a\", also at .dornic/issues/a.md\n"
                               "hint: dornic show --help\n", 1});
}

TEST_F(Show, AFileTheIndexLeftOutIsNotFoundByName) {
  // Written directly, since write would add a created line to the broken front matter. The issue a
  // still shows its link to c.
  testutil::WriteFile(Repo() + "/.dornic/issues/c.md", "---\ntitle: [\n---\n");
  testutil::ExpectOutcome(Masked(Run({"show", "a", "c", "--brief"})),
                          {"warning: .dornic/issues/c.md:2: invalid YAML frontmatter: did not find expected node content\n"
                           "id: a\npath: .dornic/issues/a.md\netag: <etag>\ntitle: A\nstatus: open\ncategory: todo\n"
                           "ready: no (open children: b)\ntype: task\npriority: 1\ndependents: [b]\n"
                           "children: 0/1 closed\nrelated: [c]\naliases: [alpha]\ncreated: <time>\n",
                           "dornic: id \"c\" not found: .dornic/issues/c.md is invalid\nhint: dornic search <text>\n", 3});
}

}  // namespace
}  // namespace dornic::cli
