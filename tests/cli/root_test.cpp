/*
 * Checks the command line's frame without starting the built program. The first tests build the
 * whole command tree on a memoryApp and pin its names, index annotations, --kv support and flag
 * wrapping. The others call the helpers around a run: choosing the output format from the raw
 * arguments, spotting completion requests, suggesting a command for a wrong word, typing errors
 * and laying out usage. Tests of suggestions and usage pass the tree through cmdline::PrepareTree
 * first. The last test sends one command through cli::Run with string streams.
 */
#include "cli/root.h"

#include <gtest/gtest.h>

#include "cli/prepare.h"
#include "cli/clitest.h"
#include "cmdline/parse.h"

namespace dornic::cli {
namespace {

// Lists the direct subcommands in the order Commands() gives them, without descending further.
std::vector<std::string> names(const Command& cmd) {
  std::vector<std::string> out;
  for (const Command* c : cmd.Commands()) out.push_back(c->Name());
  return out;
}

// The comparisons check order as well as names, so a new command has to be put at its place in the
// list of its group and in the full list below.
TEST(NewRootCommand, RegistersEveryCommandWithItsAnnotationAndKV) {
  memoryApp m;
  auto root = newRootCommand(m.a);
  // The tree is read as newRootCommand leaves it, without PrepareTree, and has no completion
  // command. UnknownCommandError prepares the tree and does expect that name as a suggestion.
  EXPECT_EQ(names(*root),
            (std::vector<std::string>{"agents", "apply",  "check",   "close",   "context", "create",       "dep",
                                      "export", "finish", "fmt",     "init",    "know",    "list",         "lock",
                                      "log",    "merge-driver", "mv", "next",   "prime",   "ready",        "recap",
                                      "reindex", "related", "reopen", "rm",     "search",  "show",         "start",
                                      "ui",     "update", "upgrade", "version"}));
  EXPECT_EQ(names(*root->FindSubcommand("dep")), (std::vector<std::string>{"add", "graph", "list", "rm"}));
  EXPECT_EQ(names(*root->FindSubcommand("know")),
            (std::vector<std::string>{"add", "mv", "rm", "search", "seed", "show", "tree", "update", "verify"}));
  EXPECT_EQ(names(*root->FindSubcommand("lock")),
            (std::vector<std::string>{"acquire", "break", "check", "release", "status", "touch"}));
  EXPECT_EQ(names(*root->FindSubcommand("related")), (std::vector<std::string>{"add", "rm"}));

  // Every command: its path, its "dornic-index" annotation and whether it takes --kv.
  std::vector<std::string> got;
  // A std::function captured by reference lets the lambda call itself, which a lambda held in an
  // auto variable could not do by name.
  std::function<void(Command&)> visit = [&](Command& c) {
    // A command without the annotation is listed as none, so a forgotten one shows up as a
    // difference instead of passing unnoticed.
    auto it = c.Annotations.find(std::string(indexAnnotation));
    got.push_back(c.CommandPath() + " " + (it == c.Annotations.end() ? "none" : it->second) +
                  (c.Flags().Lookup("kv") ? " kv" : ""));
    // Subcommands come after their parent, which puts "dornic dep add" between "dornic dep" and
    // "dornic export".
    for (Command* sub : c.Commands()) visit(*sub);
  };
  visit(*root);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "dornic none",
                     "dornic agents store",
                     "dornic apply refresh kv",
                     "dornic check none",
                     "dornic close refresh kv",
                     "dornic context refresh",
                     "dornic create refresh kv",
                     "dornic dep none",
                     "dornic dep add refresh kv",
                     "dornic dep graph refresh",
                     "dornic dep list refresh",
                     "dornic dep rm refresh kv",
                     "dornic export refresh",
                     "dornic finish refresh kv",
                     "dornic fmt store",
                     "dornic init none",
                     "dornic know none",
                     "dornic know add refresh",
                     "dornic know mv refresh",
                     "dornic know rm refresh",
                     "dornic know search refresh",
                     "dornic know seed refresh",
                     "dornic know show refresh",
                     "dornic know tree refresh",
                     "dornic know update refresh",
                     "dornic know verify refresh",
                     "dornic list refresh",
                     "dornic lock none",
                     "dornic lock acquire store kv",
                     "dornic lock break store kv",
                     "dornic lock check store kv",
                     "dornic lock release store kv",
                     "dornic lock status store kv",
                     "dornic lock touch store kv",
                     "dornic log refresh kv",
                     "dornic merge-driver none",
                     "dornic mv refresh kv",
                     "dornic next refresh kv",
                     "dornic prime none",
                     "dornic ready refresh",
                     "dornic recap store",
                     "dornic reindex rebuild",
                     "dornic related none",
                     "dornic related add refresh kv",
                     "dornic related rm refresh kv",
                     "dornic reopen refresh kv",
                     "dornic rm refresh kv",
                     "dornic search refresh",
                     "dornic show refresh kv",
                     "dornic start refresh kv",
                     "dornic ui refresh",
                     "dornic update refresh kv",
                     "dornic upgrade store",
                     "dornic version none kv",
                 }));
}

