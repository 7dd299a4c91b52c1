/*
 * Builds the command tree and supplies the behaviour its commands share. The root receives
 * preparation, flag-error, help and usage functions, then the top-level commands, and last its own
 * dispatcher. A command body wrapped by runE has its failures turned into output errors on the way
 * out. A mistyped command word reaches the same error builder by two routes: the dispatcher when
 * parsing succeeds, and the flag-error function when a flag fails first. The lambdas and the
 * --json flag refer to the one app object, which must therefore outlive the tree.
 */
#include "cli/root.h"

#include <algorithm>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/prepare.h"
#include "cli/suggest.h"
#include "nearest/nearest.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

// The view is shortened first and copied once at the end. Text made only of blanks gives an empty
// string, which the layouts use to leave a section out.
std::string trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// Only the front is cut here; the back is left to trimRight. For example, " know show" becomes
// "know show".
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  return trimRight(s);
}

// Puts a newline between items and none after the last. An empty item in the middle makes a blank
// line: "a", "", "b" grows from "a" to "a\n" to "a\n\nb". Empty items at the start add nothing,
// because the separator is written only once there is some output.
std::string lines(std::initializer_list<std::string_view> items) {
  std::string out;
  for (std::string_view l : items) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

}  // namespace

std::unique_ptr<Command> newCommand(std::string use, std::string shortHelp) {
  auto cmd = std::make_unique<Command>();
  cmd->Use = std::move(use);
  cmd->Short = std::move(shortHelp);
  return cmd;
}

// The closure takes ownership of body, so the callable passed in need not outlive this call.
// Success is returned as an empty result, and only the error of a failure is converted.
cmdline::Body runE(commandBody body) {
  return [body = std::move(body)](Command& cmd, const std::vector<std::string>& args) -> platform::Result<> {
    if (auto r = body(cmd, args); !r) return platform::Fail(output::AsError(r.error()));
    return {};
  };
}

// Arbitrary arguments are accepted so that an unknown word reaches the body, which can suggest a
// command, instead of failing an argument count.
void withSubcommandDispatch(app& a, Command& group) {
  group.Args = cmdline::ArbitraryArgs();
  group.Run = [&a](Command& cmd, const std::vector<std::string>& args) -> platform::Result<> {
    // The word is checked before --json, so "dornic raedy --json" is reported as an unknown
    // command and not as a misuse of the flag.
    if (!args.empty()) return platform::Fail(unknownCommandError(cmd, args[0]));
    if (a.isJSON) return platform::Fail(output::UsageErrorf("{} does not support --{}", cmd.CommandPath(), "json"));
    return a.stdOut->Write(cmd.HelpText());
  };
}

// Matching is exact, without prefixes or near spellings. unknownCommandOnFlagError relies on this
// to tell a mistyped command from a real one.
bool namesSubcommand(const Command& group, std::string_view word) {
  for (const Command* c : group.Commands()) {
    if (c->Name() == word) return true;
    if (std::find(c->Aliases.begin(), c->Aliases.end(), word) != c->Aliases.end()) return true;
  }
  return false;
}

// A known synonym wins over spelling, so the nearest name is searched for only when there is no
// synonym. If no subcommand lies within the suggestion distance either, the error goes out without
// a suggestion.
output::Error unknownCommandError(Command& group, std::string_view word) {
  const std::string path = group.CommandPath();
  output::Error err = output::UsageErrorf("unknown command {} for {}", platform::Quote(word), platform::Quote(path));
  std::string name = synonymSubcommand(group, word);
  if (name.empty()) {
    std::vector<std::string> near = group.NearSubcommands(word, nearest::SuggestionDistance);
    if (near.empty()) return err;
    name = nearest::Closest(word, near);
  }
  // The suggestion is the full path without the root's name. For group "dornic know" and name
  // "show", "dornic know show" loses its first 6 characters and " know show" is trimmed to "know
  // show"; directly under the root, "dornic ready" becomes "ready".
  std::string suggestion = path + " " + name;
  const std::string rootName = group.Root().Name();
  if (suggestion.starts_with(rootName)) suggestion.erase(0, rootName.size());
  err.Suggestion = trim(suggestion);
  return err;
}

