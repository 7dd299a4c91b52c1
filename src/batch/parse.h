#pragma once
// The apply-file parser. An apply file is one YAML document holding a list
// of operations, each a mapping of "op" (the kind) and keys named like the
// flags of the matching command. The parser judges only the file's shape,
// the keys and the kinds of their values; whether ids exist or values are
// allowed is for the operation layer when the batch runs.

#include <string_view>
#include <vector>

#include "batch/op.h"
#include "platform/error.h"

namespace dornic::batch {

// The operations of data in file order, or one batch::Error for the first
// problem found. name serves only in errors; "-" stands for standard input
// and is named "stdin". Anchors and aliases are never followed: an alias
// node is refused wherever a value or key is expected.
platform::Result<std::vector<Op>> Parse(std::string_view name, std::string_view data);

}  // namespace dornic::batch
