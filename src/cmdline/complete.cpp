#include "cmdline/complete.h"

#include <algorithm>

#include <fmt/format.h>

#include "cmdline/parse.h"
#include "platform/format.h"

namespace dornic::cmdline {

namespace {

bool isFlagWord(std::string_view a) { return a.size() > 1 && a[0] == '-'; }

// A shell function name made of the program's name.
std::string functionName(std::string_view program) {
  std::string out;
  for (char c : program) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string fillScript(std::string script, std::string_view program) {
  replaceAll(script, "@FUNC@", functionName(program));
  replaceAll(script, "@PROG@", program);
  return script;
}

Completion flagValue(Command& cmd, const Flag& flag, const std::vector<std::string>& positionals, std::string_view word,
                     std::string_view prefix) {
  const Completer* c = cmd.FlagCompleter(flag.Name);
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
    if (name.starts_with(word)) out.Candidates.push_back(name + "\t" + f->Usage);
  }
  return out;
}

}  // namespace

Completion CompleteWords(Command& root, const std::vector<std::string>& words) {
  const std::string word = words.empty() ? std::string() : words.back();
  std::vector<std::string> before(words.begin(), words.empty() ? words.end() : words.end() - 1);
  auto [cmd, rest] = FindCommand(root, before);

  // A partial line: unknown flags are passed over instead of failing.
  std::vector<std::string> positionals;
  bool flagsDone = false;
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
      if (a.find('=') != std::string::npos) continue;
      f = cmd->LookupFlag(std::string_view(a).substr(2));
    } else {
      for (Command* k = cmd; k && !f; k = k->Parent()) f = k->PersistentFlags().LookupShorthand(a.back());
      if (!f) f = cmd->Flags().LookupShorthand(a.back());
    }
    if (!f || f->value->IsBoolFlag()) continue;
    if (i + 1 < rest.size()) {
      ++i;
    } else {
      pending = f;
    }
  }

  if (pending) return flagValue(*cmd, *pending, positionals, word, "");
  if (!flagsDone && word.starts_with("--") && word.find('=') != std::string::npos) {
    const std::size_t eq = word.find('=');
    if (const Flag* f = cmd->LookupFlag(std::string_view(word).substr(2, eq - 2)))
      return flagValue(*cmd, *f, positionals, std::string_view(word).substr(eq + 1), std::string_view(word).substr(0, eq + 1));
    return {{}, DirectiveNoFileComp};
  }
  if (!flagsDone && word.starts_with("-")) return flagNames(*cmd, word);
  if (cmd->ValidArgs) return cmd->ValidArgs(*cmd, positionals, word);
  if (cmd->HasAvailableSubCommands() && positionals.empty()) {
    Completion out{{}, DirectiveNoFileComp};
    for (Command* sub : cmd->Commands())
      if (!sub->Hidden && sub->Name().starts_with(word)) out.Candidates.push_back(sub->Name() + "\t" + sub->Short);
    return out;
  }
  return {};
}

std::unique_ptr<Command> NewCompleteRequestCommand(bool withDescriptions) {
  auto cmd = std::make_unique<Command>();
  cmd->Use = std::string(withDescriptions ? CompleteRequest : CompleteRequestNoDesc) + " [words]";
  cmd->Short = "Print the completion candidates of a partial command line";
  cmd->Hidden = true;
  cmd->DisableFlagParsing = true;
  cmd->Args = ArbitraryArgs();
  cmd->Run = [withDescriptions](Command& self, const std::vector<std::string>& words) -> Result<> {
    Completion c = CompleteWords(self.Root(), words);
    std::string out;
    for (std::string cand : c.Candidates) {
      const std::size_t tab = cand.find('\t');
      if (tab != std::string::npos) {
        if (!withDescriptions) {
          cand.erase(tab);
        } else if (std::size_t nl = cand.find('\n', tab); nl != std::string::npos) {
          cand.erase(nl);
        }
      }
      out += cand + "\n";
    }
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
    if (!args.empty()) return out;
    for (std::string_view shell : {"bash", "fish", "zsh"})
      if (shell.starts_with(word)) out.Candidates.emplace_back(shell);
    return out;
  };
  cmd->Run = [](Command& self, const std::vector<std::string>& args) -> Result<> {
    const std::string program = self.Root().Name();
    if (args[0] == "bash") return self.Out()(BashScript(program));
    if (args[0] == "zsh") return self.Out()(ZshScript(program));
    if (args[0] == "fish") return self.Out()(FishScript(program));
    return platform::Fail(
        platform::New(fmt::format("unsupported shell {}: want bash, zsh or fish", platform::Quote(args[0]))));
  };
  return cmd;
}

std::string BashScript(std::string_view program) {
  return fillScript(R"SCRIPT(# bash completion for @PROG@; load it with: source <(@PROG@ completion bash)
__@FUNC@_complete() {
    local -a words=("${COMP_WORDS[@]:1:COMP_CWORD}")
    local out line directive=0
    local -a candidates=()
    out=$("${COMP_WORDS[0]}" __completeNoDesc "${words[@]}" 2>/dev/null) || return 0
    while IFS= read -r line; do
        [[ -z $line ]] && continue
        if [[ $line == :* ]]; then
            directive=${line#:}
        else
            candidates+=("$line")
        fi
    done <<< "$out"
    if (( directive & 4 )); then compopt +o default 2>/dev/null; fi
    if (( directive & 32 )); then compopt -o nosort 2>/dev/null; fi
    COMPREPLY=("${candidates[@]}")
}
complete -o default -F __@FUNC@_complete @PROG@
)SCRIPT",
                    program);
}

std::string ZshScript(std::string_view program) {
  return fillScript(R"SCRIPT(#compdef @PROG@
# zsh completion for @PROG@; load it with: source <(@PROG@ completion zsh)
_@FUNC@() {
  local out line directive=0
  local -a values displays
  out=$("${words[1]}" __complete "${(@)words[2,CURRENT]}" 2>/dev/null) || return 1
  for line in "${(@f)out}"; do
    [[ -z $line ]] && continue
    if [[ $line == :* ]]; then
      directive=${line#:}
      continue
    fi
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

std::string FishScript(std::string_view program) {
  return fillScript(R"SCRIPT(# fish completion for @PROG@; load it with: @PROG@ completion fish | source
function __@FUNC@_complete
    set -l words (commandline -opc) (commandline -ct)
    set -l directive 0
    set -l candidates
    for line in ($words[1] __complete $words[2..-1] 2>/dev/null)
        if string match -q -- ':*' $line
            set directive (string sub -s 2 -- $line)
        else if test -n "$line"
            set -a candidates $line
        end
    end
    if test (count $candidates) -eq 0; and test (math "bitand($directive, 4)") -eq 0
        __fish_complete_path (commandline -ct)
        return
    end
    printf '%s\n' $candidates
end
complete -c @PROG@ -f -k -a '(__@FUNC@_complete)'
)SCRIPT",
                    program);
}

}  // namespace dornic::cmdline
