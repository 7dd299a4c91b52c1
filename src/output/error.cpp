/*
 * Builds, converts and words the failures that commands report. A platform::Error coming up from
 * below is turned into an Error by AsError, typedFailure or StoreFailure, which differ in how far
 * they look down the chain and which code and hint they give. InCommand then adds the command's
 * name and puts the result back into a platform::Error. The hint is worked out only when asked
 * for, so a name added late still shows in it.
 */
#include "output/error.h"

#include "config/config.h"
#include "store/store.h"

namespace dornic::output {

namespace {

constexpr std::string_view commandPlaceholder = "dornic <command>";

// The search resumes behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, as an empty one matches everywhere and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string_view defaultHint(std::string_view code) {
  if (code == CodeNotFound) return "dornic search <text>";
  if (code == CodeExists || code == CodeConflict) return "dornic show <id>";
  if (code == CodeInvalid) return "dornic <command> --help";
  if (code == CodeLocked) return "dornic lock status";
  if (code == CodeNotInitialized) return "dornic init";
  return "";
}

std::string Error::Text() const {
  // Without a path the line number is left out as well, even when it is set.
  if (Path.empty()) return Message;
  if (Line > 0) return fmt::format("{}:{}: {}", Path, Line, Message);
  return fmt::format("{}: {}", Path, Message);
}

int Error::ExitCode() const {
  // The marks are tested before the code: a nothing-ready failure carries CodeNotFound and would
  // otherwise exit with 3 instead of 4.
  if (isUsage) return ExitUsage;
  if (isNothingReady) return ExitNothingReady;
  if (Code == CodeNotFound || Code == CodeLocked) return ExitNotFound;
  return ExitError;
}

Error Error::WithCommand(std::string_view path) const {
  Error e = *this;
  // The first name given stays, so an outer command cannot rename a failure that an inner one has
  // named.
  if (e.commandPath.empty()) e.commandPath = std::string(path);
  return e;
}

std::string Error::hintText() const {
  // A hint of its own is shown even for a device failure; only the default is held back. With the
  // path "dornic show", the default for invalid reads "dornic show --help".
  std::string hint = !Hint.empty() ? Hint : isDeviceFailure ? std::string() : std::string(defaultHint(Code));
  replaceAll(hint, commandPlaceholder, commandPath.empty() ? std::string_view("dornic") : std::string_view(commandPath));
  return hint;
}

Error::operator platform::Error() const { return platform::Error::Make<Failure>(*this); }

Error AsError(const platform::Error& err) {
  // Gives back the Error as it was stored, so any words wrapped around it are lost.
  if (auto* f = platform::As<Failure>(err)) return f->err;
  Error e = Errorf(CodeInvalid, "{}", err.Message());
  e.isDeviceFailure = platform::Is(err, platform::ErrDeviceFailed);
  return e;
}

Error Retold(std::string_view code, std::string message, const Error& from) {
  Error e;
  e.Code = std::string(code);
  e.Message = std::move(message);
  e.Hint = from.Hint;
  e.isDeviceFailure = from.isDeviceFailure;
  return e;
}

// The message is err's whole text, which already holds the path and line of an Error inside, so
// Path and Line stay unset and are not printed twice.
Error Retold(const platform::Error& err) { return Retold(CodeInvalid, err.Message(), AsError(err)); }

Error typedFailure(const platform::Error& err) {
  // Looks at the top value only, so an Error wrapped in another becomes a usage error, with exit
  // code 2 and the wrapper's words kept.
  if (auto* f = dynamic_cast<const Failure*>(err.Value())) return f->err;
  Error e = UsageErrorf("{}", err.Message());
  e.isDeviceFailure = platform::Is(err, platform::ErrDeviceFailed);
  return e;
}

Error StoreFailure(const platform::Error& err) {
  if (auto* c = platform::As<config::Error>(err)) {
    Error e = Errorf(CodeInvalid, "{}", c->message);
    e.Path = c->path;
    e.Line = c->line;
    return e;
  }
  if (platform::Is(err, store::ErrNotInitialized)) {
    std::string text = err.Message();
    constexpr std::string_view initAdvice = "; run dornic init";
    // The default hint of CodeNotInitialized already says to run dornic init, so the advice is cut
    // from the message.
    if (auto at = text.find(initAdvice); at != std::string::npos) text.erase(at, initAdvice.size());
    return Errorf(CodeNotInitialized, "{}", text);
  }
  if (platform::Is(err, store::ErrForeignGitDir)) {
    Error e = Errorf(CodeInvalid, "{}", err.Message());
    e.Hint = "run dornic from the repository's own working tree, outside the carried one";
    return e;
  }
  if (auto* r = platform::As<store::RootError>(err)) {
    Error e = Errorf(CodeInvalid, "{}", err.Message());
    e.Hint = r->Hint();
    return e;
  }
  if (platform::Is(err, store::ErrNotGitRepository)) {
    Error e = Errorf(CodeInvalid, "{}", err.Message());
    e.Hint = "run dornic from inside the repository";
    return e;
  }
  return AsError(err);
}

platform::Error InCommand(const platform::Error& err, std::string_view commandPath) {
  // typedFailure needs a set error, so success leaves here. Below, the Error turns into a
  // platform::Error through its conversion operator.
  if (!err) return {};
  return typedFailure(err).WithCommand(commandPath);
}

// Only the copy carries the mark; err itself stays unmarked.
Error Rendered(const Error& err) {
  Error e = err;
  e.isRendered = true;
  return e;
}

}  // namespace dornic::output
