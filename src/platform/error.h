#pragma once
// Error values shared by every package. An Error is a cheap, immutable,
// shared handle on an error node; copying it keeps its identity, so sentinel
// errors and typed errors can be recognised anywhere in a chain of wrapped
// causes ("answers to"). A default-constructed Error means "no error".
// Failures cross package boundaries as values (Result<T>), never as
// exceptions.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dornic::platform {

class Error;

// The node behind an Error. Subclass it for typed errors.
class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  virtual std::string Message() const = 0;
  // The errors this one wraps, in order; empty for a leaf.
  virtual std::vector<Error> Unwrap() const;
  // Lets an error answer to a target that is not in its chain, the way an
  // errno error answers to ErrNotExist.
  virtual bool Answers(const Error& target) const;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorValue> value) : value_(std::move(value)) {}

  template <class T, class... Args>
  static Error Make(Args&&... args) {
    return Error(std::make_shared<const T>(std::forward<Args>(args)...));
  }

  explicit operator bool() const { return value_ != nullptr; }
  // The message; empty for no error.
  std::string Message() const { return value_ ? value_->Message() : std::string(); }
  const ErrorValue* Value() const& { return value_.get(); }
  // The node may die with a temporary Error, and the pointer with it.
  const ErrorValue* Value() const&& = delete;
  std::vector<Error> Unwrap() const;
  // Identity: the same node, not the same text.
  bool operator==(const Error& other) const { return value_ == other.value_; }

 private:
  std::shared_ptr<const ErrorValue> value_;
};

// Result<T> holds a value or an Error; Result<> is success or an Error.
template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
// The error of a Result<>, or no error.
inline Error ErrorOf(const Result<>& r) { return r ? Error() : r.error(); }

// A leaf error with a fixed text. Sentinels are made once and compared by
// identity: inline const Error ErrBusy = New("the index is busy");
Error New(std::string message);

// An error with its own full message that wraps causes (Go's "%w"): the
// message is written by the caller, the causes keep answering.
Error Wrapped(std::string message, std::vector<Error> causes);

// "context: cause" ("%s: %w").
Error Wrap(const Error& cause, std::string_view context);

// "first (cleanup: second)" ("%w (cleanup: %v)"): only first keeps answering.
// Returns first unchanged when cleanup is no error.
Error WithCleanup(const Error& first, const Error& cleanup);

// Appends each present clean-up error to first with WithCleanup.
Error JoinNonNil(const Error& first, std::initializer_list<Error> cleanups);

// One error whose message holds each present part on a line of its own, that
// answers to every part, and lists them in order. No error when none is present.
Error Join(const std::vector<Error>& errs);

// The parts of a joined error: the errors it unwraps to when it prints as
// their messages on lines of their own (Join, or a list of errors of another
// package made the same way); any other error comes back alone.
std::vector<Error> JoinedParts(const Error& err);

// Whether err or anything it wraps is target, or answers to target.
bool Is(const Error& err, const Error& target);

// The first error of type T in err's chain (depth first), or nullptr.
template <class T>
const T* As(const Error& err);
template <class T>
const T* As(const Error&&) = delete;  // the pointer would outlive the error

// The platform's standard conditions.
extern const Error ErrNotExist;    // "file does not exist"
extern const Error ErrExist;       // "file already exists"
extern const Error ErrPermission;  // "permission denied"
// A failing or full disk or device, which no other way of running the
// command gets past: EIO, ENOSPC and EDQUOT answer to it, and so do the
// errors of other layers that stand for the same.
extern const Error ErrDeviceFailed;  // "the device failed or is full"

// An operating-system error number. Its text is the system's, in lower case
// ("no such file or directory"); ENOENT answers to ErrNotExist, EEXIST to
// ErrExist, EACCES and EPERM to ErrPermission, EIO, ENOSPC and EDQUOT to
// ErrDeviceFailed.
class ErrnoError : public ErrorValue {
 public:
  explicit ErrnoError(int code) : code_(code) {}
  int Code() const { return code_; }
  std::string Message() const override;
  bool Answers(const Error& target) const override;

 private:
  int code_;
};
Error Errno(int code);
// Whether err's chain holds the errno code.
bool IsErrno(const Error& err, int code);
// Whether a failed status, real path, open or listing says that nothing is
// there: ErrNotExist, or ENOTDIR, an element above the last being a file.
// No other failure is an answer about the path: it is reported as it is.
bool IsAbsent(const Error& err);

// "op path: cause", for example "read .dornic/x.md: not a regular file".
class PathError : public ErrorValue {
 public:
  PathError(std::string op, std::string path, Error cause)
      : op(std::move(op)), path(std::move(path)), cause(std::move(cause)) {}
  std::string Message() const override;
  std::vector<Error> Unwrap() const override { return {cause}; }
  std::string op, path;
  Error cause;
};
Error MakePathError(std::string op, std::string path, Error cause);

// A problem at a place in a user's file: "path:line: text" when Line is
// above 0, else "path: text". Text is the message without its place, for
// callers that show the place on its own.
class LocatedError : public ErrorValue {
 public:
  LocatedError(std::string path, int line, std::string text)
      : Path(std::move(path)), Line(line), Text(std::move(text)) {}
  std::string Message() const override;
  std::string Path;
  int Line;
  std::string Text;
};
Error MakeLocatedError(std::string path, int line, std::string text);

// "op old new: cause", for example "rename a b: file already exists".
class LinkError : public ErrorValue {
 public:
  LinkError(std::string op, std::string oldPath, std::string newPath, Error cause)
      : op(std::move(op)), oldPath(std::move(oldPath)), newPath(std::move(newPath)), cause(std::move(cause)) {}
  std::string Message() const override;
  std::vector<Error> Unwrap() const override { return {cause}; }
  std::string op, oldPath, newPath;
  Error cause;
};
Error MakeLinkError(std::string op, std::string oldPath, std::string newPath, Error cause);

template <class T>
const T* As(const Error& err) {
  if (!err) return nullptr;
  if (auto* t = dynamic_cast<const T*>(err.Value())) return t;
  for (const Error& c : err.Unwrap())
    if (auto* t = As<T>(c)) return t;
  return nullptr;
}

}  // namespace dornic::platform
