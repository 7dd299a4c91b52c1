/*
 * Reads Issue and Note files from the disk and turns what goes wrong into errors that carry the
 * file's relative path. readNodeFile fails when the read fails or the reader refuses the file;
 * parseNodeFile builds on it and also fails on the first parse finding, through parseFailure. The
 * template bodies live here and are instantiated below for the two node types.
 */
#include "cli/noderead.h"

#include <filesystem>

#include "cli/failures.h"
#include "store/store.h"

namespace dornic::cli {

// Normalizes by text alone, without touching the disk: root "/w" and path "a/../b.md" give
// "/w/b.md". The path has to be relative, since joining an absolute one would discard the root.
std::string absoluteIssuePath(const app& a, std::string_view path) {
  return (std::filesystem::path(a.store->WorktreeRoot) / std::filesystem::path(path)).lexically_normal().string();
}

// Without an open store there is no root to remove, so the text comes back unchanged.
std::string withoutWorktreeRoot(const app& a, std::string_view text) {
  return a.store ? a.store->WithoutRoot(text) : std::string(text);
}

output::Error parseFailure(const app& a, const diagnose::Finding& finding) {
  output::Error err = invalidErrorf("{}", withoutWorktreeRoot(a, finding.Message));
  err.Path = store::RelativePath(a.store->WorktreeRoot, finding.Path).path;
  err.Line = finding.Line;
  return err;
}

template <class T>
platform::Result<nodestore::Reading<T>> readNodeFile(const app& a, const nodestore::Reader<T>& reader,
                                                      std::string_view path) {
  const std::string osPath = absoluteIssuePath(a, path);
  auto reading = reader.Read(osPath, path);
  std::string text;
  if (!reading)
    text = reading.error().Message();
  else if (!reading->Refusal.empty())
    text = "read " + osPath + ": " + reading->Refusal.front().Message;
  else
    return reading;
  // The text is passed as an argument, not as the format string, so braces in a path or message
  // stay literal.
  output::Error err = invalidErrorf("{}", text);
  err.Path = std::string(path);
  return platform::Fail(err);
}

template <class T>
platform::Result<nodestore::Reading<T>> parseNodeFile(const app& a, const nodestore::Reader<T>& reader,
                                                       std::string_view path) {
  auto reading = readNodeFile(a, reader, path);
  // A failed reading passes through as it is. Findings other than parse findings stay in the
  // reading for the caller to judge.
  if (!reading || reading->Parse.empty()) return reading;
  return platform::Fail(parseFailure(a, reading->Parse.front()));
}

// The header declares these same instantiations extern, so another node type needs its lines in
// both places.
template platform::Result<nodestore::Reading<issue::Issue>> readNodeFile(const app&,
                                                                         const nodestore::Reader<issue::Issue>&,
                                                                         std::string_view);
template platform::Result<nodestore::Reading<knowledge::Note>> readNodeFile(
    const app&, const nodestore::Reader<knowledge::Note>&, std::string_view);
template platform::Result<nodestore::Reading<issue::Issue>> parseNodeFile(const app&,
                                                                          const nodestore::Reader<issue::Issue>&,
                                                                          std::string_view);
template platform::Result<nodestore::Reading<knowledge::Note>> parseNodeFile(
    const app&, const nodestore::Reader<knowledge::Note>&, std::string_view);

}  // namespace dornic::cli
