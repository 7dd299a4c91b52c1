#pragma once
// Reference lists: the rules for editing a list that one node keeps of
// other nodes (an Issue's deps and related, a Note's superseded-by). An
// entry is text as the file writes it: normally an id, but it may be an
// alias, or a dangling text that names no node after a hand edit or a
// merge. A List decides which node an argument means, whether adding it is
// refused (the holder itself, a cycle) or already there, and which entries a
// removal drops, so a removal works whether the file names the node by its
// id or by an alias, and a dangling entry can still be removed by its text.
//
// Nothing here reads or writes files: the caller supplies the holder, the
// entries and the resolving functions, and edits the file itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::reflist {

// The id of the node an argument names (by id, alias or unique prefix), or
// the resolution's failure, which answers to tree::ErrNotFound,
// tree::ErrAmbiguous or tree::ErrDuplicate when it is one of those.
using ResolveFunc = std::function<platform::Result<std::string>(const std::string& arg)>;
// The id of the node an entry names; nullopt when it names none.
using NamesFunc = std::function<std::optional<std::string>(std::string_view entry)>;
// The cycle (ids, the holder first and last) that a new edge from holder to
// target would close; nullopt when it closes none.
using CycleFunc =
    std::function<std::optional<std::vector<std::string>>(std::string_view holder, std::string_view target)>;

enum Reason : int {
  ReasonSelf = 1,
  ReasonCycle = 2,
  ReasonNotFound = 3,
  ReasonAmbiguous = 4,
  ReasonDuplicate = 5,
};

// A refused addition or removal. Its message is Err's when Err is set, else
// "%s cannot refer to itself" (Holder) for ReasonSelf, "%s cannot refer to
// %s: that would create the cycle %s" (Holder, ID, Cycle joined by " -> ")
// for ReasonCycle, and "no entry names %s" (Arg) otherwise. It unwraps to
// Err, so a refusal standing for a failed resolution still answers to the
// node tree's sentinels.
class Refusal : public platform::ErrorValue {
 public:
  Refusal(reflist::Reason reason, std::string arg, std::string holder, std::string id = {}, std::vector<std::string> cycle = {},
          platform::Error err = {})
      : Reason(reason),
        Arg(std::move(arg)),
        Holder(std::move(holder)),
        ID(std::move(id)),
        Cycle(std::move(cycle)),
        Err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override;

  reflist::Reason Reason;
  std::string Arg;
  std::string Holder;
  std::string ID;
  std::vector<std::string> Cycle;
  platform::Error Err;
};

// What adding an argument found: the id it resolved to, and whether an
// entry names that id already. The caller appends the id, never the
// argument's spelling.
struct Addition {
  std::string ID;
  bool IsPresent = false;
  bool operator==(const Addition&) const = default;
};

class List;

// A planned removal: by the node id ID, or by the argument's text when ID
// is empty.
class Removal {
 public:
  std::string ID;
  // The entries the removal drops, in their order, repeats included: those
  // that name ID, or, by text, those that spell the argument. Nothing
  // matching is a ReasonNotFound refusal without Err.
  platform::Result<std::vector<std::string>> Drop(const std::vector<std::string>& entries) const;

 private:
  friend class List;
  std::string arg;
  std::string holder;
  NamesFunc names;
};

class List {
 public:
  std::string Holder;  // empty for a node not yet created: no self check
  std::vector<std::string> Entries;
  ResolveFunc Resolve;
  NamesFunc Names;
  CycleFunc FindCycle;  // optional

  // Resolves arg and checks it may be added: the holder itself is refused,
  // an entry naming the id makes it present (no cycle is looked for), else
  // a cycle the cycle finder reports is refused. A failed resolution is its
  // refusal (not found, ambiguous, duplicate) or comes back unchanged.
  platform::Result<Addition> Add(std::string_view arg) const;
  // Plans the removal of arg. An argument that names no node, or an
  // ambiguous prefix that an entry spells, is removed by text; any other
  // failed resolution is refused. A resolved argument is removed by id,
  // unless it is no id or alias the naming knows while an entry spells it
  // (a unique prefix that is also an entry's text): then by text.
  platform::Result<Removal> Remove(std::string_view arg) const;

  // Whether an entry spells arg.
  bool hasText(std::string_view arg) const;
  // The refusal of a failed resolution of arg, or err unchanged.
  platform::Error resolveRefusal(std::string_view arg, const platform::Error& err) const;
};

// Whether entry spells arg: equal to it, or to its normalised form
// (tree::NormalizeArg).
bool isText(std::string_view entry, std::string_view arg);

}  // namespace dornic::reflist
