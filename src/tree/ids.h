#pragma once
// Ids and aliases of node files. An id is the file's name less ".md": at most
// 40 bytes, one to four words of a-z and 0-9 joined by single hyphens. An
// alias is a further name of a node: one or more of a-z, 0-9, dots and
// hyphens. Every check returns its verdict as an error value that answers to
// ErrInvalidID, ErrInvalidAlias or ErrRepeatedAlias; nothing here fails
// otherwise, and every function is safe on any number of threads.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"

namespace dornic::tree {

inline constexpr std::size_t maxIDLength = 40;
inline constexpr std::size_t maxIDWords = 4;

// No error for a valid id; else "invalid id %q: <rule>" answering to
// ErrInvalidID, naming the first rule the id breaks, tried in this order:
// length in bytes, empty words, an upper-case letter anywhere, any other
// character outside a-z, 0-9 and "-", word count.
platform::Error ValidateID(std::string_view id);

// The text of the first id rule that id breaks, or "" for a valid id.
std::string brokenIDRule(std::string_view id);

// The first character of text as a text of its own; U+FFFD when text does
// not start with a valid UTF-8 sequence.
std::string firstRune(std::string_view text);

// No error when alias is one or more of a-z, 0-9, "." and "-"; else
// "invalid alias %q: must use only a-z, 0-9, dots and hyphens" answering to
// ErrInvalidAlias.
platform::Error ValidateAlias(std::string_view alias);

// The outcome of checking one node's alias list: the aliases kept (each
// valid alias once, at its first place, never the node's own id) and one
// problem per refused entry, both in list order.
struct CheckedAliases {
  std::vector<std::string> Kept;
  Errors Problems;
};

// Checks the aliases of the node id whose file is path. kind is the noun of
// the node kind as the caller words it ("issue", "Note", "node"), used in
// "alias %q repeats the %s's own id". Every entry counts as seen after its
// check, passed or not, so a repeat of a refused entry is refused again.
CheckedAliases CheckAliases(std::string_view path, std::string_view kind, std::string_view id,
                            const std::vector<std::string>& aliases);

// The check of one alias, given whether the same text came earlier in its list.
platform::Error checkAlias(std::string_view kind, std::string_view id, std::string_view alias, bool isSeen);

// The aliases of a node whose id changes from oldID to newID: unchanged when
// the ids are equal; otherwise without newID, with oldID appended at the end
// (whether or not it was listed already) so the old name keeps resolving.
std::vector<std::string> RenameAliases(std::vector<std::string> aliases, std::string_view oldID,
                                       std::string_view newID);

// The id a node path names: the last element of the path (backslashes read
// as slashes, trailing slashes dropped) less one final ".md". "" gives ".",
// slashes alone give "/". The id is not validated.
std::string IDOf(std::string_view nodePath);

}  // namespace dornic::tree
