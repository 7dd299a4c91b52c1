// The built program, run in temporary directories: help, the dispatcher, the
// failures of the command line in their three forms, store failures,
// repeated flags, version and completion requests.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Compared in full with the program's output, so a command that is added, renamed or described
// differently must be changed here too. The commands stand in alphabetical order, and the
// descriptions line up one space after the longest name, merge-driver.
constexpr std::string_view rootHelp =
    R"(A git-native issue tracker and knowledge store for coding agents

Usage:
  dornic [flags]
  dornic [command]

Available Commands:
  agents       Write or refresh the dornic block of AGENTS.md
  apply        Apply a file of issue writes, all or none
  check        Validate every config, issue and Note file of the store
  close        Close issues, recording why
  completion   Print the shell completion script for bash, zsh or fish
  context      Show an issue with its deps, plan and the Notes that apply
  create       Create an issue with a chosen id
  dep          Manage dependencies between issues
  export       Write the Issues and Notes as a static HTML site
  finish       Close an Issue and free this worktree's Tree lock
  fmt          Rewrite every issue and Note file in canonical form
  help         Help about any command
  init         Create the dornic store (.dornic/) in this git repository
  know         Read, search, add, update, move, remove and verify Knowledge Notes
  list         List issues; without flags, every issue that is not closed
  lock         Acquire, refresh, release and inspect this worktree's Tree lock
  log          Append an entry to an issue's Log
  merge-driver Merge three versions of an issue file, its Log by entry (a git merge driver)
  mv           Rename an issue or move it below another
  next         Show the top Ready Issue in full
  prime        Print the session Briefing: ready work, locks, other branches and store health
  ready        List the issues ready to work on, most urgent first
  recap        List what changed in .dornic since a date or a commit
  reindex      Rebuild the index from the issue and Note files
  related      Manage related links between issues
  reopen       Reopen a closed issue, logging why
  rm           Remove an issue that has no children
  search       Find issues whose id, title or body contains every word, else some of them
  show         Show issues in full
  start        Claim a Ready Issue and this worktree's Tree lock
  ui           Open the terminal UI
  update       Change an issue's fields or body
  upgrade      Raise the store format on request
  version      Print the dornic version

Examples:
  dornic init                  # create .dornic/ in this git repository
  dornic prime                 # the session-start briefing
  dornic ready                 # the Issues ready to work on, most urgent first
  dornic know tree --depth 2   # the top two levels of the Knowledge tree
  dornic ready --json          # the same list as a JSON envelope

Flags:
  -h, --help   help for dornic
      --json   print a versioned JSON envelope

Use "dornic [command] --help" for more information about a command.

dornic is a git-native issue tracker and knowledge store for coding agents. Issues and Knowledge Notes are markdown files under .dornic/, versioned with the code; a disposable SQLite index lives under the git directory and is never committed.

Every command except dornic ui prints plain text, or with --json a versioned JSON envelope.

Run dornic <command> --help for a command's flags and examples.
)";

// The help of a command group: it lists subcommands where a plain command shows only its flags.
// The --json flag stands under Global Flags here, while in the root help it is one of the root's
// own flags.
constexpr std::string_view depHelp = R"(Manage dependencies between issues

Usage:
  dornic dep [flags]
  dornic dep [command]

Available Commands:
  add         Make an issue depend on another
  graph       Print the dependencies as a Mermaid flowchart
  list        List an issue's dependencies and dependents
  rm          Remove a dependency of an issue

Examples:
  dornic dep add login-timeout-race token-store-rework   # login-timeout-race waits for token-store-rework
  dornic dep list login-timeout-race                     # its deps and dependents
  dornic dep graph                                       # the open Issues' dependencies as a Mermaid flowchart

Flags:
  -h, --help   help for dep

Global Flags:
      --json   print a versioned JSON envelope

Use "dornic dep [command] --help" for more information about a command.

Manage the Dependencies between Issues.

A Dependency is a directed edge: the dependent Issue is not Ready until every Issue it depends on is closed.

Each edge is stored in the dependent's file, under the canonical id of the Issue it depends on.

dep add and dep rm change an existing Issue's deps, create --dep sets a new Issue's, and dep list and dep graph show them.
)";

// The help of a command without subcommands. Its own --kv is listed under Flags, apart from the
// inherited --json.
constexpr std::string_view versionHelp = R"(Print the dornic version

