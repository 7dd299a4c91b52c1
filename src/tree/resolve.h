#pragma once
// Name resolution: what a user or an agent typed for a node (an id, an
// alias, a unique beginning of an id, in any case and with spaces) becomes
// one node id, or an error that says why it cannot. The rules are written
// once against NameReader; a loaded Tree answers it from the disk, the index
// from its tables. Errors keep the argument exactly as typed.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"
#include "tree/membership.h"

namespace dornic::tree {

// What an exact name stands for. ID is the member it names (empty when
// none), IsAlias whether it names it as an alias; Refusal and Conflict carry
// the name's refusal, if any.
struct NameMatch {
  std::string ID;
  bool IsAlias = false;
  RefusalReason Refusal = NotRefused;
  tree::Conflict Conflict;
};

// The two questions resolution asks about names.
class NameReader {
 public:
  virtual ~NameReader() = default;
  virtual platform::Result<NameMatch> Match(const std::string& name) const = 0;
  // The distinct ids that begin with prefix, ascending by bytes (ids of
  // left-out files included); none for the empty prefix.
  virtual platform::Result<std::vector<std::string>> PrefixCandidates(const std::string& prefix) const = 0;
};

// "id %q not found"; answers to ErrNotFound alone.
class NotFoundError : public platform::ErrorValue {
 public:
  explicit NotFoundError(std::string arg) : Arg(std::move(arg)) {}
  std::string Message() const override;
  bool Answers(const platform::Error& target) const override { return target == ErrNotFound; }
  std::string Arg;
};

// "ambiguous id prefix %q: matches a, b"; answers to ErrAmbiguous alone.
class AmbiguousError : public platform::ErrorValue {
 public:
  AmbiguousError(std::string arg, std::vector<std::string> candidates)
      : Arg(std::move(arg)), Candidates(std::move(candidates)) {}
  std::string Message() const override;
  bool Answers(const platform::Error& target) const override { return target == ErrAmbiguous; }
  std::string Arg;
  std::vector<std::string> Candidates;
};

// "id %q not found: PATH is invalid": the name is held only by a file that
// cannot serve; answers to ErrNotFound alone.
class UnusableError : public platform::ErrorValue {
 public:
  UnusableError(std::string arg, std::string path) : Arg(std::move(arg)), Path(std::move(path)) {}
  std::string Message() const override;
  bool Answers(const platform::Error& target) const override { return target == ErrNotFound; }
  std::string Arg;
  std::string Path;
};

// Unicode simple lower case (invalid bytes become U+FFFD), white space
// dropped at both ends and every inner run of it turned into one "-".
std::string NormalizeArg(std::string_view arg);

// Full resolution: the exact name (an id, or an alias of one), else a unique
// id prefix. The error is the reader's own, NotFoundError, AmbiguousError,
// UnusableError, or the conflict problem of a name held by several files; a
// refusal of the exact name wins over the id or alias it also names.
platform::Result<std::string> ResolveIn(const NameReader& names, std::string_view arg);
// Resolution by unique id prefix alone; aliases never match by prefix.
platform::Result<std::string> ResolvePrefixIn(const NameReader& names, std::string_view arg);

}  // namespace dornic::tree
