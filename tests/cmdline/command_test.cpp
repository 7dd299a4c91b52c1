/*
 * Runs a small command tree in memory and compares what comes back: bound variables, positionals,
 * error texts and printed output. Tree is the shared fixture; its callbacks record what ran and in
 * which order, and the tests read those records after Execute returns. Parsed values stay in the
 * fixture, so the tables about parsing build a new Tree for each case, while the completion tables
 * share one and clear the output between requests. Some tests skip Execute and call a single check
 * on flags they mark by hand.
 */
#include "cmdline/command.h"

#include <fstream>
#include <iterator>

#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cmdline/complete.h"

namespace dornic::cmdline {
namespace {

// A small tree: app [--json] with "show" (text, int, bool, lists) and the
// group "dep" with "add".
struct Tree {
  // The root owns the commands handed to AddCommand; show and dep below are plain pointers into it
  // and are valid only while the root lives.
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::string out, text;
  int limit = 0;
  bool json = false, brief = false;
  std::vector<std::string> labels, texts;
  std::vector<int> numbers;
  // ran is overwritten by each body that runs, while steps only grows, so it also shows what
  // earlier runs on the same tree did.
  std::vector<std::string> ran, steps;
  Command* show = nullptr;
  Command* dep = nullptr;

  // The flags are bound to the addresses of the members and the callbacks capture this, so a Tree
  // must stay where it was built: after a move they would still point at the old object.
  Tree() {
    root->Use = "app";
    root->Short = "The app";
    root->PersistentFlags().Bool("json", &json, false, "print JSON");
    root->SetOut([this](std::string_view s) -> Result<> {
      out += s;
      return {};
    });
    // The callback gets the command that was found, not the root it is installed on, so running
    // show records "prerun show".
    root->PersistentPreRun = [this](Command& c, const std::vector<std::string>&) -> Result<> {
      steps.push_back("prerun " + c.Name());
      return {};
    };
    auto s = std::make_unique<Command>();
    s->Use = "show <id>...";
    s->Short = "Show things";
    s->Args = MinimumNArgs(1);
    s->Flags().String("text", &text, "", "a text");
    s->Flags().Int("limit", &limit, 2, "at most this many");
    s->Flags().Bool("brief", &brief, false, "fields only");
    s->Flags().StringSlice("label", &labels, "labels");
    s->Flags().StringArray("acceptance", &texts, "texts");
    s->Flags().IntSlice("num", &numbers, "numbers");
    s->Run = [this](Command&, const std::vector<std::string>& args) -> Result<> {
      ran = args;
      return {};
    };
    show = &root->AddCommand(std::move(s));
    auto d = std::make_unique<Command>();
    d->Use = "dep";
    d->Short = "Manage deps";
    d->Args = ArbitraryArgs();
    d->Run = [this](Command&, const std::vector<std::string>& args) -> Result<> {
      ran = args;
      // Putting the name first tells a word that dep took as an argument from one that selected
      // the subcommand add.
      ran.insert(ran.begin(), "dep");
      return {};
    };
    dep = &root->AddCommand(std::move(d));
    auto a = std::make_unique<Command>();
    a->Use = "add <a> <b>";
    a->Short = "Add a dep";
    a->Aliases = {"plus"};
    a->Args = ExactArgs(2);
    a->Run = [this](Command&, const std::vector<std::string>& args) -> Result<> {
      ran = args;
      ran.insert(ran.begin(), "add");
      return {};
    };
    dep->AddCommand(std::move(a));
  }