Usage:
  dornic version [flags]

Examples:
  dornic version          # dornic <version>
  dornic version --kv     # VERSION=<version>, then STATUS=ok
  dornic version --json   # {version} in a JSON envelope

Flags:
  -h, --help   help for version
      --kv     print KEY=VALUE lines ending in STATUS=

Global Flags:
      --json   print a versioned JSON envelope

Print the version of this dornic binary as dornic <version>.

--kv prints it as a VERSION line followed by STATUS, and --json inside a versioned JSON envelope.
)";

// The message and hint go in as they are, so a text with double quotes must be passed already
// escaped for JSON. The extra part lands between message and hint and has to bring its own
// trailing comma, as in "suggestion":"--json", for an unknown flag. The doubled braces are fmt's
// way to write a single one.
std::string jsonError(std::string_view message, std::string_view hint, std::string_view extra = "") {
  return fmt::format(R"({{"schema":1,"kind":"error","error":{{"code":"invalid","message":"{}",{}"hint":"{}"}},"elsewhere":[],"warnings":[]}})"
                     "\n",
                     message, extra, hint);
}

// Builds the two lines a failure prints on standard error. The line "unknown flag: --nosuch" with
// the hint "dornic show --help" gives "dornic: unknown flag: --nosuch" and then "hint: dornic show
// --help".
std::string textError(std::string_view line, std::string_view hint) {
  return fmt::format("dornic: {}\nhint: {}\n", line, hint);
}

// Runs the built program either in a plain temporary directory or in a repository with a store.
// The repository is made by the first InStore call and shared by the later ones of the same test,
// so their changes add up. Tests that use repo directly must call InStore first, since the path is
// empty until then.
class E2E : public ::testing::Test {
 protected:
  // A directory outside any repository.
  Outcome Outside(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), dir.Path(), "", home.Path()}); }
  // The root of a repository with a store.
  Outcome InStore(std::vector<std::string> args) {
    // An empty path means that no repository was made yet. Later calls skip this step and find the
    // files that earlier runs left.
    if (repo.empty()) {
      repo = dir / "repo";
      testutil::NewStoreRepo(repo);
    }
    return testutil::RunDornic({std::move(args), repo, "", home.Path()});
  }

  // Two separate directories: what is put under home, such as the standard error file of
  // RunWithStdout, does not appear in the working directory or in a snapshot of the repository.
  testutil::TempDir dir, home;
  std::string repo;
};

TEST_F(E2E, RootAloneAndHelpPrintTheRootHelp) {
  // No arguments at all is a request for help, not a failure: the text goes to standard output and
  // the exit code is 0.
  testutil::ExpectOutcome(Outside({}), {std::string(rootHelp), "", 0});
  testutil::ExpectOutcome(Outside({"--help"}), {std::string(rootHelp), "", 0});
  testutil::ExpectOutcome(Outside({"-h"}), {std::string(rootHelp), "", 0});
  testutil::ExpectOutcome(Outside({"help"}), {std::string(rootHelp), "", 0});
}

TEST_F(E2E, GroupHelpFromTheDispatcherTheFlagAndTheHelpCommand) {
  // The group name alone, the flag and the help command must all give the same text. The last
  // argument labels a failure, so "dep" can mean either the first or the third form.
  for (auto args : std::vector<std::vector<std::string>>{{"dep"}, {"dep", "--help"}, {"help", "dep"}})
    testutil::ExpectOutcome(Outside(args), {std::string(depHelp), "", 0}, args.back());
  testutil::ExpectOutcome(Outside({"version", "--help"}), {std::string(versionHelp), "", 0});
  // The help flag is the framework's own: given twice it is not refused.
  testutil::ExpectOutcome(Outside({"version", "-h", "--help"}), {std::string(versionHelp), "", 0});
}

