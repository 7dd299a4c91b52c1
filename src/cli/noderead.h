#pragma once
// Node files read straight from the disk by the commands: found by their
// working-tree-relative path, read tolerantly, and turned into a failure
// that names the file by that path (and line) when it cannot be read or
// does not parse.

#include <string>
#include <string_view>

#include "cli/app.h"
#include "diagnose/finding.h"
#include "nodestore/reader.h"
#include "output/error.h"

namespace dornic::cli {

// The operating-system path of a working-tree-relative slash path.
std::string absoluteIssuePath(const app& a, std::string_view path);

// The failure of a parse finding: its path made working-tree relative, its
// line, and its message without the working-tree root.
output::Error parseFailure(const app& a, const diagnose::Finding& finding);

// The tolerant reading of one node file; a file that cannot be read at all,
// or is refused, fails with code invalid at path, naming the file by its
// operating-system path in the message.
template <class T>
platform::Result<nodestore::Reading<T>> readNodeFile(const app& a, const nodestore::Reader<T>& reader,
                                                      std::string_view path);

// The reading of a file that parses (field and alias findings pass), or
// the failure of its first parse finding.
template <class T>
platform::Result<nodestore::Reading<T>> parseNodeFile(const app& a, const nodestore::Reader<T>& reader,
                                                       std::string_view path);

extern template platform::Result<nodestore::Reading<issue::Issue>> readNodeFile(
    const app&, const nodestore::Reader<issue::Issue>&, std::string_view);
extern template platform::Result<nodestore::Reading<knowledge::Note>> readNodeFile(
    const app&, const nodestore::Reader<knowledge::Note>&, std::string_view);
extern template platform::Result<nodestore::Reading<issue::Issue>> parseNodeFile(
    const app&, const nodestore::Reader<issue::Issue>&, std::string_view);
extern template platform::Result<nodestore::Reading<knowledge::Note>> parseNodeFile(
    const app&, const nodestore::Reader<knowledge::Note>&, std::string_view);

// Every occurrence of the working-tree root followed by "/" removed.
std::string withoutWorktreeRoot(const app& a, std::string_view text);

}  // namespace dornic::cli
