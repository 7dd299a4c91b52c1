/*
 * Answers shell completion requests and prints the scripts that make them. A script calls the
 * hidden request command with the words up to the cursor; CompleteWords finds the command they
 * lead to, sorts out flags and positionals, and asks a flag completer, the flag names, ValidArgs
 * or the subcommands, in that order. The request command prints one candidate per line and then
 * ":" with the directive, and the scripts rely on that last line. Changing this format means
 * changing all three scripts with it.
 */
#include "cmdline/complete.h"

#include <algorithm>

#include <fmt/format.h>

#include "cmdline/parse.h"
#include "platform/format.h"
#include "termsafe/escape.h"

namespace dornic::cmdline {

namespace {

// A lone "-" is no flag and counts as a positional. "--" passes this test, so callers must handle
// it themselves.
bool isFlagWord(std::string_view a) { return a.size() > 1 && a[0] == '-'; }

// A shell function name made of the program's name.
std::string functionName(std::string_view program) {
  std::string out;
  // Each byte that is not a letter or digit becomes "_", so "my-tool" gives "my_tool". The cast
  // matters because isalnum is undefined for negative values.
  for (char c : program) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// The search resumes behind the inserted text, so a replacement that contains the marker is not
// expanded again. The marker must not be empty, as that would match everywhere.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Plain markers are used because the scripts are full of braces, which fmt would read as its own
// fields.
std::string fillScript(std::string script, std::string_view program) {
  replaceAll(script, "@FUNC@", functionName(program));
  replaceAll(script, "@PROG@", program);
  return script;
}

Completion flagValue(Command& cmd, const Flag& flag, const std::vector<std::string>& positionals, std::string_view word,
                     std::string_view prefix) {
  const Completer* c = cmd.FlagCompleter(flag.Name);
  // Without a completer, a flag that needs a value lets the shell offer file names, while a
  // boolean one offers nothing.
  if (!c) return {{}, flag.value->IsBoolFlag() ? DirectiveNoFileComp : DirectiveDefault};
  Completion out = (*c)(cmd, positionals, word);
  if (!prefix.empty())
    for (std::string& cand : out.Candidates) cand = std::string(prefix) + cand;
  return out;
}

Completion flagNames(Command& cmd, std::string_view word) {
  std::vector<const Flag*> flags = cmd.OwnFlags();
  for (const Flag* f : cmd.InheritedFlags()) flags.push_back(f);
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->Name < b->Name; });
  Completion out{{}, DirectiveNoFileComp};
  for (const Flag* f : flags) {
    if (f->Hidden) continue;
    const std::string name = "--" + f->Name;
    // Candidates are long names only: "-" matches all visible flags, but "-j" does not match
    // "--json".
    if (name.starts_with(word)) out.Candidates.push_back(name + "\t" + f->Usage);
  }
  return out;
}

}  // namespace

Completion CompleteWords(Command& root, const std::vector<std::string>& words) {
  // The last word is the one under the cursor and may be empty. It is kept out of FindCommand,
  // since it is still being typed.
  const std::string word = words.empty() ? std::string() : words.back();
  std::vector<std::string> before(words.begin(), words.empty() ? words.end() : words.end() - 1);
  auto [cmd, rest] = FindCommand(root, before);

  // A partial line: unknown flags are passed over instead of failing.
  std::vector<std::string> positionals;
  bool flagsDone = false;
  // Set when the last word before the cursor is a flag still waiting for its value.
  const Flag* pending = nullptr;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (flagsDone || !isFlagWord(a)) {
      positionals.push_back(a);
      continue;
    }
    if (a == "--") {
      flagsDone = true;
      continue;
    }
    const Flag* f = nullptr;
    if (a.starts_with("--")) {
      // The value is part of this word, so the next word is not consumed.
      if (a.find('=') != std::string::npos) continue;
      f = cmd->LookupFlag(std::string_view(a).substr(2));
    } else {
      // In a group of letters the last one decides, since a value in the next word can belong to
      // it alone.
      for (Command* k = cmd; k && !f; k = k->Parent()) f = k->PersistentFlags().LookupShorthand(a.back());
      if (!f) f = cmd->Flags().LookupShorthand(a.back());
    }
    // An unknown flag is taken to have no value, so the word after it is examined in its own
    // right.
    if (!f || f->value->IsBoolFlag()) continue;
    if (i + 1 < rest.size()) {
      // Steps over the flag's value, which would otherwise be counted as a positional.
      ++i;
    } else {
      pending = f;
    }
  }

  // Comes before the tests on the word itself, because a value may begin with "-". For the words
  // list, --status, op the pending flag is status and "op" is its partial value.
  if (pending) return flagValue(*cmd, *pending, positionals, word, "");
  if (!flagsDone && word.starts_with("--") && word.find('=') != std::string::npos) {
    const std::size_t eq = word.find('=');
    // In "--status=op" the "=" is at 8: the name is the 6 letters from 2, the value starts at 9,
    // and the first 9 characters are the prefix.
    if (const Flag* f = cmd->LookupFlag(std::string_view(word).substr(2, eq - 2)))
      return flagValue(*cmd, *f, positionals, std::string_view(word).substr(eq + 1), std::string_view(word).substr(0, eq + 1));
    return {{}, DirectiveNoFileComp};
  }
  // After "--" this is skipped, and a word with a dash is completed like any other positional.
  if (!flagsDone && word.starts_with("-")) return flagNames(*cmd, word);
  if (cmd->ValidArgs) return cmd->ValidArgs(*cmd, positionals, word);
  // Subcommands fit only as the first word, so a positional already given rules them out.
  if (cmd->HasAvailableSubCommands() && positionals.empty()) {
    Completion out{{}, DirectiveNoFileComp};
    for (Command* sub : cmd->Commands())
      if (!sub->Hidden && sub->Name().starts_with(word)) out.Candidates.push_back(sub->Name() + "\t" + sub->Short);
    return out;
  }
  // The default directive lets the shell fall back to file names.
  return {};
}

