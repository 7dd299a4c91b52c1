/*
 * Decides edits to a reference list through the callbacks its caller supplies. Add ends in an id
 * to append. Remove ends in a Removal that carries its own copy of the argument, the holder and
 * the naming function, so Drop can pick entries later without the List. Whether Remove sets ID or
 * leaves it empty is what Drop branches on. A failed resolution that ends either call passes
 * through resolveRefusal, which wraps the three node tree sentinels and lets other errors through.
 */
#include "reflist/reflist.h"

#include <fmt/format.h>

#include "tree/errors.h"
#include "tree/resolve.h"

namespace dornic::reflist {

using platform::Fail;
using platform::Result;

std::string Refusal::Message() const {
  if (Err) return Err.Message();
  switch (Reason) {
    case ReasonSelf:
      return fmt::format("{} cannot refer to itself", Holder);
    case ReasonCycle:
      return fmt::format("{} cannot refer to {}: that would create the cycle {}", Holder, ID,
                         fmt::join(Cycle, " -> "));
    default:
      return fmt::format("no entry names {}", Arg);
  }
}

std::vector<platform::Error> Refusal::Unwrap() const {
  if (!Err) return {};
  return {Err};
}

bool isText(std::string_view entry, std::string_view arg) {
  return entry == arg || entry == tree::NormalizeArg(arg);
}

bool List::hasText(std::string_view arg) const {
  for (const std::string& e : Entries)
    if (isText(e, arg)) return true;
  return false;
}

platform::Error List::resolveRefusal(std::string_view arg, const platform::Error& err) const {
  auto refuse = [&](reflist::Reason r) {
    return platform::Error::Make<Refusal>(r, std::string(arg), Holder, "", std::vector<std::string>{}, err);
  };
  if (platform::Is(err, tree::ErrNotFound)) return refuse(ReasonNotFound);
  if (platform::Is(err, tree::ErrAmbiguous)) return refuse(ReasonAmbiguous);
  if (platform::Is(err, tree::ErrDuplicate)) return refuse(ReasonDuplicate);
  return err;
}

Result<Addition> List::Add(std::string_view arg) const {
  auto id = Resolve(std::string(arg));
  if (!id) return Fail(resolveRefusal(arg, id.error()));
  if (!Holder.empty() && *id == Holder)
    return Fail(platform::Error::Make<Refusal>(ReasonSelf, std::string(arg), Holder, *id));
  // Entries are compared by the id they name, not by spelling, so one written as an alias counts
  // as present. A dangling entry gives nullopt, which equals no id.
  for (const std::string& e : Entries)
    if (Names && Names(e) == *id) return Addition{*id, true};
  if (FindCycle)
    if (auto cycle = FindCycle(Holder, *id))
      return Fail(platform::Error::Make<Refusal>(ReasonCycle, std::string(arg), Holder, *id, std::move(*cycle)));
  return Addition{*id, false};
}

Result<Removal> List::Remove(std::string_view arg) const {
  Removal out;
  out.arg = std::string(arg);
  out.holder = Holder;
  out.names = Names;
  auto id = Resolve(std::string(arg));
  if (!id) {
    if (platform::Is(id.error(), tree::ErrNotFound)) return out;
    if (platform::Is(id.error(), tree::ErrAmbiguous) && hasText(arg)) return out;
    return Fail(resolveRefusal(arg, id.error()));
  }
  // Suppose ab resolves as a unique prefix of node abc, while the list holds the text ab and Names
  // knows no ab. ID then stays empty, and Drop removes the entry ab, not the entries that name
  // abc.
  bool isKnownName = Names && Names(tree::NormalizeArg(arg)).has_value();
  if (isKnownName || !hasText(arg)) out.ID = *id;
  return out;
}

Result<std::vector<std::string>> Removal::Drop(const std::vector<std::string>& entries) const {
  std::vector<std::string> dropped;
  for (const std::string& e : entries) {
    bool match = ID.empty() ? isText(e, arg) : (names && names(e) == ID);
    if (match) dropped.push_back(e);
  }
  if (dropped.empty()) return Fail(platform::Error::Make<Refusal>(ReasonNotFound, arg, holder, ID));
  return dropped;
}

}  // namespace dornic::reflist
