#pragma once
// A YAML reader that yields a node tree: kinds, styles, resolved tags, 1-based
// lines and columns, and head, line and foot comments. It is built on
// libyaml's event parser (the structure) and scanner (the comments); the tree,
// tag resolution and comment attachment are ours. Anchors are recorded and
// aliases are kept as Alias nodes, never followed; an alias must name an
// anchor defined before it in the stream. Duplicate keys are not refused
// here: the codecs report them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::platform::yaml {

enum class Kind { Document, Sequence, Mapping, Scalar, Alias };

// Style bits of a node as written.
enum Style : unsigned {
  TaggedStyle = 1u << 0,        // an explicit tag was written
  DoubleQuotedStyle = 1u << 1,  // "..."
  SingleQuotedStyle = 1u << 2,  // '...'
  LiteralStyle = 1u << 3,       // |
  FoldedStyle = 1u << 4,        // >
  FlowStyle = 1u << 5,          // [..] or {..}
};

struct Node {
  Kind kind = Kind::Scalar;
  unsigned style = 0;
  // The resolved tag in short form: "!!str", "!!int", "!!float", "!!bool",
  // "!!null", "!!timestamp", "!!merge", "!!map", "!!seq", or an explicit
  // tag as written (a "tag:yaml.org,2002:" prefix shortened to "!!"); the
  // bare tag "!" leaves the node untagged with its default tag.
  // Empty for documents and aliases.
  std::string tag;
  // A scalar's text without quotes and escapes; an alias's anchor name.
  std::string value;
  std::string anchor;
  std::string headComment, lineComment, footComment;
  int line = 0, column = 0;  // 1-based
  // A document: its one root. A mapping: keys and values alternating in file
  // order. A sequence: its entries.
  std::vector<Node> content;

  bool IsNull() const { return kind == Kind::Scalar && tag == "!!null"; }
};

// Nesting of sequences and mappings deeper than this is refused with
// "yaml: line N: exceeded max depth of 10000", N the line of the collection
// that opens one level too many ("yaml: exceeded max depth of 10000" on the
// first line, as other located errors of the first line).
inline constexpr int MaxDepth = 10000;

// Reads a text as a stream of documents, one at a time; data must outlive the
// Decoder. A UTF-8 byte order mark is accepted, and UTF-16 with its mark is
// read as its UTF-8 twin. A stream of no document at all (empty, or only
// blank and comment lines) ends at once.
//
// Errors read "yaml: line N: <problem>" with <problem> libyaml's own text,
// or "yaml: <problem>" without a line. N follows the common Go YAML reader,
// whose numbers other readers of these texts expect: the mark of the
// problem's context (the construct being read, such as the "[" of an
// unclosed list), or the problem's own mark when the context is on the first
// line; a scanning problem gives that mark's 1-based line, a parsing problem
// (a token out of place) one less. A problem on the first line, and an
// undecodable input (invalid UTF-8, a control character), carry no line. An
// alias to an unknown anchor gives "yaml: unknown anchor 'a' referenced".
// Inside brackets or braces a "?" ends a plain scalar and begins a key, as
// in that reader, so "[what?]" is refused ("did not find expected ',' or
// ']'"); elsewhere "what?" is plain text. After an error every later call
// returns the same error.
//
// Comments are attached to the nearest node, in blocks that blank lines
// separate (a blank line inside an attached text stays an empty line):
// - a line comment to the key, value or flow collection it follows on the
//   same line;
// - comment lines just above a node to that node as its head (the innermost
//   node starting there, so the first key rather than its mapping); of the
//   blocks between two entries of a block collection, those up to the last
//   blank line are the previous entry's foot instead;
// - comment lines after the last entry of a block collection, indented at
//   least as far as its entries, up to the first blank line, as its foot;
// - a foot that belongs to a mapping entry (that of a block mapping's last
//   entry, or of a value) on the entry's key;
// - the blocks above the first node up to the last blank line, or all that
//   stand before an explicit "---", as the document's head, and what is left
//   at its end (below a root scalar: from the first blank line) as its foot.
// No comment is dropped.
class Decoder {
 public:
  explicit Decoder(std::string_view data);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The next document, or nullopt at the end of the stream.
  Result<std::optional<Node>> Next();

 private:
  struct State;
  State* state_;
};

// The first document of data, or nullopt when the stream holds none.
Result<std::optional<Node>> ParseFirst(std::string_view data);

// The tag the core schema (with timestamps and the merge key) gives a plain
// scalar, as the common Go YAML reader resolves it: "!!null" for "", "~",
// "null", "Null", "NULL"; "!!bool" for true/True/TRUE/false/False/FALSE;
// "!!merge" for "<<"; "!!float" for .inf, .nan and their spellings; then, for
// a text that starts with a digit or a sign, "!!timestamp", "!!int" or
// "!!float", and for one that starts with ".", "!!float"; "!!str" otherwise,
// so yes/no/on/off stay strings.
// - Integers: an optional sign, 0x, 0o, 0b or a leading 0 (octal), digits of
//   that base, underscores ignored anywhere but first; within int64, or
//   uint64 without a sign. A decimal beyond that is a float; a hexadecimal,
//   octal or binary one is a string.
// - Floats: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? that does not
//   overflow to infinity (1e400 is a string).
// - Timestamps: 2006-1-2, "2006-1-2 15:4:5" and "2006-1-2T15:4:5Z07:00" (or
//   "t"), an optional fraction, fields in range (2026-02-30 is a string).
std::string ResolvePlain(std::string_view text);

// The value of an integer scalar's text ("!!int": 42, -0x1F, 0o17, 1_000), as
// decoding into a signed 64-bit integer gives it; nullopt when the text is no
// such integer or lies beyond that range.
std::optional<int64_t> IntValue(std::string_view text);

// The value of a boolean scalar's text ("!!bool": true, True, TRUE and the
// three false forms); nullopt for any other text.
std::optional<bool> BoolValue(std::string_view text);

}  // namespace dornic::platform::yaml
