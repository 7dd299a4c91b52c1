// The list command: ids by name, the Issue outline, or the flat list.

#include "cli/list.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/issue_render.h"
#include "cli/root.h"
#include "cli/show.h"
#include "index/resolve.h"
#include "ops/checks.h"
#include "outline/presets.h"
#include "tree/resolve.h"

namespace dornic::cli {

namespace {

using json = nlohmann::ordered_json;

// Answers the list command in one of three shapes: arguments go to listNamedResult, --tree to
// issueTreeResult, and anything else to the flat list of listResult. Flag combinations are checked
// first, before the index is queried. rowFilter serves both the flat list and the outline, so the
// same filters pick the same Issues in each; listFilter adds the limit and the Parent for the flat
// list alone. Each shape returns an output::Result of kind issue-list, which the command body
// passes through addElsewhere to emit.
bool isGiven(cmdline::Command& cmd, std::string_view name) {
  const cmdline::Flag* f = cmd.Flags().Lookup(name);
  return f && f->Changed;
}

// The line of issueLines given no roots, without its line feed.
std::string issueLine(const index::Entry& e) {
  std::string line = issueLines({e}, {});
  // Relies on issueLines returning at least the line feed: pop_back on an empty string is
  // undefined.
  line.pop_back();
  return line;
}

}  // namespace

// issueOutline uses this to choose between the whole outline and a pruned one. A new row filter
// has to be added here as well as in rowFilter, or --tree would ignore it when it is the only one
// given.
bool listOptions::hasRowFilter() const {
  return !statuses.empty() || !categories.empty() || !labels.empty() || !noLabels.empty() || !types.empty() ||
         !priorities.empty() || !plan.empty() || isPlanned || isUnplanned;
}

void issueTree::add(const outline::Row<index::Entry>& row) {
  const std::vector<index::Entry>& kids = tree.Children(row.ID);
  std::string text = issueLine(row.Entry);
  std::optional<childrenData> children;
  // A leaf gets neither the count in its text nor a "children" key, so a missing key means no
  // children, not 0 closed.
  if (!kids.empty()) {
    childrenData c;
    c.total = static_cast<int>(kids.size());
    // A child without a Category counts in the total but not as closed: three children, one closed
    // and one without a Category, show as (1/3 closed).
    for (const index::Entry& k : kids)
      if (k.Category && config::IsClosed(*k.Category)) ++c.closed;
    children = c;
    text += fmt::format("  ({}/{} closed)", c.closed, c.total);
  }
  if (row.IsContext) text += "  [context]";
  rows.push_back({row.Depth, text, row.More, row.MoreDepth});
  json item = issueData(row.Entry);
  item["depth"] = row.Depth;
  if (children) item["children"] = childrenJSON(*children);
  // "more" and "context" appear only when they apply, while "depth" is in each item because
  // readers need it to rebuild the nesting from the flat array.
  if (row.More > 0) item["more"] = row.More;
  if (row.IsContext) item["context"] = true;
  items.push_back(std::move(item));
}

json missingIssueData(const std::string& id, const std::string& status, const std::string& path) {
  json d = {{"id", id}, {"status", status}};
  // An empty path means there is no file to point at. lookupNamedIssue passes one only for an
  // unusable id.
  if (!path.empty()) d["path"] = path;
  return d;
}

// Checks the values in a fixed order and stops at the first bad one, so a single failure is
// reported even when several values are wrong. rowFilter depends on this having passed.
platform::Result<> checkListValues(app& a, const listOptions& o) {
  const config::Config& cfg = a.store->Config;
  for (const std::string& s : o.statuses)
    if (auto ok = ops::CheckStatus(cfg, s); !ok) return platform::Fail(valueFailure(ok.error(), refusal::usage));
  for (const std::string& c : o.categories)
    if (auto ok = checkCategory(c); !ok) return ok;
  for (const std::string& t : o.types)
    if (auto ok = ops::CheckType(cfg, t); !ok) return platform::Fail(valueFailure(ok.error(), refusal::usage));
  for (int p : o.priorities)
    if (auto ok = ops::CheckPriority(p); !ok) return platform::Fail(valueFailure(ok.error(), refusal::usage));
  // 0 is valid and means no limit; only negative numbers are refused.
  if (o.limit < 0) return platform::Fail(output::UsageErrorf("--{} {}: must not be negative", "limit", o.limit));
  return {};
}

platform::Result<index::Filter> rowFilter(app& a, const listOptions& o) {
  // Has to run before the filter is filled, because the categories are dereferenced below without
  // a test of their own.
  if (auto ok = checkListValues(a, o); !ok) return platform::Fail(ok.error());
  index::Filter f;
  f.Statuses = o.statuses;
  // ParseCategory can come back empty; the dereference holds because checkListValues accepted each
  // of these names.
  for (const std::string& c : o.categories) f.Categories.push_back(*config::ParseCategory(c));
  f.Labels = o.labels;
  f.NoLabels = o.noLabels;
  f.Types = o.types;
  f.Priorities.assign(o.priorities.begin(), o.priorities.end());
  f.PlanContains = o.plan;
  // isPlanned would win if both were set, but the command declares the two flags mutually
  // exclusive.
  f.Plan = o.isPlanned ? index::PlanSet : o.isUnplanned ? index::PlanUnset : index::PlanAny;
  // Naming a status or category lets closed Issues through, and that filter then decides. So
  // --status sets this without --all, while --label alone leaves it false and closed Issues stay
  // out.
  f.IsClosedIncluded = o.isAll || !o.statuses.empty() || !o.categories.empty();
  return f;
}

platform::Result<index::Filter> listFilter(app& a, const listOptions& o) {
  auto f = rowFilter(a, o);
  if (!f) return f;
  // Set here and not in rowFilter, because the outline uses rowFilter too and must see all
  // matches, not the first few.
  f->Limit = o.limit;
  if (!o.parent.empty()) {
    // The argument may be an id, an Alias or a prefix, so it is resolved to the full ID that the
    // filter compares with. A Parent that does not resolve fails the list instead of giving an
    // empty one.
    auto parent = resolveIssue(a, o.parent);
    if (!parent) return platform::Fail(parent.error());
    f->ParentID = parent->ID;
  }
  return f;
}

platform::Result<> checkTreeFlags(cmdline::Command& cmd, const listOptions& o) {
  if (!o.isTree) {
    // isGiven looks at whether the flag was set, not at its value, so --depth 0 without --tree is
    // refused even though 0 is the default.
    if (isGiven(cmd, "depth")) return platform::Fail(output::UsageErrorf("--{} needs --{}", "depth", "tree"));
    return {};
  }
  if (isGiven(cmd, "limit"))
    return platform::Fail(output::UsageErrorf("--{} cannot be combined with --{}", "limit", "tree"));
  // 0 asks for every level, so only a negative depth is an error.
  if (o.depth < 0) return platform::Fail(output::UsageErrorf("--{} must be {} (every level) or more", "depth", 0));
  return {};
}

platform::Result<> checkNamedFlags(cmdline::Command& cmd) {
  std::vector<const cmdline::Flag*> flags = cmd.OwnFlags();
  // Sorting by name makes the reported flag independent of the order OwnFlags returns: with --type
  // and --all both given, the message names --all.
  std::sort(flags.begin(), flags.end(), [](const cmdline::Flag* x, const cmdline::Flag* y) { return x->Name < y->Name; });
  // no-elsewhere is exempt because it only controls the added report, not which Issues are listed.
  for (const cmdline::Flag* f : flags)
    if (f->Changed && f->Name != "no-elsewhere")
      return platform::Fail(output::UsageErrorf("--{} cannot be combined with ids", f->Name));
  return {};
}

platform::Result<namedLookup> lookupNamedIssue(app& a, const std::string& arg) {
  // Matching uses the normalized name, while the output repeats arg as typed, so a caller can pair
  // each line with what was asked.
  const std::string name = tree::NormalizeArg(arg);
  namedLookup out;
  auto e = index::Resolve(*a.issueIndex, name);
  if (e) {
    // Resolve can succeed on a prefix, and this list answers only for exact names. If "log"
    // resolves to login-flow, neither the ID nor an Alias equals "log", so the answer is not
    // found, which tells the caller that "log" itself is still free.
    if (e->ID == name || std::find(e->Aliases.begin(), e->Aliases.end(), name) != e->Aliases.end()) {
      out.entry = std::move(*e);
      return out;
    }
    out.missing = missingIssueData(arg, "not_found", "");
    out.line = arg + "  not found";
    return out;
  }
  if (auto* u = platform::As<tree::UnusableError>(e.error())) {
    out.missing = missingIssueData(arg, "unusable", u->Path);
    out.line = arg + "  unusable " + u->Path;
  } else if (platform::Is(e.error(), tree::ErrDuplicate)) {
    out.missing = missingIssueData(arg, "duplicate", "");
    out.line = arg + "  duplicate";
  } else if (platform::Is(e.error(), tree::ErrNotFound) || platform::Is(e.error(), tree::ErrAmbiguous)) {
    // An ambiguous argument fits several Issues but is the exact name of none, so it is reported
    // like one that fits nothing.
    out.missing = missingIssueData(arg, "not_found", "");
    out.line = arg + "  not found";
  } else {
    // Other errors say nothing about this one argument, so they end the whole list instead of
    // becoming a line in it.
    return platform::Fail(e.error());
  }
  return out;
}

platform::Result<output::Result> listNamedResult(app& a, cmdline::Command& cmd, const std::vector<std::string>& args) {
  if (auto ok = checkNamedFlags(cmd); !ok) return platform::Fail(ok.error());
  output::Result r;
  r.Kind = "issue-list";
  json data = json::array();
  // Each argument adds exactly one item and one line, in the order given, and a repeated id is
  // answered again. An id that is not found is an answer too, so Failure stays unset.
  for (const std::string& arg : args) {
    auto found = lookupNamedIssue(a, arg);
    if (!found) return platform::Fail(found.error());
    if (found->entry) {
      data.push_back(issueData(*found->entry));
      r.Text += issueLines({*found->entry}, {});
    } else {
      data.push_back(std::move(found->missing));
      r.Text += found->line + "\n";
    }
  }
  r.Data = std::move(data);
  return r;
}

platform::Result<outline::Tree<index::Entry>> issueOutline(app& a, std::vector<index::Entry> entries,
                                                           const listOptions& o) {
  // Without row filters --all alone decides whether closed Issues appear, and no second query is
  // needed.
  if (!o.hasRowFilter()) return outline::Issues(std::move(entries), o.isAll);
  auto f = rowFilter(a, o);
  if (!f) return platform::Fail(f.error());
  auto ids = index::ListIDs(*a.issueIndex, *f);
  if (!ids) return platform::Fail(ids.error());
  std::unordered_map<std::string, bool> matched;
  for (std::string& id : *ids) matched.emplace(std::move(id), true);
  // Builds the outline with closed Issues included, because rowFilter has already decided which
  // closed ones match. Passing o.isAll here could drop a closed match of --status before Matching
  // sees it, or a closed ancestor that is needed as context.
  return outline::Issues(std::move(entries), true).Matching(matched);
}

platform::Result<output::Result> issueTreeResult(app& a, const listOptions& o) {
  index::Filter all;
  // Closed entries are fetched even without --all; issueOutline decides what is shown, and
  // issueTree::add needs closed children to count them.
  all.IsClosedIncluded = true;
  auto entries = index::List(*a.issueIndex, all);
  if (!entries) return platform::Fail(entries.error());
  auto outlined = issueOutline(a, std::move(*entries), o);
  if (!outlined) return platform::Fail(outlined.error());
  std::optional<index::Entry> start;
  if (!o.parent.empty()) {
    auto parent = resolveIssue(a, o.parent);
    if (!parent) return platform::Fail(parent.error());
    // start is a local copy that stays alive through the Rows loop, which gets a pointer to it.
    start = std::move(*parent);
  }
  issueTree t{std::move(*outlined), {}, json::array()};
  // A null start prints from the top. The loop appends to t.rows and t.items only and leaves
  // t.tree alone, which it is walking.
  for (const auto& row : t.tree.Rows(start ? &*start : nullptr, o.depth)) t.add(row);
  output::Result r;
  r.Kind = "issue-list";
  r.Text = renderOutline(t.rows);
  r.Data = std::move(t.items);
  return r;
}

platform::Result<output::Result> listResult(app& a, const listOptions& o) {
  // The outline leaves before listFilter runs, so neither the limit nor the direct-children filter
  // applies to it; there --parent sets the starting point instead.
  if (o.isTree) return issueTreeResult(a, o);
  auto f = listFilter(a, o);
  if (!f) return platform::Fail(f.error());
  auto entries = index::List(*a.issueIndex, *f);
  if (!entries) return platform::Fail(entries.error());
  output::Result r;
  r.Kind = "issue-list";
  json data = json::array();
  // Only the JSON output shows the data; a long list costs much to build.
  if (a.isJSON)
    for (const index::Entry& e : *entries) data.push_back(issueData(e));
  // In text mode this is an empty array whatever the list holds, so nothing later may count Issues
  // from Data.
  r.Data = std::move(data);
  std::vector<std::string> roots;
  for (const std::string& root : a.store->IssueRoots()) roots.push_back(a.store->Relative(root));
  r.Text = issueLines(*entries, roots);
  return r;
}

// The entry point when no ids are given. With ids these checks are not needed, since
// checkNamedFlags already refuses --tree, --depth and --limit.
platform::Result<output::Result> listFlaggedResult(app& a, cmdline::Command& cmd, const listOptions& o) {
  if (auto ok = checkTreeFlags(cmd, o); !ok) return platform::Fail(ok.error());
  return listResult(a, o);
}

std::unique_ptr<Command> newListCommand(app& a) {
  auto cmd = newCommand("list [<id>...]", "List issues; without flags, every issue that is not closed");
  cmd->Long =
      "List Issues one per line with id, status, priority and title, each child indented below its Parent.\n\n"
      "Without flags it lists every Issue that is not closed; --all includes closed ones, and the filters (--status, "
      "--category, --label, --type, --priority, --parent, --plan and more) narrow the list.\n\n"
      "--tree prints the Issue outline instead: each Parent with its closed/total children, --depth levels deep. "
      "With --tree the filters but --limit and --parent (which starts the outline) keep the matching Issues and "
      "their ancestors, an ancestor that does not match ending in [context]; --status and --category decide by "
      "themselves whether closed Issues match, the other filters follow --all.\n\n"
      "Given ids, it prints one line per id, in the order given: the Issue whose exact id or Alias it is, closed "
      "ones included, or the id marked not found, so one call answers each id's status and whether an id is still "
      "free; the exit code is 0 either way.\n\n"
      "A prefix of an id is not found here; an id only an invalid file claims is marked unusable with that file's "
      "path, and one that two files claim duplicate. Ids take no flag but --no-elsewhere.\n\n"
      "Changes to Issues on other branches are reported as Elsewhere unless --no-elsewhere is given.";
  cmd->Example =
      "  dornic list                     # every issue that is not closed\n"
      "  dornic list login-flow new-idea # each id's status, or not found\n"
      "  dornic list --label owner-run   # open issues carrying a label\n"
      "  dornic list --all --type bug    # every bug, closed ones included\n"
      "  dornic list --tree --depth 2    # the outline, two levels deep\n"
      "  dornic list --tree --status open  # open issues, ancestors marked [context]";
  cmd->Args = cmdline::ArbitraryArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // The flags below store raw pointers into this object. The Run closure holds a shared copy,
  // which keeps the targets alive after this function returns.
  auto o = std::make_shared<listOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.StringSlice("status", &o->statuses, "only issues with one of these statuses (includes closed ones)");
  f.StringSlice("category", &o->categories, "only issues in one of these categories (includes closed ones)");
  f.StringSlice("label", &o->labels, "only issues carrying every one of these labels");
  f.StringSlice("no-label", &o->noLabels, "only issues carrying none of these labels");
  f.StringSlice("type", &o->types, "only issues of one of these types");
  f.IntSlice("priority", &o->priorities, "only issues with one of these priorities");
  f.String("parent", &o->parent, "",
           "only the direct children of this issue (id, alias or prefix); with --tree, this issue first, then its "
           "subtree");
  f.String("plan", &o->plan, "", "only issues whose plan contains this text");
  f.Bool("planned", &o->isPlanned, false, "only issues whose plan field is set");
  f.Bool("unplanned", &o->isUnplanned, false, "only issues whose plan field is not set");
  f.Bool("all", &o->isAll, false, "include closed issues");
  f.Int("limit", &o->limit, 0, "list at most this many issues (0: all)");
  f.Bool("no-elsewhere", &o->isElsewhereSkipped, false, "skip the report of issue changes on other branches");
  f.Bool("tree", &o->isTree, false,
         "print the issue outline: each parent with its closed/total children, closed issues left out unless --all; "
         "with row filters, the matches and their ancestors");
  f.Int("depth", &o->depth, 0, "with --tree, levels below the top (or below --parent) to print; 0 prints every level");
  cmd->MarkFlagsMutuallyExclusive({"planned", "unplanned"});
  cmd->ValidArgs = completeIssueIDs(-1);
  completeFlag(a, *cmd, "status", commaSeparated(completeStatuses(isAnyCategory)));
  completeFlag(a, *cmd, "category", commaSeparated(completeCategories()));
  completeFlag(a, *cmd, "type", commaSeparated(completeTypes()));
  completeFlag(a, *cmd, "parent", completeIDValue(issueIDs));
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // The options are read here, after parsing has filled them in; at construction they still hold
    // their defaults.
    auto r = args.empty() ? listFlaggedResult(a, c, *o) : listNamedResult(a, c, args);
    if (!r) return platform::Fail(r.error());
    return emit(a, c, addElsewhere(a, std::move(*r), o->isElsewhereSkipped, a.store->IssuesPathspec()));
  });
  return cmd;
}

}  // namespace dornic::cli
