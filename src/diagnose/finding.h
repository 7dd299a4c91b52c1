#pragma once
// Findings: located, coded, printable reports of problems of node files, the
// common form in which the node store, the index, check, the export, the
// command line and the terminal UI show problems. This file gives the record
// and its printed form, the codes of tree problems, the findings for ids
// held by several files and for the rejected aliases of one node, and the
// recognition of a refused read. Everything here is pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"
#include "tree/membership.h"

namespace dornic::diagnose {

// The short code of a finding: lower-case words joined by hyphens. Other
// packages add codes of their own in the same form.
using Kind = std::string;

inline const Kind KindInvalidID = "invalid-id";
inline const Kind KindInvalidAlias = "invalid-alias";
inline const Kind KindRepeatedAlias = "repeated-alias";
inline const Kind KindDuplicate = "duplicate";
inline const Kind KindOrphanDirectory = "orphan-directory";
inline const Kind KindNotRegular = "not-regular";

// One located problem. Path is working-tree relative with forward slashes;
// Line is 1-based, 0 when the problem concerns the whole file; Message has
// no path. In JSON its members are "path", "line", "code", "message".
struct Finding {
  std::string Path;
  int Line = 0;
  Kind Code;
  std::string Message;

  // "path:line: message", or "path: message" when Line is 0 or below.
  std::string String() const;
  // Appends String() to out, without a string of its own in between.
  void AppendTo(std::string& out) const;

  bool operator==(const Finding&) const = default;
};

// The code of one tree problem, by what it answers to: invalid id, invalid
// alias, repeated alias (before duplicate, since a repeated alias answers to
// ErrDuplicate too), duplicate, orphan directory, then not regular or too
// large. nullopt for a problem of none of these kinds.
std::optional<Kind> TreeKind(const platform::Error& problem);
std::optional<Kind> TreeKind(const tree::Error& problem);

// The findings for ids that several files hold, from the id conflicts of a
// membership verdict (with working-tree-relative keys): per id, in the order
// the ids first appear, one finding per file, the first file naming the
// second and every other file naming the first.
std::vector<Finding> NameClashes(const std::vector<tree::Conflict>& conflicts);

// "duplicate id %q: also the id of OTHER; both are left out", or with
// moreCount above 0 "...also the id of OTHER and N more; all are left out".
std::string clashMessage(std::string_view id, std::string_view other, int moreCount);

// The message of a node file that is also the kept node other (a
// working-tree-relative path) under a second name, noun naming the kind.
std::string LinkedCopyMessage(std::string_view id, std::string_view other, std::string_view noun);

// The findings for the aliases of one node file that the alias check
// rejects, all at line (the line of the aliases key), in list order.
std::vector<Finding> AliasFindings(std::string_view relPath, std::string_view kind, std::string_view id,
                                   const std::vector<std::string>& aliases, int line);

// tree::ErrNotRegular when err answers to it, else tree::ErrTooLarge when err
// answers to that, else no error. A caller that read a node file turns a
// refusal into {file, 0, "not-regular", the sentinel's text}.
platform::Error ReadRefusal(const platform::Error& err);

}  // namespace dornic::diagnose
