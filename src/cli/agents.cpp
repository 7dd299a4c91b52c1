// The agents command: writes or refreshes the Managed block and the import
// lines of the guides, or with --check reports whether they have drifted.

#include "cli/agents.h"

#include <memory>

#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/noderead.h"
#include "cli/root.h"
#include "cli/writes.h"

namespace dornic::cli {

// Both modes pass the same root, file, knowledge directory and shape, so --check inspects the
// block against the same inputs a write uses. The callers rely on the answered state being the one
// from before the write: absent then means the block has just been added.
platform::Result<agents::Status> syncAgentsBlock(const store::Store& st, agents::Mode mode) {
  return agents::Sync(st.WorktreeRoot, st.Config.Agents.File, st.KnowledgeDir(), agents::ShapeOf(st), mode,
                      agents::GitDirsOf(st));
}

// The order matters to guidesFailure, which reports the first guide that fails. In write mode the
// two calls may change files one after the other, so a failure of the second gives no list
// although the first may already have appended its import line.
platform::Result<std::vector<agents::Guide>> reachingGuides(const store::Store& st, agents::Mode mode) {
  std::vector<agents::Guide> guides;
  auto home = agents::AgentsGuide(st.WorktreeRoot, st.Config.Agents.File, mode, agents::GitDirsOf(st));
  if (!home) return platform::Fail(home.error());
  auto listed = agents::Guides(st.WorktreeRoot, st.Config.Agents.File, st.Config.Agents.Guides, mode,
                               agents::GitDirsOf(st));
  if (!listed) return platform::Fail(listed.error());
  // An empty path means no guide stands for AGENTS.md, and the list then holds the configured
  // guides alone.
  if (!home->Path.empty()) guides.push_back(*home);
  guides.insert(guides.end(), listed->begin(), listed->end());
  return guides;
}

std::string_view guideStateName(agents::GuideState state) {
  switch (state) {
    case agents::GuideMissing: return "missing";
    case agents::GuideReaches: return "reaches";
    case agents::GuideUnreached: return "unreached";
    case agents::GuideImported: return "imported";
    case agents::GuideOutside: return "outside";
  }
  // Reached only by a value that matches no case. Without a default label, compilers can still
  // warn when a new state is not handled above.
  return "";
}

// Reports just what a write did or passed over. Guides in the other states add no line, so the
// text is empty when all of them already reach the block; a missing AGENTS.md is warned about in
// writeAgentsBlock instead.
std::string guidesText(const std::vector<agents::Guide>& guides) {
  std::string out;
  for (const agents::Guide& g : guides) {
    if (g.State == agents::GuideImported) out += "added " + g.ImportLine + " to " + g.Path + "\n";
    if (g.State == agents::GuideOutside) out += "skipped " + g.Path + ": links outside the working tree\n";
  }
  return out;
}

namespace {

// The guide that stands for AGENTS.md while the block lives in another file.
bool isAgentsGuide(const agents::Guide& g) { return !g.blockFile.empty(); }

// The message goes in as an argument of "{}" and not as the format itself, so braces in a
// configured file name stay plain text. It carries no subject, because the path travels in its own
// field.
output::Error guideError(const agents::Guide& g, std::string message, std::string hint) {
  output::Error e = output::Errorf(output::CodeInvalid, "{}", message);
  e.Path = g.Path;
  e.Hint = std::move(hint);
  return e;
}

// Starts with the verb because the path is supplied elsewhere: by guideError as the error's path,
// by writeAgentsBlock as a prefix, as in "AGENTS.md: is missing, so ...".
std::string missingMessage(std::string_view blockFile) {
  return "is missing, so no agent guide reaches the dornic block in " + std::string(blockFile);
}

output::Result agentsResult(nlohmann::ordered_json data, std::string text) {
  output::Result r;
  r.Kind = "agents";
  r.Data = std::move(data);
  r.Text = std::move(text);
  return r;
}

}  // namespace

std::optional<output::Error> guidesFailure(const std::vector<agents::Guide>& guides, std::string_view blockFile) {
  for (const agents::Guide& g : guides) {
    if (isAgentsGuide(g) && g.State == agents::GuideMissing)
      return guideError(g, missingMessage(blockFile), "create AGENTS.md holding the line " + g.ImportLine);
    if (g.State == agents::GuideUnreached)
      return guideError(g,
                        "does not reach the dornic block in " +
                            (isAgentsGuide(g) ? std::string(blockFile) : std::string("AGENTS.md")) +
                            "; it needs the line " + g.ImportLine,
                        "dornic agents");
  }
  for (const agents::Guide& g : guides)
    if (isAgentsGuide(g) && g.HasMarkers)
      return guideError(g, "holds dornic markers, but the dornic block lives in " + std::string(blockFile),
                        "remove the dornic markers and what lies between them from AGENTS.md");
  return std::nullopt;
}

platform::Error agentsFailure(const store::Store& st, const platform::Error& err) {
  // Only a located agents error has a place to carry over, so its path and line are copied into a
  // new error. The other branch keeps whatever AsError filled in and shortens the message alone.
  if (auto* ae = platform::As<agents::Error>(err)) {
    output::Error e = output::Errorf(output::CodeInvalid, "{}", st.WithoutRoot(ae->Text));
    e.Path = ae->Path;
    e.Line = ae->Line;
    return e;
  }
  output::Error e = output::AsError(err);
  e.Message = st.WithoutRoot(e.Message);
  return e;
}

nlohmann::ordered_json agentsData(std::string_view path, std::string_view block, int line,
                                  const std::vector<agents::Guide>& guides) {
  nlohmann::ordered_json d = {{"path", path}, {"block", block}};
  if (line != 0) d["line"] = line;
  if (!guides.empty()) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The JSON library turns a brace list of string-keyed pairs into an object, so an entry reads
    // {"path": "CLAUDE.md", "state": "reaches"}.
    for (const agents::Guide& g : guides) list.push_back({{"path", g.Path}, {"state", guideStateName(g.State)}});
    d["guides"] = std::move(list);
  }
  return d;
}

