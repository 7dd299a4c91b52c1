#pragma once
// The failure of a command: an error code, a message, the file and line it
// concerns, did-you-mean proposals, the accepted values and a hint, plus the
// marks that decide the exit code and whether it was already written. An
// Error travels through any layer inside a platform::Error (the conversion
// below), so AsError finds it however deeply it was wrapped.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error.h"

namespace dornic::output {

// The six error codes.
inline constexpr std::string_view CodeNotFound = "not_found";
inline constexpr std::string_view CodeExists = "exists";
inline constexpr std::string_view CodeInvalid = "invalid";
inline constexpr std::string_view CodeConflict = "conflict";
inline constexpr std::string_view CodeLocked = "locked";
inline constexpr std::string_view CodeNotInitialized = "not_initialized";

// Exit codes of the process.
inline constexpr int ExitOK = 0;
inline constexpr int ExitError = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitNotFound = 3;
inline constexpr int ExitNothingReady = 4;

// The hint of a code when a failure has none of its own ("" for a code
// without one). "dornic <command>" in it stands for the failing command.
std::string_view defaultHint(std::string_view code);

class Error {
 public:
  std::string Code;
  std::string Message;  // lower-case, no final period
  std::string Path;     // working-tree relative, forward slashes; empty for none
  int Line = 0;         // 1-based; 0 for none
  std::string Suggestion;
  std::vector<std::string> Suggestions;
  std::vector<std::string> Valid;
  std::string Hint;  // empty: the code's default hint

  // The one-line text: "path:line: message", "path: message" or the message.
  std::string Text() const;
  // Usage 2, nothing ready 4, not_found and locked 3, anything else 1.
  int ExitCode() const;
  // A copy naming the failing command, unless one is named already.
  Error WithCommand(std::string_view commandPath) const;
  // The hint to show: Hint or the code's default (none for a failed or
  // full device, see AsError), with every "dornic <command>" replaced by the
  // command path ("dornic" when none is named).
  std::string hintText() const;

  const std::string& CommandPath() const { return commandPath; }
  bool IsUsage() const { return isUsage; }
  bool IsNothingReady() const { return isNothingReady; }
  bool IsRendered() const { return isRendered; }
  // Whether the failure is a failed or full disk or device (see AsError).
  bool IsDeviceFailure() const { return isDeviceFailure; }

  // The failure as an error value of the platform, answering As<Failure>.
  operator platform::Error() const;  // NOLINT: the conversion is the point

 private:
  friend Error Rendered(const Error& err);
  friend Error AsError(const platform::Error& err);
  friend Error typedFailure(const platform::Error& err);
  friend Error Retold(std::string_view code, std::string message, const Error& from);
  template <class... Args>
  friend Error UsageErrorf(fmt::format_string<Args...> format, Args&&... args);
  template <class... Args>
  friend Error NothingReadyErrorf(fmt::format_string<Args...> format, Args&&... args);

  std::string commandPath;
  bool isUsage = false;
  bool isNothingReady = false;
  bool isRendered = false;
  // The failure is a failed or full disk or device, which no usage text
  // mends: it has no default hint.
  bool isDeviceFailure = false;
};

// The node that carries an Error inside a platform::Error chain.
class Failure : public platform::ErrorValue {
 public:
  explicit Failure(Error err) : err(std::move(err)) {}
  std::string Message() const override { return err.Text(); }
  Error err;
};

template <class... Args>
Error Errorf(std::string_view code, fmt::format_string<Args...> format, Args&&... args) {
  Error e;
  e.Code = std::string(code);
  e.Message = fmt::format(format, std::forward<Args>(args)...);
  return e;
}

// Code "invalid", marked as a usage error (exit code 2).
template <class... Args>
Error UsageErrorf(fmt::format_string<Args...> format, Args&&... args) {
  Error e = Errorf(CodeInvalid, format, std::forward<Args>(args)...);
  e.isUsage = true;
  return e;
}

// Code "not_found", marked as the nothing-ready outcome (exit code 4).
template <class... Args>
Error NothingReadyErrorf(fmt::format_string<Args...> format, Args&&... args) {
  Error e = Errorf(CodeNotFound, format, std::forward<Args>(args)...);
  e.isNothingReady = true;
  return e;
}

// The Error that err is or wraps anywhere in its chain; otherwise a new
// "invalid" Error with err's text (not a usage error), without a default
// hint when err answers to platform::ErrDeviceFailed (an input/output
// error, a full disk or quota). err must be set.
Error AsError(const platform::Error& err);
// A failure told again in other words: a new Error of code and message
// that keeps from's hint and its mark of a failed or full device, and
// nothing else of it (path, line, proposals and the other marks are the
// caller's to set).
Error Retold(std::string_view code, std::string message, const Error& from);
// err's whole text told again as an "invalid" Error, keeping the hint and
// the device mark of AsError(err).
Error Retold(const platform::Error& err);
// err itself when it is an Error at the top of its chain; otherwise a usage
// error with err's whole text, without a default hint as AsError's. err
// must be set.
Error typedFailure(const platform::Error& err);
// The command-line failure of opening or creating the store: a located
// config.yaml error keeps its path and line; a missing store is
// "not_initialized" without "; run dornic init"; outside a repository the
// hint says to run from inside it; a refused store directory hints what
// to do with it; any other failure is AsError's.
Error StoreFailure(const platform::Error& err);
// No error for none; otherwise typedFailure(err) naming commandPath unless a
// command is named already.
platform::Error InCommand(const platform::Error& err, std::string_view commandPath);
// A copy marked as written.
Error Rendered(const Error& err);

}  // namespace dornic::output
