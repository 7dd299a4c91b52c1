/*
 * Builds error nodes and searches the trees they form. A wrapping node keeps its causes as Error
 * handles and gives them out through Unwrap; Is and IsErrno walk these depth first, testing a node
 * before its causes. Matching goes by node identity, by what a node answers to, or by errno code,
 * and not by message text.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace dornic::platform {

// The defaults suit a leaf: no causes, and no target beyond the node itself.
std::vector<Error> ErrorValue::Unwrap() const { return {}; }
bool ErrorValue::Answers(const Error&) const { return false; }

std::vector<Error> Error::Unwrap() const { return value_ ? value_->Unwrap() : std::vector<Error>{}; }

namespace {

class textError : public ErrorValue {
 public:
  explicit textError(std::string text) : text_(std::move(text)) {}
  std::string Message() const override { return text_; }

 private:
  std::string text_;
};

// The text is stored complete and is not rebuilt from the causes, so a caller may word it freely.
class wrappedError : public ErrorValue {
 public:
  wrappedError(std::string text, std::vector<Error> causes) : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string Message() const override { return text_; }
  std::vector<Error> Unwrap() const override { return causes_; }

 private:
  std::string text_;
  std::vector<Error> causes_;
};

class joinedError : public ErrorValue {
 public:
  explicit joinedError(std::vector<Error> parts) : parts_(std::move(parts)) {}
  std::string Message() const override {
    std::string out;
    for (const Error& p : parts_) {
      // Tests the text so far, not the index, so leading parts with empty messages add no line
      // feed. JoinedParts must build its lines by the same rule to recognise this message.
      if (!out.empty()) out += '\n';
      out += p.Message();
    }
    return out;
  }
  std::vector<Error> Unwrap() const override { return parts_; }

 private:
  std::vector<Error> parts_;
};

}  // namespace

Error New(std::string message) { return Error::Make<textError>(std::move(message)); }

Error Wrapped(std::string message, std::vector<Error> causes) {
  return Error::Make<wrappedError>(std::move(message), std::move(causes));
}

Error Wrap(const Error& cause, std::string_view context) {
  std::string text(context);
  text += ": ";
  text += cause.Message();
  return Wrapped(std::move(text), {cause});
}

Error WithCleanup(const Error& first, const Error& cleanup) {
  if (!cleanup) return first;
  return Wrapped(first.Message() + " (cleanup: " + cleanup.Message() + ")", {first});
}

Error JoinNonNil(const Error& first, std::initializer_list<Error> cleanups) {
  Error out = first;
  // Each round wraps the last: "a" with clean-ups "b" and "c" gives "a (cleanup: b) (cleanup: c)".
  for (const Error& c : cleanups) out = WithCleanup(out, c);
  return out;
}

Error Join(const std::vector<Error>& errs) {
  std::vector<Error> present;
  for (const Error& e : errs)
    if (e) present.push_back(e);
  // With no part present the answer must be the empty Error, since a joined node without parts
  // would still count as a failure.
  if (present.empty()) return Error();
  return Error::Make<joinedError>(std::move(present));
}

std::vector<Error> JoinedParts(const Error& err) {
  std::vector<Error> parts = err.Unwrap();
  if (parts.empty()) return {err};
  std::string lines;
  for (const Error& p : parts) {
    if (!lines.empty()) lines += '\n';
    lines += p.Message();
  }
  // A joined error is known by its text, not its type. Wrap's "open: denied" differs from its
  // cause's "denied", so it comes back whole.
  if (lines != err.Message()) return {err};
  return parts;
}

bool Is(const Error& err, const Error& target) {
  // No error matches only no error. Past this line both handles hold a node, so Value() can be
  // dereferenced.
  if (!err || !target) return !err && !target;
  // Compares nodes: two calls of New("x") give errors that do not match each other.
  if (err == target) return true;
  if (err.Value()->Answers(target)) return true;
  for (const Error& c : err.Unwrap())
    if (Is(c, target)) return true;
  return false;
}

// Each sentinel is made once, here; another New with the same text would be a different node and
// would not match.
const Error ErrNotExist = New("file does not exist");
const Error ErrExist = New("file already exists");
const Error ErrPermission = New("permission denied");
const Error ErrDeviceFailed = New("the device failed or is full");

std::string ErrnoError::Message() const {
  std::string text = std::strerror(code_);
  // Lowers only a first letter from A to Z: "No such file" becomes "no such file".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
  return text;
}

bool ErrnoError::Answers(const Error& target) const {
  // The target is recognised by identity, then this node's own code decides.
  if (target == ErrNotExist) return code_ == ENOENT;
  if (target == ErrExist) return code_ == EEXIST;
  if (target == ErrPermission) return code_ == EACCES || code_ == EPERM;
  if (target == ErrDeviceFailed) return code_ == EIO || code_ == ENOSPC || code_ == EDQUOT;
  return false;
}

Error Errno(int code) { return Error::Make<ErrnoError>(code); }

bool IsErrno(const Error& err, int code) {
  if (!err) return false;
  // Reads the code from the node itself, so it also finds codes that answer to no sentinel, such
  // as ENOTDIR.
  if (auto* e = dynamic_cast<const ErrnoError*>(err.Value()); e && e->Code() == code) return true;
  for (const Error& c : err.Unwrap())
    if (IsErrno(c, code)) return true;
  return false;
}

// ENOTDIR needs its own test because ErrnoError::Answers ties only ENOENT to ErrNotExist.
bool IsAbsent(const Error& err) { return Is(err, ErrNotExist) || IsErrno(err, ENOTDIR); }

std::string PathError::Message() const { return op + " " + path + ": " + cause.Message(); }
Error MakePathError(std::string op, std::string path, Error cause) {
  return Error::Make<PathError>(std::move(op), std::move(path), std::move(cause));
}

std::string LocatedError::Message() const {
  if (Line > 0) return Path + ":" + std::to_string(Line) + ": " + Text;
  return Path + ": " + Text;
}
Error MakeLocatedError(std::string path, int line, std::string text) {
  return Error::Make<LocatedError>(std::move(path), line, std::move(text));
}

std::string LinkError::Message() const { return op + " " + oldPath + " " + newPath + ": " + cause.Message(); }
Error MakeLinkError(std::string op, std::string oldPath, std::string newPath, Error cause) {
  return Error::Make<LinkError>(std::move(op), std::move(oldPath), std::move(newPath), std::move(cause));
}

}  // namespace dornic::platform
