#include "frontmatter/quote.h"

#include <cstdint>

#include <fmt/format.h>

#include "platform/path.h"
#include "platform/yaml.h"

namespace dornic::frontmatter {

namespace yaml = platform::yaml;

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Letters, digits and "-_./" after a letter or digit: no indicator, space,
// colon, comma, bracket or number sign can change how such a value parses,
// in block or flow context, so the reader would give it back unchanged.
bool surelyPlain(std::string_view value) {
  if (!isAlnum(value[0])) return false;
  for (char c : value)
    if (!isAlnum(c) && c != '-' && c != '_' && c != '.' && c != '/') return false;
  return true;
}

// A value the reader could not give back as itself, whatever the context:
// empty, not valid UTF-8 (it would make the file unreadable), or holding a
// character that must be escaped.
bool neverPlain(std::string_view value) {
  if (value.empty()) return true;
  while (!value.empty()) {
    platform::Rune r = platform::DecodeRune(value);
    if ((r.value == platform::RuneError && r.size == 1) || needsEscape(r.value)) return true;
    value.remove_prefix(r.size);
  }
  return false;
}

std::optional<std::string> readerProbe(std::string_view value, bool flowEntry) {
  std::string probe = flowEntry ? fmt::format("k: [{}]", value) : fmt::format("k: {}", value);
  auto doc = yaml::ParseFirst(probe);
  if (!doc || !*doc || (*doc)->content.size() != 1) return std::nullopt;
  const yaml::Node& map = (*doc)->content[0];
  if (map.kind != yaml::Kind::Mapping || map.content.size() != 2) return std::nullopt;
  const yaml::Node* node = &map.content[1];
  if (flowEntry) {
    if (node->kind != yaml::Kind::Sequence || node->content.size() != 1) return std::nullopt;
    node = &node->content[0];
  }
  constexpr unsigned notPlain =
      yaml::TaggedStyle | yaml::DoubleQuotedStyle | yaml::SingleQuotedStyle | yaml::LiteralStyle | yaml::FoldedStyle;
  if (node->kind != yaml::Kind::Scalar || (node->style & notPlain) != 0 || node->value != value) return std::nullopt;
  return node->tag;
}

}  // namespace

bool needsEscape(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
         (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF;
}

std::string doubleQuoted(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  while (!value.empty()) {
    platform::Rune r = platform::DecodeRune(value);
    value.remove_prefix(r.size);
    switch (r.value) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (needsEscape(r.value))
          out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(r.value));
        else
          platform::AppendRune(out, r.value);  // an invalid byte decoded as U+FFFD
    }
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> plainProbe(std::string_view value, bool flowEntry) {
  if (neverPlain(value)) return std::nullopt;
  if (surelyPlain(value)) return yaml::ResolvePlain(value);
  return readerProbe(value, flowEntry);
}

std::optional<std::string> probeWithReader(std::string_view value, bool flowEntry) {
  if (neverPlain(value)) return std::nullopt;
  return readerProbe(value, flowEntry);
}

std::string scalar(std::string_view value, bool flowEntry) {
  auto tag = plainProbe(value, flowEntry);
  if (tag && *tag == "!!str") return std::string(value);
  return doubleQuoted(value);
}

std::string mapScalar(std::string_view value) {
  auto tag = plainProbe(value, false);
  if (tag && *tag != "!!null") return std::string(value);
  return doubleQuoted(value);
}

}  // namespace dornic::frontmatter
