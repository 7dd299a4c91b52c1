#pragma once
// The typed failures of node writes. Each names the file at fault by its
// working-tree-relative path and prints "path:line: message", or
// "path: message" for the file as a whole; the command line maps them to
// its codes (FileError "invalid", ConflictError "conflict", ExistsError
// "exists") and reads their fields apart.

#include <string>
#include <string_view>
#include <vector>

#include "frontmatter/error.h"
#include "platform/error.h"

namespace dornic::nodestore {

// "path:line: message" when line is above 0, else "path: message".
std::string locatedMessage(std::string_view path, int line, std::string_view message);

// A located failure of one node file. IsValidation is true when the request
// itself is refused and no file on disk is at fault: the record to write
// failed its own value checks, a new id breaks the id rules, or the node to
// move or remove has children or a children directory holding other
// entries. It is false when the file is broken, unreadable, gone, or could
// not be written. ChildrenOf is the id of the node whose children refuse the
// request (a removal of a node with children, a move below the node's own
// subtree), else empty. IsDeviceFailure is true when the cause was a
// failed or full disk or device; the error then answers to
// platform::ErrDeviceFailed, as it keeps no cause. Hint, when set, says
// what mends the failure in place of the command line's own hint.
class FileError : public platform::ErrorValue {
 public:
  FileError(std::string path, int line, std::string message, bool isValidation, std::string childrenOf = {},
            bool isDeviceFailure = false)
      : Path(std::move(path)),
        Line(line),
        Text(std::move(message)),
        IsValidation(isValidation),
        ChildrenOf(std::move(childrenOf)),
        IsDeviceFailure(isDeviceFailure) {}
  std::string Message() const override { return locatedMessage(Path, Line, Text); }
  bool Answers(const platform::Error& target) const override {
    return IsDeviceFailure && target == platform::ErrDeviceFailed;
  }

  std::string Path;
  int Line = 0;
  std::string Text;  // the message without path and line
  bool IsValidation = false;
  std::string ChildrenOf;
  bool IsDeviceFailure = false;
  std::string Hint;
};

// A precondition on a file's content failed: the etag given does not match
// (IfMatch and ETag set), or the file changed since it was read (both empty).
class ConflictError : public platform::ErrorValue {
 public:
  ConflictError(std::string path, std::string ifMatch, std::string etag, std::string message)
      : Path(std::move(path)), IfMatch(std::move(ifMatch)), ETag(std::move(etag)), Text(std::move(message)) {}
  std::string Message() const override { return locatedMessage(Path, 0, Text); }

  std::string Path, IfMatch, ETag;
  std::string Text;  // the message without the path
};

// The id asked for is taken: Path is the holder's file, Holder its id (ID
// itself when the name is the holder's own id).
class ExistsError : public platform::ErrorValue {
 public:
  ExistsError(std::string path, std::string id, std::string holder, std::string message)
      : Path(std::move(path)), ID(std::move(id)), Holder(std::move(holder)), Text(std::move(message)) {}
  std::string Message() const override { return locatedMessage(Path, 0, Text); }

  std::string Path, ID, Holder;
  std::string Text;  // the message without the path
};

// A node to remove is named by the blocking references of Dependents.
class DependentsError : public platform::ErrorValue {
 public:
  DependentsError(std::string path, std::string id, std::vector<std::string> dependents, std::string message)
      : Path(std::move(path)), ID(std::move(id)), Dependents(std::move(dependents)), Text(std::move(message)) {}
  std::string Message() const override { return locatedMessage(Path, 0, Text); }

  std::string Path, ID;
  std::vector<std::string> Dependents;
  std::string Text;  // the message without the path
};

// The FileError of a record that failed its checks (problems not empty): at
// the first problem's line, all messages joined by "; ".
platform::Error validationError(std::string_view relPath, const std::vector<frontmatter::Error>& problems);

// Refuses bytes that would make a node file every reader refuses as too
// large: the FileError "PATH: the file would be N bytes, larger than 1 MiB"
// (IsValidation set), before anything is written.
platform::Result<> checkNodeSize(std::string_view relPath, std::string_view bytes);

}  // namespace dornic::nodestore