platform::Result<> writeAgentsBlock(app& a, cmdline::Command& cmd) {
  noteKindWrite(a, noteIDs, {}, false);
  const store::Store& st = *a.store;
  const std::string& file = st.Config.Agents.File;
  auto found = syncAgentsBlock(st, agents::ModeWrite);
  if (!found) return platform::Fail(agentsFailure(st, found.error()));
  // Set before the guides are handled, so the run still counts as having changed something when a
  // later step fails. A block outside the working tree was not written and one already current
  // needed no write, so neither sets it.
  if (!found->IsOutside && found->State != agents::StateCurrent) a.isChanged = true;
  std::string block, text;
  // Tested before the state, because an outside file gets no block whatever its state says, and
  // the branches below would report a write that did not happen.
  if (found->IsOutside) {
    block = "absent";
    text = file + " lies outside the working tree; the dornic block was not written\n";
  } else if (found->State == agents::StateAbsent) {
    // The state is the one found before the write, so absent turns into "written" here, and the
    // final branch, left with a stale block, says "refreshed".
    block = "written";
    text = "wrote the dornic block to " + file + "\n";
  } else if (found->State == agents::StateCurrent) {
    block = "current";
    text = "the dornic block of " + file + " is current\n";
  } else {
    block = "refreshed";
    text = "refreshed the dornic block of " + file + "\n";
  }
  auto guides = reachingGuides(st, agents::ModeWrite);
  if (!guides) return platform::Fail(agentsFailure(st, guides.error()));
  text += guidesText(*guides);
  output::Result r = agentsResult(agentsData(file, block, 0, *guides), std::move(text));
  // A missing AGENTS.md is a warning here, while guidesFailure makes the same condition an error
  // under --check. The write itself has succeeded by now, so the command still answers its result.
  for (const agents::Guide& g : *guides) {
    if (isAgentsGuide(g) && g.State == agents::GuideMissing) {
      r.Warnings.push_back(g.Path + ": " + missingMessage(file) + "; create AGENTS.md holding the line " + g.ImportLine);
      break;
    }
  }
  return emit(a, cmd, std::move(r));
}

