// The init command: the store in the current working tree and, on request,
// the session hooks of the agent hosts and the merge driver's entries in
// .gitattributes, or with --dry-run what each would do.

#include <unistd.h>

#include <functional>
#include <memory>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/init.h"
#include "cli/root.h"
#include "hooks/gitattributes.h"
#include "hooks/settings.h"
#include "hooks/tessal.h"
#include "nodestore/writelock.h"
#include "store/store.h"

namespace dornic::cli {

namespace {

// Filled in by the flag parser. With everything false, init makes the store alone and prints the
// Claude Code snippet.
struct initOptions {
  bool claude = false, codex = false, tessal = false, copilot = false, mergeDriver = false, dryRun = false;
};

using installFunc = std::function<platform::Result<hooks::Status>(const std::string& root)>;

// Runs exactly one of the two functions: inspect for a dry run, install otherwise. Both report in
// the same Status, so the wording is chosen in one place, installOutcome.
platform::Result<installOutcomeValue> runInstall(const installFunc& install, const installFunc& inspect,
                                                 const std::string& root, bool isDryRun, std::string_view addition,
                                                 std::string_view presentLine) {
  auto status = (isDryRun ? inspect : install)(root);
  // Present is only a placeholder: installOutcome looks at the error first and then ignores the
  // status.
  if (!status) return installOutcome(hooks::Status::Present, status.error(), isDryRun, addition, presentLine);
  return installOutcome(*status, {}, isDryRun, addition, presentLine);
}

// An empty string means failure, with errno left for the caller to read. A path that does not fit
// in the buffer fails the same way, because getcwd does not shorten it.
std::string currentDirectory() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return {};
  // Cuts the buffer to the length of the path; otherwise the string would keep its trailing zero
  // bytes and spoil any path built from it.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Makes the store under the write lock, so that check, which removes what
// killed writes left under temporary names while it holds the lock, never
// meets a temporary file of init's as a leftover. Where the lock cannot be
// taken at all, no check can take it either, and the store is made without.
platform::Result<store::Initialized> initLocked(const std::string& dir) {
  // Inspecting first supplies the git directory from which the lock's path is derived, before Init
  // writes anything.
  auto found = store::InspectInit(dir);
  if (!found) return platform::Fail(found.error());
  // Kept in a local variable so that the lock lives until Init below has returned.
  auto lock = nodestore::lockWrites(nodestore::writeLockPath(found->store.GitDir));
  // Only a lock that is out of reach is passed over; other lock errors end init before the store
  // is made.
  if (!lock && !nodestore::isLockOutOfReach(lock.error())) return platform::Fail(lock.error());
  return store::Init(dir);
}

// The store comes first, then each requested step in a fixed order, then one output for all of
// them. A step that fails returns at once without that output, and what earlier steps wrote stays
// in place.
platform::Result<> initBody(app& a, Command& cmd, const initOptions& o) {
  const std::string dir = currentDirectory();
  if (dir.empty()) return platform::Fail(platform::MakePathError("getwd", ".", platform::Errno(errno)));
  // Both branches give the same type, so the code below serves a dry run and a real one alike;
  // created then lists what would be made or what was made.
  auto made = o.dryRun ? store::InspectInit(dir) : initLocked(dir);
  if (!made) return platform::Fail(output::StoreFailure(made.error()));
  // The hook files and .gitattributes go under the root of the working tree, while the JSON's root
  // is that of the store.
  const std::string& root = made->store.WorktreeRoot;

  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["root"] = made->store.Root;
  data["created"] = made->created;
  std::string text = o.dryRun ? dryRunText(made->created) : initText(made->store, made->created);
  // The snippet tells the user what to add by hand, so it is left out of a dry run and, below,
  // when --claude-hooks adds the hooks itself.
  bool isSnippetShown = !o.dryRun;

  // The outcome is an argument, so the install has already run when step is entered. That is why
  // each call stands inside an if on its own flag: passing a false given would skip the report but
  // not the install.
  auto step = [&](bool given, const char* key, platform::Result<installOutcomeValue> outcome,
                  std::initializer_list<std::string_view> notes) -> platform::Result<> {
    if (!given) return {};
    if (!outcome) return platform::Fail(outcome.error());
    data[key] = outcome->word;
    text += outcome->line;
    // The notes describe what the host needs, so they are printed for an entry that was already
    // present as well as for a new one.
    if (!o.dryRun)
      for (std::string_view n : notes) text += std::string(n) + "\n";
    return {};
  };
  if (o.claude) {
    isSnippetShown = false;
    auto r = step(true, "claude_hooks", installHooks(root, hooks::Claude, o.dryRun), {});
    if (!r) return r;
  }
  if (o.codex) {
    // For a new entry this sets codex_hooks to "added" and appends the "added the dornic prime
    // hooks to" line, then the note. With --dry-run the word is "would-add" and the note is
    // dropped.
    auto r = step(true, "codex_hooks", installHooks(root, hooks::Codex, o.dryRun),
                  {"Codex runs hooks only with [features] hooks = true in its config.toml"});
    if (!r) return r;
  }
  if (o.tessal) {
    auto r = step(true, "tessal_hooks", installTessalHooks(root, o.dryRun),
                  {"tessal asks to adopt reaction dornic-prime at the next session start",
                   "needs tessal v0.28.0 or later; an older tessal ignores the dornic-prime entry"});
    if (!r) return r;
  }
  if (o.copilot) {
    auto r = step(true, "copilot_hooks", installCopilotHooks(root, o.dryRun),
                  {"needs GitHub Copilot CLI 1.0.22 or later"});
    if (!r) return r;
  }
  // .gitattributes only names the driver; its definition belongs in git's configuration, which a
  // repository does not carry to its clones. So init prints the commands for the user and does not
  // run them.
  if (o.mergeDriver) {
    auto r = step(true, "merge_driver", installMergeDriver(root, o.dryRun), {});
    if (!r) return r;
    if (!o.dryRun) {
      // Text and JSON take the commands from the same list, so they cannot differ.
      data["git_config"] = mergeDriverConfig();
      text += "git uses the dornic-log merge driver only once it is configured; run:\n";
      for (const std::string& line : mergeDriverConfig()) text += "  " + line + "\n";
    }
  }
  // The key is present only in a dry run; a real run leaves it out instead of giving false.
  if (o.dryRun) data["dry_run"] = true;
  if (isSnippetShown)
    text += "\nTo brief Claude Code at every session start and before compaction, add to " + hooks::Claude.Path +
            " (or run dornic init --claude-hooks):\n" + hooks::Snippet(hooks::Claude);

  output::Result r;
  r.Kind = "init";
  r.Data = std::move(data);
  r.Text = std::move(text);
  return emit(a, cmd, std::move(r));
}

}  // namespace

// Turns a status into the JSON word and the text line. Added gives "added", or "would-add" in a
// dry run, where it means that the entry is missing. The caller passes addition without a verb, as
// "would add " or "added " is put in front of it.
platform::Result<installOutcomeValue> installOutcome(hooks::Status status, const platform::Error& err, bool isDryRun,
                                                     std::string_view addition, std::string_view presentLine) {
  if (err) return platform::Fail(hooksFailure(err));
  // Any status other than Added is reported as present, in a dry run too.
  if (status != hooks::Status::Added) return installOutcomeValue{"present", std::string(presentLine) + "\n"};
  if (isDryRun) return installOutcomeValue{"would-add", "would add " + std::string(addition) + "\n"};
  return installOutcomeValue{"added", "added " + std::string(addition) + "\n"};
}

// A hooks::Error knows its file and line, which are carried over so that the output can point at
// the place. Other errors are retold without one.
output::Error hooksFailure(const platform::Error& err) {
  if (auto* he = platform::As<hooks::Error>(err)) {
    output::Error e = output::Errorf(output::CodeInvalid, "{}", he->Text);
    e.Path = he->Path;
    e.Line = he->Line;
    return e;
  }
  return output::Retold(err);
}

// The lambdas bind target so that the calls fit the one-argument installFunc. They hold it by
// reference, which is enough because runInstall calls them before it returns.
platform::Result<installOutcomeValue> installHooks(const std::string& root, const hooks::Target& target, bool isDryRun) {
  return runInstall([&](const std::string& r) { return hooks::Install(r, target); },
                    [&](const std::string& r) { return hooks::Inspect(r, target); }, root, isDryRun,
                    "the dornic prime hooks to " + target.Path, target.Path + " already runs dornic prime");
}

// The functions already take just the root, so they are passed as they are, install first and
// inspect second. Swapping them would make a dry run write.
platform::Result<installOutcomeValue> installTessalHooks(const std::string& root, bool isDryRun) {
  return runInstall(hooks::InstallTessal, hooks::InspectTessal, root, isDryRun,
                    "the dornic prime reaction to .tessal/config.yaml", ".tessal/config.yaml already runs dornic prime");
}

platform::Result<installOutcomeValue> installCopilotHooks(const std::string& root, bool isDryRun) {
  return runInstall(hooks::InstallCopilot, hooks::InspectCopilot, root, isDryRun,
                    "the dornic prime hook to .github/hooks/dornic.json",
                    ".github/hooks/dornic.json already runs dornic prime --additional-context");
}

platform::Result<installOutcomeValue> installMergeDriver(const std::string& root, bool isDryRun) {
  return runInstall(hooks::InstallMergeAttribute, hooks::InspectMergeAttribute, root, isDryRun,
                    "the dornic-log merge driver to .gitattributes",
                    ".gitattributes already sets the dornic-log merge driver");
}

// Returned by reference to a static, so callers may keep it. The raw strings keep the double
// quotes that the shell needs around each value, and the % placeholders stay literal for git to
// fill in.
const std::vector<std::string>& mergeDriverConfig() {
  static const std::vector<std::string> lines = {
      R"(git config merge.dornic-log.name "dornic Log merge")",
      R"(git config merge.dornic-log.driver "dornic merge-driver %O %A %B %P %S %X %Y")"};
  return lines;
}

// Whether anything was created decides the wording: an empty list means the store was already
// there, and then the hint about dornic agents is left out too.
std::string initText(const store::Store& st, const std::vector<std::string>& created) {
  if (created.empty()) return "dornic store already initialized at " + st.Root + "\n";
  std::string out = "initialized dornic store at " + st.Root + "\n";
  for (const std::string& p : created) out += "created " + p + "\n";
  // The file name comes from the store's configuration, so the hint follows a changed setting.
  return out + "run dornic agents to write the dornic block into " + st.Config.Agents.File + "\n";
}

// For a complete store the list is empty and only the first line remains.
std::string dryRunText(const std::vector<std::string>& created) {
  std::string out = "dry run: nothing written\n";
  for (const std::string& p : created) out += "would create " + p + "\n";
  return out;
}

// Sets no index annotation, unlike export, finish and fmt: the store may not exist yet, and
// initBody finds or makes it itself.
std::unique_ptr<Command> newInitCommand(app& a) {
  auto cmd = newCommand("init", "Create the dornic store (.dornic/) in this git repository");
  cmd->Long =
      "Create the store in the current git working tree: .dornic/ with its issues and knowledge directories and "
      "config.yaml. An existing store is left as it is.\n\n"
      "Without --claude-hooks it prints the Claude Code hooks that run dornic prime at session start and before "
      "compaction, for you to add. --claude-hooks merges those SessionStart and PreCompact hooks into "
      ".claude/settings.json, and --codex-hooks into .codex/hooks.json.\n\n"
      "--tessal-hooks adds a reaction running dornic prime on tessal's session-started and compaction-finished to "
      ".tessal/config.yaml, which tessal asks each user to adopt once; it needs tessal v0.28.0 or later.\n\n"
      "--copilot-hooks adds a sessionStart hook running dornic prime --additional-context to "
      ".github/hooks/dornic.json, which GitHub Copilot CLI, VS Code and the Copilot cloud agent read; it needs "
      "GitHub Copilot CLI 1.0.22 or later.\n\n"
      "--merge-driver hands issue files to the dornic-log merge driver in .gitattributes and prints the two git "
      "config commands that define it.\n\n"
      "The flags are independent and can be combined.\n\n"
      "--dry-run writes nothing: it lists the paths init would create and, for each flag given, whether init would "
      "add its entry or finds it already there, and prints no notes, no hooks snippet and no git config commands.";
  cmd->Example =
      "  dornic init                          # create .dornic/ in this repository\n"
      "  dornic init --claude-hooks           # also brief Claude Code at session start\n"
      "  dornic init --codex-hooks            # also brief Codex, which needs [features] hooks = true\n"
      "  dornic init --tessal-hooks           # also brief tessal at session start\n"
      "  dornic init --copilot-hooks          # also brief GitHub Copilot at session start\n"
      "  dornic init --merge-driver           # merge issue Logs by entry; prints two git config lines\n"
      "  dornic init --dry-run --claude-hooks # what init would do, writing nothing";
  cmd->Args = cmdline::NoArgs();
  // The flags write into this object when the command line is parsed, after this function has
  // ended; Run's copy of the pointer keeps it alive.
  auto o = std::make_shared<initOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  // The help takes the path from the same target that installHooks uses, so the two stay in step.
  f.Bool("claude-hooks", &o->claude, false,
         "also add SessionStart and PreCompact hooks running dornic prime to " + hooks::Claude.Path);
  f.Bool("codex-hooks", &o->codex, false,
         "also add SessionStart and PreCompact hooks running dornic prime to " + hooks::Codex.Path);
  f.Bool("tessal-hooks", &o->tessal, false,
         "also add a reaction running dornic prime at session start and after compaction to .tessal/config.yaml");
  f.Bool("copilot-hooks", &o->copilot, false,
         "also add a sessionStart hook running dornic prime --additional-context to .github/hooks/dornic.json");
  f.Bool("merge-driver", &o->mergeDriver, false, "also hand issue files to the dornic-log merge driver in .gitattributes");
  f.Bool("dry-run", &o->dryRun, false, "print what init and each flag given would do, and write nothing");
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>&) { return initBody(a, c, *o); });
  return cmd;
}

}  // namespace dornic::cli
