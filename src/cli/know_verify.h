#pragma once
// know verify: every Ref of every visible Note checked against the working
// tree, the ones that no longer resolve or that a clone would lack listed,
// and any such Ref a failure after the list.

#include <string>
#include <vector>

#include "cli/app.h"
#include "knowledge/refs.h"

namespace dornic::cli {

// The Ref findings of the Notes outside retired subtrees, in path order and
// Ref order within a Note; a Note file that does not parse ends the check.
platform::Result<std::vector<knowledge::Finding>> verifyNotes(app& a);

// "N Note refs do not resolve" for the broken Refs and "N Note refs name a
// path a clone lacks" for the unshared ones, joined by "; ", each part only
// when its count is above 0.
std::string verifyFailure(const std::vector<knowledge::Finding>& findings);

}  // namespace dornic::cli
