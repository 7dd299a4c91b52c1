#pragma once
// A YAML reader that yields a node tree: kinds, styles, resolved tags, 1-based
// lines and columns, and head, line and foot comments. It is built on
// libyaml's event parser (the structure) and scanner (the comments); the tree,
// tag resolution and comment attachment are ours. Anchors are recorded and
// aliases are kept as Alias nodes, never followed. Duplicate keys are not
// refused here: the codecs report them.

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
  // tag as written (a "tag:yaml.org,2002:" prefix shortened to "!!").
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

// Nesting deeper than this is refused with "yaml: line N: exceeded max depth of 10000".
inline constexpr int MaxDepth = 10000;

// Reads a text as a stream of documents, one at a time. Errors read
// "yaml: line N: <problem>" (or "yaml: <problem>" without a location), with
// N 1-based.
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
// scalar: "!!null" for "", "~", "null", "Null", "NULL"; "!!bool" for
// true/True/TRUE/false/False/FALSE; "!!int", "!!float" (with .inf/.nan forms),
// "!!timestamp", "!!merge" for "<<"; "!!str" otherwise. yes/no/on/off stay
// strings.
std::string ResolvePlain(std::string_view text);

}  // namespace dornic::platform::yaml
