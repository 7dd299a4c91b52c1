/*
 * Finds out whether each guide leads an agent to the block and, in write mode, appends the import
 * line where it does not. Guides first makes sure that the block file carries a block, then
 * resolves AGENTS.md as the home and passes each distinct real file to reachBlock. AgentsGuide
 * uses the same reachBlock the other way round, with AGENTS.md as the guide and the configured
 * block file as the home. Guide identity is decided by real paths, while import lines are built
 * from rootPath, which keeps the configured name.
 */
#include "agents/guides.h"

#include <map>

#include "agents/guidefile.h"
#include "nodefile/atomic_write.h"
#include "platform/path.h"
#include "platform/realpath.h"

namespace dornic::agents {

using platform::Fail;
using platform::Result;

namespace {

constexpr std::string_view agentsName = "AGENTS.md";

// The file that holds, or should hold, the block: its real path, and the
// same name joined under the working-tree root with the root's links
// resolved, which import lines are relative paths to.
struct blockHome {
  // Compared with a guide's real path, to recognise a guide that is the home or a link to it.
  std::string target;
  std::string rootPath;
};

// The root's links are resolved because reachBlock relates rootPath to a guide's real directory;
// with an unresolved root the two would not share a prefix.
Result<blockHome> resolveHome(const std::string& root, std::string_view name, const GitDirs& git) {
  auto file = resolveGuide(root, name, git);
  if (!file) return Fail(platform::Wrap(file.error(), name));
  auto realRoot = platform::RealPath(root);
  if (!realRoot) return Fail(realRoot.error());
  return blockHome{file->path, platform::JoinPath({*realRoot, platform::FromSlash(name)})};
}

// The import has to stand alone on its line, with white space around it ignored. For rel
// "AGENTS.md", "  @AGENTS.md" and "@./AGENTS.md" with a trailing carriage return count, but "see
// @AGENTS.md" does not.
bool importsFile(std::string_view content, const std::string& rel) {
  std::string plain = "@" + rel, dotted = "@./" + rel;
  constexpr std::string_view space = " \t\r\n\v\f";
  std::size_t at = 0;
  while (at <= content.size()) {
    std::size_t nl = content.find('\n', at);
    std::string_view line = content.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    std::size_t b = line.find_first_not_of(space);
    if (b != std::string_view::npos) {
      std::string_view trimmed = line.substr(b, line.find_last_not_of(space) - b + 1);
      if (trimmed == plain || trimmed == dotted) return true;
    }
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return false;
}

// Judges one guide against the home, appending the import line in write
// mode. Path and the agents guide's fields are left to the caller.
Result<Guide> reachBlock(const guideFile& guide, const blockHome& home, Mode mode) {
  // A new Guide starts as GuideMissing with no import line, which is the answer for a missing
  // file.
  Guide g;
  if (guide.isMissing) return g;
  if (guide.isOutside) {
    g.State = GuideOutside;
    return g;
  }
  // Tested before any import line is built: a guide that is the home must not import itself.
  if (guide.path == home.target) {
    g.State = GuideReaches;
    return g;
  }
  // The path is relative to the guide's own directory, not to the root: a guide at docs/CLAUDE.md
  // gets "@../AGENTS.md".
  auto rel = platform::Rel(platform::Dir(guide.path), home.rootPath);
  if (!rel) return Fail(platform::Wrap(platform::New("cannot relate the guide to " + home.rootPath), guide.name));
  g.ImportLine = "@" + platform::ToSlash(*rel);
  auto content = readGuide(guide);
  if (!content) return Fail(content.error());
  if (importsFile(*content, platform::ToSlash(*rel))) {
    g.State = GuideReaches;
    return g;
  }
  if (mode != ModeWrite) {
    g.State = GuideUnreached;
    return g;
  }
  // The empty span tells splice that nothing was found, so it appends the line at the end and
  // keeps the bytes already there.
  auto written = nodefile::ReplaceFileVerbatim(guide.path, splice(*content, {}, g.ImportLine));
  if (!written) return Fail(platform::Wrap(written.error(), guide.name));
  g.State = GuideImported;
  return g;
}

// Whether the block file resolves inside the tree, exists, reads, and holds
// a well-formed block; any failure counts as no.
bool carriesBlock(const std::string& root, const std::string& name, const GitDirs& git) {
  auto file = resolveGuide(root, name, git);
  if (!file || file->isMissing || file->isOutside) return false;
  auto content = readGuide(*file);
  if (!content) return false;
  auto span = findBlock(name, *content);
  return span && span->isFound;
}

}  // namespace

std::string Guide::Problem() const {
  // blockFile is filled by AgentsGuide alone, so for an ordinary guide the text names AGENTS.md.
  if (State != GuideUnreached) return {};
  return "does not reach the dornic block in " + (blockFile.empty() ? std::string(agentsName) : blockFile) +
         "; run dornic agents to add " + ImportLine;
}

bool Guide::IsMissingAGENTSMd() const { return !blockFile.empty() && State == GuideMissing; }

Result<std::vector<Guide>> Guides(const std::string& root, std::string_view blockFile,
                                  const std::vector<std::string>& guides, Mode mode, const GitDirs& git) {
  if (!carriesBlock(root, slashPath(blockFile), git)) return std::vector<Guide>{};
  auto home = resolveHome(root, agentsName, git);
  // An AGENTS.md that cannot be resolved gives an empty list here, whereas a guide that cannot be
  // resolved fails the call.
  if (!home) return std::vector<Guide>{};
  std::vector<Guide> out;
  // Keyed by real path, so two names for one file are judged, and written, once.
  std::map<std::string, Guide> judged;
  for (const auto& configured : guides) {
    std::string name = slashPath(configured);
    auto file = resolveGuide(root, name, git);
    if (!file) return Fail(platform::Wrap(file.error(), name));
    Guide g;
    if (auto it = judged.find(file->path); it != judged.end()) {
      g = it->second;
      // The line was appended under an earlier name. If CLAUDE.md and GEMINI.md are links to one
      // file, the first reports GuideImported and the second GuideReaches.
      if (g.State == GuideImported) g.State = GuideReaches;
    } else {
      auto reached = reachBlock(*file, *home, mode);
      if (!reached) return Fail(reached.error());
      g = *reached;
      judged.emplace(file->path, g);
    }
    g.Path = name;
    out.push_back(std::move(g));
  }
  return out;
}

Result<Guide> AgentsGuide(const std::string& root, std::string_view blockFile, Mode mode, const GitDirs& git) {
  std::string name = slashPath(blockFile);
  if (name == agentsName) return Guide{};
  auto home = resolveHome(root, name, git);
  if (!home) return Fail(home.error());
  auto agents = resolveGuide(root, agentsName, git);
  if (!agents) return Fail(platform::Wrap(agents.error(), agentsName));
  bool hasMarkers = false;
  // When AGENTS.md is a link to the block file, its markers are those of the block itself and do
  // not count as its own.
  if (!agents->isMissing && !agents->isOutside && agents->path != home->target) {
    auto content = readGuide(*agents);
    if (!content) return Fail(content.error());
    auto span = findBlock(agentsName, *content);
    // Broken markers make findBlock fail, and they count as markers too.
    hasMarkers = !span || span->isFound;
  }
  auto g = reachBlock(*agents, *home, mode);
  if (!g) return Fail(g.error());
  // reachBlock returns before it builds a line for a missing guide. AGENTS.md would stand at the
  // root, so the configured name already is the relative path.
  if (g->State == GuideMissing) g->ImportLine = "@" + name;
  g->Path = std::string(agentsName);
  g->HasMarkers = hasMarkers;
  g->blockFile = name;
  return g;
}

}  // namespace dornic::agents