// The checks run in a fixed order: a stale block fails before any guide is looked at, an absent
// block passes without looking at them, and only a current block leads on to the guides.
platform::Result<> checkAgentsBlock(app& a, cmdline::Command& cmd) {
  const store::Store& st = *a.store;
  const std::string& file = st.Config.Agents.File;
  auto found = syncAgentsBlock(st, agents::ModeInspect);
  if (!found) return platform::Fail(agentsFailure(st, found.error()));
  if (found->State == agents::StateStale) {
    output::Error e = output::Errorf(output::CodeInvalid, "the dornic block is out of date");
    e.Path = file;
    e.Line = found->Line;
    e.Hint = "dornic agents";
    return platform::Fail(e);
  }
  // Without a block there is nothing for a guide to reach, so this passes with an empty guide
  // list, and the JSON has neither "line" nor "guides".
  if (found->State == agents::StateAbsent)
    return emit(a, cmd, agentsResult(agentsData(file, "absent", 0, {}), file + " has no dornic block\n"));
  // Inspect mode appends no import lines, so a guide lacking one comes back as unreached and
  // guidesFailure can turn it into the command's error.
  auto guides = reachingGuides(st, agents::ModeInspect);
  if (!guides) return platform::Fail(agentsFailure(st, guides.error()));
  if (auto failed = guidesFailure(*guides, file)) return platform::Fail(*failed);
  return emit(a, cmd,
              agentsResult(agentsData(file, "current", found->Line, *guides), "the dornic block of " + file + " is current\n"));
}

std::unique_ptr<Command> newAgentsCommand(app& a) {
  auto cmd = newCommand("agents", "Write or refresh the dornic block of AGENTS.md");
  cmd->Long =
      "Write or refresh the Managed block in the AGENTS.md at the working tree root: the section between "
      "<!-- BEGIN DORNIC --> and <!-- END DORNIC --> that tells agents how to use dornic and lists the top level of "
      "the Knowledge tree. A stale block is replaced, an absent one appended and a missing AGENTS.md created; the "
      "rest of the file is left alone.\n\n"
      "With agents.file naming another file (store format 6) the block lives there: that file is written (created "
      "when missing), an AGENTS.md that does not reach it gets an import line such as @docs/dornic.md appended, one "
      "that already holds the line is left alone, and a missing AGENTS.md is not created but warned about, since no "
      "guide then reaches the block.\n\n"
      "Each guide listed under agents.guides (CLAUDE.md and GEMINI.md by default) that exists but neither links to "
      "AGENTS.md nor imports it gets an @AGENTS.md import line appended; a missing guide is not created, and one "
      "that links outside the working tree is skipped.\n\n"
      "--check writes nothing: it reports whether the block is current and fails when it is stale, a guide (with "
      "agents.file set, AGENTS.md among them) does not reach it, or AGENTS.md is missing or keeps dornic's markers "
      "while the block lives elsewhere; a file without the block passes.";
  cmd->Example =
      "  dornic agents           # write or refresh the block of AGENTS.md or agents.file, import it into the guides\n"
      "  dornic agents --check   # fail when the block is out of date or a guide does not reach it";
  cmd->Args = cmdline::NoArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "store";
  // The flag set keeps a raw pointer to this value and writes it while parsing, after this
  // function has returned. The copy of the shared pointer captured by the Run callback keeps it
  // alive that long.
  auto isCheck = std::make_shared<bool>(false);
  cmd->Flags().Bool("check", isCheck.get(), false,
                    "report whether the block is current; fail when it is stale or a guide does not reach it");
  // The flag is read when the command runs, not when it is built, since parsing happens in
  // between. The app is captured by reference and must outlive the command.
  cmd->Run = runE([&a, isCheck](Command& c, const std::vector<std::string>&) {
    return *isCheck ? checkAgentsBlock(a, c) : writeAgentsBlock(a, c);
  });
  return cmd;
}

}  // namespace dornic::cli
