/*
 * Loads the Knowledge tree once and filters it down to the Notes fit for the block. The content
 * callback reads a Note, tells the loader how far it could be parsed and puts the full reading
 * aside by path. After the load, the filter joins nodes, tree problems and readings by cleaned
 * path, with no second read.
 */
#include <map>
#include <mutex>
#include <set>

#include "agents/block.h"
#include "knowledge/note.h"
#include "nodestore/reader.h"
#include "platform/path.h"
#include "tree/tree.h"

namespace dornic::agents {

using platform::Fail;
using platform::Result;

Result<std::vector<Note>> topNotes(const std::string& knowledgeDir) {
  auto reader = nodestore::NoteReader();
  std::mutex mu;
  std::map<std::string, nodestore::NoteReading> readings;
  tree::ContentFunc content = [&](const std::string& path) -> Result<tree::Content> {
    auto rel = platform::Rel(knowledgeDir, path);
    std::string relPath = rel ? platform::ToSlash(*rel) : path;
    auto reading = reader.Read(path, relPath);
    if (!reading) return Fail(platform::Wrap(reading.error(), path));
    tree::Content c;
    c.Aliases = reading->Aliases;
    if (!reading->IsRead()) {
      c.Parse = tree::UnreadFile;
    } else if (!reading->IsParsed()) {
      c.Parse = tree::UnparsedFile;
    } else {
      c.Parse = tree::ParsedFile;
      c.IsUsable = reading->IsUsable();
    }
    // The parallel load can run this callback on several threads. The lock covers just the shared
    // map, so file reads do not wait for each other.
    std::lock_guard lock(mu);
    readings[platform::Clean(path)] = std::move(*reading);
    return c;
  };
  auto loaded = tree::LoadContentParallel({knowledgeDir}, "note", content);
  if (!loaded) return Fail(loaded.error());

  std::set<std::string> excluded;
  for (const auto& p : loaded->Problems()) {
    excluded.insert(platform::Clean(p->Path));
    // A problem between two files, such as a clash, drops both of them from the list.
    if (!p->Other.empty()) excluded.insert(platform::Clean(p->Other));
  }
  std::vector<Note> notes;
  for (const auto& node : loaded->Nodes()) {
    // A node with a parent is not at the top of the tree.
    if (!node.ParentID.empty()) continue;
    std::string path = platform::Clean(node.Path);
    if (excluded.contains(path)) continue;
    auto it = readings.find(path);
    if (it == readings.end() || !it->second.Findings().empty()) continue;
    const knowledge::Note& n = it->second.Node;
    if (n.IsRetired || knowledge::IsBackground(n.Labels)) continue;
    notes.push_back({node.ID, flatten(n.Title)});
  }
  return notes;
}

}  // namespace dornic::agents
