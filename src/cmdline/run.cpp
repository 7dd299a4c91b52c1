// One run of a command tree: finding the command, parsing its flags and the
// steps up to its body.

#include <fmt/format.h>

#include "cmdline/command.h"
#include "cmdline/complete.h"
#include "cmdline/parse.h"
#include "platform/format.h"

namespace dornic::cmdline {

namespace {

// A lone "-" is an ordinary word, but "--" passes this test, so callers must check for "--" before
// they call it.
bool isFlagWord(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

}  // namespace

// Holds the setup steps that read and change a command's own members, such as isPrepared_, local_
// and commands_.
struct runner {
  // Adds what every tree has once it runs: the help flag on every command,
  // and the help, completion and completion request commands on the root.
  static void prepare(Command& root) {
    // The guard matters because the request commands below are added without a lookup; a second
    // pass would add them again.
    if (root.isPrepared_) return;
    root.isPrepared_ = true;
    // A root without subcommands gets only the help flag, as words after it are arguments rather
    // than command names. A help or completion command that the program defined itself is kept.
    if (root.HasSubCommands()) {
      if (!root.FindSubcommand("help")) root.AddCommand(newHelpCommand());
      if (!root.FindSubcommand("completion")) root.AddCommand(NewCompletionCommand());
      root.AddCommand(NewCompleteRequestCommand(true));
      root.AddCommand(NewCompleteRequestCommand(false));
    }
    // Comes last so that the commands just added get a help flag too.
    addHelpFlags(root);
  }

  // Walks the tree depth first. Each flag is bound to its own command's helpRequested_, which
  // Execute reads after parsing. A command whose lookup already finds a "help" flag keeps that
  // one.
  static void addHelpFlags(Command& cmd) {
    if (!cmd.LookupFlag("help")) {
      Flag& f = cmd.local_.Bool("help", &cmd.helpRequested_, false, "help for " + cmd.Name());
      f.Shorthand = "h";
    }
    for (const auto& c : cmd.commands_) addHelpFlags(*c);
  }

  // The command walks down from the root one word at a time and prints the help of the command it
  // ends at; with no words that is the root. One unknown word fails the whole request, and the
  // message quotes all the words, not just the bad one.
  static std::unique_ptr<Command> newHelpCommand() {
    auto cmd = std::make_unique<Command>();
    cmd->Use = "help [command]";
    cmd->Short = "Help about any command";
    cmd->Long = "Print the help of any command: help followed by the command's path, such as help dep add.";
    cmd->Args = ArbitraryArgs();
    cmd->Run = [](Command& self, const std::vector<std::string>& args) -> Result<> {
      Command* target = &self.Root();
      for (const std::string& word : args) {
        Command* next = target->FindSubcommand(word);
        if (!next) {
          std::string topic;
          for (std::size_t i = 0; i < args.size(); ++i) topic += (i ? " " : "") + args[i];
          return platform::Fail(platform::New(fmt::format("unknown help topic {}", platform::Quote(topic))));
        }
        target = next;
      }
      return self.Out()(target->HelpText());
    };
    return cmd;
  }
};

// The command that the leading words name, and the arguments without those
// words. Flags and their values are passed over; the search stops at a
// leaf, at a word that names no subcommand, or at "--".
std::pair<Command*, std::vector<std::string>> FindCommand(Command& root, const std::vector<std::string>& args) {
  // cur moves down the tree as words match, while rest collects everything that did not name a
  // command, in the original order. For "dep --limit 5 add x", where limit takes a value, the
  // result is the command "dep add" with "--limit", "5" and "x".
  Command* cur = &root;
  std::vector<std::string> rest;
  bool searching = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!searching) {
      rest.push_back(a);
      continue;
    }
    // The "--" stays in rest because ParseFlags needs it to know where flags end.
    if (a == "--") {
      searching = false;
      rest.push_back(a);
      continue;
    }
    if (isFlagWord(a)) {
      rest.push_back(a);
      // A long flag written with "=" carries its value already. Otherwise the lookup on the
      // command reached so far tells whether the next word belongs to the flag.
      if (a.starts_with("--") && a.find('=') == std::string::npos) {
        const Flag* f = cur->LookupFlag(std::string_view(a).substr(2));
        // Taking the value along here keeps it from being read as a subcommand: in "--name add",
        // the word "add" must not select a command called add. An unknown flag takes nothing along
        // and is left for ParseFlags to report.
        if (f && !f->value->IsBoolFlag() && i + 1 < args.size()) rest.push_back(args[++i]);
      }
      continue;
    }
    if (Command* sub = cur->FindSubcommand(a)) {
      cur = sub;
      continue;
    }
    searching = false;
    rest.push_back(a);
  }
  return {cur, rest};
}