// These cases run outside any repository and exit with 2. They must be refused before a store is
// looked for, or the answer would be the repository error with exit code 1, as in StoreFailures.
TEST_F(E2E, FailuresOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // The form of the answer follows the flags even when the flags are what is wrong. In {"show",
  // "--nosuch", "--", "--json"} the last word comes after "--" and is an argument, so the error
  // stays plain text. In JSON a suggested flag moves out of the message into its own field.
  // "--kv=false" followed by "--kv" counts as two uses, whatever the values are.
  const Case kCases[] = {
      {{"--json"}, {jsonError("dornic does not support --json", "dornic --help"), "", 2}},
      {{"frobnicate"}, {"", textError(R"(unknown command "frobnicate" for "dornic")", "dornic --help"), 2}},
      {{"get", "x"}, {"", textError(R"(unknown command "get" for "dornic"; did you mean show?)", "dornic --help"), 2}},
      {{"shwo"}, {"", textError(R"(unknown command "shwo" for "dornic"; did you mean show?)", "dornic --help"), 2}},
      {{"LS"}, {"", textError(R"(unknown command "LS" for "dornic"; did you mean list?)", "dornic --help"), 2}},
      {{"know", "ls"},
       {"", textError(R"(unknown command "ls" for "dornic know"; did you mean know tree?)", "dornic know --help"), 2}},
      {{"dep", "ad"}, {"", textError(R"(unknown command "ad" for "dornic dep"; did you mean dep add?)", "dornic dep --help"), 2}},
      {{"dep", "frob", "--x"}, {"", textError(R"(unknown command "frob" for "dornic dep")", "dornic dep --help"), 2}},
      {{"dep", "--json"}, {jsonError("dornic dep does not support --json", "dornic dep --help"), "", 2}},
      {{"ui", "--json"}, {jsonError("dornic ui does not support --json", "dornic ui --help"), "", 2}},
      {{"show", "--json", "--kv", "x"}, {jsonError("--json and --kv cannot be combined", "dornic show --help"), "", 2}},
      {{"show", "x", "--kv", "--json"}, {jsonError("--json and --kv cannot be combined", "dornic show --help"), "", 2}},
      {{"show", "--kv", "--nosuch"}, {"MESSAGE=unknown flag: --nosuch\nHINT=dornic show --help\nSTATUS=invalid\n", "", 2}},
      {{"show", "--nosuch", "--", "--json"}, {"", textError("unknown flag: --nosuch", "dornic show --help"), 2}},
      {{"show", "--jsn", "x"}, {"", textError("unknown flag: --jsn; did you mean --json?", "dornic show --help"), 2}},
      {{"show", "--json", "--jsn"},
       {jsonError("unknown flag: --jsn", "dornic show --help", R"("suggestion":"--json",)"), "", 2}},
      {{"show", "-x"}, {"", textError("unknown shorthand flag: 'x' in -x", "dornic show --help"), 2}},
      {{"show"}, {"", textError("requires at least 1 arg(s), only received 0", "dornic show --help"), 2}},
      {{"version", "extra"}, {"", textError(R"(unknown command "extra" for "dornic version")", "dornic version --help"), 2}},
      {{"merge-driver", "a"},
       {"", textError("accepts between 4 and 7 arg(s), received 1", "dornic merge-driver --help"), 2}},
      {{"dep", "add", "a"}, {"", textError("accepts 2 arg(s), received 1", "dornic dep add --help"), 2}},
      {{"lock", "acquire"}, {"", textError(R"(required flag(s) "purpose" not set)", "dornic lock acquire --help"), 2}},
      {{"lock", "acquire", "--kv"},
       {"MESSAGE=required flag(s) \"purpose\" not set\nHINT=dornic lock acquire --help\nSTATUS=invalid\n", "", 2}},
      {{"version", "--kv=false", "--kv"},
       {"MESSAGE=--kv given 2 times; give it once\nHINT=dornic version --help\nSTATUS=invalid\n", "", 2}},
      {{"version", "--json", "--json"}, {jsonError("--json given 2 times; give it once", "dornic version --help"), "", 2}},
      {{"help", "nosuch"}, {"", textError(R"(unknown help topic "nosuch")", "dornic help --help"), 2}},
      {{"completion", "tcsh"},
       {"", textError(R"(unsupported shell "tcsh": want bash, zsh or fish)", "dornic completion --help"), 2}},
  };
  for (const auto& c : kCases) {
    // The label is the whole command line, because many cases share their first or last word.
    std::string context;
    for (const auto& a : c.args) context += a + " ";
    testutil::ExpectOutcome(Outside(c.args), c.want, context);
  }
}

