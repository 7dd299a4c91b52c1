// create run in temporary repositories: its three output forms, the file it
// writes, its warnings in their order, and the failures that write nothing.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/storerun.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// The id is placeholder {0} in two spots, so one argument fills both. For id a the text opens with
// "warning: a has no body" and suggests "dornic update a --body-append <text>". It ends in a
// newline, so a test can append the next expected line directly.
constexpr std::string_view noBody =
    "warning: {0} has no body: add what, why and acceptance with dornic update {0} --body-append <text>; create takes "
    "--body, --why and --acceptance\n";

std::string noBodyWarning(std::string_view id) { return fmt::format(fmt::runtime(noBody), id); }

// Adds nothing to StoreRun; the name groups these tests and gives them Store, Run, File, Masked
// and Snap. Each test sets up its own store, because gtest builds a new fixture object for each
// one.
class Create : public StoreRun {};

TEST_F(Create, ThreeFormsAndTheFile) {
  Store();
  // The etag is compared in its masked form, since the expected text holds the placeholder <etag>
  // rather than a value.
  testutil::ExpectOutcome(Masked(Run({"create", "--id", "a", "--title", "A", "--body", "Text."})),
                          {"id: a\npath: .dornic/issues/a.md\netag: <etag>\n", "", 0});
  // Only id, title and body were given, so status open, type task and priority 2 are what create
  // fills in. The body "Text." came without a newline and the file ends with one. The text from
  // File already has <time> in place of the creation time.
  EXPECT_EQ(File(".dornic/issues/a.md"),
            "---\ntitle: A\nstatus: open\ntype: task\npriority: 2\ncreated: <time>\n---\n\nText.\n");
  testutil::ExpectOutcome(Masked(Run({"create", "--id", "b", "--title", "B", "--body", "x", "--kv"})),
                          {"ID=b\nPATH=.dornic/issues/b.md\nETAG=<etag>\nSTATUS=ok\n", "", 0});
  // A child is filed in a directory named after its parent: c goes to issues/a/c.md, while a
  // itself stays at issues/a.md. This needs issue a from the first run.
  testutil::ExpectOutcome(Masked(Run({"create", "--id", "c", "--title", "C", "--body", "x", "--json", "--parent", "a"})),
                          {R"({"schema":1,"kind":"issue-write","data":{"etag":"<etag>","id":"c","path":".dornic/issues/a/c.md"},)"
                           R"("elsewhere":[],"warnings":[]})" "\n",
                           "", 0});
  // The index is not touched by the write; the next run's refresh sees it.
  testutil::ExpectOutcome(Run({"create", "--id", "a", "--title", "again"}),
                          {"", "dornic: .dornic/issues/a.md: id \"a\" is already taken by issue a\nhint: dornic show a\n", 1});
}

TEST_F(Create, EveryFieldAndWhatIsLeftOut) {
  Store();
  // Issue a has to exist first, because the --dep values of the next run name it.
  ASSERT_EQ(Run({"create", "--id", "a", "--title", "A", "--body", "x"}).code, 0);
  // Each odd value has its trace in the file below. The deps "a,a" and "" shrink to [a], the empty
  // --acceptance leaves no list item, and "x,y" splits into two labels. "due=1" followed by "due="
  // unsets the key, so ext keeps k alone. Neither --why nor --acceptance needs a --body: they
  // become the Why and Acceptance sections.
  Outcome got = Masked(Run({"create", "--id", "b", "--title", "B", "--why", "because", "--acceptance", "",
                            "--acceptance", "works", "--dep", "a,a", "--dep", "", "--ext", "due=1", "--ext", "due=",
                            "--ext", "k=v", "--label", "x,y", "--priority", "0", "--type", "bug", "--standing"}));
  testutil::ExpectOutcome(got, {"id: b\npath: .dornic/issues/b.md\netag: <etag>\n", "", 0});
  EXPECT_EQ(File(".dornic/issues/b.md"),
            "---\ntitle: B\nstatus: open\ntype: bug\npriority: 0\nlabels: [x, y]\ndeps: [a]\nstanding: true\n"
            "created: <time>\next:\n  k: v\n---\n\n## Why\n\nbecause\n\n## Acceptance\n\n- works\n");
}