std::unique_ptr<Command> NewCompleteRequestCommand(bool withDescriptions) {
  auto cmd = std::make_unique<Command>();
  cmd->Use = std::string(withDescriptions ? CompleteRequest : CompleteRequestNoDesc) + " [words]";
  cmd->Short = "Print the completion candidates of a partial command line";
  cmd->Hidden = true;
  // The words belong to the line being completed: a "--status" among them must reach CompleteWords
  // and not be parsed as a flag of this command.
  cmd->DisableFlagParsing = true;
  cmd->Args = ArbitraryArgs();
  // The words are completed raw: the program's pre-run step (output form,
  // opening the store) does not run for a request.
  cmd->PersistentPreRun = [](Command&, const std::vector<std::string>&) -> Result<> { return {}; };
  cmd->Run = [withDescriptions](Command& self, const std::vector<std::string>& words) -> Result<> {
    Completion c = CompleteWords(self.Root(), words);
    std::string out;
    for (std::string_view cand : c.Candidates) {
      // Titles, statuses and types come from files anyone can edit, and the
      // shell prints what it is given: each part goes on one line, escaped.
      const std::size_t tab = cand.find('\t');
      // The cut at the first tab comes before the escaping, so the separator itself is not passed
      // to EscapeLine. Without a tab, substr takes the whole candidate.
      out += termsafe::EscapeLine(cand.substr(0, tab));
      if (tab != std::string_view::npos && withDescriptions) out += "\t" + termsafe::EscapeLine(cand.substr(tab + 1));
      out += "\n";
    }
    // Must stay the last line, where the scripts look for it. It is printed even with no
    // candidates, so an empty answer can still forbid file names.
    out += fmt::format(":{}\n", c.Directive);
    self.CompletionDebug(fmt::format("{} candidates, directive {}", c.Candidates.size(), c.Directive));
    return self.Out()(out);
  };
  return cmd;
}

std::unique_ptr<Command> NewCompletionCommand() {
  auto cmd = std::make_unique<Command>();
  cmd->Use = "completion <bash|zsh|fish>";
  cmd->Short = "Print the shell completion script for bash, zsh or fish";
  cmd->Args = ExactArgs(1);
  cmd->ValidArgs = [](Command&, const std::vector<std::string>& args, std::string_view word) {
    Completion out{{}, DirectiveNoFileComp};
    // One shell is all the command takes, so nothing is offered after it.
    if (!args.empty()) return out;
    for (std::string_view shell : {"bash", "fish", "zsh"})
      if (shell.starts_with(word)) out.Candidates.emplace_back(shell);
    return out;
  };
  cmd->Run = [](Command& self, const std::vector<std::string>& args) -> Result<> {
    const std::string program = self.Root().Name();
    // Reading args[0] relies on the ExactArgs rule above, which is applied before the body runs.
    if (args[0] == "bash") return self.Out()(BashScript(program));
    if (args[0] == "zsh") return self.Out()(ZshScript(program));
    if (args[0] == "fish") return self.Out()(FishScript(program));
    return platform::Fail(
        platform::New(fmt::format("unsupported shell {}: want bash, zsh or fish", platform::Quote(args[0]))));
  };
  return cmd;
}

