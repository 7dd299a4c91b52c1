#pragma once
// Indexing one node file inside the write pass: its files row, and either
// its Issue or Note rows with their list rows and full-text row (when it
// reads cleanly) or the claims of its names (when it does not). Also the
// removal of every row of a file that is gone, and the claims of files the
// walk leaves out of the tree (the walk claims).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/pass.h"
#include "issue/issue.h"
#include "knowledge/note.h"

namespace dornic::index {

// One node file read and decoded for indexing: gone, failed (err, in its
// final form), or its findings, parse state, aliases, etag and record. The
// record is the empty one unless the file parsed. Reads the file; touches no
// database and no shared state of r, so files may be read on workers.
struct fileReading {
  bool isGone = false;
  Error err;
  std::vector<diagnose::Finding> findings;
  tree::ParseState parse = tree::ParsedFile;
  std::vector<std::string> aliases;
  std::string etag;  // empty for a refused file
  std::optional<issue::Issue> issue;
  std::optional<knowledge::Note> note;
};
fileReading readIndexedFile(const refresher& r, const foundFile& file);

// Writes the rows of one new, changed or racy file. isKnown: the pass
// found a recorded row for the path. Answers isGone true, after forgetting
// the file's rows, when the file no longer exists when it is read. A file
// that is refused, does not parse or does not validate is no failure: its
// findings go into r's warnings and its names become claims. A recorded
// file keeps its files row, updated in place, and every other row that is
// already stored as the file now gives it; only rows that differ are
// removed and written again. preRead, when given, is the file read earlier
// in this pass; otherwise the file is read now.
Result<bool> indexFile(refresher& r, const foundFile& file, bool isKnown, const fileReading* preRead = nullptr);

// Removes every row of path from the row tables, and when isKnown its
// full-text row first.
Result<> forget(refresher& r, std::string_view path, bool isKnown);

// Replaces the stored claims of paths without a files row by r's
// walkClaims; answers whether the set differs from the stored one.
Result<bool> replaceWalkClaims(refresher& r);
// The stored walk claims' keys, sorted.
Result<std::vector<std::string>> storedWalkClaims(refresher& r);
// The keys of r's walkClaims, sorted.
std::vector<std::string> walkClaimKeys(const refresher& r);
// path, kind, name and the parse state's name joined by NUL.
std::string claimKey(std::string_view path, std::string_view kind, std::string_view name, tree::ParseState parse);

std::string_view parseStateName(tree::ParseState s);
// The state of a stored name; 0 for an unknown one.
tree::ParseState parseStateOf(std::string_view name);

// The findings as the JSON array the files row keeps, and back.
std::string encodeProblems(const std::vector<diagnose::Finding>& findings);
Result<std::vector<diagnose::Finding>> decodeProblems(std::string_view json);

}  // namespace dornic::index
