#pragma once
// Reading node files: a block of YAML front matter between two "---" fence
// lines, then the markdown body. Split cuts the two apart; Decode reads the
// front matter as one YAML mapping and hands each key, in file order, to the
// caller's reader as a Field whose typed readers fail with located Errors.
// Lines are 1-based lines of the whole file. Every function may run on any
// number of threads at once.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frontmatter/error.h"
#include "platform/error.h"
#include "platform/yaml.h"

namespace dornic::frontmatter {

// What the decoder needs of a node kind.
struct Kind {
  std::string noun;               // with its article: "an issue", "a Note"
  std::vector<std::string> keys;  // the allowed keys in canonical file order
};

// A successful decode.
struct Document {
  std::string body;                  // after the closing fence, line endings LF
  std::map<std::string, int> lines;  // the file line of each key present
};

// The front matter and the body of a file, line endings made LF.
struct Parts {
  std::string frontmatter;  // empty, or ending with a line feed
  std::string body;
};

// Cuts the file at its two fence lines. Fails at line 1 with the noun
// followed by " file must start with a --- line" when the first line is not
// a fence (a byte-order mark, trailing spaces or a missing line feed all
// count), or with "the frontmatter opened here is never closed by a --- line".
// Every line that ends in a line feed loses the whole run of carriage returns
// before it, once the text holds a CR LF pair at all.
platform::Result<Parts> Split(std::string_view path, std::string_view data, std::string_view noun);

// One entry of a mapping value (Field::Map).
class MapEntry {
 public:
  MapEntry(std::string key, std::string value, int line, std::string path)
      : key(std::move(key)), value(std::move(value)), line(line), path_(std::move(path)) {}

  // An Error at the line of the entry's key.
  template <class... Args>
  platform::Error Errorf(fmt::format_string<Args...> format, Args&&... args) const {
    return MakeError(path_, line, fmt::format(format, std::forward<Args>(args)...));
  }

  std::string key, value;
  int line;  // the file line of the entry's key

 private:
  std::string path_;
};

// The entries of a list value with the file line of each.
struct TextList {
  std::vector<std::string> entries;
  std::vector<int> lines;
};

// One front matter entry handed to a key's reader. It refers to the decoder's
// YAML tree and path, so it is valid only during that reader call. No reader
// changes the field.
class Field {
 public:
  Field(std::string key, int line, std::string_view path, const platform::yaml::Node& value)
      : key(std::move(key)), line(line), path_(path), value_(&value) {}

  // Any scalar as its text, whatever its style and tag; null gives "".
  // Else "%s: expected text".
  platform::Result<std::string> Text() const;
  // A sequence (block or flow) of non-empty scalars; null gives no entries.
  // "%s: every entry must be non-empty text" at the first bad entry's line,
  // "%s: expected a list such as [a, b]" for any other value.
  platform::Result<TextList> List() const;
  // A mapping of text keys to text values, in file order; null gives none.
  platform::Result<std::vector<MapEntry>> Map() const;
  // The text and true for a scalar ("" for null); "" and false otherwise.
  std::pair<std::string, bool> Scalar() const;
  // Whether the value is null: nothing, "~", "null", "Null" or "NULL".
  bool IsEmpty() const;
  // An Error at the file line where the value starts (for a block value the
  // first line below the key).
  template <class... Args>
  platform::Error Errorf(fmt::format_string<Args...> format, Args&&... args) const {
    return MakeError(std::string(path_), valueLine(), fmt::format(format, std::forward<Args>(args)...));
  }

  std::string key;
  int line;  // the file line of the key

 private:
  int valueLine() const;

  std::string_view path_;
  const platform::yaml::Node* value_;
};

// The caller's reader of one key: stores the value into its record, or
// returns an error that stops the decode.
using Apply = std::function<platform::Result<>(const Field&)>;

// Splits the data, reads the front matter as at most one YAML document whose
// content is a mapping (or nothing, or null: no keys), and calls apply once
// per key in file order after refusing a repeated key ("duplicate key %q")
// or one not in kind.keys ("unknown key %q; <noun> has a, b and c"). YAML
// errors read "invalid YAML frontmatter: <reason>" at the reader's line + 1.
// When the YAML or a key fails and the file's first conflict marker stands
// on the opening fence or in the front matter, the failure is replaced by
// the conflict-marker Error at that marker's line. The path is used only in
// messages.
platform::Result<Document> Decode(std::string_view path, std::string_view data, const Kind& kind, const Apply& apply);

// Whether the front matter of the file holds a YAML comment (head, line or
// foot comment of any node). False when the file does not split or its front
// matter is not valid YAML; body lines are never read.
bool HasComments(std::string_view data);

}  // namespace dornic::frontmatter
