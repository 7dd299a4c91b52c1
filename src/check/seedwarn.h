#pragma once
// Warnings about seeded Notes that fell behind: a Note that know seed added
// from the built-in seed set, unedited since, whose text the program now
// carries in a newer form. The warnings are not findings and do not count
// as problems.

#include <string>
#include <vector>

#include "platform/error.h"
#include "store/store.h"

namespace dornic::check {

// One warning per "outdated" Note of the Knowledge tree outside the
// retired subtrees, in tree order, naming the commands that replace the
// Note and show the new text. Refused, unparsed and left-out Notes and the
// tree's problems give none (Run reports them). Fails when the seed set or
// the Knowledge tree cannot be loaded.
platform::Result<std::vector<std::string>> SeedWarnings(const store::Store& st);

}  // namespace dornic::check
