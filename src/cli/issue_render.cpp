/*
 * Turns an index Entry, with optional extras and show facts, into a JSON record, list lines,
 * labelled text or a KEY=VALUE record. showData extends issueData, while issueText and issueKV lay
 * out their own fields; the helpers for categories and ext keys are shared, so the forms agree on
 * them. Nothing is printed here: the results go back to the caller. childProgress alone reads the
 * index, counting children in the form that showData and issueText take.
 */
#include "cli/issue_render.h"

#include <fmt/format.h>

#include "output/render.h"
#include "platform/rfc3339.h"

namespace dornic::cli {

using json = nlohmann::ordered_json;

json stringList(const std::vector<std::string>& items) {
  // Starts as an array because a default json is null, and an empty list would then be written as
  // null.
  json out = json::array();
  for (const std::string& s : items) out.push_back(s);
  return out;
}

std::string bracketed(const std::vector<std::string>& items) {
  if (items.empty()) return {};
  return fmt::format("[{}]", fmt::join(items, ", "));
}

// The field lines already end in a line feed, so the one added in front makes a blank line: "Text"
// goes in as "\nText\n". The early return keeps front() and back() off an empty view, where they
// are undefined.
void appendBody(std::string& out, std::string_view body) {
  if (body.empty()) return;
  if (body.front() != '\n') out += '\n';
  out += body;
  if (body.back() != '\n') out += '\n';
}

std::string categoryText(const index::Entry& e) {
  return e.Category ? std::string(config::CategoryName(*e.Category)) : std::string();
}

std::string formatTimestamp(const issue::Timestamp& t) { return t ? platform::FormatRFC3339(*t) : std::string(); }

std::vector<std::string> sortedExtKeys(const std::map<std::string, std::string>& ext) {
  // No sort is needed: std::map iterates in key order, and the JSON, text and KV forms rely on
  // that for their ext fields.
  std::vector<std::string> keys;
  for (const auto& [k, v] : ext) keys.push_back(k);
  return keys;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the
// output. The unconditional keys are written even when empty, lists as []; the others are left out
// when unset, so a reader must accept their absence.
json issueData(const index::Entry& e, const issueExtras& extras) {
  json d = json::object();
  d["id"] = e.ID;
  d["path"] = e.Path;
  if (!e.ParentID.empty()) d["parent"] = e.ParentID;
  d["title"] = e.Title;
  d["status"] = e.Status;
  d["category"] = categoryText(e);
  d["type"] = e.Type;
  d["priority"] = e.Priority;
  d["labels"] = stringList(e.Labels);
  d["deps"] = stringList(e.Deps);
  if (!e.Plan.empty()) d["plan"] = e.Plan;
  if (e.IsStanding) d["standing"] = true;
  d["aliases"] = stringList(e.Aliases);
  if (e.Created) d["created"] = formatTimestamp(e.Created);
  if (e.Closed) d["closed"] = formatTimestamp(e.Closed);
  if (!e.Reason.empty()) d["reason"] = e.Reason;
  if (!e.Ext.empty()) {
    json ext = json::object();
    for (const std::string& k : sortedExtKeys(e.Ext)) ext[k] = e.Ext.at(k);
    d["ext"] = std::move(ext);
  }
  if (!extras.etag.empty()) d["etag"] = extras.etag;
  if (extras.body) d["body"] = *extras.body;
  if (!extras.excerpt.empty()) d["excerpt"] = stringList(extras.excerpt);
  return d;
}

// The JSON library makes an object of a braced list whose elements are all pairs beginning with a
// string.
json blockerData(const issue::Blocker& b) { return json{{"dep", b.Dep}, {"reason", b.Reason}}; }

json childrenJSON(const childrenData& c) { return json{{"total", c.total}, {"closed", c.closed}}; }

json showData(const showFacts& facts, const index::Entry& e, const issueExtras& extras) {
  json d = issueData(e, extras);
  d["related"] = stringList(facts.related);
  // ready can be false with no blocking beside it: standing, open children and a holder are told
  // only by notReadyReasons, in the text form. Without readiness neither key is written.
  if (facts.readiness) {
    d["ready"] = facts.readiness->IsReady;
    if (!facts.readiness->Blocking.empty()) {
      json blocking = json::array();
      for (const issue::Blocker& b : facts.readiness->Blocking) blocking.push_back(blockerData(b));
      d["blocking"] = std::move(blocking);
    }
  }
  d["dependents"] = stringList(facts.dependents);
  if (facts.children) d["children"] = childrenJSON(*facts.children);
  return d;
}

std::string issueLines(const std::vector<index::Entry>& entries, const std::vector<std::string>& roots) {
  std::string out;
  for (const index::Entry& e : entries) {
    if (!roots.empty()) {
      std::string_view path = e.Path;
      for (const std::string& root : roots) {
        // The slash test keeps root "a/b" from matching "a/bc/d", and the size test makes that
        // index valid. Path "a/b/c/d" leaves "c/d", with one slash, so two blanks. The first
        // matching root wins; with no match the slashes of the whole path count.
        if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
          path.remove_prefix(root.size() + 1);
          break;
        }
      }
      out.append(2 * std::count(path.begin(), path.end(), '/'), ' ');
    }
    out += fmt::format("{}  {}  P{}  {}\n", e.ID, e.Status, e.Priority, output::KVLineBreaks(e.Title));
  }
  return out;
}

std::string notReadyReasons(const issue::Readiness& r) {
  std::vector<std::string> reasons;
  if (r.IsStanding) reasons.emplace_back("standing: holds children");
  if (!r.Blocking.empty()) {
    std::vector<std::string> items;
    for (const issue::Blocker& b : r.Blocking) items.push_back(fmt::format("{} ({})", b.Dep, b.Reason));
    reasons.push_back(fmt::format("blocked by {}", fmt::join(items, ", ")));
  }
  if (!r.OpenChildren.empty()) reasons.push_back(fmt::format("open children: {}", fmt::join(r.OpenChildren, ", ")));
  if (!r.HeldBy.empty()) reasons.push_back("held by " + r.HeldBy);
  return fmt::format("{}", fmt::join(reasons, "; "));
}

void writeExtLines(std::string& buf, const std::map<std::string, std::string>& ext) {
  for (const std::string& k : sortedExtKeys(ext)) {
    const std::string& v = ext.at(k);
    buf += "ext." + k + ":";
    if (!v.empty()) buf += " " + output::KVLineBreaks(v);
    buf += "\n";
  }
}

std::string issueText(std::string_view etag, std::string_view body, const index::Entry& e, const showFacts& facts) {
  std::string ready;
  if (facts.readiness) ready = facts.readiness->IsReady ? "yes" : "no (" + notReadyReasons(*facts.readiness) + ")";
  std::string children;
  if (facts.children) children = fmt::format("{}/{} closed", facts.children->closed, facts.children->total);
  // The table's order is the printed order. An empty value means no line, which is how absent
  // readiness, children or times drop out; priority comes from a number, so it is printed even at
  // 0.
  const std::pair<std::string_view, std::string> fields[] = {
      {"id", e.ID},
      {"path", e.Path},
      {"etag", std::string(etag)},
      {"parent", e.ParentID},
      {"title", e.Title},
      {"status", e.Status},
      {"category", categoryText(e)},
      {"ready", ready},
      {"type", e.Type},
      {"priority", std::to_string(e.Priority)},
      {"labels", bracketed(e.Labels)},
      {"deps", bracketed(e.Deps)},
      {"dependents", bracketed(facts.dependents)},
      {"children", children},
      {"related", bracketed(facts.related)},
      {"plan", e.Plan},
      {"standing", e.IsStanding ? "true" : ""},
      {"aliases", bracketed(e.Aliases)},
      {"created", formatTimestamp(e.Created)},
      {"closed", formatTimestamp(e.Closed)},
      {"reason", e.Reason},
  };
  std::string out;
  for (const auto& [label, value] : fields)
    if (!value.empty()) out += fmt::format("{}: {}\n", label, output::KVLineBreaks(value));
  writeExtLines(out, e.Ext);
  appendBody(out, body);
  return out;
}

output::KVRecord issueKV(std::string_view etag, const index::Entry& e) {
  output::KVRecord rec;
  // Unlike in issueText, an empty value keeps its pair, and lists are joined by a bare comma:
  // labels x and y give "x,y".
  rec.Pairs = {{"ID", e.ID},
               {"ETAG", std::string(etag)},
               {"ISSUE_STATUS", e.Status},
               {"CATEGORY", categoryText(e)},
               {"TITLE", e.Title},
               {"TYPE", e.Type},
               {"PRIORITY", std::to_string(e.Priority)},
               {"LABELS", fmt::format("{}", fmt::join(e.Labels, ","))},
               {"PARENT", e.ParentID},
               {"DEPS", fmt::format("{}", fmt::join(e.Deps, ","))},
               {"PLAN", e.Plan}};
  for (const std::string& k : sortedExtKeys(e.Ext)) rec.Pairs.push_back({"ext." + k, e.Ext.at(k)});
  return rec;
}

platform::Result<std::optional<childrenData>> childProgress(app& a, std::string_view id) {
  index::Filter filter;
  filter.ParentID = std::string(id);
  filter.IsClosedIncluded = true;
  auto kids = index::List(*a.issueIndex, filter);
  if (!kids) return platform::Fail(kids.error());
  if (kids->empty()) return std::optional<childrenData>{};
  childrenData c;
  c.total = static_cast<int>(kids->size());
  // A child whose status is not configured has no category, so it counts in the total but not as
  // closed. Three children, one closed and one without a category, give closed 1 and total 3.
  for (const index::Entry& k : *kids)
    if (k.Category && config::IsClosed(*k.Category)) ++c.closed;
  return std::optional<childrenData>{c};
}

}  // namespace dornic::cli
