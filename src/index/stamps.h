#pragma once
// The generation of the index and the stamps of its nodes. The generation
// is a random text in the meta row "generation" that every committed write
// pass replaces, so two reads of one generation saw the same index contents.
// A stamp is the path and recorded etag of one node that counts (indexed,
// not left out), by id.

#include <map>
#include <string>

#include "index/sqlite.h"

namespace dornic::index {

using platform::Error;
using platform::Result;

struct refresher;

struct Stamp {
  std::string Path;  // working-tree relative, slash form
  std::string ETag;
  bool operator==(const Stamp&) const = default;
};

struct Stamps {
  std::string Generation;  // read in the same snapshot as the stamps
  std::map<std::string, Stamp> Issues;
  std::map<std::string, Stamp> Notes;
};

// 26 characters of the RFC 4648 base32 alphabet, each chosen by the low five
// bits of one byte from the system's cryptographic random source; the
// source's failure is returned as it is.
Result<std::string> newGeneration();

// The stored generation; empty, and no error, when none is stored.
Result<std::string> readGeneration(sqlite::Conn& q);

// Stores a new generation inside the pass's write transaction.
Result<> renewGeneration(refresher& r);

}  // namespace dornic::index