  Command::Execution run(const std::vector<std::string>& args) { return root->Execute(args); }
};

TEST(Execute, ParsesFlagsAndPositionalsInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> positionals;
    std::string text;
    int limit;
    bool brief;
  };
  // Only the first equals sign splits name from value, so --text=x=y stores x=y. The word -- is
  // dropped and ends flag reading, which leaves --brief and -x as positionals and brief at false.
  const Case kCases[] = {
      {{"show", "a", "--text", "t", "b"}, {"a", "b"}, "t", 2, false},
      {{"show", "--text=x=y", "a"}, {"a"}, "x=y", 2, false},
      {{"show", "--limit", "-1", "a"}, {"a"}, "", -1, false},       // a value may look like a flag
      {{"show", "--text", "--brief", "a"}, {"a"}, "--brief", 2, false},
      {{"show", "--brief", "a"}, {"a"}, "", 2, true},               // a boolean never takes the next word
      {{"show", "--brief", "false"}, {"false"}, "", 2, true},
      {{"show", "--brief=false", "a"}, {"a"}, "", 2, false},
      {{"show", "-", "a"}, {"-", "a"}, "", 2, false},                // a lone dash is a positional
      {{"show", "a", "--", "--brief", "-x"}, {"a", "--brief", "-x"}, "", 2, false},
      {{"show", "--limit=+7", "a"}, {"a"}, "", 7, false},
  };
  for (const auto& c : kCases) {
    Tree t;
    auto ex = t.run(c.args);
    ASSERT_FALSE(ex.err) << ex.err.Message();
    EXPECT_EQ(ex.command, t.show);
    EXPECT_EQ(t.ran, c.positionals);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.limit, c.limit);
    EXPECT_EQ(t.brief, c.brief);
  }
}

TEST(Execute, BooleanSpellings) {
  struct Case {
    std::string_view value;
    bool want;
  };
  constexpr Case kCases[] = {{"1", true},  {"t", true},  {"T", true},  {"TRUE", true},   {"true", true},   {"True", true},
                             {"0", false}, {"f", false}, {"F", false}, {"FALSE", false}, {"false", false}, {"False", false}};
  for (auto [value, want] : kCases) {
    Tree t;
    // Starting from the opposite value makes a spelling that parses without storing anything fail:
    // for 0 the variable has to go from true to false.
    t.brief = !want;
    ASSERT_FALSE(t.run({"show", "a", "--brief=" + std::string(value)}).err) << value;
    EXPECT_EQ(t.brief, want) << value;
    // Changed says that the flag was given, not that its value differs from the default: --brief=0
    // sets it although false is the default.
    EXPECT_TRUE(t.show->LookupFlag("brief")->Changed);
  }
  Tree t;
  auto ex = t.run({"show", "a", "--brief=yes"});
  ASSERT_TRUE(ex.err);
  EXPECT_EQ(ex.err.Message(), "invalid argument \"yes\" for \"--brief\" flag: not a boolean (true or false)");
}

