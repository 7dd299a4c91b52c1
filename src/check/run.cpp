#include "check/run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "agents/block.h"
#include "agents/guides.h"
#include "check/checker.h"
#include "config/config.h"
#include "issue/graph.h"
#include "issue/issue.h"
#include "knowledge/refs.h"
#include "nodestore/descriptor.h"
#include "nodestore/kind.h"
#include "nodestore/reader.h"
#include "nodestore/relocate.h"
#include "platform/format.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "tree/ids.h"

namespace dornic::check {

using platform::Fail;
using platform::Result;

namespace {

// One Issue file of the Issue tree, pointing into the loaded tree and the
// reader's records rather than copying 10,000 Issues: the record is empty
// unless it parsed.
struct parsedIssue {
  const tree::Node& node;
  const issue::Issue& issue;
  bool isParsed = false;
  std::vector<diagnose::Finding> fields;
};

// "format-too-old" for each key the record writes whose format the store
// does not declare; a key counts by its presence, whatever its value.
template <class T>
void addKeysFormatTooOld(checker& c, const std::string& path, const T& rec,
                         const std::vector<nodestore::KeyFormat<T>>& formats) {
  int declared = c.store.Config.Format;
  for (const nodestore::KeyFormat<T>& kf : formats) {
    int line = kf.Line(rec);
    if (line <= 0 || declared >= kf.Format) continue;
    c.add(path, line, "format-too-old",
          fmt::format("{} needs store format {}, but the store declares format {}: ask the user before raising it for "
                      "everyone: dornic upgrade --format {}",
                      kf.Key, kf.Format, declared, kf.Format));
  }
}

void checkFields(checker& c, const std::string& path, const std::vector<diagnose::Finding>& fields) {
  for (const diagnose::Finding& f : fields) c.add(path, f.Line, kindCode(f.Code), f.Message);
}

void checkStanding(checker& c, const parsedIssue& e) {
  if (!e.issue.IsStanding) return;
  auto category = c.store.Config.CategoryOf(e.issue.Status);
  if (!category) return;
  if (*category != config::Category::Done && *category != config::Category::Dropped &&
      *category != config::Category::Doing)
    return;
  c.add(e.node.Path, e.issue.StandingLine(), "standing",
        fmt::format("standing issue has status {} in the {} category; a standing issue only groups its children and is "
                    "never claimed or closed: move it out of that category, or run dornic update {} --no-standing",
                    platform::Quote(e.issue.Status), config::CategoryName(*category), e.node.ID));
}

void checkRelated(checker& c, const parsedIssue& e, const issue::DepGraph& graph) {
  for (const std::string& r : e.issue.Related) {
    auto id = graph.Resolve(r);
    if (!id)
      c.add(e.node.Path, e.issue.RelatedLine(), "missing-related",
            fmt::format("related {} names no issue by id or by an alias only one issue has", platform::Quote(r)));
    else if (*id == e.node.ID)
      c.add(e.node.Path, e.issue.RelatedLine(), "field",
            fmt::format("related {} names the issue itself", platform::Quote(r)));
  }
}

void checkIssue(checker& c, const parsedIssue& e, const issue::DepGraph& graph,
                const nodestore::Descriptor<issue::Issue>& descriptor) {
  const config::Config& cfg = c.store.Config;
  checkFields(c, e.node.Path, e.fields);
  if (!e.issue.Plan.empty() && !cfg.PlanPath(c.store.WorktreeRoot, e.issue.Plan))
    c.add(e.node.Path, e.issue.PlanLine(), "missing-plan",
          fmt::format("plan {} is in none of the plans directories {}", platform::Quote(e.issue.Plan),
                      platform::FormatList(cfg.Plans)));
  checkStanding(c, e);
  for (const std::string& d : e.issue.Deps)
    if (!graph.Resolve(d))
      c.add(e.node.Path, e.issue.DepsLine(), "missing-dep",
            fmt::format("dependency {} names no issue by id or by an alias only one issue has", platform::Quote(d)));
  checkRelated(c, e, graph);
  addKeysFormatTooOld(c, e.node.Path, e.issue, descriptor.Formats);
}

// Runs work(part, i) for each i in [0, n) in parts of a few hundred on
// several threads, each part on a checker of its own, and appends the
// parts' findings to c in order: c holds what work run in turn on c
// would have added. An exception in a part is thrown again here.
void inParts(checker& c, std::size_t n, const std::function<void(checker&, std::size_t)>& work) {
  constexpr std::size_t partSize = 256;
  const std::size_t count = (n + partSize - 1) / partSize;
  std::vector<std::unique_ptr<checker>> parts;
  for (std::size_t p = 0; p < count; ++p) {
    parts.push_back(std::make_unique<checker>(c.store));
    parts.back()->isCycleTextOmitted = c.isCycleTextOmitted;
  }
  std::vector<std::exception_ptr> thrown(count);
  platform::ForEachIndex(count, checkWorkers, [&](std::size_t p) {
    try {
      for (std::size_t i = p * partSize; i < std::min(n, (p + 1) * partSize); ++i) work(*parts[p], i);
    } catch (...) {
      thrown[p] = std::current_exception();
    }
  });
  for (std::size_t p = 0; p < count; ++p) {
    if (thrown[p]) std::rethrow_exception(thrown[p]);
    std::move(parts[p]->problems.begin(), parts[p]->problems.end(), std::back_inserter(c.problems));
  }
}

// Where a cycle's finding goes: the file of the Issue it starts at and the
// line of its deps key. The views point into the loaded tree.
struct cycleStart {
  std::string_view path;
  int line = 0;
};

// The start of every entry by id, the first entry of an id winning.
std::unordered_map<std::string_view, cycleStart> cycleStarts(const std::vector<parsedIssue>& entries) {
  std::unordered_map<std::string_view, cycleStart> out;
  out.reserve(entries.size());
  for (const parsedIssue& e : entries) out.emplace(e.node.ID, cycleStart{e.node.Path, e.issue.DepsLine()});
  return out;
}

void checkCycles(checker& c, const std::unordered_map<std::string_view, cycleStart>& starts,
                 const issue::DepGraph& graph) {
  graph.VisitCycles([&](const std::vector<std::string_view>& cycle) {
    auto it = starts.find(cycle.front());
    if (it == starts.end()) return;
    const cycleStart& start = it->second;
    if (c.isCycleTextOmitted) {
      c.add(start.path, start.line, "cycle", "dependency cycle");
      return;
    }
    std::size_t size = 0;
    for (std::string_view id : cycle) size += id.size() + 4;
    std::string message = "dependency cycle: ";
    message.reserve(message.size() + size);
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      if (i > 0) message += " -> ";
      message += cycle[i];
    }
    c.add(start.path, start.line, "cycle", std::move(message));
  });
}

// Drops what the Issue checks never look at (the body above all): the
// status, standing, plan, deps, related links and key lines stay.
void keepChecked(issue::Issue& rec) {
  rec.Title = std::string();
  rec.Type = std::string();
  rec.Labels = std::vector<std::string>();
  rec.Aliases = std::vector<std::string>();
  rec.Reason = std::string();
  rec.Ext = std::map<std::string, std::string>();
  rec.Body = std::string();
}

Result<> issues(checker& c) {
  auto reader = nodestore::IssueReader(c.store.Config);
  readerMaps<issue::Issue> maps;
  auto t = c.loadTree(
      c.store.IssueRoots(), "issue", checkReader(c, reader, maps, keepChecked),
      [&](const std::string& p) { return maps.aliasesLine(p); }, [&] { maps.clear(); });
  if (!t) return Fail(t.error());

  // Members first, then the left-out files. Each file's record and findings
  // are looked up on the workers' threads: every path is in the tree once,
  // so each lookup takes only the findings of its own entry.
  const std::size_t kept = t->Nodes().size();
  const std::size_t count = kept + t->LeftOut().size();
  auto nodeAt = [&](std::size_t i) -> const tree::Node& {
    return i < kept ? t->Nodes()[i] : t->LeftOut()[i - kept];
  };
  std::vector<const issue::Issue*> records(count, nullptr);
  std::vector<std::vector<diagnose::Finding>> fields(count);
  platform::ForEachIndex(count, checkWorkers, [&](std::size_t i) {
    const std::string& path = nodeAt(i).Path;
    auto it = maps.parsed.find(path);
    if (it == maps.parsed.end()) return;
    records[i] = &it->second;
    fields[i] = maps.takeFields(path);
  });
  static const issue::Issue unparsed;
  std::vector<parsedIssue> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (records[i])
      entries.push_back({nodeAt(i), *records[i], true, std::move(fields[i])});
    else
      entries.push_back({nodeAt(i), unparsed, false, {}});
  }