TEST_F(Create, WarningsInTheirOrder) {
  Store();
  // No body, then the missing plan, then the conflict markers of the file.
  testutil::ExpectOutcome(Masked(Run({"create", "--id", "a", "--title", "A", "--plan", "nope"})),
                          {noBodyWarning("a") +
                               "warning: .dornic/issues/a.md: plan \"nope\" is in none of the plans directories "
                               "[docs/plans docs/plans/archived]\nid: a\npath: .dornic/issues/a.md\netag: <etag>\n",
                           "", 0});
  testutil::ExpectOutcome(
      Masked(Run({"create", "--id", "b", "--title", "B", "--body-file", "-", "--kv"},
                 "from stdin\n<<<<<<< ours\nx\n=======\ny\n>>>>>>> theirs\n")),
      {"WARNING=.dornic/issues/b.md:10: git conflict marker \"<<<<<<< ours\"; resolve the conflict and delete the markers\n"
       "WARNING=.dornic/issues/b.md:12: git conflict marker \"=======\"; resolve the conflict and delete the markers\n"
       "WARNING=.dornic/issues/b.md:14: git conflict marker \">>>>>>> theirs\"; resolve the conflict and delete the "
       "markers\n"
       "ID=b\nPATH=.dornic/issues/b.md\nETAG=<etag>\nSTATUS=ok\n",
       "", 0});
  // The markers cause warnings but do not stop the write, and the body is stored as it was given.
  // Its closing newline is not doubled.
  EXPECT_TRUE(File(".dornic/issues/b.md").ends_with("---\n\nfrom stdin\n<<<<<<< ours\nx\n=======\ny\n>>>>>>> theirs\n"));
  // A --why alone is a body; an empty --body is none.
  EXPECT_FALSE(Run({"create", "--id", "c", "--title", "C", "--why", "w"}).out.starts_with("warning:"));
  // An empty --acceptance adds nothing that counts as a body, so the warning still comes with both
  // flags present.
  EXPECT_TRUE(
      Run({"create", "--id", "d", "--title", "D", "--body", "", "--acceptance", ""}).out.starts_with(noBodyWarning("d")));
}

