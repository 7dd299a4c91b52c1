#pragma once
// The sidebar's outline view of a tree tab (Issues, Knowledge): an outline
// laid out as rows that the user opens and closes node by node, with the
// selected row, the first painted row, and one entry that the outline hides
// but that a selection brought into view (the revealed entry, painted
// muted together with its hidden ancestors).
//
// The widget is a value copied with the UI model. The outline and the two
// lookups built from it never change; the expanded set is replaced by a
// changed copy on every change, so a set kept elsewhere (the expansion a
// filter remembers, an older copy of the model) never changes with it.
// A widget built from no outline is empty: every operation does nothing.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "outline/tree.h"
#include "tui/events.h"
#include "ui/keys.h"
#include "ui/idset.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace dornic::ui {

// Two columns of connector per level of depth, two of marker.
inline constexpr int connectorWidth = 2;
inline constexpr int arrowWidth = 2;
// The column where the text of a row at depth d starts.
inline constexpr int leadWidth(int depth) { return connectorWidth * depth + arrowWidth; }

inline constexpr std::string_view connectorBranch = "┝ ";
inline constexpr std::string_view connectorLast = "┕ ";
inline constexpr std::string_view connectorPass = "│ ";
inline constexpr std::string_view connectorEnded = "  ";
inline constexpr std::string_view markerOpen = "▼ ";
inline constexpr std::string_view markerClosed = "▶ ";
inline constexpr std::string_view markerLeaf = "· ";

template <class E>
struct treeRow {
  outline::Row<E> Row;
  bool isExpanded = false;  // rows of its children follow right below it
  bool isMuted = false;     // laid out only on the reveal path
  std::string connector;    // empty for a root
};

template <class E>
struct treeWidget {
  using rowTextFunc = std::function<std::vector<span>(const outline::Row<E>&)>;

  std::shared_ptr<const outline::Tree<E>> outline;  // null for the empty widget
  std::function<std::string(const E&)> idOf;
  std::shared_ptr<const std::unordered_map<std::string, std::string>> parentOf;  // every id; "" for a root
  std::shared_ptr<const std::unordered_set<std::string>> isShown;              // ids the outline lists
  idSet expanded;
  std::string revealed;
  std::vector<treeRow<E>> rows;
  listCursor cursor;
  int top = 0;

  bool knows(std::string_view id) const { return parentOf && parentOf->contains(std::string(id)); }
  bool shows(std::string_view id) const { return isShown && isShown->contains(std::string(id)); }
  bool isExpandedID(std::string_view id) const { return expanded && expanded->contains(std::string(id)); }
  std::string parentIDOf(std::string_view id) const {
    if (!parentOf) return {};
    auto it = parentOf->find(std::string(id));
    return it == parentOf->end() ? std::string() : it->second;
  }
  // The expanded set, never null.
  idSet expandedSet() const { return expanded ? expanded : std::make_shared<const std::set<std::string>>(); }

  // Every child of the id in the outline, shown or not.
  const std::vector<E>& children(std::string_view id) const {
    static const std::vector<E> none;
    return outline ? outline->Children(id) : none;
  }

  // The row under the cursor; nullptr when there are no rows.
  const treeRow<E>* selection() const {
    int i = cursor.highlight(int(rows.size()));
    return i < 0 ? nullptr : &rows[size_t(i)];
  }