namespace {

// Packs a parse failure as a FlagError with the positionals gathered up to that point, so a
// handler can tell what had been typed before the bad flag.
Error flagFailure(FlagError::Kind kind, std::string name, bool isShort, std::string letters,
                  const std::vector<std::string>& positionals, std::string text) {
  return platform::Error::Make<FlagError>(kind, std::move(name), isShort, std::move(letters), positionals,
                                          std::move(text));
}

// The one place where parsing changes a flag. Changed is set only once the value has accepted the
// text, and the message names the flag by its long name even if its letter was typed.
Result<> setFlag(Flag& f, std::string_view value, const std::vector<std::string>& positionals) {
  if (auto r = f.value->Set(value); !r)
    return platform::Fail(flagFailure(
        FlagError::BadValue, f.Name, false, "", positionals,
        fmt::format("invalid argument {} for {} flag: {}", platform::Quote(value), platform::Quote("--" + f.Name),
                    r.error().Message())));
  f.Changed = true;
  return {};
}

}  // namespace

// Goes through the words once, setting flags as it meets them, so flags and positionals may be
// mixed. On a failure the flags set earlier keep their new values.
Result<std::vector<std::string>> ParseFlags(Command& cmd, const std::vector<std::string>& args) {
  std::vector<std::string> positionals;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Everything after the marker is positional, even words that look like flags; the marker
      // itself is dropped.
      positionals.insert(positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (!isFlagWord(a)) {
      positionals.push_back(a);
      continue;
    }
    if (a.starts_with("--")) {
      const std::string_view body = std::string_view(a).substr(2);
      // Only the first "=" separates, so "--expr=a=b" sets expr to "a=b". Without one, eq is npos
      // and substr takes the whole body as the name.
      const std::size_t eq = body.find('=');
      const std::string name(body.substr(0, eq));
      Flag* f = cmd.LookupFlag(name);
      if (!f)
        return platform::Fail(flagFailure(FlagError::UnknownFlag, name, false, "", positionals, "unknown flag: --" + name));
      if (eq != std::string_view::npos) {
        if (auto r = setFlag(*f, body.substr(eq + 1), positionals); !r) return platform::Fail(r.error());
      } else if (f->value->IsBoolFlag()) {
        if (auto r = setFlag(*f, "true", positionals); !r) return platform::Fail(r.error());
      } else if (i + 1 < args.size()) {
        // The increment consumes the value, so "--limit -5" gives limit the text "-5" instead of
        // reading it as a flag.
        if (auto r = setFlag(*f, args[++i], positionals); !r) return platform::Fail(r.error());
      } else {
        return platform::Fail(
            flagFailure(FlagError::MissingValue, name, false, "", positionals, "flag needs an argument: --" + name));
      }
      continue;
    }
    // One or more one-letter flags after a single dash.
    const std::string letters = a.substr(1);
    for (std::size_t j = 0; j < letters.size(); ++j) {
      const char c = letters[j];
      // The command's own flags win, followed by the persistent flags of the command and then of
      // each ancestor, so the nearest definition of a letter counts.
      Flag* f = cmd.Flags().LookupShorthand(c);
      for (Command* k = &cmd; k && !f; k = k->Parent()) f = k->PersistentFlags().LookupShorthand(c);
      if (!f)
        return platform::Fail(flagFailure(FlagError::UnknownFlag, std::string(1, c), true, letters, positionals,
                                          fmt::format("unknown shorthand flag: '{}' in -{}", c, letters)));
      // What follows the letter in the same word: more letters after a boolean, or the value of a
      // flag that takes one. For a value flag n, "-n5", "-n=5" and "-n 5" all set "5".
      std::string_view after = std::string_view(letters).substr(j + 1);
      if (f->value->IsBoolFlag()) {
        if (after.starts_with('=')) {
          if (auto r = setFlag(*f, after.substr(1), positionals); !r) return platform::Fail(r.error());
          break;
        }
        if (auto r = setFlag(*f, "true", positionals); !r) return platform::Fail(r.error());
        // A boolean uses up only its own letter, so "-ab" with two booleans sets both.
        continue;
      }
      if (after.starts_with('=')) after.remove_prefix(1);
      if (!after.empty()) {
        if (auto r = setFlag(*f, after, positionals); !r) return platform::Fail(r.error());
      } else if (i + 1 < args.size()) {
        if (auto r = setFlag(*f, args[++i], positionals); !r) return platform::Fail(r.error());
      } else {
        return platform::Fail(flagFailure(FlagError::MissingValue, f->Name, true, letters, positionals,
                                          fmt::format("flag needs an argument: '{}' in -{}", c, letters)));
      }
      // The rest of the word, or the next one, was the value, so no letters remain to be read.
      break;
    }
  }
  return positionals;
}