TEST_F(Create, AFileOverOneMebibyteIsRefused) {
  Store();
  // Taken after Store, so that the files of the new store are not counted as a change made by the
  // refused run.
  const auto before = Snap();
  // The body alone is exactly 1 MiB, 1048576 bytes. The front matter, the blank line and the final
  // newline add 87, which gives the 1048663 of the message. The limit therefore applies to the
  // whole file, not to the body.
  Outcome got = Run({"create", "--id", "big", "--title", "Big", "--body-file", "-"}, std::string(1 << 20, 'x'));
  testutil::ExpectOutcome(got, {"",
                                "dornic: .dornic/issues/big.md: the file would be 1048663 bytes, larger than 1 MiB\n"
                                "hint: dornic create --help\n",
                                1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
}

TEST_F(Create, RefusalsWriteNothing) {
  Store();
  // Issue a is the one the unknown parent "zz" is answered with in "did you mean a?", so that case
  // fails without it.
  ASSERT_EQ(Run({"create", "--id", "a", "--title", "A", "--body", "x"}).code, 0);
  const auto before = Snap();
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // The exit code separates two kinds of refusal: 1 for a value that is not allowed, 3 for an
  // issue or a body file that is not found. The output follows the form asked for, so the --kv and
  // --json cases expect their text on standard output and nothing on standard error.
  const Case cases[] = {
      {{"--status", "done"},
       {"",
        "dornic: status \"done\" is in the done category; an issue is created open and closed after\n"
        "hint: dornic create --id n --title <title>, then dornic close n --reason <text>\n",
        1}},
      {{"--status", "active", "--standing"},
       {"",
        "dornic: status \"active\" is in the doing category; only an issue that is neither closed nor in the doing "
        "category can be marked standing\nhint: dornic create --help\n",
        1}},
      {{"--priority", "5"}, {"", "dornic: --priority 5: out of range; use one of: 0, 1, 2, 3, 4\nhint: dornic create --help\n", 1}},
      {{"--status", "nope", "--kv"},
       {"MESSAGE=--status \"nope\": not a status declared in config.yaml\n"
        "VALID=open (todo),active (doing),parked (waiting),done (done),dropped (dropped)\n"
        "HINT=dornic create --help\nSTATUS=invalid\n",
        "", 1}},
      {{"--ext", "due"}, {"", "dornic: --ext \"due\": give key=value, or key= to unset the key\nhint: dornic create --help\n", 1}},
      // A bad value is reported before the body file is read, and a body file
      // that cannot be read before a --dep is resolved.
      {{"--priority", "7", "--body-file", "missing.md"},
       {"", "dornic: --priority 7: out of range; use one of: 0, 1, 2, 3, 4\nhint: dornic create --help\n", 1}},
      {{"--dep", "zz", "--body-file", "missing.md"},
       {"", "dornic: missing.md: no such file\nhint: dornic create --body-file -\n", 3}},
      {{"--body-file", "missing.md"},
       {"", "dornic: missing.md: no such file\nhint: dornic create --body-file -\n", 3}},
      {{"--parent", "zz"}, {"", "dornic: id \"zz\" not found; did you mean a?\nhint: dornic search <text>\n", 3}},
      {{"--type", "epic", "--json"},
       {R"({"schema":1,"kind":"error","error":{"code":"invalid","message":"--type \"epic\": not a type declared in config.yaml",)"
        R"("valid":["bug","feature","task","chore"],"hint":"dornic create --help"},"elsewhere":[],"warnings":[]})" "\n",
        "", 1}},
  };
  for (const auto& c : cases) {
    // The prefix already holds a free id and a title, so the flags of the case are the sole reason
    // to refuse. Since no run may write, id n stays free for the next case.
    std::vector<std::string> args = {"create", "--id", "n", "--title", "N"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testutil::ExpectOutcome(Run(args), c.want, c.args.front());
  }
  // One comparison after the loop covers all the cases. A difference shows that some case wrote a
  // file, but not which one.
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
}

TEST_F(Create, StdinAndAFileNamedDash) {
  Store();
  testutil::WriteFile(Repo() + "/-", "from the file\n");
  // Both sources hold text, so the stored body shows which one was read. "./-" is a path and reads
  // the file, while a bare "-" in the second run reads standard input although a file of that name
  // exists.
  ASSERT_EQ(Run({"create", "--id", "a", "--title", "A", "--body-file", "./-"}, "from stdin\n").code, 0);
  EXPECT_TRUE(File(".dornic/issues/a.md").ends_with("---\n\nfrom the file\n"));
  ASSERT_EQ(Run({"create", "--id", "b", "--title", "B", "--body-file", "-"}, "from stdin\n").code, 0);
  EXPECT_TRUE(File(".dornic/issues/b.md").ends_with("---\n\nfrom stdin\n"));
}

TEST_F(Create, ANewUsersFirstSession) {
  // The store comes from the init command instead of Store, so the runs that follow depend on what
  // init itself sets up.
  ASSERT_EQ(Run({"init"}).code, 0);
  testutil::ExpectOutcome(Masked(Run({"create", "--id", "a", "--title", "A"})),
                          {noBodyWarning("a") + "id: a\npath: .dornic/issues/a.md\netag: <etag>\n", "", 0});
  testutil::ExpectOutcome(Masked(Run({"show", "a"})),
                          {"id: a\npath: .dornic/issues/a.md\netag: <etag>\ntitle: A\nstatus: open\ncategory: todo\n"
                           "ready: yes\ntype: task\npriority: 2\ncreated: <time>\n",
                           "", 0});
  // The row gives id, status, priority and title. An issue created with a warning about its
  // missing body is listed like any other.
  testutil::ExpectOutcome(Run({"list"}), {"a  open  P2  A\n", "", 0});
}

}  // namespace
}  // namespace dornic::cli