TEST(Execute, ListFlags) {
  // Repeating a list flag appends. label splits at commas, so x,y and then z give three entries
  // and the empty value adds none; acceptance keeps a,b as one text; num splits and converts.
  Tree t;
  ASSERT_FALSE(t.run({"show", "a", "--label", "x,y", "--label=z", "--label", "", "--acceptance", "a,b", "--acceptance",
                      "c", "--num", "1,-2", "--num", "3"})
                   .err);
  EXPECT_EQ(t.labels, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(t.texts, (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(t.numbers, (std::vector<int>{1, -2, 3}));
  EXPECT_EQ(t.show->LookupFlag("label")->value->Type(), "stringSlice");
  EXPECT_EQ(t.show->LookupFlag("acceptance")->value->Type(), "stringArray");
  EXPECT_EQ(t.show->LookupFlag("num")->value->Type(), "intSlice");
}

TEST(Execute, FlagFailuresCarryTheirData) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
    FlagError::Kind kind;
    std::string name;
    bool isShort;
    // Holds only the words read before the failure: show a --nosuch b yields a, since parsing
    // stops before b.
    std::vector<std::string> positionals;
  };
  // Grouped short flags are looked up in turn: -hx passes h and fails at x, and the message quotes
  // the group while Name holds the one letter. Numbers get no special treatment, so -1 alone is an
  // unknown shorthand, though --limit accepts it as a value.
  const Case kCases[] = {
      {{"show", "a", "--nosuch", "b"}, "unknown flag: --nosuch", FlagError::UnknownFlag, "nosuch", false, {"a"}},
      {{"show", "-x"}, "unknown shorthand flag: 'x' in -x", FlagError::UnknownFlag, "x", true, {}},
      {{"show", "a", "-hx"}, "unknown shorthand flag: 'x' in -hx", FlagError::UnknownFlag, "x", true, {"a"}},
      {{"show", "-1"}, "unknown shorthand flag: '1' in -1", FlagError::UnknownFlag, "1", true, {}},
      {{"show", "--limit"}, "flag needs an argument: --limit", FlagError::MissingValue, "limit", false, {}},
      {{"show", "--limit", "x"}, "invalid argument \"x\" for \"--limit\" flag: not a whole number", FlagError::BadValue,
       "limit", false, {}},
      {{"show", "--limit=99999999999"}, "invalid argument \"99999999999\" for \"--limit\" flag: value out of range",
       FlagError::BadValue, "limit", false, {}},
      {{"show", "--num", "1,x"}, "invalid argument \"1,x\" for \"--num\" flag: not a whole number", FlagError::BadValue,
       "num", false, {}},
      {{"dep", "frob", "--x"}, "unknown flag: --x", FlagError::UnknownFlag, "x", false, {"frob"}},
  };
  for (const auto& c : kCases) {
    Tree t;
    auto ex = t.run(c.args);
    ASSERT_TRUE(ex.err) << c.text;
    EXPECT_EQ(ex.err.Message(), c.text);
    auto* fe = platform::As<FlagError>(ex.err);
    ASSERT_NE(fe, nullptr) << c.text;
    EXPECT_EQ(fe->kind, c.kind) << c.text;
    EXPECT_EQ(fe->Name, c.name);
    EXPECT_EQ(fe->IsShort, c.isShort);
    EXPECT_EQ(fe->Positionals, c.positionals) << c.text;
    EXPECT_TRUE(t.steps.empty()) << "nothing runs after a flag failure";
  }
}

TEST(Execute, FlagErrorFunctionIsInheritedAndSeesTheCommand) {
  Tree t;
  std::string seen;
  // Installed on the root but called for a failure in dep add, with add as the command. What it
  // returns becomes the error of the run, here with "mapped" in front.
  t.root->SetFlagErrorFunc([&](Command& c, const Error& err) {
    seen = c.CommandPath();
    return platform::Wrap(err, "mapped");
  });
  auto ex = t.run({"dep", "add", "--nope"});
  EXPECT_EQ(seen, "app dep add");
  EXPECT_EQ(ex.err.Message(), "mapped: unknown flag: --nope");
  EXPECT_EQ(ex.command->CommandPath(), "app dep add");
}

TEST(Execute, FindsTheCommandByLeadingWords) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::vector<std::string> ran;
  };
  // The search goes down while a word names a child or its alias. In dep frob add it stops at
  // frob, so add is an argument; in dep -- add the -- ends it and is itself removed.
  const Case kCases[] = {
      {{"dep", "add", "a", "b"}, "app dep add", {"add", "a", "b"}},
      {{"dep", "plus", "a", "b"}, "app dep add", {"add", "a", "b"}},          // an alias
      {{"--json", "dep", "add", "a", "b"}, "app dep add", {"add", "a", "b"}},  // flags are passed over
      {{"dep", "frob", "add"}, "app dep", {"dep", "frob", "add"}},             // the search stops at an unknown word
      {{"dep", "--", "add"}, "app dep", {"dep", "add"}},
      {{"show", "dep"}, "app show", {"dep"}},  // a leaf ends the search
  };
  for (const auto& c : kCases) {
    Tree t;
    auto ex = t.run(c.args);
    ASSERT_FALSE(ex.err) << ex.err.Message();
    EXPECT_EQ(ex.command->CommandPath(), c.path);
    EXPECT_EQ(t.ran, c.ran);
  }
  Tree t;
  EXPECT_TRUE(t.run({"--json", "dep", "add", "a", "b"}).command->LookupFlag("json")->Changed);
}

