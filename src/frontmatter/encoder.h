#pragma once
// The canonical front matter writer. Node files are always written in one
// form, so that rewriting an unchanged record reproduces its bytes: keys in
// schema order, one line each (a mapping takes one line per entry), lists in
// flow style, every value plain when the YAML reader reads it back as the
// same text (see quote.h), else double-quoted. No method fails.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dornic::frontmatter {

class Encoder {
 public:
  // "key: value\n"; nothing when the value is empty. The value is plain only
  // when it reads back as a string ("true", "42", "~" are quoted).
  void Text(std::string_view key, std::string_view value);
  // "key: [a, b]\n"; nothing when there are no entries. Lists are never
  // written as block lists and never empty; an empty entry is written "".
  void List(std::string_view key, std::span<const std::string> entries);
  // "key: value\n" with the value unchanged; nothing when it is empty. For
  // values already in canonical form, such as RFC 3339 times.
  void Raw(std::string_view key, std::string_view value);
  // "key:\n" and "  k: v\n" per entry in ascending byte order of the keys;
  // nothing when there are no entries. Keys and values are plain unless they
  // would read as null or differ ("" is written as two double quotes). A key
  // written longer than the reader takes before a colon (1024 characters)
  // gets the explicit form "  ? k\n  : v\n" instead, so the file reads back.
  void Map(std::string_view key, const std::map<std::string, std::string>& entries);
  void Map(std::string_view key, std::span<const std::pair<std::string, std::string>> entries);
  // "---\n", the lines written so far, "---\n", then the body unchanged.
  std::string File(std::string_view body) const;

 private:
  std::string fields_;
};

}  // namespace dornic::frontmatter