// Flags are parsed before the dispatcher runs, so "dornic raedy --depth 2" fails on the flag
// although the real mistake is the word. When the failed command has subcommands and the first
// positional names none of them, the word is blamed. With no positional, a valid subcommand name
// or a command without subcommands, the flag is.
platform::Error unknownCommandOnFlagError(Command& cmd, const platform::Error& failure) {
  if (cmd.HasSubCommands()) {
    if (auto* fe = platform::As<cmdline::FlagError>(failure); fe && !fe->Positionals.empty()) {
      const std::string& first = fe->Positionals.front();
      if (!namesSubcommand(cmd, first)) return unknownCommandError(cmd, first);
    }
  }
  return unknownFlagError(cmd, failure);
}

// The long help is preceded by one newline because the usage text from usageLayout already ends in
// one; together they make a blank line. A command that neither runs nor has subcommands gets no
// usage section.
std::string helpLayout(Command& cmd) {
  std::string out;
  if (std::string s = trimRight(cmd.Short); !s.empty()) out += s + "\n\n";
  if (cmd.Run || cmd.HasSubCommands()) out += cmd.UsageText();
  if (std::string l = trimRight(cmd.Long); !l.empty()) out += "\n" + l + "\n";
  return out;
}

// Each part must end with a newline, since the parts are joined with one more to get the blank
// lines between sections. A part is added only when it has content, so no empty heading appears.
std::string usageLayout(Command& cmd) {
  std::vector<std::string> parts;
  const bool hasSubs = cmd.HasAvailableSubCommands();
  std::string usage = "Usage:\n";
  if (cmd.Run) usage += "  " + cmd.UseLine() + "\n";
  if (hasSubs) usage += "  " + cmd.CommandPath() + " [command]\n";
  parts.push_back(usage);
  if (hasSubs) {
    std::vector<Command*> listed;
    // Hidden commands are left out, except that help is listed even when hidden.
    for (Command* c : cmd.Commands())
      if (!c->Hidden || c->Name() == "help") listed.push_back(c);
    // The name column is at least 11 wide and grows to the longest listed name; merge-driver, with
    // 12 characters, makes it 12. As width is never below a listed name's size, the unsigned
    // subtraction in the padding cannot wrap around. With width 12, "ready" gets 7 blanks of
    // padding and then the separating one.
    std::size_t width = 11;
    for (Command* c : listed) width = std::max(width, c->Name().size());
    std::string rows = "Available Commands:\n";
    for (Command* c : listed) {
      const std::string name = c->Name();
      rows += "  " + name + std::string(width - name.size(), ' ') + " " + c->Short + "\n";
    }
    parts.push_back(rows);
  }
  // Examples built with lines() have no final newline, so it is added here; one that is already
  // there is not doubled.
  if (!cmd.Example.empty()) parts.push_back("Examples:\n" + cmd.Example + (cmd.Example.ends_with('\n') ? "" : "\n"));
  if (std::string f = trimRight(cmdline::FlagUsages(cmd.OwnFlags())); !f.empty()) parts.push_back("Flags:\n" + f + "\n");
  if (std::string g = trimRight(cmdline::FlagUsages(cmd.InheritedFlags())); !g.empty())
    parts.push_back("Global Flags:\n" + g + "\n");
  if (hasSubs)
    parts.push_back("Use \"" + cmd.CommandPath() + " [command] --help\" for more information about a command.\n");
  std::string out;
  // The separator goes before each part but the first, so the text starts directly with "Usage:".
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\n" : "") + parts[i];
  return out;
}