  // 10,000 nodes of copied strings cost as much as building the graph from
  // them: each is filled on the workers' threads, in its own slot.
  std::vector<issue::Node> graphNodes(entries.size());
  platform::ForEachIndex(entries.size(), checkWorkers, [&](std::size_t i) {
    const parsedIssue& e = entries[i];
    issue::Node& gn = graphNodes[i];
    gn.ID = e.node.ID;
    gn.ParentID = e.node.ParentID;
    if (e.isParsed) gn.Deps = e.issue.Deps;
    gn.Aliases = e.node.Aliases;
  });
  issue::DepGraph graph = issue::NewDepGraph(std::move(graphNodes));

  // The cycles are found beside the checks of each Issue, on a checker of
  // their own whose findings follow the checks' as when run in turn.
  checker cycles(c.store);
  cycles.isCycleTextOmitted = c.isCycleTextOmitted;
  std::exception_ptr thrown;
  {
    platform::Beside search([&] {
      try {
        checkCycles(cycles, cycleStarts(entries), graph);
      } catch (...) {
        thrown = std::current_exception();
      }
    });
    auto descriptor = nodestore::IssueDescriptor(c.store.Config);
    auto kind = nodestore::Issues(c.store);
    std::atomic<bool> isAway{false};
    inParts(c, kept, [&](checker& part, std::size_t i) {
      const parsedIssue& e = entries[i];
      if (!e.isParsed || nodestore::relocationOf(kind, e.node.Path, e.issue)) isAway = true;
      if (e.isParsed) checkIssue(part, e, graph, descriptor);
    });
    c.isSettled = !isAway && t->LinkedCopies().empty();
  }
  if (thrown) std::rethrow_exception(thrown);
  std::move(cycles.problems.begin(), cycles.problems.end(), std::back_inserter(c.problems));
  // Freeing what the phase built costs as much as a check of its own: the
  // tree and the graph go beside the records.
  platform::Beside drop([&] {
    graph = issue::DepGraph();
    t = tree::Tree();
  });
  maps.releaseParallel();
  return {};
}