TEST(Execute, StepsRunInOrderAndTheFirstFailureEndsTheRun) {
  Tree t;
  // The order pinned here is argument rule, pre-run step, required flags, body. Each stage is made
  // to fail while a later one would fail or record something too.
  t.show->Flags().Lookup("text")->Required = true;
  // The argument rule fails before the pre-run step.
  auto ex = t.run({"show"});
  EXPECT_EQ(ex.err.Message(), "requires at least 1 arg(s), only received 0");
  EXPECT_TRUE(t.steps.empty());
  // The pre-run step runs before the required-flag check.
  ex = t.run({"show", "a"});
  EXPECT_EQ(ex.err.Message(), "required flag(s) \"text\" not set");
  EXPECT_EQ(t.steps, std::vector<std::string>{"prerun show"});
  EXPECT_TRUE(t.ran.empty());

  Tree u;
  u.root->PersistentPreRun = [](Command&, const std::vector<std::string>&) -> Result<> {
    return platform::Fail(platform::New("prepare failed"));
  };
  // The required flag is missing here as well, so the message proves that a failing pre-run step
  // ends the run before that check.
  u.show->Flags().Lookup("text")->Required = true;
  EXPECT_EQ(u.run({"show", "a"}).err.Message(), "prepare failed");
}

// The command's own Validate step comes after the flag groups and before
// the body, with the positional arguments; ValidateUsage runs the same
// checks for a pre-run step that wants them sooner.
TEST(Execute, TheCommandsValidateStepComesAfterTheFlagGroups) {
  // The base constructor has finished before this body starts, so show is set and its flags exist
  // to be named in a group.
  struct validated : Tree {
    validated() {
      show->MarkFlagsMutuallyExclusive({"text", "brief"});
      show->Validate = [this](Command&, const std::vector<std::string>& args) -> Result<> {
        // front() needs at least one argument. Under Execute the argument rule of show has ensured
        // that; the direct ValidateUsage call below passes one itself.
        steps.push_back("validate " + args.front());
        if (limit < 0) return platform::Fail(platform::New("--limit is negative"));
        return {};
      };
    }
  };
  validated t;
  // The group is printed in the order it was declared, the flags that were set in name order,
  // hence [text brief] and then [brief text].
  EXPECT_EQ(t.run({"show", "a", "--text", "x", "--brief"}).err.Message(),
            "if any flags in the group [text brief] are set none of the others can be; [brief text] were all set");
  EXPECT_EQ(t.steps, std::vector<std::string>{"prerun show"});

  validated u;
  EXPECT_EQ(u.run({"show", "b", "--limit", "-1"}).err.Message(), "--limit is negative");
  EXPECT_EQ(u.steps, (std::vector<std::string>{"prerun show", "validate b"}));
  EXPECT_TRUE(u.ran.empty());
  // limit is still -1 from the run above, so the same check fails again, now without a command
  // line.
  EXPECT_EQ(u.show->ValidateUsage({"c"}).error().Message(), "--limit is negative");

  validated v;
  EXPECT_FALSE(v.run({"show", "d", "--limit", "1"}).err);
  EXPECT_EQ(v.steps, (std::vector<std::string>{"prerun show", "validate d"}));
  EXPECT_EQ(v.ran, std::vector<std::string>{"d"});
}

TEST(Execute, HelpFlagPrintsHelpBeforeTheArgumentRule) {
  Tree t;
  t.root->SetHelpFunc([](Command& c) { return "help of " + c.CommandPath() + "\n"; });
  // No id is given, which the argument rule of show would refuse, so a run without error means
  // that help was handled first.
  auto ex = t.run({"show", "--help"});
  EXPECT_FALSE(ex.err);
  EXPECT_EQ(t.out, "help of app show\n");
  EXPECT_TRUE(t.steps.empty());
  t.out.clear();
  EXPECT_FALSE(t.run({"dep", "add", "-h"}).err);
  EXPECT_EQ(t.out, "help of app dep add\n");
  t.out.clear();
  EXPECT_FALSE(t.run({"help", "dep", "add"}).err);
  EXPECT_EQ(t.out, "help of app dep add\n");
  EXPECT_EQ(t.run({"help", "nosuch"}).err.Message(), "unknown help topic \"nosuch\"");
}

