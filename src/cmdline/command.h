#pragma once
// A tree of commands with flags, argument rules, help texts and shell
// completion. It knows nothing of the program built on it: the program gives
// each command its texts, rules and body, a pre-run step on the root, a
// function that turns flag failures into its own, and the help and usage
// layouts. The framework itself prints no failures; it hands them back from
// Execute.
//
// One run (Execute) chooses the command that the leading words name and
// then, the first failure ending the run: parses the flags (a failure goes
// through the flag-error function), prints the help for -h/--help, applies
// the argument rule, runs the pre-run step, checks required flags, then flag
// groups, then the command's own Validate step, and runs the body.

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/flags.h"

namespace dornic::cmdline {

class Command;

using Body = std::function<Result<>(Command&, const std::vector<std::string>&)>;
using ArgRule = std::function<Result<>(Command&, const std::vector<std::string>&)>;
using FlagErrorFunc = std::function<Error(Command&, const Error&)>;
using Layout = std::function<std::string(Command&)>;
using Writer = std::function<Result<>(std::string_view)>;

// Bits of a completion directive, printed as ":<n>" after the candidates.
inline constexpr int DirectiveDefault = 0;     // the shell may complete file names
inline constexpr int DirectiveNoFileComp = 4;  // never fall back to file names
inline constexpr int DirectiveKeepOrder = 32;  // show the candidates as given

// Candidates are "value" or "value\tdescription".
struct Completion {
  std::vector<std::string> Candidates;
  int Directive = DirectiveDefault;
};
// The command, the positional arguments given so far, the word under the
// cursor.
using Completer = std::function<Completion(Command&, const std::vector<std::string>&, std::string_view)>;

// A flag failure: an unknown flag (its typed name, and whether it came as a
// one-letter flag, then with the letters given after the dash), a missing or
// unparsable value. Positionals are the arguments collected before it.
class FlagError : public platform::ErrorValue {
 public:
  enum Kind { UnknownFlag, MissingValue, BadValue };
  FlagError(Kind kind, std::string name, bool isShort, std::string letters, std::vector<std::string> positionals,
            std::string text)
      : kind(kind),
        Name(std::move(name)),
        IsShort(isShort),
        Letters(std::move(letters)),
        Positionals(std::move(positionals)),
        text(std::move(text)) {}
  std::string Message() const override { return text; }

  Kind kind;
  std::string Name;
  bool IsShort;
  std::string Letters;
  std::vector<std::string> Positionals;
  std::string text;
};

// Argument rules, with the failures' words.
ArgRule NoArgs();  // "unknown command %q for %q"
ArgRule ArbitraryArgs();
ArgRule ExactArgs(int n);          // "accepts %d arg(s), received %d"
ArgRule MinimumNArgs(int n);       // "requires at least %d arg(s), only received %d"
ArgRule MaximumNArgs(int n);       // "accepts at most %d arg(s), received %d"
ArgRule RangeArgs(int min, int max);  // "accepts between %d and %d arg(s), received %d"

class Command {
 public:
  std::string Use;  // the name, then what the command takes: "show <id>..."
  std::string Short, Long, Example;
  bool Hidden = false;
  std::vector<std::string> Aliases;
  std::map<std::string, std::string> Annotations;
  ArgRule Args;  // none: any arguments for a leaf, none for a group
  Body Run;
  // Runs before the body of this command and of every command below it;
  // the nearest one up the tree is used.
  Body PersistentPreRun;
  // The command's own checks of its flags and arguments, which need nothing
  // but them: it changes nothing, so it may run more than once.
  Body Validate;
  // Every word after the command's name is a positional argument.
  bool DisableFlagParsing = false;
  // The completer of positional arguments.
  Completer ValidArgs;

  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The first word of Use.
  std::string Name() const;
  // The names from the root down: "dornic dep add".
  std::string CommandPath() const;
  Command* Parent() const { return parent_; }
  Command& Root();
  Command& AddCommand(std::unique_ptr<Command> cmd);
  // The subcommands in name order.
  std::vector<Command*> Commands() const;
  bool HasSubCommands() const { return !commands_.empty(); }
  // Whether some subcommand is not hidden.
  bool HasAvailableSubCommands() const;
  // The subcommand of that name or alias, or nullptr.
  Command* FindSubcommand(std::string_view word) const;
  // The names of the visible subcommands (help left out) within maxDistance
  // edits of word or beginning with it, both ignoring case, in name order.
  std::vector<std::string> NearSubcommands(std::string_view word, int maxDistance) const;

  FlagSet& Flags() { return local_; }
  FlagSet& PersistentFlags() { return persistent_; }
  // This command's flags, then those of the ancestors' persistent sets.
  Flag* LookupFlag(std::string_view name) const;
  // This command's own flags (local, then persistent) in order of definition.
  std::vector<const Flag*> OwnFlags() const;
  // The persistent flags of the ancestors, nearest first, each name once and
  // none that the command defines itself.
  std::vector<const Flag*> InheritedFlags() const;
  void MarkFlagRequired(std::string_view name);
  void MarkFlagsMutuallyExclusive(std::vector<std::string> names);
  void MarkFlagsRequiredTogether(std::vector<std::string> names);
  // `required flag(s) "a", "b" not set`, names in name order.
  Result<> ValidateRequiredFlags() const;
  // The groups in the order they were declared; the first failing one.
  Result<> ValidateFlagGroups() const;
  // Every check of the command line that needs nothing but it: the required
  // flags, the flag groups, then Validate. Execute runs it after the pre-run
  // step; a pre-run step may run it sooner, before it opens or reads
  // anything.
  Result<> ValidateUsage(const std::vector<std::string>& args);

  // Inherited by every command below unless it sets its own.
  void SetFlagErrorFunc(FlagErrorFunc f) { flagError_ = std::move(f); }
  void SetHelpFunc(Layout f) { help_ = std::move(f); }
  void SetUsageFunc(Layout f) { usage_ = std::move(f); }
  std::string HelpText();
  std::string UsageText();
  // The parent's path, the use text and " [flags]" when there are flags.
  std::string UseLine() const;

  void RegisterFlagCompletion(std::string name, Completer completer);
  // The completer registered for the flag here or on an ancestor, or nullptr.
  const Completer* FlagCompleter(std::string_view name) const;
  // The completion debug log: the program installs its sink on the root and
  // completers hand their failures to it, never to the terminal. Without a
  // sink the texts are dropped.
  void SetCompletionDebug(std::function<void(std::string_view)> sink) { debug_ = std::move(sink); }
  void CompletionDebug(std::string_view text);

  // Streams of the run, set on the root and read by every command.
  void SetOut(Writer w) { out_ = std::move(w); }
  void SetErr(Writer w) { err_ = std::move(w); }
  void SetIn(std::istream* in) { in_ = in; }
  Writer Out();
  Writer Err();
  std::istream* In();

  // The command that ran or was tried (the root when nothing more specific
  // was found) and the run's failure.
  struct Execution {
    Command* command = nullptr;
    Error err;
  };
  Execution Execute(const std::vector<std::string>& args);

 private:
  friend struct runner;
  struct flagGroup {
    bool isExclusive;
    std::vector<std::string> names;
  };

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  FlagSet local_, persistent_;
  std::vector<flagGroup> groups_;
  FlagErrorFunc flagError_;
  Layout help_, usage_;
  std::map<std::string, Completer, std::less<>> flagCompleters_;
  Writer out_, err_;
  std::function<void(std::string_view)> debug_;
  std::istream* in_ = nullptr;
  bool helpRequested_ = false;
  bool isPrepared_ = false;
};

}  // namespace dornic::cmdline