std::unique_ptr<Command> newRootCommand(app& a) {
  auto root = newCommand("dornic", "A git-native issue tracker and knowledge store for coding agents");
  root->Long = lines({
      "dornic is a git-native issue tracker and knowledge store for coding agents. Issues and Knowledge Notes are "
      "markdown files under .dornic/, versioned with the code; a disposable SQLite index lives under the git "
      "directory and is never committed.",
      "",
      "Every command except dornic ui prints plain text, or with --json a versioned JSON envelope.",
      "",
      "Run dornic <command> --help for a command's flags and examples.",
  });
  root->Example = lines({
      "  dornic init                  # create .dornic/ in this git repository",
      "  dornic prime                 # the session-start briefing",
      "  dornic ready                 # the Issues ready to work on, most urgent first",
      "  dornic know tree --depth 2   # the top two levels of the Knowledge tree",
      "  dornic ready --json          # the same list as a JSON envelope",
  });
  // prepare receives the command about to run, and that command's annotations tell it what to
  // open. A new command that needs the store or the index must therefore set its annotation when
  // it is constructed.
  root->PersistentPreRun = [&a](Command& cmd, const std::vector<std::string>& args) { return prepare(a, cmd, args); };
  root->SetFlagErrorFunc(unknownCommandOnFlagError);
  root->SetHelpFunc(helpLayout);
  root->SetUsageFunc(usageLayout);
  // The parser writes through this pointer, so a.isJSON holds the user's choice only after
  // parsing. Code that depends on it belongs in a lambda that runs later, as in the dispatcher and
  // the ui command, not in a constructor.
  root->PersistentFlags().Bool("json", &a.isJSON, false, "print a versioned JSON envelope");

  using constructor = std::unique_ptr<Command> (*)(app&);
  // The element type takes only an app, which also selects the one-argument overload of
  // newRmCommand. A new top-level command must be added to this list to be reachable; know rm is
  // absent because it is not a top-level command.
  static constexpr constructor constructors[] = {
      newAgentsCommand,  newApplyCommand,       newCheckCommand,   newCloseCommand,   newContextCommand,
      newCreateCommand,  newDepCommand,         newExportCommand,  newFinishCommand,  newFmtCommand,
      newInitCommand,    newKnowCommand,        newListCommand,    newLockCommand,    newLogCommand,
      newMergeDriverCommand, newMvCommand,      newNextCommand,    newPrimeCommand,   newReadyCommand,
      newRecapCommand,   newReindexCommand,     newRelatedCommand, newReopenCommand,  newRmCommand,
      newSearchCommand,  newShowCommand,        newStartCommand,   newUICommand,      newUpdateCommand,
      newUpgradeCommand, newVersionCommand,
  };
  for (constructor make : constructors) root->AddCommand(make(a));

  // This comes after the loop so that the guard is given a root that already has its commands.
  guardSingleValueFlags(*root);
  withSubcommandDispatch(a, *root);
  return root;
}

// No index annotation is set, so preparation opens neither the store nor the index. That fits a
// command that must work from the files alone, even when they have problems; the work is left to
// checkBody.
std::unique_ptr<Command> newCheckCommand(app& a) {
  auto cmd = newCommand("check", "Validate every config, issue and Note file of the store");
  cmd->Long = lines({
      "Validate the whole store from its files: the config, every Issue and Note file, and the trees they form. "
      "The index is never read.",
      "",
      "Each problem is listed as path:line: message; when there is any, check fails with exit code 1 after the list.",
      "",
      "A write made through dornic is already validated, and one that leaves a problem warns in check's own words; "
      "run check after a hand edit of a store file, after a merge, and before committing hand-edited store files.",
      "",
      "From store format 7 closed Issues live in .dornic/issues-closed/. check first moves each Issue that a hand "
      "edit of its status left in the wrong root, rewriting the Note refs that name its file, and prints "
      "moved: <id> -> <path>.",
      "",
      "Moves alone exit 0. An id found in both roots is a problem, but for one case: when git stopped a merge of a "
      "close on one branch with an edit on the other, check merges the two copies against the common ancestor held "
      "in git's index, as the Log merge driver does, keeps the result in one root and prints merged: <id> -> <path>.",
      "",
      "check stages nothing; review and commit its changes yourself. After a merge, once check reports no "
      "conflict, run git add -A on the store directory and commit the merge.",
      "",
      "When its first look finds anything, check waits for a change of another dornic process to end and looks "
      "again; only that look is reported. It then also removes each temporary file a killed write left "
      "(.<name>.tmp-<digits>) in .dornic and below its roots, with a warning naming it.",
      "",
      "An unchanged seeded Note whose shipped text is newer is a warning naming dornic know seed --update, not a "
      "problem.",
      "",
      "With --json the data is the list of problems as {path, line, code, message} objects; the warnings, each "
      "merged and moved line and the hint among them, are in the envelope's warnings member.",
      "",
      "check takes no arguments.",
  });
  cmd->Example = lines({"  dornic check          # validate the whole store",
                        "  dornic check --json   # the problems as a JSON envelope"});
  cmd->Args = cmdline::NoArgs();
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) { return checkBody(a, c, args); });
  return cmd;
}

