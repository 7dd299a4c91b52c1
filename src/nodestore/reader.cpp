/*
 * Turns the bytes of a node file into a Reading, recording problems in the content as findings.
 * Read supplies the real disk to ReadFS, which sorts refusals from real failures and hands the
 * bytes to Decode; Decode adds the etag to what DecodeUntagged finds. What differs between Issues
 * and Notes comes in through the functions that the two factories at the end bind.
 */
#include "nodestore/reader.h"

#include "frontmatter/error.h"
#include "nodefile/etag.h"
#include "tree/claims.h"
#include "tree/ids.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

const platform::Error errNotParsed = platform::New("node file does not parse");

diagnose::Finding parseFinding(std::string_view relPath, const platform::Error& err) {
  if (auto* fe = platform::As<frontmatter::Error>(err)) return {fe->path, fe->line, "frontmatter", fe->message};
  return {std::string(relPath), 0, "frontmatter", err.Message()};
}

template <class T>
Reading<T> Reader<T>::Decode(std::string_view relPath, std::string_view data) const {
  Reading<T> r = DecodeUntagged(relPath, data);
  // Taken from the raw bytes and not from the record, so a file that does not parse has an etag
  // too.
  r.ETag = nodefile::ETag(data);
  return r;
}

template <class T>
Reading<T> Reader<T>::DecodeUntagged(std::string_view relPath, std::string_view data) const {
  Reading<T> r;
  auto rec = parse(relPath, data);
  // A failed parse leaves the default record in Node and skips the value and alias checks, which
  // would otherwise judge an empty record.
  if (!rec) {
    r.Parse.push_back(parseFinding(relPath, rec.error()));
  } else {
    r.Node = std::move(*rec);
    for (const frontmatter::Error& e : descriptor.Validate(relPath, r.Node))
      r.Fields.push_back({e.path, e.line, "field", e.message});
    r.AliasFindings = diagnose::AliasFindings(relPath, descriptor.Noun, tree::IDOf(relPath), aliases(r.Node),
                                              aliasesLine(r.Node));
  }
  bool isParsed = r.Parse.empty();
  // The callback ignores its argument and answers from the record parsed above, which saves a
  // second parse.
  r.Aliases = tree::ReadAliases(data, [&](std::string_view) -> Result<std::vector<std::string>> {
                if (!isParsed) return Fail(errNotParsed);
                return aliases(r.Node);
              }).aliases;
  return r;
}

template <class T>
Result<Reading<T>> Reader<T>::ReadFS(nodefile::FS& fsys, const std::string& path, std::string_view relPath) const {
  auto data = fsys.ReadRegularFile(path);
  if (!data) {
    // An empty refusal means the read failed for another reason: a missing file goes back as an
    // error, while one that is too large becomes a Reading with one finding and no etag.
    platform::Error refusal = diagnose::ReadRefusal(data.error());
    if (!refusal) return Fail(data.error());
    Reading<T> r;
    r.Refusal.push_back({std::string(relPath), 0, diagnose::KindNotRegular, refusal.Message()});
    return r;
  }
  return Decode(relPath, *data);
}

template <class T>
Result<Reading<T>> Reader<T>::Read(const std::string& path, std::string_view relPath) const {
  nodefile::Disk disk;
  return ReadFS(disk, path, relPath);
}

template struct Reader<issue::Issue>;
template struct Reader<knowledge::Note>;

Reader<issue::Issue> IssueReader(const config::Config& cfg) {
  // The values fill Reader's fields by position: descriptor, parse, aliases, aliasesLine.
  // Reordering those fields means reordering both factories.
  return {IssueDescriptor(cfg), [](std::string_view p, std::string_view d) { return issue::Parse(p, d); },
          [](const issue::Issue& r) { return r.Aliases; }, [](const issue::Issue& r) { return r.AliasesLine(); }};
}

Reader<knowledge::Note> NoteReader() {
  return {NoteDescriptor(), [](std::string_view p, std::string_view d) { return knowledge::Parse(p, d); },
          [](const knowledge::Note& r) { return r.Aliases; }, [](const knowledge::Note& r) { return r.AliasesLine(); }};
}

}  // namespace dornic::nodestore