TEST(ArgRules, UseTheFrameworkWords) {
  struct Case {
    ArgRule rule;
    std::vector<std::string> args;
    std::string want;  // empty: accepted
  };
  // Both ends of a range count as inside: the lower end is tried with four words for RangeArgs(4,
  // 7), and three fail. NoArgs names the first surplus word as an unknown command and leaves y
  // out.
  const Case kCases[] = {
      {NoArgs(), {}, ""},
      {NoArgs(), {"x", "y"}, "unknown command \"x\" for \"app show\""},
      {ExactArgs(1), {"a"}, ""},
      {ExactArgs(1), {"a", "b"}, "accepts 1 arg(s), received 2"},
      {MinimumNArgs(2), {"a"}, "requires at least 2 arg(s), only received 1"},
      {MaximumNArgs(1), {"a", "b"}, "accepts at most 1 arg(s), received 2"},
      {MaximumNArgs(1), {}, ""},
      {RangeArgs(4, 7), {"a", "b", "c"}, "accepts between 4 and 7 arg(s), received 3"},
      {RangeArgs(4, 7), {"a", "b", "c", "d"}, ""},
      {ArbitraryArgs(), {"a", "b", "c"}, ""},
  };
  for (const auto& c : kCases) {
    Tree t;
    auto r = c.rule(*t.show, c.args);
    EXPECT_EQ(r ? std::string() : r.error().Message(), c.want);
  }
}

TEST(Validate, RequiredFlagsAndGroupsName) {
  Tree t;
  // Marked in the order text, limit, brief, yet the message lists the missing ones by name: brief,
  // then text.
  for (const char* n : {"text", "limit", "brief"}) t.show->Flags().Lookup(n)->Required = true;
  // Setting Changed by hand replaces parsing: the check asks whether a flag was given, not what it
  // holds.
  t.show->LookupFlag("limit")->Changed = true;
  EXPECT_EQ(t.show->ValidateRequiredFlags().error().Message(), "required flag(s) \"brief\", \"text\" not set");

  Tree g;
  g.show->MarkFlagsRequiredTogether({"text", "limit", "brief"});
  g.show->MarkFlagsMutuallyExclusive({"label", "acceptance", "num"});
  EXPECT_TRUE(g.show->ValidateFlagGroups());
  // Breaks both groups at once: label and num exclude each other, and text is set without limit
  // and brief.
  g.show->LookupFlag("label")->Changed = true;
  g.show->LookupFlag("num")->Changed = true;
  g.show->LookupFlag("text")->Changed = true;
  // The first group declared fails first.
  EXPECT_EQ(g.show->ValidateFlagGroups().error().Message(),
            "if any flags in the group [text limit brief] are set they must all be set; missing [brief limit]");
  g.show->LookupFlag("limit")->Changed = true;
  g.show->LookupFlag("brief")->Changed = true;
  EXPECT_EQ(g.show->ValidateFlagGroups().error().Message(),
            "if any flags in the group [label acceptance num] are set none of the others can be; [label num] were all set");
}

TEST(NearSubcommands, DistanceOrPrefixIgnoringCaseWithoutHelp) {
  Tree t;
  t.root->Execute({"show", "a"});  // adds help and completion
  // shwo is within distance 2 of show, and DE finds dep because case is ignored. compl is five
  // letters short of completion, so only the prefix rule can find it. helpx is one letter from
  // help, but help is not suggested.
  EXPECT_EQ(t.root->NearSubcommands("shwo", 2), std::vector<std::string>{"show"});
  EXPECT_EQ(t.root->NearSubcommands("DE", 2), std::vector<std::string>{"dep"});
  EXPECT_EQ(t.root->NearSubcommands("helpx", 2), std::vector<std::string>{});
  EXPECT_EQ(t.root->NearSubcommands("compl", 2), std::vector<std::string>{"completion"});
  EXPECT_EQ(t.root->NearSubcommands("zzzzz", 2), std::vector<std::string>{});
}