  // Lays the rows out again; the cursor goes to the first row with the
  // selected id when there is one, else stays within the rows.
  void rebuild(std::string_view selectedID) {
    // The id may point into the rows being replaced.
    std::string want(selectedID);
    std::unordered_set<std::string> path;
    if (!revealed.empty())
      for (std::string id = revealed; !id.empty() && path.insert(id).second;) id = parentIDOf(id);
    std::vector<treeRow<E>> laid;
    std::unordered_set<std::string> ancestors;
    if (outline) addRows("", 0, "", path, ancestors, laid);
    rows = std::move(laid);
    cursor.clampSelection(int(rows.size()));
    if (want.empty()) return;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Row.ID == want) {
        cursor.selected = int(i);
        return;
      }
  }

  // The reveal follows the selection: a muted selected row becomes the
  // revealed entry; an ordinary one ends the reveal.
  void settleSelection() {
    const treeRow<E>* sel = selection();
    if (!sel || sel->Row.ID == revealed) return;
    std::string id = sel->Row.ID;
    revealed = sel->isMuted ? id : std::string();
    rebuild(id);
  }

  listVerdict key(const tui::KeyMsg& k) {
    std::string name = k.String();
    if (name == "h" || name == "left") {
      collapseOrLeave();
      return listSwallowed;
    }
    if (name == "l" || name == "right") {
      expand();
      return listSwallowed;
    }
    if (cursor.key(k, int(rows.size())) == listUnclaimed) return listUnclaimed;
    settleSelection();
    return listSwallowed;
  }

  void wheel(const tui::MouseMsg& m) {
    cursor.wheel(m, int(rows.size()));
    settleSelection();
  }

  // A click on a painted row (0 the first painted row) and a column of the
  // pane: selects the row and, on its marker, opens or closes it. False
  // for a point below the rows.
  bool click(int row, int col) {
    if (row < 0 || row + top >= int(rows.size())) return false;
    const treeRow<E>& hit = rows[size_t(row + top)];
    int from = connectorWidth * hit.Row.Depth;
    bool onMarker = hit.Row.HasChildren && col >= from && col < from + arrowWidth;
    cursor.selected = row + top;
    settleSelection();
    if (onMarker)
      if (const treeRow<E>* sel = selection()) {
        if (isExpandedID(sel->Row.ID) && sel->isExpanded) collapse(sel->Row.ID);
        else expand();
      }
    return true;
  }

  // Opens the selected row when it is an ordinary row with children that
  // is not open yet; the cursor stays on it.
  void expand() {
    const treeRow<E>* sel = selection();
    if (!sel || sel->isMuted || !sel->Row.HasChildren || isExpandedID(sel->Row.ID)) return;
    std::string id = sel->Row.ID;
    auto next = std::make_shared<std::set<std::string>>(*expandedSet());
    next->insert(id);
    expanded = std::move(next);
    rebuild(id);
  }

  void collapse(std::string_view view) {
    std::string id(view);
    auto next = std::make_shared<std::set<std::string>>(*expandedSet());
    next->erase(id);
    expanded = std::move(next);
    rebuild(id);
  }

  // Closes the selected row when it is open, else moves to its parent.
  void collapseOrLeave() {
    const treeRow<E>* sel = selection();
    if (!sel) return;
    if (isExpandedID(sel->Row.ID) && sel->isExpanded) {
      collapse(sel->Row.ID);
      return;
    }
    std::string parent = sel->Row.ParentID;
    if (parent.empty()) return;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Row.ID == parent) {
        cursor.selected = int(i);
        settleSelection();
        return;
      }
  }

  // Opens every shown node, leaves included; the selection stays.
  void expandAll() {
    const treeRow<E>* sel = selection();
    std::string id = sel ? sel->Row.ID : std::string();
    expanded = isShown ? std::make_shared<const std::set<std::string>>(isShown->begin(), isShown->end())
                       : std::make_shared<const std::set<std::string>>();
    rebuild(id);
  }

  // Opens the id's ancestors (they stay open), reveals it when the outline
  // hides it and selects it. False, nothing changed, for an unknown id.
  bool selectID(std::string_view view) {
    if (!knows(view)) return false;
    std::string id(view);
    auto next = std::make_shared<std::set<std::string>>(*expandedSet());
    std::unordered_set<std::string> seen{id};
    for (std::string p = parentIDOf(id); !p.empty() && seen.insert(p).second; p = parentIDOf(p)) next->insert(p);
    expanded = std::move(next);
    revealed = shows(id) ? std::string() : std::string(id);
    rebuild(id);
    return true;
  }

  // The nearest entry of this (old) widget that is still present, walking
  // up from id through its parents; "" when there is none.
  std::string replacementFor(std::string_view start, const presenceTest& isPresent) const {
    std::unordered_set<std::string> seen;
    for (std::string id(start); seen.insert(id).second;) {
      std::string p = parentIDOf(id);
      std::vector<std::string> siblings;
      for (const E& e : children(p)) siblings.push_back(idOf(e));
      if (std::string r = replacementID(id, p, siblings, isPresent); !r.empty()) return r;
      if (p.empty()) return {};
      id = p;
    }
    return {};
  }

  // The painted window of at most height rows; top is moved just enough
  // to keep the selected row visible and kept for the next paint.
  std::vector<std::string> paint(int height, const theme& th, const rowTextFunc& rowText) {
    if (height <= 0 || rows.empty()) return {};
    int selected = cursor.highlight(int(rows.size()));
    if (top < selected - height + 1) top = selected - height + 1;
    else top = std::min(top, selected);
    std::vector<std::string> lines;
    int end = std::min(int(rows.size()), top + height);
    for (int i = top; i < end; ++i) {
      const treeRow<E>& r = rows[size_t(i)];
      std::vector<span> spans{{std::string(r.isExpanded ? markerOpen : r.Row.HasChildren ? markerClosed : markerLeaf), {}}};
      for (auto& s : rowText(r.Row)) spans.push_back(std::move(s));
      std::string line = r.connector.empty() ? std::string() : th.border.Render(r.connector);
      line += th.markOf(r.isMuted, i == selected).render(spans);
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  // The children laid out under parent: those the outline shows and those
  // on the reveal path. An id already among the ancestors is skipped, so a
  // repeated id cannot make the layout loop.
  void addRows(const std::string& parent, int depth, const std::string& prefix,
               const std::unordered_set<std::string>& path, std::unordered_set<std::string>& ancestors,
               std::vector<treeRow<E>>& out) const {
    std::vector<const E*> visible;
    for (const E& e : outline->Children(parent)) {
      std::string id = idOf(e);
      if ((shows(id) || path.contains(id)) && !ancestors.contains(id)) visible.push_back(&e);
    }
    for (size_t i = 0; i < visible.size(); ++i) {
      const E& child = *visible[i];
      bool isLast = i + 1 == visible.size();
      treeRow<E> row;
      row.Row.Entry = child;
      row.Row.ID = idOf(child);
      row.Row.ParentID = parent;
      row.Row.Depth = depth;
      row.isMuted = !shows(row.Row.ID);
      row.Row.HasChildren = !row.isMuted && !outline->Shown(row.Row.ID).empty();
      if (depth > 0) row.connector = prefix + std::string(isLast ? connectorLast : connectorBranch);
      bool opens = (row.Row.HasChildren && isExpandedID(row.Row.ID)) ||
                   (path.contains(row.Row.ID) && row.Row.ID != revealed);
      std::string id = row.Row.ID;
      out.push_back(std::move(row));
      if (!opens) continue;
      size_t at = out.size() - 1, before = out.size();
      std::string childPrefix = depth == 0 ? std::string() : prefix + std::string(isLast ? connectorEnded : connectorPass);
      ancestors.insert(id);
      addRows(id, depth + 1, childPrefix, path, ancestors, out);
      ancestors.erase(id);
      out[at].isExpanded = out.size() > before;
    }
  }
};

// Files every id of the outline under its parent, walking from the root
// through all children, shown or not.
template <class E>
void indexParents(const outline::Tree<E>& tree, const std::function<std::string(const E&)>& idOf,
                  std::unordered_map<std::string, std::string>& parentOf) {
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    std::string id = std::move(pending.back());
    pending.pop_back();
    for (const E& child : tree.Children(id)) {
      std::string c = idOf(child);
      if (c.empty() || !parentOf.emplace(c, id).second) continue;
      pending.push_back(std::move(c));
    }
  }
}

