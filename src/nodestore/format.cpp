#include "nodestore/format.h"

#include <mutex>
#include <optional>
#include <unordered_map>

#include "nodefile/read.h"
#include "nodestore/linked.h"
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

namespace {

// A member file that parsed, judged: its bytes and record, its value
// problems, and whether its bytes are already canonical (then the bytes and
// the record are dropped).
template <class T>
struct judgedFile {
  std::string data;
  T rec;
  std::vector<frontmatter::Error> problems;
  bool isCanonical = false;
};

template <class T>
judgedFile<T> judge(const Codec<T>& codec, std::string_view rel, std::string data, T rec) {
  judgedFile<T> f{std::move(data), std::move(rec), {}, false};
  f.problems = codec.Validate(rel, f.rec);
  // Every byte counts, comments and key order included; the CR LF
  // conversion belongs to the write alone.
  f.isCanonical = f.problems.empty() && codec.Serialize(f.rec) == f.data;
  if (f.isCanonical) f = {{}, {}, {}, true};
  return f;
}

// The files the tree load read and parsed, judged by path on the load's
// readers, so the rewrite loop reads and decodes none of them again.
template <class T>
struct judgedFiles {
  const Kind<T>& kind;
  std::mutex mu;
  std::unordered_map<std::string, judgedFile<T>> byPath;

  void keep(const std::string& path, std::string data, Reading<T> r) {
    std::optional<judgedFile<T>> f;
    if (r.IsParsed()) f = judge(kind.codec(), kind.relative(path), std::move(data), std::move(r.Node));
    std::lock_guard lock(mu);
    // A second pass of the load reads the file again.
    if (f)
      byPath.insert_or_assign(path, std::move(*f));
    else
      byPath.erase(path);
  }
};

}  // namespace

template <class T>
Result<Formatted> Format(const Kind<T>& kind, bool checkOnly) {
  judgedFiles<T> judged{kind, {}, {}};
  auto loaded = kind.loadKeeping([&](const std::string& path, std::string data, Reading<T> r) {
    judged.keep(path, std::move(data), std::move(r));
  });
  if (!loaded) return Fail(loaded.error());
  Formatted out;
  for (const tree::ErrorRef& p : loaded->Problems())
    out.Warnings.push_back(platform::Error(kind.relativeTreeError(*p)));

  const Codec<T>& codec = kind.codec();
  for (const tree::Node& node : loaded->Nodes()) {
    std::string rel = kind.relative(node.Path);
    judgedFile<T> f;
    if (auto it = judged.byPath.find(node.Path); it != judged.byPath.end()) {
      f = std::move(it->second);
    } else {
      // Read again what the load did not parse (or did not read), for the
      // failure's own text.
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
      f = judge(codec, rel, std::move(*data), std::move(*rec));
    }
    if (!f.problems.empty()) {
      for (const frontmatter::Error& p : f.problems)
        out.Warnings.push_back(kind.fileError(node.Path, platform::Error::Make<frontmatter::Error>(p)));
      continue;
    }
    if (f.isCanonical) continue;
    if (!checkOnly) {
      auto bytes = kind.encode(node.Path, f.rec);
      if (!bytes) return Fail(bytes.error());
      auto lock = kind.lockWrites();
      if (!lock) return Fail(lock.error());
      auto gone = formatRecheck(kind, node.Path, f.data);
      if (!gone) return Fail(gone.error());
      if (*gone) continue;
      // A second name of the file would keep the old bytes once the
      // replacement gives this name a new file, leaving two files of one id.
      if (auto dropped = dropLinkedCopies(kind, node.Path, node.ID); !dropped) return Fail(dropped.error());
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