// Can be called before or after Execute, since a prepared root is left as it is.
void PrepareTree(Command& root) { runner::prepare(root); }

// Finds the command, parses its flags and then goes through help, argument rule, pre-run, usage
// check and body; the first failure ends the run. The answer names the command that was found even
// on an error, so the caller can report in its terms.
Command::Execution Command::Execute(const std::vector<std::string>& args) {
  // The search starts at the root whichever command this is called on, so args must hold the full
  // path of words.
  Command& root = Root();
  runner::prepare(root);
  auto [cmd, rest] = FindCommand(root, args);
  Execution ex{cmd, {}};

  std::vector<std::string> positionals;
  // Such a command gets its words raw, flags and "--" included, so "--help" reaches its body as an
  // argument too.
  if (cmd->DisableFlagParsing) {
    positionals = rest;
  } else {
    auto parsed = ParseFlags(*cmd, rest);
    if (!parsed) {
      ex.err = parsed.error();
      // The nearest handler from the command upward may replace the error; it is given the command
      // that failed, not the one that registered it. Without a handler the parse error stands.
      for (Command* c = cmd; c; c = c->parent_) {
        if (c->flagError_) {
          ex.err = c->flagError_(*cmd, parsed.error());
          break;
        }
      }
      return ex;
    }
    positionals = std::move(*parsed);
  }

  // Help comes before the argument rule, so asking for it works without the arguments that the
  // command otherwise demands.
  if (cmd->helpRequested_) {
    if (auto w = cmd->Out()(cmd->HelpText()); !w) ex.err = w.error();
    return ex;
  }

  // Without a rule of its own, a group refuses arguments, so a mistyped subcommand is an error
  // instead of silently printing the group's help. A leaf takes anything.
  const ArgRule rule = cmd->Args ? cmd->Args : (cmd->HasSubCommands() ? NoArgs() : ArbitraryArgs());
  if (auto r = rule(*cmd, positionals); !r) {
    ex.err = r.error();
    return ex;
  }

  // Only the nearest PersistentPreRun runs, so a command that defines one replaces its ancestors'
  // hooks. It receives the command being run, which may lie below the one that defines it.
  for (Command* c = cmd; c; c = c->parent_) {
    if (c->PersistentPreRun) {
      if (auto r = c->PersistentPreRun(*cmd, positionals); !r) {
        ex.err = r.error();
        return ex;
      }
      break;
    }
  }

  // Runs after the pre-run hook, so when both would fail, the hook's error is the one reported.
  if (auto r = cmd->ValidateUsage(positionals); !r) {
    ex.err = r.error();
    return ex;
  }

  // A command without a body, typically a group, answers with its help and counts as a success if
  // the output can be written.
  if (!cmd->Run) {
    if (auto w = cmd->Out()(cmd->HelpText()); !w) ex.err = w.error();
    return ex;
  }
  if (auto r = cmd->Run(*cmd, positionals); !r) ex.err = r.error();
  return ex;
}

}  // namespace dornic::cmdline
