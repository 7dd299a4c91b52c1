/*
 * Loads the Knowledge tree through the checker and keeps every Note that parses in a side map
 * keyed by path, filled by the same callback that hands the tree its aliases. The later walk over
 * the tree therefore compares each Note with the seed set without reading its file again. A Note
 * that was not read or did not parse never enters the map, which is how it drops out of the
 * warnings.
 */
#include "check/seedwarn.h"

#include <fmt/format.h>

#include "check/checker.h"
#include "check/run.h"
#include "nodestore/reader.h"
#include "seed/seed.h"

namespace dornic::check {

using platform::Fail;
using platform::Result;

Result<std::vector<std::string>> SeedWarnings(const store::Store& st) {
  auto set = seed::Load();
  if (!set) return Fail(set.error());
  // The findings of this loading are Run's to report; they are never shown.
  checker c(st);
  auto noteReader = nodestore::NoteReader();
  std::unordered_map<std::string, knowledge::Note> parsed;
  tree::AliasFunc reader = [&](const std::string& path) -> Result<std::vector<std::string>> {
    auto file = c.readFile(path);
    if (!file) return Fail(file.error());
    if (!file->isRead) return std::vector<std::string>{};
    auto reading = noteReader.Decode(st.Relative(path), file->data);
    if (!reading.IsParsed()) return std::vector<std::string>{};
    // Reading and decoding happen before the lock is taken; it covers just the insertion into the
    // shared map.
    std::lock_guard lock(c.mu);
    parsed.insert_or_assign(path, std::move(reading.Node));
    return std::move(reading.Aliases);
  };
  auto aliasesLine = [&](const std::string& path) {
    auto it = parsed.find(path);
    return it == parsed.end() ? 0 : it->second.AliasesLine();
  };
  auto t = c.loadTree({st.KnowledgeDir()}, "Note", reader, aliasesLine, [&] { parsed.clear(); });
  if (!t) return Fail(t.error());

  std::unordered_set<std::string> retired = retiredSubtrees(*t, parsed);
  std::vector<std::string> out;
  for (const tree::Node& n : t->Nodes()) {
    auto it = parsed.find(n.Path);
    // The map is keyed by path but the retired set by id, hence the two different lookups.
    if (it == parsed.end() || retired.contains(n.ID)) continue;
    if (set->State(n.ID, it->second) != seed::State::Outdated) continue;
    out.push_back(fmt::format(
        "{}: seeded Note {} is outdated: dornic know seed --update replaces it, dornic know seed --show {} prints the "
        "new text",
        st.Relative(n.Path), n.ID, n.ID));
  }
  return out;
}

}  // namespace dornic::check
