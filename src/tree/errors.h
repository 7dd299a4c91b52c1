#pragma once
// The error vocabulary of the node tree: the sentinels every tree operation
// wraps (callers test for them with platform::Is), the located problem Error
// about one node file or directory, and the list Errors that loading and
// alias checks return. ErrNotRegular and ErrTooLarge are the very values of
// the file layer, so a test for either succeeds on both layers' errors.

#include <memory>
#include <string>
#include <vector>

#include "nodefile/read.h"
#include "platform/error.h"

namespace dornic::tree {

inline const platform::Error ErrInvalidID = platform::New("invalid id");
inline const platform::Error ErrInvalidAlias = platform::New("invalid alias");
inline const platform::Error ErrRepeatedAlias = platform::New("repeated alias");
inline const platform::Error ErrDuplicate = platform::New("duplicate");
inline const platform::Error ErrOrphanDirectory = platform::New("directory without its node file");
inline const platform::Error ErrNotFound = platform::New("not found");
inline const platform::Error ErrAmbiguous = platform::New("ambiguous id prefix");
inline const platform::Error ErrChanged = platform::New("changed since it was read");
inline const platform::Error ErrMoveIntoSubtree = platform::New("below itself or its own descendants");
inline const platform::Error ErrMoveTarget = platform::New("the move's target path already exists");
inline const platform::Error ErrNotDirectory = platform::New("not a real directory");
inline const platform::Error& ErrNotRegular = nodefile::ErrNotRegular;
inline const platform::Error& ErrTooLarge = nodefile::ErrTooLarge;

// One problem of one node file or directory. Path is the file or directory
// as the caller gave it, Other the other file involved (or empty), Alias the
// alias the problem is about (or empty), Err the cause (never empty).
// Message() is "Path: Detail()"; the problem answers to whatever Err answers.
class Error : public platform::ErrorValue {
 public:
  Error(std::string path, std::string other, std::string alias, platform::Error err)
      : Path(std::move(path)), Other(std::move(other)), Alias(std::move(alias)), Err(std::move(err)) {}

  // The text without the path: Err's message, then " " and Other when Other
  // is set.
  std::string Detail() const;
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {Err}; }

  std::string Path, Other, Alias;
  platform::Error Err;
};

// Problems are shared, immutable values.
using ErrorRef = std::shared_ptr<const Error>;

// Problems in the order their producer found them. Message() joins the
// problems' messages with line feeds (no final one); the list answers to a
// sentinel when any problem does.
class Errors : public platform::ErrorValue {
 public:
  Errors() = default;
  explicit Errors(std::vector<ErrorRef> items) : items(std::move(items)) {}

  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override;

  bool empty() const { return items.empty(); }
  std::size_t size() const { return items.size(); }
  const ErrorRef& operator[](std::size_t i) const { return items[i]; }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  void push_back(ErrorRef e) { items.push_back(std::move(e)); }

  std::vector<ErrorRef> items;
};

// The list as one error value; no error when the list is empty.
platform::Error AsError(const Errors& errs);

// The file path holds the id, which the file other holds too:
// "path: duplicate id "x", also at other".
ErrorRef DuplicateIDError(std::string path, std::string other, std::string_view id);

// The file path lists alias, which the file other holds too, as an alias when
// isOtherAlias and as its id otherwise:
// "path: duplicate alias "a": also an alias of other" / "...: the id of other".
ErrorRef DuplicateAliasError(std::string path, std::string other, std::string alias, bool isOtherAlias);

// The children directory dir of a node file whose id is repeated:
// "dir: directory left out: its node file id.md has a duplicate id".
ErrorRef DuplicateIDDirectoryError(std::string dir, std::string_view id);

// For the tree package's own producers. A directory left out because the node
// file name.md beside it cannot be a member, for the reason given ("is not a
// regular file", "has an invalid id", "is larger than 1 MiB", "has a
// duplicate id"); it answers to ErrOrphanDirectory.
platform::Error invalidIDDirectoryError(std::string name, std::string reason);

// An alias that repeats a name of its own node; the text is the message. It
// answers to ErrRepeatedAlias and ErrDuplicate.
platform::Error repeatedAliasError(std::string message);

}  // namespace dornic::tree