// Whether name is the id of a kept Note, or an alias granted to one: an
// alias that several Notes carry is granted to none.
bool isKeptName(const tree::Tree& t, const std::string& name) {
  auto node = t.Lookup(name);
  if (!node) return false;
  if (node->ID == name) return true;
  auto match = t.Match(name);
  return match && match->Refusal == tree::NotRefused;
}

void checkSupersession(checker& c, const tree::Node& node, const knowledge::Note& rec, const tree::Tree& t,
                       const std::unordered_set<std::string>& leftOutNames,
                       const nodestore::Descriptor<knowledge::Note>& descriptor) {
  for (std::size_t i = 0; i < rec.SupersededBy.size(); ++i) {
    const std::string& s = rec.SupersededBy[i];
    if (tree::ValidateAlias(s) || leftOutNames.contains(s)) continue;
    if (isKeptName(t, s)) continue;
    c.add(node.Path, rec.SupersededByLine(static_cast<int>(i)), "missing-superseded-by",
          fmt::format("superseded-by {} names no Note by id or by an alias only one Note has", platform::Quote(s)));
  }
  addKeysFormatTooOld(c, node.Path, rec, descriptor.Formats);
}

Result<> checkRefs(checker& c, const std::vector<knowledge::NoteFile>& live) {
  auto found = knowledge::Verify(nodestore::RefRepository(c.store), live);
  if (!found) return Fail(found.error());
  for (const knowledge::Finding& f : *found) {
    // A Ref without a path part is already a validation finding of its Note.
    if (f.Ref.empty() || f.Ref.front() == '#') continue;
    c.add(f.Path, f.Line, f.Code, fmt::format("ref {}: {}", platform::Quote(f.Ref), f.Message));
  }
  return {};
}

