#pragma once
// An outline: entries arranged by their parent links into a tree for
// display, flattened into rows in depth-first order. Generic over the entry
// (Issue and Note entries of the index); it reads and writes nothing.
//
// An entry whose parent is not among the entries is a root. A hidden entry
// hides its whole subtree, since walks descend through visible children
// only; HasChildren, More and the walk count visible children alone. Parent
// links are expected to form a forest: entries on a parent cycle are never
// reached from the roots, and a walk from a start entry on such a cycle
// ends, since it never descends into an id already on its path.
//
// A Tree is built once and then only read; copies and the trees Matching
// makes share its lookups.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dornic::outline {

// The depth limit that means none.
inline constexpr int UnlimitedDepth = 0;

template <class E>
struct Row {
  E Entry;
  std::string ID;
  std::string ParentID;  // its outline parent: "" for a root
  int Depth = 0;
  bool HasChildren = false;  // at least one visible child
  int More = 0;              // on a row at the depth limit: its visible children left out
  int MoreDepth = 0;         // on a row at the depth limit: the limit that would show them
  bool IsContext = false;    // shown only as an ancestor of a match
};

template <class E>
class Tree {
 public:
  using IDFunc = std::function<std::string(const E&)>;
  // Negative, zero or positive, as a comes before, with or after b.
  using CompareFunc = std::function<int(const E&, const E&)>;
  using ShownFunc = std::function<bool(const E&)>;

  // The tree of no entries.
  Tree()
      : children_(std::make_shared<std::unordered_map<std::string, std::vector<E>>>()),
        parentOf_(std::make_shared<std::unordered_map<std::string, std::string>>()),
        idOf_([](const E&) { return std::string(); }) {}

  // The rows in depth-first order. With a start entry, the start comes
  // first at depth 0 whether visible or not, then its children from depth
  // 1; without one, the roots from depth 0. maxDepth counts the levels shown
  // below the top (or the start): 1 shows the top level alone, each row with
  // the count of its cut children; UnlimitedDepth shows everything.
  std::vector<Row<E>> Rows(const E* start, int maxDepth) const {
    std::vector<Row<E>> rows;
    std::unordered_set<std::string> path;
    if (start) {
      std::string id = idOf_(*start);
      rows.push_back(makeRow(*start, 0, 0, 0));
      path.insert(id);
      walk(id, 1, 1, maxDepth, path, rows);
    } else {
      walk("", 1, 0, maxDepth, path, rows);
    }
    return rows;
  }

  // The visible children of a parent ("" for the roots), in order.
  std::vector<E> Shown(std::string_view parentID) const {
    std::vector<E> out;
    for (const E& e : Children(parentID))
      if (isVisible(e)) out.push_back(e);
    return out;
  }

  // Every child of a parent, visible or not, in order.
  const std::vector<E>& Children(std::string_view parentID) const {
    static const std::vector<E> none;
    auto it = children_->find(std::string(parentID));
    return it == children_->end() ? none : it->second;
  }

  // A tree that shows only the entries matched (flag true) that this tree
  // shows, and their ancestors; its rows keep this tree's order, and the
  // ancestors that did not match themselves carry IsContext.
  Tree Matching(const std::unordered_map<std::string, bool>& matched) const {
    auto kept = std::make_shared<std::unordered_set<std::string>>();
    for (const auto& row : Rows(nullptr, UnlimitedDepth)) {
      auto m = matched.find(row.ID);
      if (m == matched.end() || !m->second) continue;
      for (std::string id = row.ID; !id.empty() && kept->insert(id).second;) {
        auto p = parentOf_->find(id);
        id = p == parentOf_->end() ? std::string() : p->second;
      }
    }
    auto hits = std::make_shared<std::unordered_set<std::string>>();
    for (const auto& [id, flag] : matched)
      if (flag) hits->insert(id);
    Tree t = *this;
    IDFunc idOf = idOf_;
    t.isShown_ = [kept, idOf](const E& e) { return kept->contains(idOf(e)); };
    t.matched_ = std::move(hits);
    return t;
  }

  template <class T>
  friend Tree<T> NewTree(std::vector<T> entries, typename Tree<T>::IDFunc idOf, typename Tree<T>::IDFunc parentOf,
                         typename Tree<T>::CompareFunc compare, typename Tree<T>::ShownFunc isShown);

 private:
  bool isVisible(const E& e) const { return !isShown_ || isShown_(e); }

  int visibleChildren(const std::string& id) const {
    int n = 0;
    for (const E& e : Children(id)) n += isVisible(e) ? 1 : 0;
    return n;
  }

  Row<E> makeRow(const E& e, int depth, int more, int moreDepth) const {
    Row<E> row{e, idOf_(e), {}, depth, false, more, moreDepth, false};
    if (auto p = parentOf_->find(row.ID); p != parentOf_->end()) row.ParentID = p->second;
    row.HasChildren = visibleChildren(row.ID) > 0;
    row.IsContext = matched_ && !matched_->contains(row.ID);
    return row;
  }

  void walk(const std::string& parent, int level, int depth, int maxDepth, std::unordered_set<std::string>& path,
            std::vector<Row<E>>& rows) const {
    for (const E& child : Children(parent)) {
      if (!isVisible(child)) continue;
      std::string id = idOf_(child);
      if (path.contains(id)) continue;
      if (maxDepth != UnlimitedDepth && level >= maxDepth) {
        rows.push_back(makeRow(child, depth, visibleChildren(id), level + 1));
        continue;
      }
      rows.push_back(makeRow(child, depth, 0, 0));
      path.insert(id);
      walk(id, level + 1, depth + 1, maxDepth, path, rows);
      path.erase(id);
    }
  }

  std::shared_ptr<const std::unordered_map<std::string, std::vector<E>>> children_;
  std::shared_ptr<const std::unordered_map<std::string, std::string>> parentOf_;
  IDFunc idOf_;
  ShownFunc isShown_;                                        // empty: every entry is visible
  std::shared_ptr<const std::unordered_set<std::string>> matched_;  // set only by Matching
};

// The tree of the entries: each entry's outline parent is its parent id when
// that id is among the entries, else "" (a root). Siblings keep the given
// order, or are sorted stably by compare when it is given. Without isShown
// every entry is visible.
template <class E>
Tree<E> NewTree(std::vector<E> entries, typename Tree<E>::IDFunc idOf, typename Tree<E>::IDFunc parentOf,
                typename Tree<E>::CompareFunc compare = {}, typename Tree<E>::ShownFunc isShown = {}) {
  std::unordered_set<std::string> ids;
  for (const E& e : entries) ids.insert(idOf(e));
  auto children = std::make_shared<std::unordered_map<std::string, std::vector<E>>>();
  auto parents = std::make_shared<std::unordered_map<std::string, std::string>>();
  for (E& e : entries) {
    std::string parent = parentOf(e);
    if (!ids.contains(parent)) parent.clear();
    (*parents)[idOf(e)] = parent;
    (*children)[parent].push_back(std::move(e));
  }
  if (compare)
    for (auto& [_, list] : *children)
      std::stable_sort(list.begin(), list.end(), [&](const E& a, const E& b) { return compare(a, b) < 0; });
  Tree<E> t;
  t.children_ = std::move(children);
  t.parentOf_ = std::move(parents);
  t.idOf_ = std::move(idOf);
  t.isShown_ = std::move(isShown);
  return t;
}

}  // namespace dornic::outline
