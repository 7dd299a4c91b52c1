/*
 * Turns a NewIssue request into a stored Issue. CreateIssue checks the plain values, resolves the
 * dependencies to ids, and then gives the store a callback that builds the record and its body.
 * CheckNewRecord runs the same newRecord step, so a caller can meet its refusals without creating
 * anything.
 */
#include "ops/create.h"

#include <algorithm>

#include "edit/edit.h"
#include "issue/status.h"
#include "ops/ops.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

namespace {

// The new record without its body, the configuration's defaults applied.
Result<issue::Issue> newRecord(const config::Config& cfg, const NewIssue& req, const std::vector<std::string>& deps) {
  std::string status = req.Status;
  if (status.empty()) status = cfg.DefaultStatus(config::Category::Todo).value_or("");
  // An unknown status has no category and passes here; CheckNewIssue is what refuses an undeclared
  // name given in the request.
  auto category = cfg.CategoryOf(status);
  if (category && config::IsClosed(*category))
    return Fail(platform::Error::Make<issue::StatusError>(status, category, ErrCreatedClosed));

  issue::Issue rec;
  rec.Title = req.Title;
  rec.Status = status;
  rec.Type = req.Type;
  if (rec.Type.empty()) {
    // Types {bug, task} give "task", {bug, chore} give "bug", and an empty list leaves the type
    // empty.
    bool hasTask = std::find(cfg.Types.begin(), cfg.Types.end(), "task") != cfg.Types.end();
    rec.Type = hasTask ? "task" : (cfg.Types.empty() ? "" : cfg.Types.front());
  }
  rec.Priority = req.Priority.value_or(issue::DefaultPriority);
  rec.Labels = edit::List({}, req.Labels, {});
  rec.Deps = deps;
  rec.Plan = req.Plan;
  rec.Ext = req.Ext;
  rec.Created = req.Created;
  // Comes after the status is set, since SetStanding judges the record by it; the record it
  // answers replaces this one.
  if (req.IsStanding) {
    auto standing = issue::SetStanding(rec, cfg, true);
    if (!standing) return Fail(standing.error());
    rec = std::move(*standing);
  }
  return rec;
}

// What the build made besides the record: the body, for IsBodyEmpty.
Result<issue::Issue> buildIssue(const config::Config& cfg, const NewIssue& req, const std::vector<std::string>& deps,
                                std::string& body) {
  // Built before the body source is called, so a refused record never consumes the text.
  auto made = newRecord(cfg, req, deps);
  if (!made) return Fail(made.error());
  issue::Issue rec = std::move(*made);
  std::string text;
  if (req.Body) {
    auto got = req.Body();
    if (!got) return Fail(got.error());
    text = std::move(*got);
  }
  // Written through the caller's reference, so CreateIssue can still examine the body once the
  // record has been handed over. On an earlier failure it stays untouched.
  body = newIssueBody(text, static_cast<bool>(req.Body), req.Why, req.Acceptance);
  rec.Body = body;
  return rec;
}

}  // namespace

// An empty status or type is skipped and not refused, because newRecord fills in the default
// later.
Result<> CheckNewIssue(const config::Config& cfg, const NewIssue& req) {
  if (auto ok = CheckPlan(cfg, req.Plan); !ok) return ok;
  if (!req.Status.empty())
    if (auto ok = CheckStatus(cfg, req.Status); !ok) return ok;
  if (!req.Type.empty())
    if (auto ok = CheckType(cfg, req.Type); !ok) return ok;
  if (req.Priority)
    if (auto ok = CheckPriority(*req.Priority); !ok) return ok;
  return CheckExt(req.Ext, {});
}

Result<> CheckNewRecord(const config::Config& cfg, const NewIssue& req) {
  // Passes no dependencies: newRecord only copies them, so they cannot change the outcome.
  if (auto made = newRecord(cfg, req, {}); !made) return Fail(made.error());
  return {};
}

std::string newIssueBody(std::string_view text, bool isTextGiven, std::string_view why,
                         const std::vector<std::string>& criteria) {
  std::string body;
  if (isTextGiven) body = edit::AppendBody(body, text);
  // A why or criterion of white space alone says nothing: it adds no
  // section, so an Issue given only such values still counts as bodiless.
  if (!edit::IsBlank(why)) body = edit::AppendBody(body, "## Why\n\n" + std::string(why));
  std::string bullets;
  for (const std::string& c : criteria) {
    // Skipped before the separator is added, so {"a", " ", "b"} gives "- a\n- b" with no gap.
    if (edit::IsBlank(c)) continue;
    if (!bullets.empty()) bullets += "\n";
    bullets += "- " + c;
  }
  if (!bullets.empty()) body = edit::AppendBody(body, "## Acceptance\n\n" + bullets);
  return body;
}

Result<std::vector<std::string>> Ops::resolveNewDeps(const std::vector<std::string>& refs) const {
  std::vector<std::string> ids;
  for (const std::string& ref : refs) {
    if (ref.empty()) continue;
    // Made anew for each reference around the ids gathered so far. An alias and an id of the same
    // Issue thus add one entry, in the order of first mention, and the first reference that fails
    // ends the whole resolution.
    reflist::List list{"", ids, [this](const std::string& arg) { return ResolveIssueID(arg); },
                       [](std::string_view entry) { return std::optional<std::string>(std::string(entry)); },
                       nullptr};
    auto added = list.Add(ref);
    if (!added) return Fail(added.error());
    if (!added->IsPresent) ids.push_back(added->ID);
  }
  return ids;
}

Result<CreateResult> Ops::CreateIssue(const NewIssue& req) const {
  const config::Config& cfg = store_.Config;
  if (auto ok = CheckNewIssue(cfg, req); !ok) return Fail(ok.error());
  auto deps = resolveNewDeps(req.Deps);
  if (!deps) return Fail(deps.error());
  // Declared outside the callback, which fills it during Create; the blank test below reads it
  // afterwards.
  std::string body;
  auto created = issues().Create(req.ID, req.Parent, [&]() { return buildIssue(cfg, req, *deps, body); });
  if (!created) return Fail(created.error());
  // The plan is looked up only after the Issue exists, so a missing one is reported with the
  // result and does not stop the creation.
  return CreateResult{std::move(created->Written), std::move(created->Problems), edit::IsBlank(body),
                      MissingPlan(req.Plan)};
}

}  // namespace dornic::ops
