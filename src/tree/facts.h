#pragma once
// What each node file of a load claims (FileFact), the content seam through
// which a load reads node files (the node kind supplies the readers), and
// the two producers of facts: the walked member candidates, and the files
// that are no candidates but still claim their names (node files the walk
// refused to read, and node files anywhere below a left-out directory).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"
#include "tree/node.h"

namespace dornic::nodefile {
class FS;
}

namespace dornic::tree {

enum class ParseState {
  ParsedFile = 1,    // read and parsed; Aliases are the file's own
  UnparsedFile = 2,  // read but did not parse; Aliases were found line by line
  UnreadFile = 3,    // not read: no reader, a read failure, or refused before parsing
};
using enum ParseState;

// What a content reader says of one node file. IsUsable: the file may serve
// as a member that commands act on.
struct Content {
  std::vector<std::string> Aliases;
  ParseState Parse = UnreadFile;
  bool IsUsable = false;
};

// Reads one node file. An error that answers to platform::ErrNotExist means
// the file vanished since the walk; any other error is a read failure. An
// empty function means "no reader".
using ContentFunc = std::function<platform::Result<Content>(const std::string& path)>;
// The aliases of a node file that may not parse.
using AliasFunc = std::function<platform::Result<std::vector<std::string>>(const std::string& path)>;
// The kind's own parser of a node file's aliases, from its bytes.
using AliasParseFunc = std::function<platform::Result<std::vector<std::string>>(std::string_view data)>;

enum class FactOrigin {
  WalkOrigin = 1,       // a member candidate found by the walk
  ClaimOnlyOrigin = 2,  // no candidate, but it claims its id and aliases
};
using enum FactOrigin;

// What one node file claims. Key is its path and identifies the fact;
// ParentID and Root are empty for claim-only facts; Aliases are the valid
// ones, each once, empty when the content was not read.
struct FileFact {
  std::string Key;
  std::string ID;
  std::string ParentID;
  std::string Dir;
  std::string Root;
  std::vector<std::string> Aliases;
  ParseState Parse = UnreadFile;
  bool IsUsable = false;
  FactOrigin Origin = WalkOrigin;

  bool operator==(const FileFact&) const = default;
};

// A fact that cannot serve as a member's name holder: claim-only, not
// parsed, or not usable.
bool isUnusable(const FileFact& fact);
// The aliases membership maps for a fact: none for a file that did not parse.
const std::vector<std::string>& mappedAliases(const FileFact& fact);

// The facts of the walked member candidates.
struct contentFacts {
  std::vector<Node> nodes;                   // the nodes that stay, in walk order
  std::vector<FileFact> facts;               // one per kept node, same index
  Errors rejected;                           // alias problems of files that parsed
  std::map<std::size_t, platform::Error> failures;  // read failures by fact index
  bool isGoneMet = false;                    // some file vanished since the walk
};

// Builds one fact per walked node, in walk order (every parent before its
// children), reading each file through content when it is given. A file
// that vanished drops out with its whole subtree; a parsed file's node takes
// the aliases as the file lists them, and one rejected alias makes the file
// unusable. With two workers or more, content must allow concurrent calls:
// every node is then read at once, a vanished file's subtree too, and the
// facts are the same.
contentFacts readContentFacts(const std::vector<Node>& nodes, const std::vector<std::string>& nodeRoots,
                              std::string_view noun, const ContentFunc& content, std::size_t workers = 1);

// The claim-only fact of one node file path; nullopt when the base name does
// not end in ".md" or the id is invalid.
std::optional<FileFact> claimOnlyFact(const std::string& path);

// The facts of the files that are no candidates but claim names: first the
// node files the walk refused (not regular, too large), then every node file
// below the outermost left-out directories, whose regular files are read
// through content when given. Listing and read failures are ignored here.
std::vector<FileFact> claimOnlyFacts(nodefile::FS& fsys, const Errors& problems, std::string_view noun,
                                     const ContentFunc& content);
// The same on the real disk.
std::vector<FileFact> ClaimOnlyFacts(const Errors& problems, std::string_view noun, const ContentFunc& content);

// The paths of the problems that answer to ErrOrphanDirectory that lie inside
// no other one, ascending by bytes.
std::vector<std::string> outermostOrphanDirs(const Errors& problems);

// A node file found below a left-out directory. IsRegular: its kind carries
// none of the non-regular kind bits.
struct OrphanFile {
  std::string Path;
  bool IsRegular = false;

  bool operator==(const OrphanFile&) const = default;
};

struct orphanListing {
  std::vector<OrphanFile> files;
  std::vector<platform::Error> failures;
};

// Every node file below dir: the files of a directory before those of its
// subdirectories, depth first, each level in name order. Hidden names are
// skipped; an entry named like a node file that is a directory is searched,
// not listed. A missing dir lists nothing and is no failure.
orphanListing listOrphanFiles(nodefile::FS& fsys, const std::string& dir);

}  // namespace dornic::tree
