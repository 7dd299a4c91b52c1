#pragma once
// The tolerant reader of node files. Node files are written by people,
// agents and merges, so nothing a file holds makes the reader fail: a file
// that is refused, does not parse, carries wrong values or bad aliases reads
// into a Reading whose graded findings say so, with the file's etag and its
// aliases (found line by line when the front matter does not parse). Only a
// failure to read the bytes for another reason is an error.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/finding.h"
#include "nodefile/fs.h"
#include "nodestore/descriptor.h"
#include "platform/error.h"

namespace dornic::nodestore {

// What one node file reads into. A reading is read when it has no refusal,
// parsed when it has neither a refusal nor a parse finding, and usable when
// it has no finding at all.
template <class T>
struct Reading {
  T Node;                            // the empty record unless parsed
  std::string ETag;                  // of the exact bytes; empty when refused
  std::vector<std::string> Aliases;  // the record's as listed, or the line scan's
  std::vector<diagnose::Finding> Refusal;        // at most one: not regular or too large
  std::vector<diagnose::Finding> Parse;          // at most one: the front matter does not parse
  std::vector<diagnose::Finding> Fields;         // one per value problem
  std::vector<diagnose::Finding> AliasFindings;  // one per invalid or repeated alias

  bool IsRead() const { return Refusal.empty(); }
  bool IsParsed() const { return Refusal.empty() && Parse.empty(); }
  bool IsUsable() const { return IsParsed() && Fields.empty() && AliasFindings.empty(); }
  // Every finding: refusal, parse, fields, aliases, each group in its order.
  std::vector<diagnose::Finding> Findings() const {
    std::vector<diagnose::Finding> all;
    for (const auto* group : {&Refusal, &Parse, &Fields, &AliasFindings})
      all.insert(all.end(), group->begin(), group->end());
    return all;
  }
};

template <class T>
struct Reader {
  Descriptor<T> descriptor;
  std::function<platform::Result<T>(std::string_view path, std::string_view data)> parse;
  std::function<std::vector<std::string>(const T&)> aliases;
  std::function<int(const T&)> aliasesLine;

  // The reading of a file's bytes; relPath (working-tree relative, forward
  // slashes) is what the findings carry and what the file's id is taken
  // from. No file-system access; never fails.
  Reading<T> Decode(std::string_view relPath, std::string_view data) const;
  // Decode without the etag, which stays empty: for a reader that never
  // compares the file with a copy of it (the store check).
  Reading<T> DecodeUntagged(std::string_view relPath, std::string_view data) const;
  // Reads the file at path through fsys and decodes it. A refused file is a
  // reading with its refusal; any other read failure is returned unchanged
  // (a missing file still answers to ErrNotExist).
  platform::Result<Reading<T>> ReadFS(nodefile::FS& fsys, const std::string& path, std::string_view relPath) const;
  // ReadFS on the real disk.
  platform::Result<Reading<T>> Read(const std::string& path, std::string_view relPath) const;
};

using IssueReading = Reading<issue::Issue>;
using NoteReading = Reading<knowledge::Note>;

// The Issue reader checks values against cfg, copied now.
Reader<issue::Issue> IssueReader(const config::Config& cfg);
Reader<knowledge::Note> NoteReader();

// The parse finding of a failed parse: a front matter error keeps its path,
// line and message; any other error is relPath, line 0 and its whole text.
diagnose::Finding parseFinding(std::string_view relPath, const platform::Error& err);

// Answered by the alias parser of a file that does not parse, so the alias
// reader falls back to the line scan. Never leaves the node store.
extern const platform::Error errNotParsed;

}  // namespace dornic::nodestore