Result<> notes(checker& c) {
  auto reader = nodestore::NoteReader();
  readerMaps<knowledge::Note> maps;
  auto t = c.loadTree(
      {c.store.KnowledgeDir()}, "Note", checkReader(c, reader, maps),
      [&](const std::string& p) { return maps.aliasesLine(p); }, [&] { maps.clear(); });
  if (!t) return Fail(t.error());

  std::unordered_set<std::string> retired = retiredSubtrees(*t, maps.parsed);
  std::unordered_set<std::string> leftOutNames;
  for (const tree::Node& n : t->LeftOut()) {
    leftOutNames.insert(n.ID);
    leftOutNames.insert(n.Aliases.begin(), n.Aliases.end());
  }
  auto descriptor = nodestore::NoteDescriptor();
  std::vector<knowledge::NoteFile> live;
  for (const tree::Node& n : t->Nodes()) {
    const knowledge::Note* rec = maps.find(n.Path);
    if (!rec) continue;
    checkSupersession(c, n, *rec, *t, leftOutNames, descriptor);
    checkFields(c, n.Path, maps.takeFields(n.Path));
    if (!retired.contains(n.ID)) live.push_back({n.ID, c.store.Relative(n.Path), *rec});
  }
  return checkRefs(c, live);
}

// A located agents Error as a finding of code; any other failure is passed on.
Result<> agentsFailure(checker& c, const platform::Error& err, const char* code) {
  const auto* located = platform::As<agents::Error>(err);
  if (!located) return Fail(err);
  c.add(located->Path, located->Line, code, located->Text);
  return {};
}

Result<> agentsFile(checker& c) {
  const std::string& blockFile = c.store.Config.Agents.File;
  auto guide = agents::AgentsGuide(c.store.WorktreeRoot, blockFile, agents::ModeInspect, agents::GitDirsOf(c.store));
  if (!guide) return agentsFailure(c, guide.error(), "agents-guide");
  if (guide->State == agents::GuideUnreached) c.add(guide->Path, 0, "agents-guide", guide->Problem());
  if (guide->IsMissingAGENTSMd())
    c.add(guide->Path, 0, "agents-guide",
          MissingAGENTSMdMessage(blockFile) + "; " + MissingAGENTSMdHint(guide->ImportLine));
  if (guide->HasMarkers)
    c.add(guide->Path, 0, "agents-guide",
          StrayMarkersMessage(blockFile) + "; remove the dornic markers and what lies between them from AGENTS.md");
  return {};
}

Result<> agentsGuides(checker& c) {
  const config::Config& cfg = c.store.Config;
  auto guides = agents::Guides(c.store.WorktreeRoot, cfg.Agents.File, cfg.Agents.Guides, agents::ModeInspect,
                               agents::GitDirsOf(c.store));
  if (!guides) return agentsFailure(c, guides.error(), "agents-guide");
  for (const agents::Guide& g : *guides)
    if (g.State == agents::GuideUnreached) c.add(g.Path, 0, "agents-guide", g.Problem());
  return {};
}