TEST_F(E2E, VersionWorksOutsideAnyRepository) {
  // The number is written out here and in the checks below, so all of them change along with the
  // program's version.
  testutil::ExpectOutcome(Outside({"version"}), {"dornic 0.19.1\n", "", 0});
  testutil::ExpectOutcome(Outside({"version", "--kv"}), {"VERSION=0.19.1\nSTATUS=ok\n", "", 0});
  testutil::ExpectOutcome(Outside({"version", "--json"}),
                          {R"({"schema":1,"kind":"version","data":{"version":"0.19.1"},"elsewhere":[],"warnings":[]})"
                           "\n",
                           "", 0});
  // A boolean flag with an explicit true must act like the bare flag.
  testutil::ExpectOutcome(Outside({"version", "--kv=true"}), {"VERSION=0.19.1\nSTATUS=ok\n", "", 0});
}

TEST_F(E2E, StoreFailures) {
  // The message names the directory of the run, which differs each time, so the expected text is
  // built from the fixture.
  const std::string outside = fmt::format("working directory {} is not inside a git repository", dir.Path());
  // A "refresh" command opens the store before checking its required flags.
  testutil::ExpectOutcome(Outside({"create"}), {"", textError(outside, "run dornic from inside the repository"), 1});
  // The envelope has the code "invalid", just as for a wrong command line, but the exit code is 1
  // instead of 2.
  testutil::ExpectOutcome(Outside({"ready", "--json"}),
                          {fmt::format(R"({{"schema":1,"kind":"error","error":{{"code":"invalid","message":"{}","hint":"run dornic from inside the repository"}},"elsewhere":[],"warnings":[]}})"
                                       "\n",
                                       outside),
                           "", 1});

  // A git repository without a store is a separate failure from no repository at all: the message
  // names the missing .dornic directory, and the hint becomes dornic init.
  const std::string bare = dir / "bare";
  std::filesystem::create_directories(bare);
  testutil::InitRepo(bare);
  testutil::ExpectOutcome(testutil::RunDornic({{"ready"}, bare, "", home.Path()}),
                          {"", textError(bare + "/.dornic: no dornic store here", "dornic init"), 1});
  // In the --kv form the status is not_initialized rather than invalid, so a script can tell this
  // case from a bad argument.
  testutil::ExpectOutcome(testutil::RunDornic({{"lock", "status", "--kv"}, bare, "", home.Path()}),
                          {"MESSAGE=" + bare + "/.dornic: no dornic store here\nHINT=dornic init\nSTATUS=not_initialized\n", "", 1});

  // Run for its side effect: it creates the repository and sets repo. Without it the path on the
  // next line would begin at the root of the file system.
  InStore({"version"});
  // The unknown key stands on the second line, which is why the error is expected to carry
  // "line":2.
  testutil::WriteFile(repo + "/.dornic/config.yaml", "format: 8\nnosuch: 1\n");
  Outcome got = InStore({"ready", "--json"});
  EXPECT_EQ(got.code, 1);
  // Only the start of the envelope and its path and line fields are pinned; the wording of the
  // message may change without breaking the test.
  EXPECT_TRUE(got.out.starts_with(R"({"schema":1,"kind":"error","error":{"code":"invalid","message":")")) << got.out;
  EXPECT_NE(got.out.find(R"("path":".dornic/config.yaml","line":2,)"), std::string::npos) << got.out;
}

TEST_F(E2E, RefusalsWriteNothing) {
  // Creates the store before the snapshot is taken, otherwise the store's own files would show up
  // as a difference.
  InStore({"version"});
  // The git directory is left out of the comparison. The disposable index lives there, and a
  // change to it is not a change to the store's files.
  const auto before = testutil::TakeSnapshot(repo, {".git/"});
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // The repeated --title wins over the repeated --type although --type comes first on the command
  // line: "title" sorts before "type". These cases exit with 2 like other command line failures,
  // even though a store is present.
  const Case kCases[] = {
      {{"create", "--id", "a", "--title", "t", "--type", "bug", "--type", "task"},
       {"", textError("--type given 2 times; give it once", "dornic create --help"), 2}},
      // Only the first repeated flag in name order is reported.
      {{"create", "--type", "a", "--type", "b", "--title", "x", "--title", "y", "--id", "z"},
       {"", textError("--title given 2 times; give it once", "dornic create --help"), 2}},
      {{"create", "--title", "t"}, {"", textError(R"(required flag(s) "id" not set)", "dornic create --help"), 2}},
      {{"create", "--id", "a", "--title", "t", "--body", "x", "--body-file", "y"},
       {"",
        textError("if any flags in the group [body body-file] are set none of the others can be; [body body-file] were all set",
                  "dornic create --help"),
        2}},
  };
  for (const auto& c : kCases) testutil::ExpectOutcome(InStore(c.args), c.want, c.args.back());
  // Lists take repeats.
  EXPECT_EQ(InStore({"create", "--id", "a", "--label", "x", "--label", "y"}).err,
            textError(R"(required flag(s) "title" not set)", "dornic create --help"));
  // Covers the label run above as well, which gets past the repeated --label and is then refused
  // for its missing title.
  EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo, {".git/"})), "");
}