// Like check, this sets no annotation, so preparation opens nothing; the versions to merge come
// from the paths in the arguments.
std::unique_ptr<Command> newMergeDriverCommand(app& a) {
  auto cmd = newCommand("merge-driver <base> <ours> <theirs> <path> [<base-label> <ours-label> <theirs-label>]",
                        "Merge three versions of an issue file, its Log by entry (a git merge driver)");
  cmd->Long = lines({
      "Merge three versions of an issue file as a git merge driver: `dornic merge-driver %O %A %B %P %S %X %Y`.",
      "",
      "The Log merges by entry; the rest of the file merges with git merge-file.",
      "",
      "The result replaces <ours>; the exit code is 1 when conflict markers remain.",
  });
  cmd->Example = lines({
      "  dornic merge-driver %O %A %B %P %S %X %Y   # as git runs it, once init --merge-driver is configured",
      "  dornic merge-driver base.md ours.md theirs.md .dornic/issues/login-flow.md   # by hand: the result replaces "
      "ours.md",
  });
  // The first four arguments are required and the labels are optional: git's line passes seven, a
  // call by hand may pass four. Five or six are accepted too, so mergeDriverBody has to cope with
  // a partial set of labels.
  cmd->Args = cmdline::RangeArgs(4, 7);
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) { return mergeDriverBody(a, c, args); });
  return cmd;
}

std::unique_ptr<Command> newReindexCommand(app& a) {
  auto cmd = newCommand("reindex", "Rebuild the index from the issue and Note files");
  cmd->Long = lines({
      "Rebuild the index from the Issue and Note files.",
      "",
      "The index is a disposable SQLite file under the git directory, never committed, that the other commands "
      "bring up to date themselves; reindex recreates it from scratch.",
      "",
      "It prints the number of Issues indexed and the index path, and reports each file it left out as a warning.",
  });
  cmd->Example = lines({"  dornic reindex          # rebuild the index from scratch",
                        "  dornic reindex --json   # {path, issues} in a JSON envelope"});
  cmd->Args = cmdline::NoArgs();
  // "rebuild" rather than "refresh" makes preparation recreate the index instead of bringing it up
  // to date, so reindexBody is not where that choice is made.
  cmd->Annotations[std::string(indexAnnotation)] = "rebuild";
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) { return reindexBody(a, c, args); });
  return cmd;
}

// The command asks for a refreshed index but has no writes annotation, as a command with one holds
// the store's write lock until its output.
std::unique_ptr<Command> newUICommand(app& a) {
  auto cmd = newCommand("ui [issues|ready|knowledge|closed] [id]", "Open the terminal UI");
  cmd->Long = lines({
      "Open the terminal UI over this store: the Ready, Issues, Knowledge and Closed tabs.",
      "",
      "With no argument it reopens on the tab and the selection of each tab it last had in this worktree, kept in "
      "<git-dir>/dornic/ui-state.yaml, and on the Ready tab the first time.",
      "",
      "A tab name opens that tab, and an id after it selects that Issue or Note there; the arguments win over what "
      "was kept.",
      "",
      "It needs a terminal: when stdin or stdout is not one, it fails.",
      "",
      "With DORNIC_UI_TRACE set to a path, it appends to that file one line per detail-pane read event (requested, "
      "applied, stale, rendered, slow-read notice), per wait over 100ms for the store, and per change of the detail "
      "pane it draws, each a UTC time, an event and key=value fields; a path it cannot open fails it before the "
      "screen opens.",
      "",
      "q or ctrl+c quits.",
      "",
      "--json does not apply and is refused.",
  });
  cmd->Example = lines({
      "  dornic ui                           # the last tab and selection in this worktree",
      "  dornic ui issues                    # the Issues tab",
      "  dornic ui issues login-timeout-race # the Issues tab with that Issue selected",
      "  dornic ui knowledge store-layout    # the Knowledge tab with that Note selected",
      "  dornic ui closed login-timeout-race # the Closed tab with that closed Issue selected",
  });
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // The refusal of --json comes before the check of the target, so "dornic ui nosuchtab --json"
  // reports the flag. The dispatcher uses the opposite order.
  cmd->Args = [&a](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    if (a.isJSON) return platform::Fail(output::UsageErrorf("{} does not support --{}", c.CommandPath(), "json"));
    return uiTargetRule(c, args);
  };
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) { return uiBody(a, c, args); });
  cmd->ValidArgs = completeUITarget();
  return cmd;
}

}  // namespace dornic::cli