// For "prog list --status=op" Bash gives prog, list, --status, = and op. The loop rebuilds
// "--status=op", strip becomes "--status=", and the answer "--status=open" is cut to "open". With
// the cursor right behind "=", cur is emptied and strip is the whole joined word. The directive is
// read after the last colon, so colons inside candidates do no harm; anything not numeric counts
// as 0.
std::string BashScript(std::string_view program) {
  // Bash splits a word at "=" (COMP_WORDBREAKS), so --flag=value reaches the
  // function as three words; they are joined again for the request, and the
  // part before the text that readline replaces is cut from the candidates.
  // The word under the cursor is sent only up to the cursor.
  // Called outside a completion (tests set COMP_WORDS and COMP_CWORD
  // themselves) compopt fails, which changes nothing else.
  return fillScript(R"SCRIPT(# bash completion for @PROG@; load it with: source <(@PROG@ completion bash)
__@FUNC@_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]} word strip="" out directive i
    local -a words=() lines=() candidates=()
    if [[ -n ${COMP_LINE-} && -n ${COMP_POINT-} ]]; then
        local before=${COMP_LINE:0:COMP_POINT}
        while [[ -n $cur && $before != *"$cur" ]]; do cur=${cur%?}; done
    fi
    for (( i = 1; i <= COMP_CWORD; i++ )); do
        word=${COMP_WORDS[i]}
        (( i == COMP_CWORD )) && word=$cur
        if (( ${#words[@]} )) && [[ $word == = || ${COMP_WORDS[i-1]} == = ]]; then
            words[-1]+=$word
        else
            words+=("$word")
        fi
    done
    if [[ $cur == = ]]; then
        strip=${words[-1]}
        cur=""
    elif (( COMP_CWORD > 1 )) && [[ ${COMP_WORDS[COMP_CWORD-1]} == = ]]; then
        strip=${words[-1]%"$cur"}
    fi
    out=$("${COMP_WORDS[0]}" __completeNoDesc "${words[@]}" 2>/dev/null) || return 0
    directive=${out##*:}
    [[ $directive =~ ^[0-9]+$ ]] || directive=0
    [[ $out == *:* ]] && out=${out%:*}
    mapfile -t lines <<< "$out"
    for word in "${lines[@]}"; do
        [[ -z $word ]] && continue
        [[ -n $strip && $word == "$strip"* ]] && word=${word#"$strip"}
        candidates+=("$word")
    done
    if (( directive & 32 )); then compopt -o nosort 2>/dev/null; fi
    if (( ${#candidates[@]} == 0 && !(directive & 4) )); then
        compopt -o filenames 2>/dev/null
        mapfile -t candidates < <(compgen -f -- "$cur")
    fi
    COMPREPLY=("${candidates[@]}")
}
complete -F __@FUNC@_complete @PROG@
)SCRIPT",
                    program);
}

// The arrays values and displays must grow in step, because compadd pairs them by index: it
// inserts the value and shows it with its description. The test at the end serves two ways of
// loading: autoloaded, the script runs as the function itself and completes at once; sourced, it
// registers the function with compdef.
std::string ZshScript(std::string_view program) {
  // Bit 32 puts the candidates in an unsorted group (-V) instead of a sorted
  // one (-J); bit 4 keeps _files from running when nothing is offered.
  return fillScript(R"SCRIPT(#compdef @PROG@
# zsh completion for @PROG@; load it with: source <(@PROG@ completion zsh)
_@FUNC@() {
  local out line directive=0
  local -a lines values displays
  out=$("${words[1]}" __complete "${(@)words[2,CURRENT]}" 2>/dev/null) || return 1
  lines=("${(@f)out}")
  if (( ${#lines} )) && [[ ${lines[-1]} == :<-> ]]; then
    directive=${lines[-1]#:}
    lines[-1]=()
  fi
  for line in "${lines[@]}"; do
    [[ -z $line ]] && continue
    if [[ $line == *$'\t'* ]]; then
      values+=("${line%%$'\t'*}")
      displays+=("${line%%$'\t'*}  -- ${line#*$'\t'}")
    else
      values+=("$line")
      displays+=("$line")
    fi
  done
  if (( ${#values} )); then
    if (( directive & 32 )); then
      compadd -V @FUNC@ -l -d displays -a values
    else
      compadd -J @FUNC@ -l -d displays -a values
    fi
  elif (( ! (directive & 4) )); then
    _files
  fi
}
if [[ "${funcstack[1]}" == "_@FUNC@" ]]; then
  _@FUNC@ "$@"
else
  compdef _@FUNC@ @PROG@
fi
)SCRIPT",
                    program);
}

// Fish splits "value<tab>description" itself, so the candidates are passed on whole. Because
// --no-files turns off its own file completion, the function calls __fish_complete_path when there
// are no candidates and bit 4 is clear. Empty lines are dropped before the count, or they would
// pass for candidates.
std::string FishScript(std::string_view program) {
  // The completion keeps the order it is given (--keep-order), so the
  // function sorts the candidates itself unless bit 32 asks to keep theirs.
  return fillScript(R"SCRIPT(# fish completion for @PROG@; load it with: @PROG@ completion fish | source
function __@FUNC@_complete
    set -l words (commandline -opc) (commandline -ct)
    set -l out ($words[1] __complete $words[2..-1] 2>/dev/null)
    or return
    set -l directive 0
    if set -q out[1]; and string match -qr '^:[0-9]+$' -- $out[-1]
        set directive (string sub -s 2 -- $out[-1])
        set -e out[-1]
    end
    set -l candidates (string match -v -- '' $out)
    if test (count $candidates) -eq 0
        if test (math "bitand($directive, 4)") -eq 0
            __fish_complete_path (commandline -ct)
        end
        return
    end
    if test (math "bitand($directive, 32)") -ne 0
        printf '%s\n' $candidates
    else
        printf '%s\n' $candidates | sort
    end
end
complete -c @PROG@ --no-files --keep-order --arguments '(__@FUNC@_complete)'
)SCRIPT",
                    program);
}

}  // namespace dornic::cmdline
