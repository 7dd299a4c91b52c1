#pragma once
// JSON text as the host settings files hold it, handled without re-encoding
// what it does not change: an object is the ordered list of its members,
// each a decoded name and its value's raw text byte for byte (duplicates
// kept; lookups take the first). Scanning and re-indenting keep their own
// stack, so a deeply nested file cannot exhaust the call stack.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace dornic::hooks {

struct jsonMember {
  std::string key;
  std::string value;
  bool operator==(const jsonMember&) const = default;
};

// A syntax error at a byte offset of the scanned text.
class SyntaxError : public platform::ErrorValue {
 public:
  SyntaxError(std::string message, std::size_t offset) : text(std::move(message)), Offset(offset) {}
  std::string Message() const override { return text; }
  std::string text;
  std::size_t Offset;
};

inline const platform::Error errNotObject = platform::New("must be a JSON object");
inline const platform::Error errTrailingData = platform::New("unexpected data after the JSON object");

// The members of the object content holds. Empty, white space or "null" is
// the empty object. A first token other than "{" fails with errNotObject,
// text after the object with errTrailingData, bad syntax with a SyntaxError.
platform::Result<std::vector<jsonMember>> decodeObject(std::string_view content);
// The elements of the array raw holds, each as raw text; "null" is empty.
platform::Result<std::vector<std::string>> decodeArray(std::string_view raw);
// The first member named key, or nullptr.
const jsonMember* findMember(const std::vector<jsonMember>& members, std::string_view key);
jsonMember* findMember(std::vector<jsonMember>& members, std::string_view key);
// "{" + each name as a JSON string, ":", the raw value, joined by "," + "}".
std::string encodeObject(const std::vector<jsonMember>& members);
// The compact encoding, HTML characters as they are, no final line break.
std::string encodeJSON(const nlohmann::ordered_json& value);
// The value raw holds, decoded; nullopt when it is no valid JSON.
std::optional<nlohmann::json> decodeJSON(std::string_view raw);
// The text re-indented by two spaces per level, one element per line, ": "
// after names, empty objects and arrays as "{}" and "[]", other white
// space dropped, strings and numbers as written; then one "\n". Indenting
// grows with the square of the nesting depth, so the result is given up
// (nullopt) once it would exceed limit bytes.
std::optional<std::string> indentJSON(std::string_view text, std::size_t limit);

}  // namespace dornic::hooks