// A flag counts as wrapped when its value object is a onceValue; dynamic_cast gives null for any
// other type. The label flag of create is expected to stay unwrapped, in contrast to type and
// priority.
TEST(NewRootCommand, WrapsEverySingleValueFlag) {
  memoryApp m;
  auto root = newRootCommand(m.a);
  // Looked up among the persistent flags of the root, where the flag is defined, and not on a
  // subcommand.
  auto* json = root->PersistentFlags().Lookup("json");
  EXPECT_NE(dynamic_cast<onceValue*>(json->value.get()), nullptr);
  Command* create = root->FindSubcommand("create");
  EXPECT_NE(dynamic_cast<onceValue*>(create->Flags().Lookup("type")->value.get()), nullptr);
  EXPECT_NE(dynamic_cast<onceValue*>(create->Flags().Lookup("priority")->value.get()), nullptr);
  EXPECT_EQ(dynamic_cast<onceValue*>(create->Flags().Lookup("label")->value.get()), nullptr);
}

// The scan works on plain words and knows no flags, so it gives an answer even for arguments that
// would not parse, such as --nosuch. JSON wins over KV in either order, words after "--" do not
// count, and of the forms with a value just "=true" does: --json=1 leaves the format at text.
TEST(ScanFormat, OnlyExactSpellingsCountAndJSONWins) {
  struct Case {
    std::vector<std::string> args;
    output::OutputFormat want;
  };
  const Case kCases[] = {
      {{}, output::FormatText},
      {{"show", "--json"}, output::FormatJSON},
      {{"show", "--json=true"}, output::FormatJSON},
      {{"show", "--kv"}, output::FormatKV},
      {{"--kv=true"}, output::FormatKV},
      {{"--kv", "x", "--json"}, output::FormatJSON},
      {{"--json", "--kv"}, output::FormatJSON},
      {{"--json=false", "--json=1", "--kv=false", "--JSON"}, output::FormatText},
      {{"show", "--nosuch", "--", "--json"}, output::FormatText},
      {{"--kv", "--", "--json"}, output::FormatKV},
      {{"--title", "--json"}, output::FormatJSON},  // a flag value counts like any other word
  };
  for (const auto& c : kCases) EXPECT_EQ(scanFormat(c.args), c.want);
}

// The two names must match in full and come first: "__completex" is no request, and neither is
// "show" followed by "__complete". An empty argument list must give false without reading a first
// element.
TEST(IsCompletionRequest, OnlyTheFirstArgument) {
  EXPECT_TRUE(isCompletionRequest({"__complete", "show"}));
  EXPECT_TRUE(isCompletionRequest({"__completeNoDesc"}));
  EXPECT_FALSE(isCompletionRequest({"show", "__complete"}));
  EXPECT_FALSE(isCompletionRequest({"__completex"}));
  EXPECT_FALSE(isCompletionRequest({}));
}