// The widget of an outline with the ids of expanded that the outline
// knows opened; the cursor on the first row.
template <class E>
treeWidget<E> newTreeWidget(outline::Tree<E> tree, std::function<std::string(const E&)> idOf, const idSet& expanded) {
  treeWidget<E> w;
  w.outline = std::make_shared<const outline::Tree<E>>(std::move(tree));
  w.idOf = std::move(idOf);
  auto parents = std::make_shared<std::unordered_map<std::string, std::string>>();
  indexParents(*w.outline, w.idOf, *parents);
  auto shown = std::make_shared<std::unordered_set<std::string>>();
  for (const auto& row : w.outline->Rows(nullptr, outline::UnlimitedDepth)) shown->insert(row.ID);
  auto open = std::make_shared<std::set<std::string>>();
  if (expanded)
    for (const auto& id : *expanded)
      if (parents->contains(id)) open->insert(id);
  w.parentOf = std::move(parents);
  w.isShown = std::move(shown);
  w.expanded = std::move(open);
  w.rebuild("");
  return w;
}

// next, freshly built from the new outline, with old's scroll offset and
// selection carried over: the same entry when next shows it (or when it
// was old's revealed entry and next still knows it), else its nearest
// present neighbour, else next's first row.
template <class E>
treeWidget<E> carryInto(const treeWidget<E>& old, treeWidget<E> next) {
  next.top = old.top;
  const treeRow<E>* sel = old.selection();
  if (!sel) return next;
  const std::string& id = sel->Row.ID;
  if (next.shows(id) || (next.knows(id) && id == old.revealed)) {
    next.selectID(id);
    return next;
  }
  std::string r = old.replacementFor(id, [&](std::string_view x) { return next.shows(x); });
  if (!r.empty()) next.selectID(r);
  return next;
}

}  // namespace dornic::ui
