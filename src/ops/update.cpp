/*
 * Applies one request that may change many parts of an Issue at once. UpdateIssue refuses an empty
 * request, checks the values, reads the extra text to append, and only then has EditIssue run
 * applyUpdate on the record. The parts are built up on a copy, so a failure at any step yields an
 * error and no half-changed record.
 */
#include "ops/update.h"

#include "edit/edit.h"
#include "issue/status.h"
#include "ops/ops.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

// Presence counts, not content: a Plan holding the empty text or an IsStanding of false is still a
// change. A new field must be added here too, or an update carrying only that field is refused
// with ErrNoChange.
bool IssueUpdate::IsEmpty() const {
  return !Title && !Status && !Type && !Priority && !Plan && !IsStanding && AddLabels.empty() &&
         RemoveLabels.empty() && Replacements.empty() && Appends.empty() && SetExt.empty() && UnsetExt.empty() &&
         !AppendText;
}

Result<std::string> EditBody(std::string_view body, const std::vector<Replacement>& replacements,
                             const std::vector<std::string>& appends) {
  std::string out(body);
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    auto replaced = edit::ReplaceBody(out, replacements[i].Old, replacements[i].New);
    // The index is passed as counted here, from 0. Earlier replacements live only in the local
    // copy, so they are dropped with it.
    if (!replaced) return Fail(platform::Error::Make<ReplacementError>(i, replacements[i].Old, replaced.error()));
    out = std::move(*replaced);
  }
  for (const std::string& text : appends) out = edit::AppendBody(out, text);
  return out;
}

std::map<std::string, std::string> editExt(const std::map<std::string, std::string>& ext,
                                           const std::map<std::string, std::string>& set,
                                           const std::vector<std::string>& unset) {
  if (set.empty() && unset.empty()) return ext;
  std::map<std::string, std::string> out = ext;
  for (const auto& [key, value] : set) out[key] = value;
  // Runs after the sets, so a key in both lists ends up absent: ext {a:1} with b set to 2 and b
  // unset gives {a:1}. Unsetting a key that is not there does nothing.
  for (const std::string& key : unset) out.erase(key);
  return out;
}

Result<> CheckIssueUpdate(const config::Config& cfg, const IssueUpdate& update) {
  if (update.Plan)
    if (auto ok = CheckPlan(cfg, *update.Plan); !ok) return ok;
  if (update.Status)
    if (auto ok = CheckStatus(cfg, *update.Status); !ok) return ok;
  if (update.Type)
    if (auto ok = CheckType(cfg, *update.Type); !ok) return ok;
  if (update.Priority)
    if (auto ok = CheckPriority(*update.Priority); !ok) return ok;
  // Called even when both are empty. Title, labels and body texts get no check in this function.
  return CheckExt(update.SetExt, update.UnsetExt);
}

Result<issue::Issue> applyUpdate(const config::Config& cfg, const IssueUpdate& update, const issue::Issue& rec) {
  issue::Issue out = rec;
  // Standing goes first, so that SetStatus below judges the record with its new standing, not the
  // old one.
  if (update.IsStanding) {
    auto standing = issue::SetStanding(out, cfg, *update.IsStanding);
    if (!standing) return Fail(standing.error());
    out = std::move(*standing);
  }
  if (update.Status) {
    auto moved = issue::SetStatus(out, cfg, *update.Status);
    if (!moved) return Fail(moved.error());
    out = std::move(*moved);
  }
  // Plain assignments with no check of their own: the values must have passed CheckIssueUpdate, as
  // they have when UpdateIssue is the caller.
  if (update.Title) out.Title = *update.Title;
  if (update.Type) out.Type = *update.Type;
  if (update.Priority) out.Priority = *update.Priority;
  if (update.Plan) out.Plan = *update.Plan;
  out.Labels = edit::List(out.Labels, update.AddLabels, update.RemoveLabels);
  out.Ext = editExt(out.Ext, update.SetExt, update.UnsetExt);
  // Unlike the assignments above this can fail, so the body is replaced only once all replacements
  // have succeeded.
  auto body = EditBody(out.Body, update.Replacements, update.Appends);
  if (!body) return Fail(body.error());
  out.Body = std::move(*body);
  return out;
}

nodestore::Edited Ops::UpdateIssue(std::string_view ref, std::string_view ifMatch, const IssueUpdate& update) const {
  if (update.IsEmpty()) return {{}, ErrNoChange};
  const config::Config& cfg = store_.Config;
  if (auto ok = CheckIssueUpdate(cfg, update); !ok) return {{}, ok.error()};
  // The request is const, so the text read goes into a copy. It lands after the given appends:
  // {"x"} and a source yielding "y" become {"x", "y"}.
  IssueUpdate full = update;
  if (update.AppendText) {
    // Read once and outside the edit function, after the cheap checks, so a refused update never
    // consumes the source.
    auto text = update.AppendText();
    if (!text) return {{}, text.error()};
    full.Appends.push_back(std::move(*text));
  }
  return EditIssue(ref, ifMatch, [&](const issue::Issue& rec) { return applyUpdate(cfg, full, rec); });
}

}  // namespace dornic::ops
