// The typed errors of node writes with the kind's noun and relative paths,
// the encode-and-place step every single-file write ends in, and the
// translation of a failed batch commit into the same errors.

#include <fmt/format.h>

#include <algorithm>

#include "nodefile/atomic_write.h"
#include "nodefile/etag.h"
#include "nodefile/read.h"
#include "nodestore/kind.h"
#include "platform/format.h"
#include "platform/path.h"
#include "tree/ids.h"
#include "tree/journal.h"
#include "tree/plan.h"
#include "tree/plan_remove.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

std::string locatedMessage(std::string_view path, int line, std::string_view message) {
  if (line > 0) return fmt::format("{}:{}: {}", path, line, message);
  return fmt::format("{}: {}", path, message);
}

platform::Error validationError(std::string_view relPath, const std::vector<frontmatter::Error>& problems) {
  std::string message;
  for (const frontmatter::Error& p : problems) {
    if (!message.empty()) message += "; ";
    message += p.message;
  }
  int line = problems.empty() ? 0 : problems.front().line;
  return platform::Error::Make<FileError>(std::string(relPath), line, std::move(message), true);
}

Result<> checkNodeSize(std::string_view relPath, std::string_view bytes) {
  if (bytes.size() <= nodefile::MaxNodeFileSize) return {};
  return Fail(platform::Error::Make<FileError>(
      std::string(relPath), 0, fmt::format("the file would be {} bytes, larger than 1 MiB", bytes.size()), true));
}

template <class T>
platform::Error Kind<T>::existsError(std::string_view id, const tree::Node& holder) const {
  std::string_view how = holder.ID == id ? "taken by" : "an alias of";
  return platform::Error::Make<ExistsError>(
      relative_(holder.Path), std::string(id), holder.ID,
      fmt::format("id {} is already {} {} {}", platform::Quote(id), how, codec_.Noun, holder.ID));
}

template <class T>
platform::Error Kind<T>::conflictError(const std::string& path, std::string_view ifMatch,
                                       std::string_view etag) const {
  return platform::Error::Make<ConflictError>(
      relative_(path), std::string(ifMatch), std::string(etag),
      fmt::format("etag {} does not match the file's etag {}; show the {} again", ifMatch, etag, codec_.Noun));
}

template <class T>
platform::Error Kind<T>::changedError(const std::string& path, const std::vector<platform::Error>& rollbacks) const {
  std::string message = "changed since this command read it; run the command again";
  for (const platform::Error& r : rollbacks) {
    std::string text = r.Message();
    std::replace(text.begin(), text.end(), '\n', ' ');
    message += "; " + relativeText(text);
  }
  return platform::Error::Make<ConflictError>(relative_(path), "", "", std::move(message));
}

namespace {

// What refuses the request itself, with no file on disk at fault: a check
// of the files would find nothing. childrenOf names the node whose children
// stand in the way.
struct refusedRequest {
  bool isRefused = false;
  std::string childrenOf;
};

// path is the file of the node the request is about.
refusedRequest refusalOf(const std::string& path, const platform::Error& err) {
  if (auto* children = platform::As<tree::ChildrenError>(err)) return {true, children->Node.ID};
  // The refusal names the node's file, whose name is its id.
  if (platform::Is(err, tree::ErrMoveIntoSubtree)) return {true, tree::IDOf(path)};
  // A new id that breaks the id rules, or a children directory holding
  // entries (removalFailure keeps one the tree has a problem with a fault of
  // the store).
  if (platform::As<tree::ChildrenDirError>(err) || platform::Is(err, tree::ErrInvalidID)) return {true, ""};
  return {};
}

}  // namespace

template <class T>
platform::Error Kind<T>::fileError(const std::string& path, const platform::Error& err) const {
  // Not the file's failure: another working tree's change holds the journal,
  // and the command line tells where to go.
  if (platform::Is(err, tree::ErrJournalHeld))
    return platform::Wrapped(fmt::format("{}: {}", relative_(path), relativeText(err.Message())), {err});
  if (auto* fe = platform::As<frontmatter::Error>(err))
    return platform::Error::Make<FileError>(relative_(fe->path), fe->line, relativeText(fe->message), false);
  refusedRequest refused = refusalOf(path, err);
  return platform::Error::Make<FileError>(relative_(path), 0, relativeText(err.Message()), refused.isRefused,
                                          std::move(refused.childrenOf),
                                          platform::Is(err, platform::ErrDeviceFailed));
}

template <class T>
platform::Error Kind<T>::applyChangedFailure(const platform::Error& err) const {
  std::vector<platform::Error> all = platform::JoinedParts(err);
  if (!platform::Is(all.front(), tree::ErrChanged)) return {};
  auto* pe = platform::As<platform::PathError>(all.front());
  if (!pe) return {};
  return changedError(pe->path, std::vector<platform::Error>(all.begin() + 1, all.end()));
}

