/*
 * Plans changes to other nodes' files purely in memory: bytes are read from the disk, and new
 * content is collected in a rewriteSet for the caller to apply. planRefRewrites drives the Note
 * pass and leaves two decisions to its callbacks, where a Note's bytes come from and how its Refs
 * change. Because put merges by path, the pass can run over a set that earlier planning has
 * already filled. readOtherNodeFile uses relativeBelow to carry a path from one root to another.
 */
#include "nodestore/others.h"

#include <algorithm>

#include "knowledge/note.h"
#include "nodefile/lf_writer.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "tree/walk.h"

namespace dornic::nodestore {

using platform::Result;

// Holds an empty lambda and not an empty std::function, since calling the latter would throw.
std::function<void(const std::string& path)> beforeRecheck = [](const std::string&) {};

// The pointer aims into the vector, so a later put that appends may invalidate it.
const tree::Rewrite* rewriteSet::find(std::string_view path) const {
  for (const tree::Rewrite& rw : rewrites)
    if (rw.Path == path) return &rw;
  return nullptr;
}

void rewriteSet::put(tree::Rewrite rw) {
  for (tree::Rewrite& held : rewrites) {
    if (held.Path != rw.Path) continue;
    // The new content must have been built on the held one, or the change planned earlier is lost.
    held.Content = std::move(rw.Content);
    return;
  }
  rewrites.push_back(std::move(rw));
}

std::optional<std::string> relativeBelow(std::string_view root, std::string_view path) {
  auto rel = platform::Rel(root, path);
  // For root /w/open, the path /w/open2/a.md gives ../open2/a.md and is refused, where a plain
  // prefix test would accept it.
  if (!rel || !platform::IsLocal(*rel)) return std::nullopt;
  return rel;
}

namespace {

bool isNotExist(const platform::Error& err) { return platform::Is(err, platform::ErrNotExist); }

}  // namespace

template <class T>
otherFile readOtherNodeFile(const Kind<T>& kind, const std::string& path) {
  auto data = nodefile::ReadRegularFile(path);
  if (data) return {path, std::move(*data), {}};
  // Only absence starts the search; a file that exists but can't be read is answered at once.
  if (!isNotExist(data.error())) return {path, "", data.error()};
  platform::Error first = data.error();
  for (const std::string& root : kind.roots()) {
    auto rel = relativeBelow(root, path);
    // With roots open and closed, open/a/b.md gives a/b.md here and closed/a/b.md is tried next.
    if (!rel) continue;
    for (const std::string& other : kind.roots()) {
      if (platform::Clean(other) == platform::Clean(root)) continue;
      std::string there = platform::JoinPath({other, *rel});
      auto found = nodefile::ReadRegularFile(there);
      if (found) return {there, std::move(*found), {}};
      if (!isNotExist(found.error())) return {there, "", found.error()};
    }
  }
  return {path, "", first};
}

template <class T>
Result<refRewrites> planRefRewrites(const Kind<T>& kind, rewriteSet& set, const std::vector<std::string>& skip,
                                    const NoteReadFunc& read, const RefsRewriteFunc& rewrite) {
  refRewrites out;
  // A directory the walk may not list leaves only the Notes below it
  // unchecked; every Note it could read is still rewritten.
  auto walked = tree::Walk({kind.knowledgeDir()}, tree::Unlisted::SkipUnreadable);
  if (!walked) return platform::Fail(walked.error());
  out.unread = walked->Unreadable;
  for (const tree::Node& found : walked->Nodes) {
    // Compared as exact text, so skip must spell paths as the walk does.
    if (std::find(skip.begin(), skip.end(), found.Path) != skip.end()) continue;
    auto bytes = read(found.Path);
    if (!bytes) {
      if (isNotExist(bytes.error())) continue;
      if (!isRefusedRead(bytes.error())) return platform::Fail(bytes.error());
      out.unread.push_back(found.Path);
      continue;
    }
    // Parses the content, not the bytes read, so a change already planned for this Note is carried
    // into the new one.
    auto note = knowledge::Parse(kind.relative(found.Path), bytes->content);
    if (!note) {
      out.unread.push_back(found.Path);
      continue;
    }
    auto [refs, changed] = rewrite(note->Refs);
    // Leaving before Serialize keeps a Note without affected Refs out of the set, so it is not
    // reformatted.
    if (!changed) continue;
    note->Refs = std::move(refs);
    set.put({found.Path, std::move(bytes->read), note->Serialize()});
    out.rewritten.push_back(found.Path);
  }
  return out;
}

// The templates are defined in this source file, so another record type needs its own line below
// to link.
#define NODESTORE_OTHERS(T)                                                                          \
  template otherFile readOtherNodeFile(const Kind<T>&, const std::string&);                          \
  template Result<refRewrites> planRefRewrites(const Kind<T>&, rewriteSet&, const std::vector<std::string>&, \
                                               const NoteReadFunc&, const RefsRewriteFunc&);
NODESTORE_OTHERS(issue::Issue)
NODESTORE_OTHERS(knowledge::Note)

}  // namespace dornic::nodestore
