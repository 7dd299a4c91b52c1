/*
 * Computes status changes on a copy of the Issue, so a refusal leaves the caller's record as it
 * was. Each function looks up the category of the current status, the requested one or both, and
 * hands a broken rule to refuse, which packs it into a StatusError. The checks run in a fixed
 * order and the first that fails decides the error.
 */
#include "issue/status.h"

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::issue {

namespace {

using config::Category;

bool isClosed(std::optional<Category> c) { return c && config::IsClosed(*c); }

// status is the one at fault: the current status when the Issue may not leave it, the requested
// one when it may not be entered. The rule ends up in Err, so a caller can match the sentinel.
std::unexpected<platform::Error> refuse(std::string_view status, std::optional<Category> category,
                                        const platform::Error& rule) {
  return platform::Fail(platform::Error::Make<StatusError>(std::string(status), category, rule));
}

}  // namespace

std::string StatusError::Message() const {
  std::string_view category = Category ? config::CategoryName(*Category) : std::string_view();
  return fmt::format("status {} is in the {} category: {}", platform::Quote(Status), category, Err.Message());
}

platform::Result<Issue> SetStatus(const Issue& rec, const config::Config& cfg, std::string_view to) {
  // Comes before the closed check, so setting a closed Issue to the status it already has
  // succeeds.
  if (to == rec.Status) return rec;
  auto current = cfg.CategoryOf(rec.Status);
  if (isClosed(current)) return refuse(rec.Status, current, ErrLeavesClosed);
  auto next = cfg.CategoryOf(to);
  if (isClosed(next)) return refuse(to, next, ErrEntersClosed);
  if (rec.IsStanding && next == Category::Doing) return refuse(to, next, ErrStanding);
  Issue out = rec;
  out.Status = std::string(to);
  return out;
}

platform::Result<Issue> Close(const Issue& rec, const config::Config& cfg, std::string_view status,
                              std::string_view reason, std::chrono::sys_seconds at) {
  auto current = cfg.CategoryOf(rec.Status);
  if (isClosed(current)) return refuse(rec.Status, current, ErrAlreadyClosed);
  // An undeclared status has no category, so it is refused here as not closed.
  auto closing = cfg.CategoryOf(status);
  if (!isClosed(closing)) return refuse(status, closing, ErrNotClosed);
  if (rec.IsStanding) return refuse(status, closing, ErrStanding);
  Issue out = rec;
  out.Status = std::string(status);
  out.Closed = at;
  out.Reason = std::string(reason);
  return out;
}

platform::Result<Issue> Reopen(const Issue& rec, const config::Config& cfg, std::string_view status,
                               std::string_view reason, const AuthorFunc& author, const platform::Time& at) {
  auto current = cfg.CategoryOf(rec.Status);
  if (!isClosed(current)) return refuse(rec.Status, current, ErrNotClosed);
  auto next = cfg.CategoryOf(status);
  if (isClosed(next)) return refuse(status, next, ErrEntersClosed);
  // Asked for after both checks, so a refused reopening never calls author.
  auto name = author();
  if (!name) return platform::Fail(name.error());
  Issue out = rec;
  out.Status = std::string(status);
  out.Closed = std::nullopt;
  out.Reason.clear();
  return out.AppendLog(at, *name, fmt::format("reopened: {}", reason));
}

platform::Result<Issue> SetStanding(const Issue& rec, const config::Config& cfg, bool standing) {
  if (standing) {
    auto current = cfg.CategoryOf(rec.Status);
    // An undeclared status passes: nullopt equals no category and isClosed is false for it.
    if (current == Category::Doing || isClosed(current)) return refuse(rec.Status, current, ErrStandingNotOpen);
  }
  Issue out = rec;
  out.IsStanding = standing;
  return out;
}

}  // namespace dornic::issue