TEST_F(E2E, CorruptIndexFailsWithTheReindexHint) {
  InStore({"version"});
  // A SQLite file must begin with a fixed header, so 4096 bytes of x cannot be opened as a
  // database.
  testutil::WriteFile(repo + "/.git/dornic/index.db", std::string(4096, 'x'));
  // There is no issue x either. Exit code 1 rather than 3 shows that the broken index is reported
  // before the id is looked up.
  Outcome got = InStore({"show", "x"});
  EXPECT_EQ(got.code, 1);
  EXPECT_TRUE(got.err.ends_with("\nhint: dornic reindex\n")) << got.err;
  EXPECT_EQ(got.out, "");
}

TEST_F(E2E, CompletionRequests) {
  // The empty last word stands for a cursor on a word not yet begun, so every command on offer is
  // listed.
  Outcome all = Outside({"__complete", ""});
  EXPECT_EQ(all.code, 0);
  EXPECT_TRUE(all.out.starts_with("agents\tWrite or refresh the dornic block of AGENTS.md\napply\t")) << all.out;
  EXPECT_TRUE(all.out.ends_with("version\tPrint the dornic version\n:4\n")) << all.out;
  // The request command is answered but does not offer itself as a completion.
  EXPECT_EQ(all.out.find("__complete"), std::string::npos);
  // The same request without descriptions gives bare names, with no tab after them. The closing
  // ":4" line is there in both forms.
  testutil::ExpectOutcome(Outside({"__completeNoDesc", "dep", ""}), {"add\ngraph\nlist\nrm\n:4\n", "", 0});
  testutil::ExpectOutcome(Outside({"__complete", "version", "--"}),
                          {"--help\thelp for version\n--json\tprint a versioned JSON envelope\n"
                           "--kv\tprint KEY=VALUE lines ending in STATUS=\n:4\n",
                           "", 0});
  // The request word counts only in the first position.
  EXPECT_EQ(Outside({"version", "__complete"}).code, 2);
  Outcome script = Outside({"completion", "bash"});
  EXPECT_EQ(script.code, 0);
  // The script has to call back into the program for its candidates, which the next test runs for
  // real.
  EXPECT_NE(script.out.find("__completeNoDesc"), std::string::npos);
}

TEST_F(E2E, BashScriptCompletesThroughTheProgram) {
  Outcome script = Outside({"completion", "bash"});
  ASSERT_EQ(script.code, 0);
  testutil::WriteFile(dir / "completion.bash", script.out);
  // The path of the tested program becomes word 0 of the simulated command line. The words are
  // then that path, dep and an empty word, and COMP_CWORD=2 puts the cursor on the empty one.
  const std::string bin = testutil::DornicBinary();
  // Simulate the shell: the words typed so far and the cursor on the last.
  const std::string driver = fmt::format(
      "source completion.bash\n"
      "COMP_WORDS=({} dep \"\"); COMP_CWORD=2\n"
      "__dornic_complete\n"
      "printf '%s\\n' \"${{COMPREPLY[@]}}\"\n",
      bin);
  testutil::WriteFile(dir / "driver.bash", driver);
  platform::Command cmd;
  cmd.argv = {"bash", "driver.bash"};
  // The driver sources completion.bash by its bare name, so bash has to start in the directory
  // that holds both files.
  cmd.dir = dir.Path();
  cmd.env = testutil::FixedEnvironment(home.Path());
  auto run = platform::Run(cmd);
  // Stops the test before the result is dereferenced if the command could not be run.
  ASSERT_TRUE(run.has_value());
  // The ":4" line of the raw answer is gone here: the script must keep it out of the candidates it
  // hands to bash.
  EXPECT_EQ(run->out, "add\ngraph\nlist\nrm\n") << run->err;
}