TEST(UnknownCommandError, SynonymsThenNearNames) {
  memoryApp m;
  auto root = newRootCommand(m.a);
  // Needed for the completio case, since the completion command is not in the tree that
  // newRootCommand returns.
  cmdline::PrepareTree(*root);
  struct Case {
    std::vector<std::string> group;
    std::string word, suggestion;
  };
  // Some words are synonyms that share no spelling with their target, as get for show or list for
  // know tree; others are near misses, as shwo or ad. Synonyms belong to a group: get leads to
  // show at the root but to nothing under dep. A suggestion inside a group carries the group's
  // name, and an empty one means that nothing fits.
  const Case kCases[] = {
      {{}, "get", "show"},   {{}, "shwo", "show"}, {{}, "completio", "completion"}, {{}, "helpx", ""},
      {{}, "zzzzzzzz", ""},  {{}, "new", "create"}, {{"know"}, "list", "know tree"}, {{"dep"}, "ad", "dep add"},
      {{"dep"}, "get", ""},  {{"lock"}, "stat", "lock status"},
  };
  for (const auto& c : kCases) {
    // Walks from the root to the group in which the wrong word was typed; an empty group means the
    // root itself.
    Command* g = root.get();
    for (const auto& w : c.group) g = g->FindSubcommand(w);
    output::Error e = unknownCommandError(*g, c.word);
    EXPECT_EQ(e.Suggestion, c.suggestion) << c.word;
    // The error counts as a usage error and names the word and the group whether or not there is a
    // suggestion.
    EXPECT_TRUE(e.IsUsage());
    EXPECT_EQ(e.Message, "unknown command \"" + c.word + "\" for \"" + g->CommandPath() + "\"");
  }
}

// An error without a code comes out as CodeInvalid with its message unchanged, and is still no
// usage error. One that already has a code keeps it, even below a layer of context.
TEST(RunE, MakesPlainFailuresInvalidAndKeepsWrappedErrors) {
  cmdline::Command cmd;
  auto plain = runE([](Command&, const std::vector<std::string>&) -> platform::Result<> {
    return platform::Fail(platform::New("disk full"));
  })(cmd, {});
  output::Error e = output::typedFailure(plain.error());
  EXPECT_EQ(e.Code, output::CodeInvalid);
  EXPECT_FALSE(e.IsUsage());
  EXPECT_EQ(e.Message, "disk full");

  auto wrapped = runE([](Command&, const std::vector<std::string>&) -> platform::Result<> {
    // The coded error sits inside a wrapper, so typedFailure has to look through it to find
    // CodeLocked instead of falling back to CodeInvalid.
    return platform::Fail(platform::Wrap(output::Errorf(output::CodeLocked, "held"), "context"));
  })(cmd, {});
  EXPECT_EQ(output::typedFailure(wrapped.error()).Code, output::CodeLocked);
}

// The hidden name has 23 characters, while the column of names is expected to stay 12 wide: "add"
// and nine blanks. Measuring hidden commands as well would push the descriptions to the right.
TEST(UsageLayout, HiddenCommandsNeitherShowNorWiden) {
  memoryApp m;
  auto root = newRootCommand(m.a);
  auto hidden = newCommand("a-very-long-hidden-name", "hidden");
  // Set before the move below, after which the pointer no longer owns the command.
  hidden->Hidden = true;
  Command* dep = root->FindSubcommand("dep");
  dep->AddCommand(std::move(hidden));
  cmdline::PrepareTree(*root);
  const std::string usage = usageLayout(*dep);
  EXPECT_NE(usage.find("\n  add         Make an issue depend on another\n"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("a-very-long"), std::string::npos);
  // The completion request command must not appear in the usage of the prepared root either.
  EXPECT_EQ(usageLayout(*root).find("__complete"), std::string::npos);
}

// Runs a command from its arguments to the rendered output inside the test process, with string
// streams in place of the standard ones.
TEST(Run, SucceedsWithTheRenderedVersion) {
  std::ostringstream out, err;
  output::OStream o(out), e(err);
  std::istringstream in;
  EXPECT_EQ(cli::Run({"version", "--kv"}, in, o, e), 0);
  // The version is spelled out, so this line has to change together with the program's version. In
  // this format a success ends with STATUS=ok.
  EXPECT_EQ(out.str(), "VERSION=0.19.1\nSTATUS=ok\n");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace dornic::cli
