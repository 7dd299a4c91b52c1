#include "nodestore/format.h"

#include "nodefile/read.h"
#include "nodestore/others.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

template <class T>
Result<bool> formatRecheck(const Kind<T>& kind, const std::string& path, std::string_view read) {
  beforeRecheck(path);
  auto now = nodefile::ReadRegularFile(path);
  if (!now) {
    if (platform::Is(now.error(), platform::ErrNotExist)) return true;
    return Fail(kind.fileError(path, now.error()));
  }
  if (*now != read) return Fail(kind.changedError(path, {}));
  return false;
}

template <class T>
Result<Formatted> Format(const Kind<T>& kind, bool checkOnly) {
  auto loaded = kind.load();
  if (!loaded) return Fail(loaded.error());
  Formatted out;
  for (const tree::ErrorRef& p : loaded->Problems())
    out.Warnings.push_back(platform::Error(kind.relativeTreeError(*p)));

  const Codec<T>& codec = kind.codec();
  for (const tree::Node& node : loaded->Nodes()) {
    std::string rel = kind.relative(node.Path);
    auto data = nodefile::ReadRegularFile(node.Path);
    if (!data) {
      if (platform::Is(data.error(), platform::ErrNotExist)) continue;
      return Fail(kind.fileError(node.Path, data.error()));
    }
    auto rec = codec.Parse(rel, *data);
    if (!rec) {
      out.Warnings.push_back(kind.fileError(node.Path, rec.error()));
      continue;
    }
    auto problems = codec.Validate(rel, *rec);
    if (!problems.empty()) {
      for (const frontmatter::Error& p : problems)
        out.Warnings.push_back(kind.fileError(node.Path, platform::Error::Make<frontmatter::Error>(p)));
      continue;
    }
    // Every byte counts, comments and key order included; the CR LF
    // conversion belongs to the write alone.
    if (codec.Serialize(*rec) == *data) continue;
    if (!checkOnly) {
      auto bytes = kind.encode(node.Path, *rec);
      if (!bytes) return Fail(bytes.error());
      auto lock = kind.lockWrites();
      if (!lock) return Fail(lock.error());
      auto gone = formatRecheck(kind, node.Path, *data);
      if (!gone) return Fail(gone.error());
      if (*gone) continue;
      if (auto placed = kind.place(node.Path, node.ID, *bytes, replaceFile); !placed) return Fail(placed.error());
    }
    out.Paths.push_back(std::move(rel));
  }
  return out;
}

#define NODESTORE_FORMAT(T)                                \
  template Result<Formatted> Format(const Kind<T>&, bool); \
  template Result<bool> formatRecheck(const Kind<T>&, const std::string&, std::string_view);
NODESTORE_FORMAT(issue::Issue)
NODESTORE_FORMAT(knowledge::Note)

}  // namespace dornic::nodestore