template <class T>
FileError Kind<T>::cleanupFailure(const platform::Error& err, const tree::Node& node) const {
  if (auto* ce = platform::As<tree::CleanupError>(err))
    return FileError(relative_(ce->Path), 0, relativeText(ce->Err.Message()), false);
  return FileError(relative_(platform::Dir(node.Path)), 0, relativeText(err.Message()), false);
}

template <class T>
std::vector<FileError> Kind<T>::leftInPlace(const std::vector<platform::Error>& cleanups,
                                            const tree::Node& node) const {
  std::vector<FileError> out;
  for (const platform::Error& c : cleanups) out.push_back(cleanupFailure(c, node));
  return out;
}

template <class T>
platform::Error Kind<T>::CommitFailure(const platform::Error& err, const std::vector<Written>& created) const {
  if (platform::Error changed = applyChangedFailure(err)) return changed;
  platform::Error first = platform::JoinedParts(err).front();
  if (!platform::Is(first, platform::ErrExist)) return err;
  // Exclusive creation reports an existing file as its absolute path, ": "
  // and the cause.
  std::string text = first.Message();
  for (const Written& w : created) {
    std::string path = platform::JoinPath({worktreeRoot_, platform::FromSlash(w.Path)});
    if (text.starts_with(path + ": ")) return existsError(w.ID, tree::Node{w.ID, path, "", {}});
  }
  return err;
}

template <class T>
Result<std::string> Kind<T>::encode(const std::string& path, const T& rec) const {
  std::string rel = relative_(path);
  auto problems = codec_.Validate(rel, rec);
  if (!problems.empty()) return Fail(validationError(rel, problems));
  std::string bytes = codec_.Serialize(rec);
  // Every run of carriage returns before a line feed goes, not only the
  // last one: the writers turn CR LF into LF once more, and bytes that still
  // held a CR LF would be written other than they are returned here, with
  // another etag than the Written reports.
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\n')
      while (!out.empty() && out.back() == '\r') out.pop_back();
    out += c;
  }
  if (auto r = checkNodeSize(rel, out); !r) return Fail(r.error());
  return out;
}

template <class T>
Result<Written> Kind<T>::place(const std::string& path, std::string_view id, std::string_view bytes,
                               writeMode mode) const {
  // Every write placed on the real disk runs under the write lock, so what
  // killed writes of this file left beside it is no live write's and goes
  // first; a create's directory may not exist yet, and then holds none.
  if (isOnDisk()) (void)nodefile::RemoveTempLeftovers(path);
  auto placed = mode == createFile ? fsys_->CreateFile(path, bytes) : fsys_->ReplaceFile(path, bytes);
  if (!placed) {
    if (mode == replaceFile && platform::Is(placed.error(), platform::ErrNotExist))
      return Fail(fileError(path, placed.error()));
    return Fail(placed.error());
  }
  return Written{std::string(id), relative_(path), nodefile::ETag(bytes), {}};
}

template <class T>
Written Kind<T>::placedAnyway(const std::string& path, std::string_view id, std::string_view bytes,
                              const platform::Error& err) const {
  Written w{std::string(id), relative_(path), nodefile::ETag(bytes), {}};
  w.Effects.PlacedFailure = relativeText(err.Message());
  return w;
}

template <class T>
Result<Written> Kind<T>::write(const std::string& path, std::string_view id, const T& rec, writeMode mode) const {
  auto bytes = encode(path, rec);
  if (!bytes) return Fail(bytes.error());
  return place(path, id, *bytes, mode);
}

#define NODESTORE_WRITE(T)                                                                                       \
  template platform::Error Kind<T>::existsError(std::string_view, const tree::Node&) const;                     \
  template platform::Error Kind<T>::conflictError(const std::string&, std::string_view, std::string_view) const; \
  template platform::Error Kind<T>::changedError(const std::string&, const std::vector<platform::Error>&) const; \
  template platform::Error Kind<T>::fileError(const std::string&, const platform::Error&) const;                \
  template platform::Error Kind<T>::applyChangedFailure(const platform::Error&) const;                          \
  template FileError Kind<T>::cleanupFailure(const platform::Error&, const tree::Node&) const;                  \
  template std::vector<FileError> Kind<T>::leftInPlace(const std::vector<platform::Error>&, const tree::Node&)   \
      const;                                                                                                     \
  template platform::Error Kind<T>::CommitFailure(const platform::Error&, const std::vector<Written>&) const;    \
  template Result<std::string> Kind<T>::encode(const std::string&, const T&) const;                             \
  template Result<Written> Kind<T>::place(const std::string&, std::string_view, std::string_view, writeMode) const; \
  template Written Kind<T>::placedAnyway(const std::string&, std::string_view, std::string_view,                  \
                                         const platform::Error&) const;                                          \
  template Result<Written> Kind<T>::write(const std::string&, std::string_view, const T&, writeMode) const;
NODESTORE_WRITE(issue::Issue)
NODESTORE_WRITE(knowledge::Note)

}  // namespace dornic::nodestore