Result<> agentsBlock(checker& c) {
  const std::string& blockFile = c.store.Config.Agents.File;
  auto status = agents::Sync(c.store.WorktreeRoot, blockFile, c.store.KnowledgeDir(), agents::ShapeOf(c.store),
                             agents::ModeInspect, agents::GitDirsOf(c.store));
  if (!status) return agentsFailure(c, status.error(), "agents-block");
  if (status->State == agents::StateAbsent || status->IsOutside) return {};
  if (status->State == agents::StateStale)
    c.add(platform::ToSlash(blockFile), status->Line, "agents-block",
          "the dornic block is out of date; run dornic agents to refresh it");
  if (auto ok = agentsFile(c); !ok) return ok;
  return agentsGuides(c);
}

}  // namespace

std::unordered_set<std::string> retiredSubtrees(const tree::Tree& t,
                                                const std::unordered_map<std::string, knowledge::Note>& parsed) {
  std::unordered_map<std::string, const tree::Node*> kept;
  for (const tree::Node& n : t.Nodes()) kept.emplace(n.ID, &n);
  std::unordered_set<std::string> out;
  for (const tree::Node& start : t.Nodes()) {
    const tree::Node* n = &start;
    // Parent ids climb strictly towards a root, but a bound keeps a broken
    // tree from looping.
    for (std::size_t steps = 0; n && steps <= kept.size(); ++steps) {
      if (auto it = parsed.find(n->Path); it != parsed.end() && it->second.IsRetired) {
        out.insert(start.ID);
        break;
      }
      auto parent = n->ParentID.empty() ? kept.end() : kept.find(n->ParentID);
      n = parent == kept.end() ? nullptr : parent->second;
    }
  }
  return out;
}

Result<std::vector<diagnose::Finding>> Run(const store::Store& st, CycleText cycleText, bool* isSettled) {
  // The phases look at files of their own and change nothing, so they run
  // at once, each on a checker of its own. Joined in phase order, their
  // findings stand as one checker running the phases in turn would hold
  // them, and the first phase that failed (in that order) is the failure.
  Result<> (*const phases[])(checker&) = {issues, notes, agentsBlock};
  constexpr std::size_t count = std::size(phases);
  std::vector<std::unique_ptr<checker>> checkers;
  for (std::size_t i = 0; i < count; ++i) {
    checkers.push_back(std::make_unique<checker>(st));
    checkers.back()->isCycleTextOmitted = cycleText == CycleText::Omitted;
  }
  std::vector<Result<>> done(count);
  std::vector<std::exception_ptr> thrown(count);
  platform::ForEachIndex(count, count, [&](std::size_t i) {
    try {
      done[i] = phases[i](*checkers[i]);
    } catch (...) {
      thrown[i] = std::current_exception();
    }
  });
  std::vector<diagnose::Finding> problems;
  for (std::size_t i = 0; i < count; ++i) {
    if (thrown[i]) std::rethrow_exception(thrown[i]);
    if (!done[i]) return Fail(done[i].error());
    std::move(checkers[i]->problems.begin(), checkers[i]->problems.end(), std::back_inserter(problems));
  }
  if (isSettled) *isSettled = checkers[0]->isSettled;
  std::stable_sort(problems.begin(), problems.end(), [](const diagnose::Finding& a, const diagnose::Finding& b) {
    if (a.Path != b.Path) return a.Path < b.Path;
    return a.Line < b.Line;
  });
  return problems;
}

std::vector<diagnose::Finding> ConfigProblems(const platform::Error& err) {
  const auto* located = platform::As<config::Error>(err);
  if (!located) return {};
  return {{located->path, located->line, "config", located->message}};
}

std::string MissingAGENTSMdMessage(std::string_view blockFile) {
  return "is missing, so no agent guide reaches the dornic block in " + std::string(blockFile);
}

std::string MissingAGENTSMdHint(std::string_view importLine) {
  return "create AGENTS.md holding the line " + std::string(importLine);
}

std::string StrayMarkersMessage(std::string_view blockFile) {
  return "holds dornic markers, but the dornic block lives in " + std::string(blockFile);
}

}  // namespace dornic::check