TEST(FlagUsages, AlignedInNameOrderWithoutHiddenFlags) {
  Tree t;
  t.root->Execute({"show", "a"});
  t.show->Flags().Lookup("num")->Hidden = true;
  // limit shows its default of 2, while the empty text and the false brief show none. Booleans
  // carry no type word, and the descriptions line up behind the longest entry, --acceptance
  // string.
  EXPECT_EQ(FlagUsages(t.show->OwnFlags()),
            "      --acceptance string   texts\n"
            "      --brief               fields only\n"
            "  -h, --help                help for show\n"
            "      --label strings       labels\n"
            "      --limit int           at most this many (default 2)\n"
            "      --text string         a text\n");
  EXPECT_EQ(FlagUsages(t.dep->OwnFlags()), "  -h, --help   help for dep\n");
  EXPECT_EQ(FlagUsages(t.dep->InheritedFlags()), "      --json   print JSON\n");
  EXPECT_EQ(t.show->UseLine(), "app show <id>... [flags]");
}

TEST(Completion, RequestsPrintCandidatesAndTheDirective) {
  Tree t;
  t.show->ValidArgs = [](Command&, const std::vector<std::string>& args, std::string_view word) {
    // Directives are bits, printed as one number after a colon on the last line: 36 for these two
    // and 4 for DirectiveNoFileComp alone, so DirectiveKeepOrder adds 32.
    Completion c{{}, DirectiveNoFileComp | DirectiveKeepOrder};
    // Only the first argument gets candidates, each a value, a tab and a description. Once x is
    // given the list is empty, but the directive is still printed.
    if (args.empty()) c.Candidates = {std::string(word) + "1\tfirst", std::string(word) + "2\tsecond"};
    return c;
  };
  t.show->RegisterFlagCompletion("label", [](Command&, const std::vector<std::string>&, std::string_view word) {
    return Completion{{"L" + std::string(word)}, DirectiveNoFileComp};
  });
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The last word is the one to complete, and an empty one asks for whatever comes next. For
  // --label=q the completer sees just q, and the reply puts --label= back in front so that it
  // replaces the whole word. --li matches --limit but not --label, which begins with --la.
  const Case kCases[] = {
      {{"__complete", "show", "a"}, "a1\tfirst\na2\tsecond\n:36\n"},
      {{"__completeNoDesc", "show", "a"}, "a1\na2\n:36\n"},
      {{"__complete", "show", "x", ""}, ":36\n"},
      {{"__complete", "show", "--label", "q"}, "Lq\n:4\n"},
      {{"__complete", "show", "--label=q"}, "--label=Lq\n:4\n"},
      {{"__complete", "show", "--li"}, "--limit\tat most this many\n:4\n"},
      {{"__complete", "dep", ""}, "add\tAdd a dep\n:4\n"},
      {{"__complete", "d"}, "dep\tManage deps\n:4\n"},
      {{"__complete", "show", "--text", ""}, ":0\n"},  // no completer: file names
      {{"__complete", "dep", "add", "a", ""}, ":0\n"},
  };
  for (const auto& c : kCases) {
    t.out.clear();
    auto ex = t.root->Execute(c.args);
    ASSERT_FALSE(ex.err) << ex.err.Message();
    EXPECT_EQ(t.out, c.want) << c.args.back();
  }
}

TEST(Completion, RequestsPrintEachValueAndDescriptionOnOneLineEscaped) {
  Tree t;
  t.show->ValidArgs = [](Command&, const std::vector<std::string>&, std::string_view) {
    // The reply holds one candidate per line, so a line break inside a text would split it in two.
    // \r\n becomes one space, as does a lone \n or \r; the other control characters here are
    // spelled out, the escape byte as \x1b.
    return Completion{{"v\x1b[2J\tEvil\x1b]0;x\x07 one\r\ntwo\tthree", "a\nb\rc", "plain\tdesc\nmore"},
                      DirectiveNoFileComp};
  };
  struct Case {
    std::string request, want;
  };
  // Without descriptions a candidate is cut at its first tab; with them, later tabs stay, as the
  // one before three does.
  const Case kCases[] = {
      {"__complete", "v\\x1b[2J\tEvil\\x1b]0;x\\x07 one two\tthree\na b c\nplain\tdesc more\n:4\n"},
      {"__completeNoDesc", "v\\x1b[2J\na b c\nplain\n:4\n"},
  };
  for (const auto& c : kCases) {
    t.out.clear();
    auto ex = t.root->Execute({c.request, "show", ""});
    ASSERT_FALSE(ex.err) << ex.err.Message();
    EXPECT_EQ(t.out, c.want) << c.request;
  }
}