// A write the file system refuses names its files relative to the working
// tree, as every message does.
TEST_F(E2E, AFailedWriteNamesItsFilesRelativeToTheWorkingTree) {
  // Issue first is the target of the update, log and apply cases. It also makes the call that
  // creates the repository, which the next line writes into.
  InStore({"create", "--id", "first", "--title", "First", "--body", "b"});
  testutil::WriteFile(repo + "/batch.yaml", "- op: log\n  id: first\n  text: from a batch\n");
  // Adds a Note before anything is frozen, so that .dornic/knowledge is there to be made
  // immutable.
  InStore({"know", "add", "--id", "note", "--title", "Note", "--body", "b"});
  struct Case {
    std::vector<std::string> args;
    std::string frozen;  // the directory made immutable
    std::string file;    // the file the message names, then its temporary file
  };
  // The frozen directory is the one that holds the target file, since the temporary file is opened
  // beside it: .q.md.tmp-* next to q.md. For agents that is the root of the working tree.
  const Case kCases[] = {
      {{"create", "--id", "q", "--title", "Q", "--body", "b"}, ".dornic/issues", ".dornic/issues/q.md: open .dornic/issues/.q.md"},
      {{"update", "first", "--title", "Renamed"}, ".dornic/issues", ".dornic/issues/first.md: open .dornic/issues/.first.md"},
      {{"log", "first", "an entry"}, ".dornic/issues", ".dornic/issues/first.md: open .dornic/issues/.first.md"},
      {{"apply", "batch.yaml"}, ".dornic/issues", ".dornic/issues/first.md: open .dornic/issues/.first.md"},
      {{"know", "add", "--id", "other", "--title", "Other", "--body", "b"}, ".dornic/knowledge",
       ".dornic/knowledge/other.md: open .dornic/knowledge/.other.md"},
      {{"agents"}, ".", "AGENTS.md: AGENTS.md: open .AGENTS.md"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    Outcome got;
    {
      // The inner block limits the frozen object to a single run, while got is declared outside so
      // that the result can be checked afterwards.
      testutil::Immutable frozen(repo + "/" + c.frozen);
      // The skip leaves the whole test, not just this case, so the remaining commands are not
      // tried where the attribute cannot be set.
      if (!frozen.Held()) GTEST_SKIP() << "the file system refuses chattr +i";
      got = InStore(c.args);
    }
    // The hint names the full command, which for know is two words; in the other cases the first
    // argument is enough.
    const std::string command = c.args[0] == "know" ? "know add" : c.args[0];
    // For the first case this gives "dornic: .dornic/issues/q.md: open .dornic/issues/.q.md.tmp-*:
    // operation not permitted". The path of the temporary repository must not appear in it.
    testutil::ExpectOutcome(got, {"",
                                  fmt::format("dornic: {}.tmp-*: operation not permitted\nhint: dornic {} --help\n",
                                              c.file, command),
                                  1});
  }
}

// Runs dornic in dir with outFd as its standard output; answers what it
// wrote to standard error and its exit code.
Outcome RunWithStdout(const std::vector<std::string>& args, const std::string& dir, const std::string& home,
                      int outFd) {
  // Standard error goes to a file instead of a pipe, so nothing has to read it while the program
  // runs and it cannot block on a full pipe.
  const std::string errPath = home + "/stderr";
  // The same path serves all runs of a test, and truncating it keeps an earlier run's messages out
  // of the next result.
  int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  platform::Command cmd;
  cmd.argv = {testutil::DornicBinary()};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.dir = dir;
  cmd.env = testutil::FixedEnvironment(home);
  auto pid = platform::Spawn(cmd, -1, outFd, errFd);
  ::close(errFd);
  // gtest's ASSERT macros need a function that returns void, so the failure is recorded by hand
  // and an empty outcome returned.
  if (!pid) {
    ADD_FAILURE() << pid.error().Message();
    return {};
  }
  int status = 0;
  ::waitpid(*pid, &status, 0);
  // The output field stays empty because the text went to outFd. A program ended by a signal is
  // reported as 128 plus its number, as shells do: SIGPIPE, 13, would give 141 and could not pass
  // for a clean exit.
  return {"", testutil::ReadFile(errPath), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

// RunWithStdout into a pipe whose reader has already gone.
Outcome RunIntoClosedPipe(const std::vector<std::string>& args, const std::string& dir, const std::string& home) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  ::close(fds[0]);
  // The read end is closed before the program starts. A copy left open here or inherited by the
  // program would count as a reader, and its writes would succeed into the pipe's buffer.
  Outcome got = RunWithStdout(args, dir, home, fds[1]);
  ::close(fds[1]);
  return got;
}

TEST_F(E2E, AReaderThatWentAwayEndsTheOutputQuietly) {
  // Creates the repository, whose path the runs below take from repo directly, and the issue that
  // list and show print.
  InStore({"create", "--id", "first", "--title", "First", "--body", "b"});
  struct Case {
    std::vector<std::string> args;
    std::string written;  // a file the run leaves, or empty
  };
  const Case kCases[] = {
      {{"create", "--id", "q", "--title", "Q", "--body", "b"}, ".dornic/issues/q.md"},
      {{"create", "--id", "j", "--title", "J", "--body", "b", "--json"}, ".dornic/issues/j.md"},
      {{"list"}, ""},
      {{"show", "first", "--kv"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // The empty output is simply what the helper returns. The real checks are the empty standard
    // error and exit code 0: no complaint about the pipe, and no death by SIGPIPE.
    testutil::ExpectOutcome(RunIntoClosedPipe(c.args, repo, home.Path()), {"", "", 0});
    // For a write the lost output must not undo the work, so the new issue file has to be there.
    if (!c.written.empty()) {
      EXPECT_TRUE(testutil::Exists(repo + "/" + c.written));
    }
  }
  // A failure keeps its exit code.
  testutil::ExpectOutcome(RunIntoClosedPipe({"show", "nothing", "--json"}, repo, home.Path()), {"", "", 3});
}

// Output into a full device: a change that stood says it was made, so it is
// not run again, and neither it nor a read gets a usage hint, which would
// mend nothing.
TEST_F(E2E, OutputIntoAFullDeviceSaysTheChangeWasMadeWithoutAUsageHint) {
  // On Linux each write to this device fails for lack of space, which stands in for a full disk
  // without filling one.
  if (!testutil::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  InStore({"create", "--id", "beta-two", "--title", "Beta", "--body", "b"});
  InStore({"create", "--id", "gamma-three", "--title", "Gamma", "--body", "b"});
  const std::string full = "write standard output: no space left on device";
  // A made change puts its own words in front of the write error, while a run that changed nothing
  // reports the bare error.
  const std::string made = "dornic: the change was made; writing its output failed: " + full + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> proof;  // succeeds once the change stands
    std::string shown;               // in the proof's output
  };
  // The order matters. The second close of gamma-three finds it already closed by the case before
  // and changes nothing, so it gets the plain message. The mv proof asks for the old id beta-two
  // and expects the answer under beta-renamed.
  const Case kCases[] = {
      {{"mv", "beta-two", "beta-renamed"}, made, {"show", "beta-two", "--kv"}, "ID=beta-renamed\n"},
      {{"close", "gamma-three", "--reason", "done"}, made, {"show", "gamma-three", "--kv"}, "CATEGORY=done\n"},
      {{"close", "gamma-three", "--reason", "again"}, "dornic: " + full + "\n", {}, ""},  // nothing written
      {{"list"}, "dornic: " + full + "\n", {}, ""},
  };
  for (const Case& c : kCases) {
    const std::string context = fmt::format("{}", fmt::join(c.args, " "));
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Outcome got = RunWithStdout(c.args, repo, home.Path(), fd);
    ::close(fd);
    // Exit code 1 is expected even when the change stands, so a caller has to read the message to
    // know whether to run it again.
    testutil::ExpectOutcome(got, {"", c.err, 1}, context);
    // Cases without a proof command changed nothing, so there is nothing to look up.
    if (c.proof.empty()) continue;
    // The proof is a run of its own with captured output, so it shows what was stored and not what
    // the failed run meant to print.
    Outcome shown = InStore(c.proof);
    EXPECT_EQ(shown.code, 0) << context << ": " << shown.err;
    EXPECT_NE(shown.out.find(c.shown), std::string::npos) << context << "\n" << shown.out;
  }
  // After all the failed outputs the store must still pass its own validation, with no message at
  // all.
  testutil::ExpectOutcome(InStore({"check"}), {"", "", 0});
  // No journal may remain either: the changes were completed although their output was lost.
  EXPECT_FALSE(testutil::Exists(repo + "/.git/dornic/journal"));
}

}  // namespace
}  // namespace dornic::cli
