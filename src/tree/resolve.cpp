/*
 * Turns a typed name into one node id by asking a NameReader about names; nothing here touches
 * files or keeps state. ResolveIn normalizes the argument, tries it as an exact name, and hands
 * over to prefixMatch only when that name is neither refused nor held. The normalized form is used
 * for lookups, while errors carry the argument as typed.
 */
#include "tree/resolve.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/format.h"
#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::tree {

namespace {

using platform::Fail;
using platform::Result;

platform::Error notFound(std::string_view arg) { return platform::Error::Make<NotFoundError>(std::string(arg)); }

platform::Error unusable(std::string_view arg, const Conflict& c) {
  return platform::Error::Make<UnusableError>(std::string(arg), c.Key);
}

Result<std::string> prefixMatch(const NameReader& names, std::string_view arg, const std::string& name) {
  auto candidates = names.PrefixCandidates(name);
  if (!candidates) return Fail(candidates.error());
  // An argument of nothing but white space normalizes to the empty prefix, which has no
  // candidates, so it ends here too.
  if (candidates->empty()) return Fail(notFound(arg));
  if (candidates->size() > 1)
    return Fail(platform::Error::Make<AmbiguousError>(std::string(arg), std::move(*candidates)));
  // Candidates may be ids of left-out files, so a single hit still has to be matched to learn
  // whether a member holds it.
  auto m = names.Match(candidates->front());
  if (!m) return Fail(m.error());
  if (m->Refusal == UnusableRefusal) return Fail(unusable(arg, m->Conflict));
  // A member's own id is the answer even when the name is also refused as a
  // duplicate: the prefix named an id, and only that id.
  if (!m->ID.empty() && !m->IsAlias) return m->ID;
  // The candidate is only a left-out file's id, or names a member only as
  // an alias.
  if (m->Refusal == NotRefused) return Fail(notFound(arg));
  return Fail(platform::Error(conflictError(m->Conflict)));
}

}  // namespace

std::string NotFoundError::Message() const {
  return fmt::format("id {} {}", platform::Quote(Arg), ErrNotFound.Message());
}

std::string AmbiguousError::Message() const {
  return fmt::format("{} {}: matches {}", ErrAmbiguous.Message(), platform::Quote(Arg),
                     fmt::join(Candidates, ", "));
}

std::string UnusableError::Message() const {
  return fmt::format("id {} {}: {} is invalid", platform::Quote(Arg), ErrNotFound.Message(), Path);
}

std::string NormalizeArg(std::string_view arg) {
  std::string lower = platform::SimpleLower(arg);
  std::string out;
  out.reserve(lower.size());
  bool inSpace = false;
  for (std::string_view rest = lower; !rest.empty();) {
    platform::Rune r = platform::DecodeRune(rest);
    std::string_view bytes = rest.substr(0, r.size);
    rest.remove_prefix(r.size);
    if (platform::IsSpace(r.value)) {
      inSpace = true;
      continue;
    }
    // The dash waits for the next visible character, so trailing space leaves none: "  My  Note "
    // gives "my-note".
    if (inSpace && !out.empty()) out += '-';
    inSpace = false;
    // Size 1 marks an undecodable byte; a U+FFFD really present in the text takes three bytes and
    // is copied below.
    if (r.value == platform::RuneError && r.size == 1)
      platform::AppendRune(out, platform::RuneError);
    else
      out += bytes;
  }
  return out;
}

Result<std::string> ResolveIn(const NameReader& names, std::string_view arg) {
  std::string name = NormalizeArg(arg);
  auto m = names.Match(name);
  if (!m) return Fail(m.error());
  // The refusal is looked at before the ID, so a refused name never falls through to the prefix
  // search.
  switch (m->Refusal) {
    case NotRefused:
      if (!m->ID.empty()) return m->ID;
      return prefixMatch(names, arg, name);
    case UnusableRefusal:
      return Fail(unusable(arg, m->Conflict));
    case DuplicateRefusal:
      break;
  }
  return Fail(platform::Error(conflictError(m->Conflict)));
}

Result<std::string> ResolvePrefixIn(const NameReader& names, std::string_view arg) {
  // Without the exact step, "ab" is ambiguous when ids "ab" and "abc" both exist, where ResolveIn
  // would return "ab".
  return prefixMatch(names, arg, NormalizeArg(arg));
}

}  // namespace dornic::tree
