// Dependencies, Related links, moves and removals of Issues. A link write
// edits exactly one Issue file; the reference-list rules decide what is
// added, refused or dropped, and the change looks again at the list as read
// from the file, so an entry the catalog did not know yet is not repeated.
#include <algorithm>

#include "ops/ops.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

namespace {

// Whether an entry of entries is id or names it through the graph.
bool namesID(const issue::DepGraph& graph, const std::vector<std::string>& entries, const std::string& id) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& e) { return e == id || graph.Resolve(e) == id; });
}

// The Written of a failure after ref resolved but before the edit.
nodestore::Written named(const index::Entry& e) { return {e.ID, e.Path, "", {}}; }

// entries less what the removal drops, or its refusal.
Result<std::vector<std::string>> dropFrom(const reflist::Removal& removal, const std::vector<std::string>& entries) {
  auto dropped = removal.Drop(entries);
  if (!dropped) return Fail(dropped.error());
  return WithoutEntries(entries, *dropped);
}

}  // namespace

std::expected<Ops::linkStart, nodestore::Edited> Ops::startLink(std::string_view ref) const {
  auto e = catalog_->Resolve(std::string(ref));
  if (!e) return std::unexpected(nodestore::Edited{{}, e.error()});
  auto graph = DepGraph();
  if (!graph) return std::unexpected(nodestore::Edited{named(*e), graph.error()});
  return linkStart{std::move(*e), std::move(*graph)};
}

nodestore::Edited Ops::AddDep(std::string_view ref, std::string_view ifMatch, std::string_view dep) const {
  auto start = startLink(ref);
  if (!start) return start.error();
  const index::Entry& holder = start->entry;
  const issue::DepGraph& graph = start->graph;
  reflist::List list = ReferenceList(graph, holder.ID, holder.Deps);
  list.FindCycle = [g = graph](std::string_view from, std::string_view to) { return g.FindCycle(from, to); };
  auto added = list.Add(dep);
  if (!added) return {named(holder), added.error()};
  return EditIssue(holder.ID, ifMatch, [&](const issue::Issue& rec) -> Result<issue::Issue> {
    issue::Issue out = rec;
    if (!added->IsPresent && !namesID(graph, out.Deps, added->ID)) out.Deps.push_back(added->ID);
    return out;
  });
}

nodestore::Edited Ops::RemoveDep(std::string_view ref, std::string_view ifMatch, std::string_view dep) const {
  auto start = startLink(ref);
  if (!start) return start.error();
  const index::Entry& holder = start->entry;
  const issue::DepGraph& graph = start->graph;
  auto removal = ReferenceList(graph, holder.ID, holder.Deps).Remove(dep);
  if (!removal) return {named(holder), removal.error()};
  return EditIssue(holder.ID, ifMatch, [&](const issue::Issue& rec) -> Result<issue::Issue> {
    auto deps = dropFrom(*removal, rec.Deps);
    if (!deps) return Fail(deps.error());
    issue::Issue out = rec;
    out.Deps = std::move(*deps);
    return out;
  });
}

nodestore::Edited Ops::AddRelated(std::string_view ref, std::string_view ifMatch, std::string_view other) const {
  auto start = startLink(ref);
  if (!start) return start.error();
  const index::Entry& first = start->entry;
  const issue::DepGraph& graph = start->graph;
  auto added = ReferenceList(graph, first.ID, first.Related).Add(other);
  if (!added) return {named(first), added.error()};
  auto second = catalog_->Resolve(added->ID);
  if (!second) return {named(first), second.error()};
  bool isPresent = added->IsPresent || namesID(graph, second->Related, first.ID);
  return EditIssue(first.ID, ifMatch, [&](const issue::Issue& rec) -> Result<issue::Issue> {
    issue::Issue out = rec;
    if (!isPresent && !namesID(graph, out.Related, added->ID)) out.Related.push_back(added->ID);
    return out;
  });
}

nodestore::Edited Ops::RemoveRelated(std::string_view ref, std::string_view ifMatch, std::string_view other) const {
  auto start = startLink(ref);
  if (!start) return start.error();
  const index::Entry& first = start->entry;
  const issue::DepGraph& graph = start->graph;
  auto removal = ReferenceList(graph, first.ID, first.Related).Remove(other);
  if (!removal) return {named(first), removal.error()};

  std::string target = first.ID;
  reflist::Removal plan = *removal;
  if (!removal->ID.empty() && !removal->Drop(first.Related)) {
    // The first Issue does not hold the link: look on the other side.
    auto second = catalog_->Resolve(removal->ID);
    if (!second) return {named(first), second.error()};
    auto back = ReferenceList(graph, second->ID, second->Related).Remove(first.ID);
    if (!back) return {named(first), back.error()};
    if (auto held = back->Drop(second->Related); !held) return {named(first), held.error()};
    target = second->ID;
    plan = *back;
  }
  return EditIssue(target, ifMatch, [&](const issue::Issue& rec) -> Result<issue::Issue> {
    auto related = dropFrom(plan, rec.Related);
    if (!related) return Fail(related.error());
    issue::Issue out = rec;
    out.Related = std::move(*related);
    return out;
  });
}

Result<nodestore::MoveResult> Ops::MoveIssue(std::string_view ref, const nodestore::Destination& dest,
                                             std::string_view ifMatch) const {
  return nodestore::Move(issues(), ref, dest, ifMatch);
}

Result<nodestore::RemoveResult> Ops::RemoveIssue(std::string_view ref, std::string_view ifMatch,
                                                 bool shouldDropDeps) const {
  return nodestore::Remove(issues(), ref, ifMatch, shouldDropDeps);
}

}  // namespace dornic::ops
