/*
 * Judges the --reason and --status a command was given, and words the refusals of a status change.
 * Whether a flag was given is read from the parsed flag set, so a default value is not mistaken
 * for input. targetStatus holds the rule for the status; targetStatusCheck runs the same rule
 * early and keeps only its verdict, so a caller that needs the name calls targetStatus itself.
 */
#include "cli/status_rules.h"

#include "cli/failures.h"
#include "issue/status.h"
#include "ops/checks.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

// Changed tells a typed flag from one left at its default, so --status "" counts as given; a name
// the command does not declare counts as not given.
bool isFlagGiven(cmdline::Command& cmd, std::string_view name) {
  const cmdline::Flag* f = cmd.Flags().Lookup(name);
  return f && f->Changed;
}

std::string categoryName(const std::optional<config::Category>& c) {
  return c ? std::string(config::CategoryName(*c)) : std::string();
}

// The empty string is blank too: find_first_not_of finds nothing in it and returns npos, just as
// for a run of spaces.
bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

}  // namespace

platform::Result<> requireReason(cmdline::Command& cmd, std::string_view reason) {
  if (!isFlagGiven(cmd, "reason")) return platform::Fail(output::UsageErrorf("{} needs --{} <text>", cmd.Name(), "reason"));
  if (isBlank(reason)) return platform::Fail(invalidErrorf("--{} is empty; say why", "reason"));
  return {};
}

platform::Result<std::string> targetStatus(cmdline::Command& cmd, std::string_view given, const config::Config& cfg,
                                           const std::vector<config::Category>& allowed) {
  if (!isFlagGiven(cmd, "status")) {
    // Configuration order decides among the statuses of the first allowed category; the later
    // categories are not tried when it has none. allowed must not be empty, since its front is
    // read without a test.
    for (const config::Status& s : cfg.Statuses)
      if (s.Category == allowed.front()) return s.Name;
    return std::string();
  }
  if (auto ok = ops::CheckStatus(cfg, given); !ok) return platform::Fail(valueFailure(ok.error(), refusal::invalid));
  const std::optional<config::Category> category = cfg.CategoryOf(given);
  // The status is known to be declared by now, so what is left to refuse is one of the wrong
  // category; the message lists every allowed category.
  if (!category || std::find(allowed.begin(), allowed.end(), *category) == allowed.end()) {
    std::vector<std::string> names;
    for (config::Category c : allowed) names.emplace_back(config::CategoryName(c));
    return platform::Fail(invalidErrorf("status {} is in the {} category; {} takes a status in the {} categories",
                                        platform::Quote(given), categoryName(category), cmd.Name(),
                                        platform::FormatList(names)));
  }
  return std::string(given);
}

valueCheck targetStatusCheck(std::shared_ptr<const std::string> given, std::vector<config::Category> allowed) {
  // The string is shared and read when the check runs, not when it is built, so a value stored in
  // between is the one judged.
  return [given = std::move(given), allowed = std::move(allowed)](
             const store::Store& st, cmdline::Command& cmd, const std::vector<std::string>&) -> platform::Result<> {
    if (auto status = targetStatus(cmd, *given, st.Config, allowed); !status) return platform::Fail(status.error());
    return {};
  };
}

output::Error statusChangeFailure(std::string_view id, const platform::Error& err) {
  const std::string shown = id.empty() ? std::string("<id>") : std::string(id);
  auto* se = platform::As<issue::StatusError>(err);
  // Without a StatusError there is no status or category to name, so the error is retold as it
  // stands.
  if (!se) return output::Retold(err);
  const std::string status = platform::Quote(se->Status);
  const std::string category = categoryName(se->Category);
  output::Error out;
  // A Hint is set where another dornic command gets past the refusal; ErrNotClosed and
  // ErrStandingNotOpen carry a message alone.
  if (platform::Is(err, issue::ErrLeavesClosed)) {
    out = invalidErrorf("status {} is closed; only a reopen moves the issue out of it", status);
    out.Hint = fmt::format("dornic reopen {} --{} <text>", shown, "reason");
  } else if (platform::Is(err, issue::ErrEntersClosed)) {
    out = invalidErrorf("status {} is in the {} category; only a close moves the issue into it", status, category);
    out.Hint = fmt::format("dornic close {} --{} <text>", shown, "reason");
  } else if (platform::Is(err, issue::ErrNotClosed)) {
    out = invalidErrorf(
        "status {} is in the {} category, so the issue is not closed; only a closed issue can be reopened", status,
        category);
  } else if (platform::Is(err, issue::ErrStanding)) {
    out = invalidErrorf("the issue is standing: it only groups its children and is never claimed or closed");
    out.Hint = fmt::format("dornic update {} --{}", shown, "no-standing");
  } else if (platform::Is(err, issue::ErrStandingNotOpen)) {
    out = invalidErrorf(
        "status {} is in the {} category; only an issue that is neither closed nor in the doing category can be "
        "marked standing",
        status, category);
  } else {
    out = output::Retold(err);
  }
  return out;
}

}  // namespace dornic::cli
