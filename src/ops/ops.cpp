/*
 * Builds Ops values and holds the steps other operations share. A reference goes through the
 * catalog to an id and path, issues() binds that resolver to the file system and gate, and
 * EditNode runs a change and marks its refusals. Optional catalog abilities are probed by
 * dynamic_cast at each use: without node access the nodes are built from List, and without name
 * claims the kind goes without them.
 */
#include "ops/ops.h"

#include <algorithm>

#include "gitx/discover.h"
#include "knowledge/note.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

Ops New(store::Store store, std::shared_ptr<Catalog> catalog) {
  Ops o;
  // The gate must be taken before the store is moved from on the next line.
  o.gate_ = store.Gate();
  o.store_ = std::move(store);
  o.catalog_ = std::move(catalog);
  o.fsys_ = std::make_shared<nodefile::Disk>();
  return o;
}

Ops Staged(store::Store store, std::shared_ptr<nodefile::FS> fsys, nodestore::FormatGate gate,
           std::shared_ptr<Catalog> catalog) {
  Ops o;
  o.store_ = std::move(store);
  o.catalog_ = std::move(catalog);
  o.fsys_ = std::move(fsys);
  o.gate_ = std::move(gate);
  return o;
}

Result<nodestore::Target> issueResolver::Resolve(const std::string& ref) {
  auto e = catalog->Resolve(ref);
  if (!e) return Fail(e.error());
  return nodestore::Target{e->ID, e->Path};
}

nodestore::IssueKind Ops::issues() const {
  auto kind = nodestore::Issues(store_, std::make_shared<issueResolver>(catalog_)).WithFS(fsys_).WithFormatGate(gate_);
  if (dynamic_cast<holderCatalog*>(catalog_.get()) != nullptr)
    kind = kind.WithClaims([catalog = catalog_](const std::string& name) {
      // This cast cannot throw: the test above passed for the same object, which the captured
      // shared pointer keeps alive.
      return dynamic_cast<holderCatalog&>(*catalog).IssueHolder(name);
    });
  return kind;
}

Result<std::string> Ops::ResolveIssueID(std::string_view ref) const {
  auto e = catalog_->Resolve(std::string(ref));
  if (!e) return Fail(e.error());
  return e->ID;
}

Result<std::vector<issue::Node>> Ops::IssueNodes() const {
  if (auto* nodes = dynamic_cast<nodeCatalog*>(catalog_.get())) return nodes->IssueNodes();
  auto entries = catalog_->List(index::Filter{.IsClosedIncluded = true});
  if (!entries) return Fail(entries.error());
  std::vector<issue::Node> out;
  out.reserve(entries->size());
  for (const index::Entry& e : *entries) out.push_back(e.Node());
  return out;
}

Result<issue::DepGraph> Ops::DepGraph() const {
  auto nodes = IssueNodes();
  if (!nodes) return Fail(nodes.error());
  return issue::NewDepGraph(std::move(*nodes));
}

reflist::List Ops::ReferenceList(const issue::DepGraph& graph, std::string holder,
                                 std::vector<std::string> entries) const {
  // Both functions own what they use, a copy of this Ops sharing its catalog and a copy of the
  // graph, so the list may outlive the caller's variables.
  return reflist::List{
      std::move(holder),
      std::move(entries),
      [o = *this](const std::string& arg) { return o.ResolveIssueID(arg); },
      [graph](std::string_view entry) { return graph.Resolve(entry); },
      nullptr,
  };
}

nodestore::Edited Ops::EditIssue(std::string_view ref, std::string_view ifMatch,
                                 const nodestore::ChangeFunc<issue::Issue>& change) const {
  return EditNode(issues(), ref, ifMatch, change);
}

std::string Ops::MissingPlan(std::string_view plan) const {
  if (plan.empty() || store_.Config.PlanPath(store_.WorktreeRoot, plan)) return "";
  return store_.Config.MissingPlanMessage(plan);
}

Result<std::string> Ops::logAuthor(std::string_view author) const {
  std::string name(author);
  if (name.empty()) {
    // Git is asked only when no author is given, so a failing lookup cannot affect a call that
    // names one.
    auto git = gitx::AuthorName(store_.WorktreeRoot);
    if (!git) return Fail(git.error());
    name = std::move(*git);
  }
  if (auto ok = CheckAuthor(name); !ok) return Fail(ok.error());
  return name;
}

template <class T>
nodestore::Edited EditNode(const nodestore::Kind<T>& kind, std::string_view ref, std::string_view ifMatch,
                           const nodestore::ChangeFunc<T>& change) {
  platform::Error refused;
  auto edited = nodestore::Edit(kind, ref, ifMatch, [&](const T& rec) -> Result<T> {
    auto out = change(rec);
    if (!out) refused = out.error();
    return out;
  });
  // refused stays empty unless the change failed, so other failures of the edit pass through
  // unwrapped.
  if (edited.Err && refused && edited.Err == refused)
    edited.Err = platform::Error::Make<ChangeError>(edited.Written.Path, refused);
  return edited;
}

// The template's body is visible only in this source file, so each record type used elsewhere
// needs an instantiation here or the link fails.
template nodestore::Edited EditNode(const nodestore::Kind<issue::Issue>&, std::string_view, std::string_view,
                                    const nodestore::ChangeFunc<issue::Issue>&);
template nodestore::Edited EditNode(const nodestore::Kind<knowledge::Note>&, std::string_view, std::string_view,
                                    const nodestore::ChangeFunc<knowledge::Note>&);

std::vector<std::string> WithoutEntries(const std::vector<std::string>& entries,
                                        const std::vector<std::string>& dropped) {
  std::vector<std::string> out;
  // Entries match by exact text, so dropped must spell them as the list does. Order is kept and
  // every copy goes: [a, b, a] less [a] gives [b].
  for (const std::string& e : entries)
    if (std::find(dropped.begin(), dropped.end(), e) == dropped.end()) out.push_back(e);
  return out;
}

}  // namespace dornic::ops
