#pragma once
// Validation of one Issue record against the store's configuration: every
// problem of the record at once, as located front matter errors in a fixed
// order, each at the file line of the key at fault (0 for a record built in
// memory). It judges values that parse but break the store's rules, and the
// same faults of records made by the program before they are written; an
// Issue that passes is written as a file that reads back.

#include <string_view>
#include <vector>

#include "config/config.h"
#include "frontmatter/error.h"
#include "issue/issue.h"

namespace dornic::issue {

// The problems of the record, none when it is valid. path is used only in
// the errors. Never fails and never changes the record.
std::vector<frontmatter::Error> Validate(std::string_view path, const Issue& rec, const config::Config& cfg);

}  // namespace dornic::issue
