#include "frontmatter/encoder.h"

#include <algorithm>
#include <vector>

#include "frontmatter/quote.h"

namespace dornic::frontmatter {
namespace {

// The YAML reader takes a key written before its colon on the same line only
// when it is at most this many characters long.
constexpr std::size_t maxSimpleKeyLength = 1024;

std::size_t characters(std::string_view s) {
  return static_cast<std::size_t>(std::ranges::count_if(s, [](char c) { return (c & 0xC0) != 0x80; }));
}

// "  k: v\n". A longer key is written in the explicit form "  ? k\n  : v\n",
// so that the file still reads back.
void appendEntry(std::string& out, std::string_view key, std::string_view value) {
  std::string k = mapScalar(key);
  bool explicitKey = characters(k) > maxSimpleKeyLength;
  out.append(explicitKey ? "  ? " : "  ").append(k).append(explicitKey ? "\n  : " : ": ").append(mapScalar(value));
  out.push_back('\n');
}

}  // namespace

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
  for (const auto& [k, v] : entries) appendEntry(fields_, k, v);
}

void Encoder::Map(std::string_view key, std::span<const std::pair<std::string, std::string>> entries) {
  if (entries.empty()) return;
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(entries.size());
  for (const auto& e : entries) sorted.push_back(&e);
  // Entries of equal keys keep their order: they are ordered by address last.
  std::ranges::sort(sorted, [](auto* a, auto* b) { return a->first < b->first || (a->first == b->first && a < b); });
  fields_.append(key).append(":\n");
  for (const auto* e : sorted) appendEntry(fields_, e->first, e->second);
}

std::string Encoder::File(std::string_view body) const {
  std::string out;
  out.reserve(8 + fields_.size() + body.size());
  out.append("---\n").append(fields_).append("---\n").append(body);
  return out;
}

}  // namespace dornic::frontmatter
