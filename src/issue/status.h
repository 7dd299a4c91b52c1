#pragma once
// The four changes that move an Issue between the categories of its statuses
// or mark it standing. Each enforces one rule of the Issue life cycle: only
// Close enters a closed category (done, dropped), only Reopen leaves one, a
// standing Issue is never claimed (doing) or closed, and only an Issue outside
// doing and the closed categories becomes standing. An undeclared status has
// no category and counts as open; validation refuses it before any write.
// Each returns a changed copy or a StatusError; the record given never changes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "issue/issue.h"
#include "platform/error.h"
#include "platform/rfc3339.h"

namespace dornic::issue {

inline const platform::Error ErrLeavesClosed = platform::New("only reopen moves an issue out of a closed category");
inline const platform::Error ErrEntersClosed = platform::New("only close moves an issue into a closed category");
inline const platform::Error ErrStanding = platform::New("a standing issue is never claimed or closed");
inline const platform::Error ErrAlreadyClosed = platform::New("the issue is already closed");
inline const platform::Error ErrNotClosed = platform::New("the status is not in a closed category");
inline const platform::Error ErrStandingNotOpen =
    platform::New("only an issue outside the doing and closed categories can be marked standing");

// A refused change: the status refused (the current or the requested one),
// its category (nullopt for an undeclared status) and the rule's sentinel.
// "status %q is in the %s category: %v"; it answers to Err.
class StatusError : public platform::ErrorValue {
 public:
  StatusError(std::string status, std::optional<config::Category> category, platform::Error err)
      : Status(std::move(status)), Category(category), Err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {Err}; }

  std::string Status;
  std::optional<config::Category> Category;
  platform::Error Err;
};

// The author of a Log entry, asked for only when a reopening is allowed.
using AuthorFunc = std::function<platform::Result<std::string>()>;

// Moves the Issue to status to among the open categories. The status it
// already has is accepted unchanged.
platform::Result<Issue> SetStatus(const Issue& rec, const config::Config& cfg, std::string_view to);

// Closes the Issue with a closed status, setting Closed and Reason as given.
platform::Result<Issue> Close(const Issue& rec, const config::Config& cfg, std::string_view status,
                              std::string_view reason, std::chrono::sys_seconds at);

// Reopens a closed Issue to an open status: clears Closed and Reason and
// logs "reopened: <reason>" by the author, dated at. The author function's
// failure is returned unchanged.
platform::Result<Issue> Reopen(const Issue& rec, const config::Config& cfg, std::string_view status,
                               std::string_view reason, const AuthorFunc& author, const platform::Time& at);

// Marks or unmarks the Issue standing; marking needs a status outside doing
// and the closed categories (or an undeclared one).
platform::Result<Issue> SetStanding(const Issue& rec, const config::Config& cfg, bool standing);

}  // namespace dornic::issue
