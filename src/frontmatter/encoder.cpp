#include "frontmatter/encoder.h"

#include <algorithm>
#include <vector>

#include "frontmatter/quote.h"

namespace dornic::frontmatter {

void Encoder::Text(std::string_view key, std::string_view value) {
  if (value.empty()) return;
  fields_.append(key).append(": ").append(scalar(value, false)).push_back('\n');
}

void Encoder::List(std::string_view key, std::span<const std::string> entries) {
  if (entries.empty()) return;
  fields_.append(key).append(": [");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) fields_.append(", ");
    fields_.append(scalar(entries[i], true));
  }
  fields_.append("]\n");
}

void Encoder::Raw(std::string_view key, std::string_view value) {
  if (value.empty()) return;
  fields_.append(key).append(": ").append(value).push_back('\n');
}

void Encoder::Map(std::string_view key, const std::map<std::string, std::string>& entries) {
  if (entries.empty()) return;
  fields_.append(key).append(":\n");
  // std::string orders by unsigned bytes, so the map is already sorted.
  for (const auto& [k, v] : entries) fields_.append("  ").append(mapScalar(k)).append(": ").append(mapScalar(v)).push_back('\n');
}

void Encoder::Map(std::string_view key, std::span<const std::pair<std::string, std::string>> entries) {
  if (entries.empty()) return;
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(entries.size());
  for (const auto& e : entries) sorted.push_back(&e);
  // Entries of equal keys keep their order: they are ordered by address last.
  std::ranges::sort(sorted, [](auto* a, auto* b) { return a->first < b->first || (a->first == b->first && a < b); });
  fields_.append(key).append(":\n");
  for (const auto* e : sorted)
    fields_.append("  ").append(mapScalar(e->first)).append(": ").append(mapScalar(e->second)).push_back('\n');
}

std::string Encoder::File(std::string_view body) const {
  std::string out;
  out.reserve(8 + fields_.size() + body.size());
  out.append("---\n").append(fields_).append("---\n").append(body);
  return out;
}

}  // namespace dornic::frontmatter