TEST(Completion, ScriptsCallTheRequestCommand) {
  Tree t;
  for (std::string shell : {"bash", "zsh", "fish"}) {
    t.out.clear();
    ASSERT_FALSE(t.root->Execute({"completion", shell}).err);
    EXPECT_NE(t.out.find("__complete"), std::string::npos) << shell;
    EXPECT_NE(t.out.find("app"), std::string::npos) << shell;
  }
  EXPECT_EQ(t.root->Execute({"completion", "tcsh"}).err.Message(), "unsupported shell \"tcsh\": want bash, zsh or fish");
  EXPECT_EQ(t.root->Execute({"completion"}).err.Message(), "accepts 1 arg(s), received 0");
}

TEST(Completion, TheDebugLogGoesToTheInstalledSinkOnly) {
  // No sink: the texts are dropped, whatever the environment names.
  Tree t;
  // mkstemp fills in the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/cmdline-debug-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::setenv("APP_COMPLETION_DEBUG_FILE", tmpl, 1);
  ASSERT_FALSE(t.root->Execute({"__complete", "d"}).err);
  ::unsetenv("APP_COMPLETION_DEBUG_FILE");
  std::ifstream f(tmpl);
  // The extra parentheses keep this from being read as a function declaration. mkstemp created the
  // file empty, so an empty string means nothing was written to it.
  std::string logged((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ::unlink(tmpl);
  EXPECT_EQ(logged, "");
  EXPECT_EQ(t.out, "dep\tManage deps\n:4\n");

  // A sink on the root receives the texts of every command below it.
  Tree s;
  std::string sunk;
  s.root->SetCompletionDebug([&sunk](std::string_view text) { sunk += std::string(text) + "\n"; });
  ASSERT_FALSE(s.root->Execute({"__complete", "d"}).err);
  // Called on show itself, the text still arrives at the sink that was set on the root.
  s.show->CompletionDebug("from show");
  EXPECT_EQ(sunk, "1 candidates, directive 4\nfrom show\n");
  EXPECT_EQ(s.out, "dep\tManage deps\n:4\n");
}

TEST(Completion, RequestsSkipThePreRunStepAndTakeFlagsRaw) {
  Tree t;
  int preRuns = 0;
  // Had this step run, the count would rise and the request would come back with an error instead
  // of candidates.
  t.root->PersistentPreRun = [&preRuns](Command&, const std::vector<std::string>&) -> Result<> {
    ++preRuns;
    return platform::Fail(platform::New("refused"));
  };
  t.show->ValidArgs = [](Command&, const std::vector<std::string>& args, std::string_view word) {
    // The candidate spells out what the completer was given, the number of finished arguments and
    // the word to complete: 1:--l means one argument and --l.
    return Completion{{fmt::format("{}:{}", args.size(), word)}, DirectiveNoFileComp};
  };
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // In the first case the three flags are passed over, which leaves 0 arguments. In the second --
  // is dropped and --label counts as one. In the third --x is the value of --text, so only a
  // counts.
  const Case kCases[] = {
      // Flags the target would refuse, or that would stop a run, pass.
      {{"__complete", "show", "--json", "--nosuch", "-h", ""}, "0:\n:4\n"},
      // After "--" every word is a positional, also one that looks like a flag.
      {{"__complete", "show", "--", "--label", "--l"}, "1:--l\n:4\n"},
      // A value flag takes the next word, whatever it looks like.
      {{"__complete", "show", "--text", "--x", "a", ""}, "1:\n:4\n"},
  };
  for (const auto& c : kCases) {
    t.out.clear();
    auto ex = t.root->Execute(c.args);
    ASSERT_FALSE(ex.err) << ex.err.Message();
    EXPECT_EQ(t.out, c.want) << c.args.back();
  }
  EXPECT_EQ(preRuns, 0);
}

}  // namespace
}  // namespace dornic::cmdline
