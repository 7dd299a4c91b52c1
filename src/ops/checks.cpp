/*
 * Compares single request values with the configuration or with fixed limits. Each check either
 * succeeds or answers a ValueError built by valueError, which carries the field, the refused
 * value, the valid choices where they can be listed, and the underlying cause. The checks share no
 * state, so callers choose their order.
 */
#include "ops/checks.h"

#include <fmt/format.h>

#include "issue/issue.h"
#include "ops/errors.h"
#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

namespace {

platform::Error valueError(std::string field, std::string_view value, std::vector<std::string> valid,
                           platform::Error err) {
  return platform::Error::Make<ValueError>(std::move(field), std::string(value), std::move(valid), std::move(err));
}

}  // namespace

Result<> CheckStatus(const config::Config& cfg, std::string_view status) {
  // Filled while searching, so it is complete exactly when no status matched and the error needs
  // it.
  std::vector<std::string> valid;
  for (const config::Status& s : cfg.Statuses) {
    if (s.Name == status) return {};
    valid.push_back(fmt::format("{} ({})", s.Name, config::CategoryName(s.Category)));
  }
  return Fail(valueError("status", status, std::move(valid), ErrUndeclaredStatus));
}

Result<> CheckType(const config::Config& cfg, std::string_view type) {
  for (const std::string& t : cfg.Types)
    if (t == type) return {};
  return Fail(valueError("type", type, cfg.Types, ErrUndeclaredType));
}

Result<> CheckPriority(std::int64_t priority) {
  if (priority >= issue::MinPriority && priority <= issue::MaxPriority) return {};
  std::vector<std::string> valid;
  for (std::int64_t p = issue::MinPriority; p <= issue::MaxPriority; ++p) valid.push_back(std::to_string(p));
  return Fail(valueError("priority", std::to_string(priority), std::move(valid), ErrPriorityRange));
}

Result<> CheckPlan(const config::Config& cfg, std::string_view plan) {
  if (plan.empty()) return {};
  if (auto ok = cfg.ValidatePlanName(plan); !ok) return Fail(valueError("plan", plan, {}, ok.error()));
  return {};
}

Result<> CheckExt(const std::map<std::string, std::string>& set, const std::vector<std::string>& unset) {
  // The map iterates in key order, so which failure comes first does not depend on the order of
  // insertion.
  for (const auto& [key, value] : set) {
    if (!issue::IsExtKey(key)) return Fail(valueError("ext", key, {}, ErrExtKey));
    // The error names the key and not the oversized value. The limit counts bytes, so a two-byte
    // UTF-8 character uses two.
    if (value.size() > MaxExtValueBytes) return Fail(valueError("ext", key, {}, ErrExtValueSize));
  }
  for (const std::string& key : unset)
    if (!issue::IsExtKey(key)) return Fail(valueError("ext", key, {}, ErrExtKey));
  return {};
}

Result<> CheckAuthor(std::string_view author) {
  if (author.empty()) return {};
  // Decoded as a rune because white space may take several bytes in UTF-8. Only the first
  // character is tested for it: "Ann Lee" passes, " Ann" does not.
  bool isRefused = platform::IsSpace(platform::DecodeRune(author).value) ||
                   author.find_first_of(":\r\n") != std::string_view::npos;
  if (isRefused) return Fail(valueError("author", author, {}, ErrLogAuthor));
  return {};
}

}  // namespace dornic::ops
